#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QSettings>
#include <QVariant>

namespace quorvane::app {

// The application's user settings under dotted keys. Reads are typed the way an INI file allows:
// everything is stored as text, so a value that does not read as the asked type is absent.
// valueChanged is emitted on the writing thread after every write or removal.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    explicit SettingsStore(QObject* parent = nullptr) : QObject(parent) {}
    ~SettingsStore() override = default;

    std::optional<std::string> text(const std::string& key) const;
    // Absent when missing or not a whole decimal integer in the signed 64-bit range ("12x", "1.5").
    std::optional<std::int64_t> integer(const std::string& key) const;
    // "true"/"false" (as written) and "1"/"0"; absent for anything else.
    std::optional<bool> flag(const std::string& key) const;
    std::optional<std::string> data(const std::string& key) const;

    void setText(const std::string& key, const std::string& value);
    void setInteger(const std::string& key, std::int64_t value);
    void setFlag(const std::string& key, bool value);
    void setData(const std::string& key, const std::string& bytes);
    void remove(const std::string& key);

signals:
    void valueChanged(const QString& key);

protected:
    virtual std::optional<QVariant> load(const std::string& key) const = 0;
    virtual void store(const std::string& key, const QVariant& value) = 0;
    virtual void erase(const std::string& key) = 0;

private:
    void notify(const std::string& key);
};

// Settings in an INI file through QSettings. One lock serialises every access, so any thread may
// read and write. Keys are percent-encoded ("/", "\", "%" and bytes outside printable ASCII) before
// QSettings sees them: QSettings would read "/" as a group separator and fold "\" into it, so two
// distinct keys could otherwise land on one entry.
class QSettingsStore final : public SettingsStore {
    Q_OBJECT

public:
    // The user's settings file of the application.
    QSettingsStore();
    // The INI file at the path (created on first write).
    explicit QSettingsStore(const std::string& filePath);
    ~QSettingsStore() override;

    // Writes pending changes to the file.
    void sync();

    static QString encodedKey(const std::string& key);

protected:
    std::optional<QVariant> load(const std::string& key) const override;
    void store(const std::string& key, const QVariant& value) override;
    void erase(const std::string& key) override;

private:
    mutable std::mutex m_mutex;
    QSettings m_settings;
};

// Settings held in memory for tests and previews; every write and removal is logged.
class MemorySettingsStore final : public SettingsStore {
    Q_OBJECT

public:
    struct Write {
        std::string key;
        // The value as text; absent for a removal.
        std::optional<std::string> value;
        bool operator==(const Write&) const = default;
    };

    MemorySettingsStore() = default;

    std::vector<Write> writes() const;
    void clearWrites();

protected:
    std::optional<QVariant> load(const std::string& key) const override;
    void store(const std::string& key, const QVariant& value) override;
    void erase(const std::string& key) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, QVariant> m_values;
    std::vector<Write> m_writes;
};

} // namespace quorvane::app
