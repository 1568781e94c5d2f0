/*
 * Remembers a chosen folder across launches as its path plus device and inode numbers, kept as one
 * text in the settings. Saving looks the folder up and encodes it; restoring decodes the text,
 * looks the path up again and compares the numbers to see whether the same item is still there.
 * Folders on network mounts skip the lookup both ways.
 */
#include "app/services/bookmark_record.h"

#include <cerrno>
#include <charconv>

#include <sys/stat.h>

#include <QByteArray>

#include "app/core/system_error_text.h"
#include "app/services/folder_listing.h"
#include "app/services/settings_store.h"
#include "engine/support/platform_error.h"

namespace quorvane::app {

namespace {

// The whole text must be one number: "12x" stops early and fails, as do an empty text and a value
// beyond 64 bits.
bool parseUnsigned(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

BookmarkError undecodable() {
    return BookmarkError(BookmarkError::Kind::undecodable, "Die gespeicherte Ordnermarke ist nicht lesbar.");
}

} // namespace

BookmarkRecord BookmarkRecord::create(const std::string& path) {
    // A folder on a network mount is not looked at on the window's thread (a server that stopped
    // answering would hold it): it is remembered by its path alone.
    if (!path.empty() && path.front() == '/' && liesOnNetworkMount(path)) return BookmarkRecord{path, 0, 0};
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) throw PlatformError("stat", path, errno);
    return BookmarkRecord{path, static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

// Base64 has no colon, so a colon inside the path cannot be mistaken for a separator. Path "/a"
// with device 5 and inode 9 becomes "L2E=:5:9".
std::string BookmarkRecord::data() const {
    const QByteArray encoded =
        QByteArray(path.data(), static_cast<qsizetype>(path.size())).toBase64(QByteArray::Base64Encoding);
    return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size())) + ":" + std::to_string(device) +
           ":" + std::to_string(inode);
}

// Splits at the first two colons; a third would land in the inode text and fail there as not
// numeric.
BookmarkRecord BookmarkRecord::fromData(const std::string& data) {
    const auto first = data.find(':');
    if (first == std::string::npos) throw undecodable();
    const auto second = data.find(':', first + 1);
    if (second == std::string::npos) throw undecodable();
    const std::string_view all(data);
    BookmarkRecord record;
    if (!parseUnsigned(all.substr(first + 1, second - first - 1), record.device) ||
        !parseUnsigned(all.substr(second + 1), record.inode)) {
        throw undecodable();
    }
    const QByteArray base64(data.data(), static_cast<qsizetype>(first));
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) throw undecodable();
    record.path.assign(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
    // Only absolute paths are accepted, and the emptiness check above must come first, since
    // front() needs at least one character.
    if (record.path.front() != '/') throw undecodable();
    return record;
}

BookmarkResolution resolveBookmark(const std::string& data) {
    const BookmarkRecord stored = BookmarkRecord::fromData(data);
    if (liesOnNetworkMount(stored.path)) return BookmarkResolution{stored.path, false};
    struct stat facts {};
    if (::stat(stored.path.c_str(), &facts) != 0) {
        throw BookmarkError(BookmarkError::Kind::missing, platformErrorText(PlatformError("stat", stored.path, errno)));
    }
    // The path wins over the identity: if 5:9 was stored and the path now leads to 5:12, the path
    // is still returned, only marked stale.
    const bool sameItem = static_cast<std::uint64_t>(facts.st_dev) == stored.device &&
                          static_cast<std::uint64_t>(facts.st_ino) == stored.inode;
    return BookmarkResolution{stored.path, !sameItem};
}

// Yields no path when nothing is stored, the record is unreadable or the folder is missing. The
// stored record is not erased then, so a folder that comes back can be restored at a later launch.
std::optional<std::string> SecurityScopedBookmarkStore::restorePath() const {
    const auto stored = defaults->data(key);
    if (!stored) return std::nullopt;
    BookmarkResolution resolved;
    try {
        resolved = resolveBookmark(*stored);
    } catch (const BookmarkError&) {
        return std::nullopt;
    }
    if (resolved.isStale) {
        try {
            // Renews the numbers so that the next restore finds them matching; the folder may
            // vanish between the two lookups, which counts as nothing to restore.
            defaults->setData(key, BookmarkRecord::create(resolved.path).data());
        } catch (const PlatformError&) {
            return std::nullopt;
        }
    }
    return resolved.path;
}

void SecurityScopedBookmarkStore::save(const std::string& path) const {
    // Created before anything is written, so a failed lookup throws to the caller and leaves the
    // earlier bookmark in place.
    const BookmarkRecord record = BookmarkRecord::create(path);
    defaults->setData(key, record.data());
}

} // namespace quorvane::app
