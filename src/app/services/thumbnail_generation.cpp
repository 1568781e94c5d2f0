/*
 * Finds or makes a small picture for a file below an opened root folder. The file is opened once
 * through the scope, and the same descriptor then serves the timestamp check, the decoder and the
 * type detection, so all of them see the same file even if the path changes meanwhile. The shared
 * cache is asked first, then the built-in decoder. If neither gives a picture, the caller can get
 * a request for the desktop's thumbnail service instead, limited to certain document and media
 * types.
 */
#include "app/services/thumbnail_generation.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMimeType>

#include "app/services/freedesktop_thumbnail_cache.h"

#ifndef SYS_openat2
#define SYS_openat2 437
#endif

namespace quorvane::app {

namespace {

// Formats decoded here; never SVG or anything drawn from a script.
constexpr std::array<const char*, 6> kThumbnailDecodedFormats = {"jpeg", "png", "gif", "bmp", "webp", "tiff"};

// Expects a single path component, because O_NOFOLLOW guards only the last one. Returns -1 on
// failure, with interrupted calls retried.
int thumbnailOpenFolderAt(int folderFD, const char* name) {
    int fd = -1;
    do {
        fd = ::openat(folderFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder `relative` below `rootFD` (the root itself when empty) without following any link.
UniqueFd thumbnailFolderBeneath(int rootFD, const std::string& relative, ThumbnailResolve resolve) {
    if (relative.empty()) {
        // A duplicate, so the caller can close its result while the scope keeps its own
        // descriptor.
        return UniqueFd(::fcntl(rootFD, F_DUPFD_CLOEXEC, 0));
    }
    if (resolve == ThumbnailResolve::beneath) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        // RESOLVE_NO_SYMLINKS refuses links in every component, where O_NOFOLLOW covers only the
        // last. RESOLVE_BENEATH stops the lookup from leaving rootFD.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = -1;
        do {
            // EAGAIN can come from a rename or mount that races with the scoped lookup, so it is
            // retried like EINTR.
            fd = ::syscall(SYS_openat2, rootFD, relative.c_str(), &how, sizeof how);
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        // Only ENOSYS leads to the walk below. Any other error, such as ELOOP for a link, is the
        // final answer; falling back on it would retry a refused path.
        if (fd >= 0 || errno != ENOSYS) return UniqueFd(static_cast<int>(fd));
    }
    // An older kernel: one folder at a time, none of them a link (".." never gets here).
    UniqueFd folder(::fcntl(rootFD, F_DUPFD_CLOEXEC, 0));
    std::size_t start = 0;
    // For "a/b" the first round opens "a" and sets start to 2, the second opens "b" and sets start
    // to 3, which ends the loop. A failed open ends it too and is returned as the failure.
    while (folder && start < relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // The new folder is opened before the assignment replaces the old one, so the parent
        // descriptor is still valid during the call.
        folder = UniqueFd(thumbnailOpenFolderAt(folder.get(), name.c_str()));
        start = slash == std::string::npos ? relative.size() : slash + 1;
    }
    return folder;
}

} // namespace

std::shared_ptr<const ThumbnailScope> ThumbnailScope::open(const std::string& root) {
    if (root.empty() || root.front() != '/') return nullptr;
    // "/pics//" becomes "/pics", while "/" itself is kept. relativePath relies on this when it
    // adds one slash.
    std::string trimmed = root;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // The root itself may be a link, as O_NOFOLLOW is absent here; the ban on links applies to
    // what lies below it. The descriptor stays with this folder even if its path is later renamed.
    UniqueFd fd(::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return nullptr;
    return std::shared_ptr<const ThumbnailScope>(new ThumbnailScope(std::move(trimmed), std::move(fd)));
}

std::optional<std::string> ThumbnailScope::relativePath(const std::string& path) const {
    // The closing slash keeps "/pics2/a" from counting as inside "/pics". For the root "/" a
    // second slash would match nothing.
    const std::string prefix = m_root == "/" ? m_root : m_root + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string relative = path.substr(prefix.size());
    std::size_t start = 0;
    // The <= lets a trailing slash be seen: for "a/" start reaches 2, the size, and the empty last
    // part is refused. For "a/b" start ends at 4 and the loop stops.
    while (start <= relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::size_t end = slash == std::string::npos ? relative.size() : slash;
        const std::string_view part(relative.data() + start, end - start);
        // The path is compared as text and never normalised, so these parts are refused. The
        // folder walk in thumbnailFolderBeneath depends on it.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    return relative;
}

std::optional<RegularFileReader> openInsideThumbnailScope(const ThumbnailScope& scope, const std::string& path,
                                                          ThumbnailResolve resolve) {
    const auto relative = scope.relativePath(path);
    if (!relative) return std::nullopt;
    // "x/y/b.png" splits into "x/y" and "b.png". A file directly in the root has no folder part
    // and is opened from a duplicate of the root descriptor.
    const std::size_t slash = relative->rfind('/');
    const std::string folderPart = slash == std::string::npos ? std::string() : relative->substr(0, slash);
    const std::string name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
    const UniqueFd folder = thumbnailFolderBeneath(scope.descriptor(), folderPart, resolve);
    if (!folder) return std::nullopt;
    // Opening by name relative to the checked folder's descriptor means a later swap of a parent
    // folder cannot redirect it.
    return RegularFileReader::openAt(folder.get(), name.c_str());
}

std::optional<QImage> decodeThumbnail(int fd) {
    QFile device;
    // The caller still needs the descriptor for type detection, so QFile must not close it.
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
    // The content decides, never the name: an SVG called ".png" is not decoded.
    const QByteArray format = QImageReader::imageFormat(&device);
    bool allowed = false;
    for (const char* name : kThumbnailDecodedFormats) allowed = allowed || format == name;
    if (!allowed) return std::nullopt;
    QImageReader reader(&device, format);
    // This is a static Qt setting, in megabytes, and applies to every QImageReader in the process.
    reader.setAllocationLimit(kThumbnailAllocationLimitMB);
    const QSize size = reader.size();
    // The size is checked before any pixels are decoded. A reader that cannot tell the size
    // reports an invalid one, which is refused here too. The product is computed in 64 bits
    // because two large int sides could overflow.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kThumbnailMaxSide ||
        size.height() > kThumbnailMaxSide ||
        static_cast<std::int64_t>(size.width()) * size.height() > kThumbnailMaxPixels) {
        return std::nullopt;
    }
    // Only larger pictures are scaled, so small ones keep their size. A 4:3 landscape picture ends
    // up kThumbnailEdge wide and three quarters of that high.
    if (size.width() > kThumbnailEdge || size.height() > kThumbnailEdge) {
        reader.setScaledSize(size.scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return image;
}

// Judges by the name alone, without opening the file; decodeThumbnail goes by the content and may
// still refuse it.
bool isDecodedPictureName(const std::string& fileName) {
    // Extensions to the format names kThumbnailDecodedFormats uses.
    static constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
        {"jpg", "jpeg"}, {"jpeg", "jpeg"}, {"jpe", "jpeg"},  {"png", "png"},  {"gif", "gif"},
        {"bmp", "bmp"},  {"dib", "bmp"},   {"webp", "webp"}, {"tif", "tiff"}, {"tiff", "tiff"},
    };
    // Read once: the plugins present do not change while the program runs.
    static const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    const std::size_t dot = fileName.rfind('.');
    // A leading dot marks a hidden file, so ".png" has no extension. A slash after the last dot
    // means the dot belongs to a folder, as in "dir.png/file".
    if (dot == std::string::npos || dot == 0 || fileName.find('/', dot) != std::string::npos) return false;
    const std::string extension = QByteArray::fromStdString(fileName.substr(dot + 1)).toLower().toStdString();
    for (const auto& [name, format] : kExtensions) {
        if (extension != name) continue;
        // A known extension still gives false when Qt has no plugin for its format, for example
        // "a.webp" without WebP support.
        return readable.contains(QByteArray(format.data(), static_cast<qsizetype>(format.size())));
    }
    return false;
}

// A relative or empty XDG_CACHE_HOME is ignored in favour of HOME. The result is empty when
// neither variable holds an absolute path.
std::string sharedThumbnailCacheFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && cacheHome[0] == '/') return std::string(cacheHome) + "/thumbnails";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/thumbnails";
    return {};
}

std::string thumbnailMimeType(int fd, const std::string& fileName) {
    QFile device;
    // The descriptor's read position is shared with an earlier decode attempt, so detection has to
    // rewind first.
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !device.seek(0)) return {};
    const QMimeDatabase database;
    const QMimeType byContent = database.mimeTypeForData(&device);
    if (!byContent.isValid()) return {};
    const QString name = QFile::decodeName(QByteArray::fromStdString(fileName));
    for (const QMimeType& byName : database.mimeTypesForFileName(name)) {
        // The name may only refine what the content shows. A .docx whose bytes look like a zip
        // archive gets the Word type, which inherits from zip, while a PDF named "a.png" stays a
        // PDF.
        if (byName.inherits(byContent.name())) return byName.name().toStdString();
    }
    return byContent.name().toStdString();
}

bool isDesktopThumbnailType(const std::string& mimeType) {
    static constexpr std::string_view kDocumentTypes[] = {
        "application/pdf",
        "application/postscript",
        "application/epub+zip",
        "application/rtf",
        "application/msword",
        "application/vnd.ms-excel",
        "application/vnd.ms-powerpoint",
        "application/vnd.apple.pages",
        "application/vnd.apple.numbers",
        "application/vnd.apple.keynote",
        "application/x-iwork-pages-sffpages",
        "application/x-iwork-numbers-sffnumbers",
        "application/x-iwork-keynote-sffkey",
        "text/plain",
        "text/markdown",
    };
    static constexpr std::string_view kDocumentFamilies[] = {
        "video/",
        "audio/",
        "application/vnd.openxmlformats-officedocument.",
        "application/vnd.oasis.opendocument.",
    };
    const std::string_view type(mimeType);
    for (const std::string_view family : kDocumentFamilies) {
        // Something must follow the prefix: "video/mp4" matches, "video/" alone does not.
        if (type.size() > family.size() && type.substr(0, family.size()) == family) return true;
    }
    for (const std::string_view document : kDocumentTypes) {
        // Whole types only, so "text/plain" matches and "text/html" does not.
        if (type == document) return true;
    }
    return false;
}

namespace {

// Gives a picture, a request, or neither when the file cannot be used.
GeneratedThumbnail thumbnailGenerationFromFile(const ThumbnailScope& scope, const std::string& path,
                                               const std::string& cacheFolder, bool describeForDesktop) {
    auto file = openInsideThumbnailScope(scope, path);
    if (!file) return {};
    struct stat st {};
    // Taken from the open descriptor, not the path, so the times belong to the file that would be
    // decoded.
    if (::fstat(file->descriptor(), &st) != 0) return {};
    if (auto cached = freedesktop_thumbnails::lookup(cacheFolder, path,
                                                     {static_cast<std::int64_t>(st.st_mtim.tv_sec), file->size(),
                                                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)})) {
        // Cache entries can be larger than the edge used here and are scaled down; smaller ones
        // are returned as they are.
        if (cached->width() > kThumbnailEdge || cached->height() > kThumbnailEdge) {
            return std::optional<QImage>(
                cached->scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        return cached;
    }
    // A large video may have an entry above; its own bytes are not decoded.
    if (file->size() <= kThumbnailMaxFileBytes) {
        // A failed decode is not the end: the file can still qualify for a desktop request below.
        if (auto picture = decodeThumbnail(file->descriptor())) return picture;
    }
    if (!describeForDesktop) return {};
    // The type is read from the file that was opened inside the scope, the URI names that path:
    // the service makes an entry filed under exactly the URI looked up above.
    const std::size_t slash = path.rfind('/');
    // The slash is sure to exist, because the scope accepts only paths that start with its
    // absolute root.
    const std::string mimeType = thumbnailMimeType(file->descriptor(), path.substr(slash + 1));
    if (!isDesktopThumbnailType(mimeType)) return {};
    GeneratedThumbnail generation;
    generation.desktopRequest = DesktopThumbnailRequest{freedesktop_thumbnails::glibFileURI(path), mimeType};
    return generation;
}

} // namespace

std::optional<QImage> generateThumbnail(const ThumbnailScope& scope, const std::string& path,
                                        const std::string& cacheFolder) {
    // Passing false skips the type detection, as a request would be dropped here anyway.
    return thumbnailGenerationFromFile(scope, path, cacheFolder, false).image;
}

GeneratedThumbnail generateThumbnailOrRequest(const ThumbnailScope& scope, const std::string& path,
                                              const std::string& cacheFolder) {
    return thumbnailGenerationFromFile(scope, path, cacheFolder, true);
}

} // namespace quorvane::app
