#include "engine/update/safe_archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/support/unique_fd.h"
#include "engine/update/update_error.h"

namespace quorvane {

namespace {

struct ExtractorReadDeleter {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};
struct ExtractorWriteDeleter {
    void operator()(archive* a) const noexcept { archive_write_free(a); }
};

// The path's components, or absent when one is empty, "." or "..". A folder's one trailing "/" is
// allowed.
std::optional<std::vector<std::string_view>> extractorComponents(std::string_view path, bool folder) {
    if (folder && path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.push_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// True when a link at `entryParts` pointing to `target` stays inside the archive's root: the
// target is relative and its ".." components never climb above the root.
bool extractorLinkStaysInside(const std::vector<std::string_view>& entryParts, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string_view::npos) return false;
    long depth = static_cast<long>(entryParts.size()) - 1; // the link's folder
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t slash = target.find('/', start);
        const std::string_view part =
            target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

bool extractorSyncPath(const std::string& path, bool folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    const UniqueFd owned(fd);
    return ::fsync(fd) == 0;
}

class ExtractorRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

void SafeArchiveExtractor::extract(const std::string& archivePath, const std::string& targetFolder) const {
    if (::mkdir(targetFolder.c_str(), 0755) != 0) throw UpdateError::unpackFailed();
    try {
        // The target without links in its own path, so the secure-symlink check below may walk all
        // of every entry's path from the root.
        char resolved[PATH_MAX];
        if (::realpath(targetFolder.c_str(), resolved) == nullptr) throw ExtractorRefusal("target");
        const std::string root = resolved;

        const std::unique_ptr<archive, ExtractorReadDeleter> reader(archive_read_new());
        const std::unique_ptr<archive, ExtractorWriteDeleter> writer(archive_write_disk_new());
        if (!reader || !writer) throw ExtractorRefusal("no archive objects");
        archive* in = reader.get();
        archive* out = writer.get();
        archive_read_support_format_zip(in);
        archive_write_disk_set_options(out, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
        if (archive_read_open_filename(in, archivePath.c_str(), 64 * 1024) != ARCHIVE_OK)
            throw ExtractorRefusal("open");

        std::int64_t entries = 0;
        std::int64_t bytes = 0;
        std::vector<std::pair<std::string, bool>> written; // path, is a folder
        archive_entry* entry = nullptr;
        while (true) {
            const int header = archive_read_next_header(in, &entry);
            if (header == ARCHIVE_EOF) break;
            if (header != ARCHIVE_OK) throw ExtractorRefusal("header");
            if (++entries > m_limits.maximumEntries) throw ExtractorRefusal("too many entries");

            const char* rawPath = archive_entry_pathname(entry);
            if (rawPath == nullptr) throw ExtractorRefusal("no path");
            const std::string path = rawPath;
            if (path.empty() || path.size() > m_limits.maximumPathBytes || path.front() == '/') {
                throw ExtractorRefusal("path");
            }
            const mode_t type = archive_entry_filetype(entry);
            const bool folder = type == AE_IFDIR;
            const auto parts = extractorComponents(path, folder);
            if (!parts) throw ExtractorRefusal("path component");
            if (archive_entry_hardlink(entry) != nullptr) throw ExtractorRefusal("hard link");
            const mode_t permissions = archive_entry_perm(entry);
            if ((permissions & (S_ISUID | S_ISGID | S_ISVTX)) != 0) throw ExtractorRefusal("special mode");
            mode_t mode = 0;
            if (type == AE_IFREG) {
                mode = (permissions & 0111) != 0 ? 0755 : 0644;
                if (!archive_entry_size_is_set(entry)) {
                    // The data decides below.
                } else if (archive_entry_size(entry) < 0 || archive_entry_size(entry) > m_limits.maximumBytes - bytes) {
                    throw ExtractorRefusal("too large");
                }
            } else if (folder) {
                mode = 0755;
            } else if (type == AE_IFLNK) {
                const char* target = archive_entry_symlink(entry);
                if (target == nullptr || target[0] == '\0' || !extractorLinkStaysInside(*parts, target)) {
                    throw ExtractorRefusal("link target");
                }
                mode = 0777;
            } else {
                throw ExtractorRefusal("entry type");
            }
            archive_entry_set_perm(entry, mode);
            archive_entry_acl_clear(entry);
            archive_entry_xattr_clear(entry);
            archive_entry_set_uid(entry, 0);
            archive_entry_set_gid(entry, 0);
            archive_entry_set_uname(entry, nullptr);
            archive_entry_set_gname(entry, nullptr);
            std::string full = root;
            for (const std::string_view part : *parts) {
                full += '/';
                full += part;
            }
            archive_entry_copy_pathname(entry, full.c_str());
            if (archive_write_header(out, entry) != ARCHIVE_OK) throw ExtractorRefusal("write header");
            if (type == AE_IFREG) {
                const void* block = nullptr;
                std::size_t size = 0;
                la_int64_t offset = 0;
                while (true) {
                    const int status = archive_read_data_block(in, &block, &size, &offset);
                    if (status == ARCHIVE_EOF) break;
                    if (status != ARCHIVE_OK) throw ExtractorRefusal("data");
                    if (offset < 0 || offset > m_limits.maximumBytes ||
                        static_cast<std::int64_t>(size) > m_limits.maximumBytes - bytes) {
                        throw ExtractorRefusal("too large");
                    }
                    bytes += static_cast<std::int64_t>(size);
                    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
                        throw ExtractorRefusal("write");
                }
            }
            if (archive_write_finish_entry(out) != ARCHIVE_OK) throw ExtractorRefusal("finish");
            if (type != AE_IFLNK) written.emplace_back(full, folder);
        }
        if (archive_write_close(out) != ARCHIVE_OK) throw ExtractorRefusal("close");
        for (const auto& [item, isFolder] : written) {
            if (!extractorSyncPath(item, isFolder)) throw ExtractorRefusal("fsync");
        }
        if (!extractorSyncPath(root, true)) throw ExtractorRefusal("fsync");
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove_all(targetFolder, ignored);
        throw UpdateError::unpackFailed();
    }
}

} // namespace quorvane
