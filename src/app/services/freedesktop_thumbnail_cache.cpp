#include "app/services/freedesktop_thumbnail_cache.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QUrl>

#include "app/services/thumbnail_generation.h"
#include "engine/support/file_reader.h"

namespace quorvane::app::freedesktop_thumbnails {

namespace {

// GLib's characters that stay as they are in a path: letters, digits and !$&'()*+,-./:=@_~.
bool thumbCacheKeepsByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '@':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

// The entry at `file` when it is a PNG within bounds whose texts match; read through the same
// guarded open as any other file.
std::optional<QImage> thumbCacheEntry(const std::string& file, const std::string& uri, const FileStamp& stamp) {
    auto reader = RegularFileReader::open(file);
    if (!reader || reader->size() <= 0 || reader->size() > kThumbnailMaxFileBytes) return std::nullopt;
    QFile device;
    if (!device.open(reader->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
    if (QImageReader::imageFormat(&device) != "png") return std::nullopt;
    QImageReader image(&device, "png");
    image.setAllocationLimit(kThumbnailAllocationLimitMB);
    const QSize size = image.size();
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxEntrySide || size.height() > kMaxEntrySide) {
        return std::nullopt;
    }
    // The texts are read from the decoded image: the reader's own text lookup splits keys at the
    // first colon and never finds "Thumb::URI". The header's size bounded the decode above.
    QImage picture;
    if (!image.read(&picture) || picture.isNull()) return std::nullopt;
    if (picture.text(QStringLiteral("Thumb::URI")).toStdString() != uri) return std::nullopt;
    if (!mtimeMatches(picture.text(QStringLiteral("Thumb::MTime")), stamp)) return std::nullopt;
    const QString sizeText = picture.text(QStringLiteral("Thumb::Size"));
    if (!sizeText.isEmpty()) {
        bool sizeRead = false;
        const qlonglong bytes = sizeText.trimmed().toLongLong(&sizeRead);
        if (!sizeRead || bytes != stamp.size) return std::nullopt;
    }
    return picture;
}

bool thumbCacheAllDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

// Fraction digits compared at most: a time near 2 × 10^9 printed from a double holds about six
// reliable decimals, so digits beyond the microsecond say nothing.
constexpr int kThumbCacheFractionDigits = 6;

} // namespace

bool mtimeMatches(const QString& text, const FileStamp& stamp) {
    const QString trimmed = text.trimmed();
    const qsizetype dot = trimmed.indexOf(u'.');
    const QStringView whole = QStringView(trimmed).left(dot < 0 ? trimmed.size() : dot);
    const QStringView unsignedWhole = whole.startsWith(u'-') ? whole.mid(1) : whole;
    if (!thumbCacheAllDigits(unsignedWhole)) return false;
    bool read = false;
    const qlonglong seconds = whole.toLongLong(&read);
    if (!read) return false;
    if (dot < 0 || stamp.mtimeNanoseconds == 0) {
        // Whole seconds, or a file system that keeps none finer: the seconds alone decide.
        if (dot >= 0 && !thumbCacheAllDigits(QStringView(trimmed).mid(dot + 1))) return false;
        return seconds == stamp.mtimeSeconds;
    }
    const QStringView fraction = QStringView(trimmed).mid(dot + 1);
    if (!thumbCacheAllDigits(fraction) || seconds < 0 || stamp.mtimeSeconds < 0) return false;
    // The fraction is compared to the precision it was written with. A writer that prints a double
    // rounds the last digit (.9128635 gives .912864) where one that counts microseconds cuts it, so
    // the entry may stand one unit above the file's time cut to that precision, carried into the
    // next second at the top.
    // Seconds and fraction are compared apart, never as one count of units: a count of seconds near
    // the top of the range times the units of a second would overflow.
    const int digits = static_cast<int>(std::min<qsizetype>(fraction.size(), kThumbCacheFractionDigits));
    std::int64_t unit = 1;
    for (int i = digits; i < 9; ++i) unit *= 10;
    std::int64_t scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    if (stamp.mtimeNanoseconds < 0 || stamp.mtimeNanoseconds > 999'999'999) return false;
    const std::int64_t written = fraction.left(digits).toLongLong();
    const std::int64_t fileFraction = stamp.mtimeNanoseconds / unit;
    if (seconds == stamp.mtimeSeconds) return written == fileFraction || written == fileFraction + 1;
    // One unit above the file's last unit of a second is the next second's start. `seconds` is not
    // negative here, so one less cannot overflow.
    return seconds - 1 == stamp.mtimeSeconds && fileFraction + 1 == scale && written == 0;
}

std::string glibFileURI(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (thumbCacheKeepsByte(c)) {
            uri.push_back(ch);
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 0xF]);
        }
    }
    return uri;
}

std::vector<std::string> fileURIs(const std::string& path) {
    std::vector<std::string> uris{glibFileURI(path)};
    const std::string qt = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
    if (qt != uris.front()) uris.push_back(qt);
    return uris;
}

std::string entryName(const std::string& uri) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5);
    return digest.toHex().toStdString() + ".png";
}

std::optional<QImage> lookup(const std::string& cacheFolder, const std::string& path, const FileStamp& stamp) {
    if (cacheFolder.empty()) return std::nullopt;
    const std::vector<std::string> uris = fileURIs(path);
    for (const char* folder : kSizeFolders) {
        for (const std::string& uri : uris) {
            if (auto image = thumbCacheEntry(cacheFolder + "/" + folder + "/" + entryName(uri), uri, stamp)) {
                return image;
            }
        }
    }
    return std::nullopt;
}

} // namespace quorvane::app::freedesktop_thumbnails
