#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/support/error.h"

namespace quorvane::app {

class SettingsStore;

// A remembered folder: its path and the identity (device, inode) it had when remembered. A folder
// that was removed and made again at the same path has a new identity, so the record is stale.
struct BookmarkRecord {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // The record of the item at the path now. Throws PlatformError ("stat '<path>': …").
    static BookmarkRecord create(const std::string& path);

    // Stored form "<base64 of the path bytes>:<device>:<inode>"; the path keeps its exact bytes.
    std::string data() const;
    // Throws BookmarkError when the data is not a stored record.
    static BookmarkRecord fromData(const std::string& data);

    bool operator==(const BookmarkRecord&) const = default;
};

struct BookmarkResolution {
    std::string path;
    // The path now holds another item than the one remembered.
    bool isStale = false;
};

// A stored bookmark that cannot be used.
class BookmarkError : public Error {
public:
    enum class Kind { undecodable, missing };
    BookmarkError(Kind kind, std::string description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// Resolves stored data: undecodable data or a path where nothing is now throws BookmarkError; an
// item with another identity resolves as stale.
BookmarkResolution resolveBookmark(const std::string& data);

// Where the remembered scan root is kept: a settings store and the key under which the bookmark
// data lives. At most one root is remembered; saving replaces it.
struct SecurityScopedBookmarkStore {
    static constexpr const char* kActiveRootKey = "securityScopedBookmark.activeRoot.v1";

    std::shared_ptr<SettingsStore> defaults;
    std::string key;

    // The remembered root, or none. Nothing stored, data that does not decode, or a path where
    // nothing is now give none and leave the stored value as it is (a folder on a volume that is
    // not mounted now may come back). A path that now holds another item is stale: its data is
    // renewed and the path returned; when renewing fails, none and the stale value stays.
    std::optional<std::string> restorePath() const;

    // Remembers the item at the path, replacing an earlier root. Throws PlatformError
    // ("stat '<path>': …") and stores nothing when the path cannot be examined.
    void save(const std::string& path) const;
};

} // namespace quorvane::app
