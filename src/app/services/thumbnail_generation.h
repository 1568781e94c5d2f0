#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

#include "engine/support/file_reader.h"
#include "engine/support/unique_fd.h"

namespace quorvane::app {

// Thumbnails fit in this square; smaller pictures keep their size.
inline constexpr int kThumbnailEdge = 512;
// Files larger than this are never decoded (a cached entry may still stand for them).
inline constexpr std::int64_t kThumbnailMaxFileBytes = 268435456;
// What a picture's header may announce before anything is decoded.
inline constexpr int kThumbnailMaxSide = 30000;
inline constexpr std::int64_t kThumbnailMaxPixels = 100000000;
// Qt's decode allocation limit, in megabytes.
inline constexpr int kThumbnailAllocationLimitMB = 128;

// The folder a scan covered, opened once: thumbnails are read only from files below it.
class ThumbnailScope {
public:
    // None when the folder cannot be opened.
    static std::shared_ptr<const ThumbnailScope> open(const std::string& root);

    const std::string& root() const noexcept { return m_root; }
    int descriptor() const noexcept { return m_fd.get(); }
    // The path below the root ("a/b.jpg"); none when it does not lie strictly inside, or holds an
    // empty, "." or ".." component.
    std::optional<std::string> relativePath(const std::string& path) const;

private:
    ThumbnailScope(std::string root, UniqueFd fd) : m_root(std::move(root)), m_fd(std::move(fd)) {}
    std::string m_root;
    UniqueFd m_fd;
};

// Opens a file below the scope for reading without following any link on the way (openat2 with
// RESOLVE_BENEATH, or one openat per folder where the kernel lacks it). Only a regular file is
// given, opened non-blocking, so a FIFO or a device never blocks.
// `walk` takes the older kernels' way at once (for tests).
enum class ThumbnailResolve { beneath, walk };
std::optional<RegularFileReader> openInsideThumbnailScope(const ThumbnailScope& scope, const std::string& path,
                                                          ThumbnailResolve resolve = ThumbnailResolve::beneath);

// The picture in an open file scaled to fit kThumbnailEdge, when its content is JPEG, PNG, GIF,
// BMP, WebP or TIFF and its header announces a sane size; none otherwise (also when the decode fails).
std::optional<QImage> decodeThumbnail(int fd);

// Whether a file of this name is a picture decodeThumbnail may take: its extension names one of the
// formats above that Qt can read here (WebP only with its plugin). A file's category does not
// decide this: a BMP or WebP counts among no media category, yet its picture is decoded here.
bool isDecodedPictureName(const std::string& fileName);

// The folder of the shared thumbnail cache: $XDG_CACHE_HOME/thumbnails when that is absolute,
// else ~/.cache/thumbnails. Read it on the main thread: the environment may change.
std::string sharedThumbnailCacheFolder();

// The MIME type of an open file: its content decides, and its name only refines that to a type
// of the same kind (a ".docx" over a zip, a ".md" over plain text), so a name never passes a file
// off as something its bytes are not.
std::string thumbnailMimeType(int fd, const std::string& fileName);
// Videos, audio and documents: what the desktop's thumbnail service is asked for. Pictures are
// decoded here and never sent.
bool isDesktopThumbnailType(const std::string& mimeType);

// What the desktop's thumbnail service is asked to make for one file, both taken from the file.
struct DesktopThumbnailRequest {
    std::string uri;
    std::string mimeType;
    bool operator==(const DesktopThumbnailRequest&) const = default;
};

// What one generation found: the image, else what the desktop could make it from.
struct GeneratedThumbnail {
    // Converting, so a generator may answer with the image alone.
    GeneratedThumbnail(std::optional<QImage> picture = std::nullopt) : image(std::move(picture)) {}
    std::optional<QImage> image;
    std::optional<DesktopThumbnailRequest> desktopRequest;
};

// One generation, on any thread: the shared cache's entry for the file when valid, else the
// file's own picture. None when the path lies outside the scope or nothing can be shown.
std::optional<QImage> generateThumbnail(const ThumbnailScope& scope, const std::string& path,
                                        const std::string& cacheFolder);
// The same, and for a video, audio or document file without a valid entry, the request that the
// desktop make one (the file's URI and its type).
GeneratedThumbnail generateThumbnailOrRequest(const ThumbnailScope& scope, const std::string& path,
                                              const std::string& cacheFolder);

} // namespace quorvane::app
