/*
 * Reads and writes typed settings on top of three virtual calls, load, store and erase, with one
 * backend over an INI file and one in memory. Each setter hands its value to the backend and then
 * calls notify. The backend's mutex is already released by then, so a slot run directly by
 * valueChanged can use the store again without deadlock. Reads turn the loaded value into text and
 * parse that, so both backends answer alike.
 */
#include "app/services/settings_store.h"

#include <charconv>

#include <QByteArray>
#include <QMetaType>
#include <QStandardPaths>

namespace quorvane::app {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The stored value as the text an INI file would hold.
std::string textOf(const QVariant& value) {
    // Raw bytes are copied by length. Going through QString would replace byte sequences that are
    // not valid UTF-8.
    if (value.typeId() == QMetaType::QByteArray) return toStdString(value.toByteArray());
    return toStdString(value.toString().toUtf8());
}

} // namespace

std::optional<std::string> SettingsStore::text(const std::string& key) const {
    const auto value = load(key);
    if (!value) return std::nullopt;
    return textOf(*value);
}

std::optional<std::int64_t> SettingsStore::integer(const std::string& key) const {
    const auto stored = text(key);
    if (!stored || stored->empty()) return std::nullopt;
    std::int64_t result = 0;
    const char* first = stored->data();
    const char* last = first + stored->size();
    const auto [end, error] = std::from_chars(first, last, result);
    // from_chars takes a leading minus but no plus sign or space, so "-5" reads as -5 while "+5"
    // is absent. Trailing text leaves end short of last, and 9223372036854775808 sets the range
    // error.
    if (error != std::errc() || end != last) return std::nullopt;
    return result;
}

std::optional<bool> SettingsStore::flag(const std::string& key) const {
    const auto stored = text(key);
    if (!stored) return std::nullopt;
    // The match is exact, so "True" is absent. setFlag values arrive here as "true" or "false",
    // because that is how QVariant turns a bool into text.
    if (*stored == "true" || *stored == "1") return true;
    if (*stored == "false" || *stored == "0") return false;
    return std::nullopt;
}

std::optional<std::string> SettingsStore::data(const std::string& key) const {
    const auto value = load(key);
    if (!value) return std::nullopt;
    if (value->typeId() == QMetaType::QByteArray) return toStdString(value->toByteArray());
    return textOf(*value);
}

void SettingsStore::setText(const std::string& key, const std::string& value) {
    store(key, QVariant(fromUtf8(value)));
    notify(key);
}

void SettingsStore::setInteger(const std::string& key, std::int64_t value) {
    // std::int64_t can be long, which has no QVariant constructor of its own; the cast picks the
    // 64-bit one.
    store(key, QVariant(static_cast<qlonglong>(value)));
    notify(key);
}

void SettingsStore::setFlag(const std::string& key, bool value) {
    store(key, QVariant(value));
    notify(key);
}

void SettingsStore::setData(const std::string& key, const std::string& bytes) {
    // The explicit length keeps zero bytes inside the data.
    store(key, QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
    notify(key);
}

// Emits valueChanged even when the key had no value.
void SettingsStore::remove(const std::string& key) {
    erase(key);
    notify(key);
}

// Listeners get the key as the caller wrote it, not the encoded form used in the file.
void SettingsStore::notify(const std::string& key) { emit valueChanged(fromUtf8(key)); }

QSettingsStore::QSettingsStore()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"), QStringLiteral("Quorvane")) {}

QSettingsStore::QSettingsStore(const std::string& filePath) : m_settings(fromUtf8(filePath), QSettings::IniFormat) {}

QSettingsStore::~QSettingsStore() {
    const std::lock_guard lock(m_mutex);
    m_settings.sync();
}

void QSettingsStore::sync() {
    const std::lock_guard lock(m_mutex);
    m_settings.sync();
}

// Maps "a/b" to "a%2Fb". Escaping "%" too keeps the mapping one-to-one: a key that is literally
// "a%2Fb" becomes "a%252Fb".
QString QSettingsStore::encodedKey(const std::string& key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(key.size());
    for (const char c : key) {
        // Where char is signed, bytes from 0x80 up would be negative and index kHex out of bounds.
        // As unsigned, 0xC3 gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == '%' || byte < 0x20 || byte >= 0x7F) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return QString::fromLatin1(encoded.data(), static_cast<qsizetype>(encoded.size()));
}

std::optional<QVariant> QSettingsStore::load(const std::string& key) const {
    const QString encoded = encodedKey(key);
    const std::lock_guard lock(m_mutex);
    // Separates a missing key from a stored value, since value() alone would return an invalid
    // QVariant.
    if (!m_settings.contains(encoded)) return std::nullopt;
    return m_settings.value(encoded);
}

void QSettingsStore::store(const std::string& key, const QVariant& value) {
    const QString encoded = encodedKey(key);
    const std::lock_guard lock(m_mutex);
    m_settings.setValue(encoded, value);
}

void QSettingsStore::erase(const std::string& key) {
    const QString encoded = encodedKey(key);
    const std::lock_guard lock(m_mutex);
    m_settings.remove(encoded);
}

std::vector<MemorySettingsStore::Write> MemorySettingsStore::writes() const {
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

// Empties only the log; the stored values stay.
void MemorySettingsStore::clearWrites() {
    const std::lock_guard lock(m_mutex);
    m_writes.clear();
}

std::optional<QVariant> MemorySettingsStore::load(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end()) return std::nullopt;
    return found->second;
}

void MemorySettingsStore::store(const std::string& key, const QVariant& value) {
    // Kept as the text an INI file would hold, so typed reads behave as with QSettingsStore.
    const std::string asText = textOf(value);
    const std::lock_guard lock(m_mutex);
    // Byte arrays keep their type, so data() returns them unchanged. Other values become text:
    // setInteger with 7 is held as "7".
    if (value.typeId() == QMetaType::QByteArray) {
        m_values[key] = value;
    } else {
        m_values[key] = QVariant(fromUtf8(asText));
    }
    // Logged under the same lock as the change, so the log order is the order in which writes took
    // effect.
    m_writes.push_back({key, asText});
}

void MemorySettingsStore::erase(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_values.erase(key);
    // A removal is logged even if the key was not present.
    m_writes.push_back({key, std::nullopt});
}

} // namespace quorvane::app
