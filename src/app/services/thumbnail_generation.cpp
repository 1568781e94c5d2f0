#include "app/services/thumbnail_generation.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>

#include "app/services/freedesktop_thumbnail_cache.h"

#ifndef SYS_openat2
#define SYS_openat2 437
#endif

namespace quorvane::app {

namespace {

// Formats decoded here; never SVG or anything drawn from a script.
constexpr std::array<const char*, 6> kThumbnailDecodedFormats = {"jpeg", "png", "gif", "bmp", "webp", "tiff"};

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
        return UniqueFd(::fcntl(rootFD, F_DUPFD_CLOEXEC, 0));
    }
    if (resolve == ThumbnailResolve::beneath) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = -1;
        do {
            fd = ::syscall(SYS_openat2, rootFD, relative.c_str(), &how, sizeof how);
        } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
        if (fd >= 0 || errno != ENOSYS) return UniqueFd(static_cast<int>(fd));
    }
    // An older kernel: one folder at a time, none of them a link (".." never gets here).
    UniqueFd folder(::fcntl(rootFD, F_DUPFD_CLOEXEC, 0));
    std::size_t start = 0;
    while (folder && start < relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        folder = UniqueFd(thumbnailOpenFolderAt(folder.get(), name.c_str()));
        start = slash == std::string::npos ? relative.size() : slash + 1;
    }
    return folder;
}

} // namespace

std::shared_ptr<const ThumbnailScope> ThumbnailScope::open(const std::string& root) {
    if (root.empty() || root.front() != '/') return nullptr;
    std::string trimmed = root;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    UniqueFd fd(::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return nullptr;
    return std::shared_ptr<const ThumbnailScope>(new ThumbnailScope(std::move(trimmed), std::move(fd)));
}

std::optional<std::string> ThumbnailScope::relativePath(const std::string& path) const {
    const std::string prefix = m_root == "/" ? m_root : m_root + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string relative = path.substr(prefix.size());
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::size_t end = slash == std::string::npos ? relative.size() : slash;
        const std::string_view part(relative.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        start = end + 1;
    }
    return relative;
}

std::optional<RegularFileReader> openInsideThumbnailScope(const ThumbnailScope& scope, const std::string& path,
                                                          ThumbnailResolve resolve) {
    const auto relative = scope.relativePath(path);
    if (!relative) return std::nullopt;
    const std::size_t slash = relative->rfind('/');
    const std::string folderPart = slash == std::string::npos ? std::string() : relative->substr(0, slash);
    const std::string name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
    const UniqueFd folder = thumbnailFolderBeneath(scope.descriptor(), folderPart, resolve);
    if (!folder) return std::nullopt;
    return RegularFileReader::openAt(folder.get(), name.c_str());
}

std::optional<QImage> decodeThumbnail(int fd) {
    QFile device;
    if (!device.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return std::nullopt;
    // The content decides, never the name: an SVG called ".png" is not decoded.
    const QByteArray format = QImageReader::imageFormat(&device);
    bool allowed = false;
    for (const char* name : kThumbnailDecodedFormats) allowed = allowed || format == name;
    if (!allowed) return std::nullopt;
    QImageReader reader(&device, format);
    reader.setAllocationLimit(kThumbnailAllocationLimitMB);
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kThumbnailMaxSide ||
        size.height() > kThumbnailMaxSide ||
        static_cast<std::int64_t>(size.width()) * size.height() > kThumbnailMaxPixels) {
        return std::nullopt;
    }
    if (size.width() > kThumbnailEdge || size.height() > kThumbnailEdge) {
        reader.setScaledSize(size.scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) return std::nullopt;
    return image;
}

std::string sharedThumbnailCacheFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && cacheHome[0] == '/') return std::string(cacheHome) + "/thumbnails";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/thumbnails";
    return {};
}

std::optional<QImage> generateThumbnail(const ThumbnailScope& scope, const std::string& path,
                                        const std::string& cacheFolder) {
    auto file = openInsideThumbnailScope(scope, path);
    if (!file) return std::nullopt;
    struct stat st {};
    if (::fstat(file->descriptor(), &st) != 0) return std::nullopt;
    if (auto cached =
            freedesktop_thumbnails::lookup(cacheFolder, path, {static_cast<std::int64_t>(st.st_mtime), file->size()})) {
        if (cached->width() > kThumbnailEdge || cached->height() > kThumbnailEdge) {
            return cached->scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return cached;
    }
    // A large video may have an entry above; its own bytes are not read.
    if (file->size() > kThumbnailMaxFileBytes) return std::nullopt;
    return decodeThumbnail(file->descriptor());
}

} // namespace quorvane::app
