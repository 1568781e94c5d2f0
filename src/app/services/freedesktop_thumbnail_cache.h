#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

namespace quorvane::app {

// The shared thumbnail cache other desktop programs fill, read only: a disk analyser must not add
// to the user's cache.
namespace freedesktop_thumbnails {

// The size folders, in the order they are looked into.
inline constexpr const char* kSizeFolders[] = {"x-large", "xx-large", "large", "normal"};
// Entries larger than this are not taken.
inline constexpr int kMaxEntrySide = 1024;

// The file URI as GLib's g_filename_to_uri writes it: bytes outside its safe set as %XX (upper-case).
std::string glibFileURI(const std::string& path);
// The URIs an entry may be filed under: GLib's form, then QUrl's where that differs.
std::vector<std::string> fileURIs(const std::string& path);
// "<md5 of the URI in lower-case hex>.png".
std::string entryName(const std::string& uri);

// What the entry must match: the file's modification time and size.
struct FileStamp {
    std::int64_t mtimeSeconds = 0;
    std::int64_t size = 0;
    // The modification time's sub-second part, 0 to 999,999,999.
    std::int64_t mtimeNanoseconds = 0;
};

// Whether a Thumb::MTime text stands for the file's modification time: whole seconds ("1797506476")
// as most thumbnailers write them, or with a fraction ("1797506476.912863").
bool mtimeMatches(const QString& text, const FileStamp& stamp);

// The first valid entry of `path` below `cacheFolder`: its Thumb::URI the URI it is filed under,
// Thumb::MTime the file's, Thumb::Size (when present) the file's, a PNG of at most 1024 × 1024.
std::optional<QImage> lookup(const std::string& cacheFolder, const std::string& path, const FileStamp& stamp);

} // namespace freedesktop_thumbnails

} // namespace quorvane::app
