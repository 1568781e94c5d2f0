#include "engine/update/safe_archive_extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/support/unique_fd.h"
#include "engine/update/update_error.h"

namespace quorvane {

namespace {

struct ExtractorReadDeleter {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};

class ExtractorRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libarchive converts each name to the calling thread's character set, and in the C or POSIX
// locale a UTF-8 name beyond ASCII cannot be converted, so its entry would be refused. While it
// lives, the thread reads with a UTF-8 character type; the process's locale stays as it is.
class ExtractorUtf8Names {
public:
    ExtractorUtf8Names() : m_utf8(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (m_utf8 != locale_t{}) m_previous = ::uselocale(m_utf8);
    }
    ~ExtractorUtf8Names() {
        if (m_utf8 == locale_t{}) return;
        ::uselocale(m_previous);
        ::freelocale(m_utf8);
    }
    ExtractorUtf8Names(const ExtractorUtf8Names&) = delete;
    ExtractorUtf8Names& operator=(const ExtractorUtf8Names&) = delete;

private:
    locale_t m_utf8;
    locale_t m_previous{};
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

// A relative target without ".." leads to the link's own folder or below it; so does every chain
// of such links, whatever order they are written in. Release bundles hold no other links.
bool extractorLinkTargetStaysInside(std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = target.find('/', start);
        if (target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..") {
            return false;
        }
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string extractorJoined(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) joined += '/';
        joined += parts[i];
    }
    return joined;
}

// Opens `name` in `folder` as a folder, never through a link; absent when it is no folder.
UniqueFd extractorOpenFolder(int folder, const std::string& name) {
    return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folders below the target, opened component by component without following links. A missing
// folder is made with mode 0755 whatever the umask, and remembered for the final fsync. The last
// folder opened stays open: an archive lists a folder's entries together.
class ExtractorFolders {
public:
    explicit ExtractorFolders(int root) : m_root(root) {}

    // The folder parts[0..count), made where missing.
    int open(const std::vector<std::string_view>& parts, std::size_t count) {
        if (count == 0) return m_root;
        std::string key = extractorJoined(parts, count);
        if (m_last.valid() && key == m_lastKey) return m_last.get();
        UniqueFd current;
        for (std::size_t i = 0; i < count; ++i) {
            const int parent = i == 0 ? m_root : current.get();
            const std::string name(parts[i]);
            UniqueFd next = extractorOpenFolder(parent, name);
            if (!next.valid() && errno == ENOENT) next = make(parent, name, extractorJoined(parts, i + 1));
            // ELOOP or ENOTDIR: a link or a file stands where a folder must be.
            if (!next.valid()) throw ExtractorRefusal("parent folder");
            current = std::move(next);
        }
        m_last = std::move(current);
        m_lastKey = std::move(key);
        return m_last.get();
    }

    // A folder entry's folder: made, or the one already made for an earlier entry's path.
    void makeNamed(const std::vector<std::string_view>& parts) {
        const int parent = open(parts, parts.size() - 1);
        const std::string name(parts.back());
        if (extractorOpenFolder(parent, name).valid()) return;
        if (errno != ENOENT || !make(parent, name, extractorJoined(parts, parts.size())).valid()) {
            throw ExtractorRefusal("folder");
        }
    }

    // Every folder made, and the target itself, on disk.
    void syncAll() {
        m_last.reset();
        for (const std::string& path : m_made) {
            const UniqueFd folder(::openat(m_root, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder.valid() || ::fsync(folder.get()) != 0) throw ExtractorRefusal("fsync");
        }
        if (::fsync(m_root) != 0) throw ExtractorRefusal("fsync");
    }

private:
    UniqueFd make(int parent, const std::string& name, std::string path) {
        if (::mkdirat(parent, name.c_str(), 0700) != 0) return UniqueFd();
        UniqueFd made = extractorOpenFolder(parent, name);
        if (!made.valid() || ::fchmod(made.get(), 0755) != 0) throw ExtractorRefusal("folder");
        m_made.push_back(std::move(path));
        return made;
    }

    int m_root;
    UniqueFd m_last{};
    std::string m_lastKey{};
    std::vector<std::string> m_made{};
};

} // namespace

void SafeArchiveExtractor::extract(const std::string& archivePath, const std::string& targetFolder) const {
    if (::mkdir(targetFolder.c_str(), 0700) != 0) throw UpdateError::unpackFailed();
    try {
        const UniqueFd root(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!root.valid() || ::fchmod(root.get(), 0755) != 0) throw ExtractorRefusal("target");
        ExtractorFolders folders(root.get());

        const ExtractorUtf8Names utf8Names;
        const std::unique_ptr<archive, ExtractorReadDeleter> reader(archive_read_new());
        if (!reader) throw ExtractorRefusal("no archive object");
        archive* in = reader.get();
        archive_read_support_format_zip(in);
        if (archive_read_open_filename(in, archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
            throw ExtractorRefusal("open");
        }

        std::int64_t entries = 0;
        std::int64_t bytes = 0;
        // Every path named so far, as written: one named twice is refused before anything of the
        // second entry is written, so a later entry can never change an earlier one.
        std::unordered_set<std::string> named;
        // Files are fsynced once all are written, which lets the kernel write them out together.
        std::vector<std::string> files;
        archive_entry* entry = nullptr;
        while (true) {
            const int header = archive_read_next_header(in, &entry);
            if (header == ARCHIVE_EOF) break;
            if (header != ARCHIVE_OK) throw ExtractorRefusal("header");
            if (++entries > m_limits.maximumEntries) throw ExtractorRefusal("too many entries");

            const char* rawPath = archive_entry_pathname(entry);
            if (rawPath == nullptr) throw ExtractorRefusal("no path");
            const std::string_view path = rawPath;
            if (path.empty() || path.size() > m_limits.maximumPathBytes || path.front() == '/') {
                throw ExtractorRefusal("path");
            }
            const mode_t type = archive_entry_filetype(entry);
            const auto parts = extractorComponents(path, type == AE_IFDIR);
            if (!parts) throw ExtractorRefusal("path component");
            if (!named.insert(extractorJoined(*parts, parts->size())).second) throw ExtractorRefusal("named twice");
            if (archive_entry_hardlink(entry) != nullptr) throw ExtractorRefusal("hard link");
            const mode_t permissions = archive_entry_perm(entry);
            if ((permissions & (S_ISUID | S_ISGID | S_ISVTX)) != 0) throw ExtractorRefusal("special mode");
            const std::string name(parts->back());

            if (type == AE_IFDIR) {
                folders.makeNamed(*parts);
            } else if (type == AE_IFLNK) {
                const char* target = archive_entry_symlink(entry);
                if (target == nullptr || !extractorLinkTargetStaysInside(target)) throw ExtractorRefusal("link target");
                if (::symlinkat(target, folders.open(*parts, parts->size() - 1), name.c_str()) != 0) {
                    throw ExtractorRefusal("link");
                }
            } else if (type == AE_IFREG) {
                if (archive_entry_size_is_set(entry) &&
                    (archive_entry_size(entry) < 0 || archive_entry_size(entry) > m_limits.maximumBytes - bytes)) {
                    throw ExtractorRefusal("too large");
                }
                const int parent = folders.open(*parts, parts->size() - 1);
                UniqueFd file(
                    ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                if (!file.valid()) throw ExtractorRefusal("create");
                while (true) {
                    const void* block = nullptr;
                    std::size_t size = 0;
                    la_int64_t offset = 0;
                    const int status = archive_read_data_block(in, &block, &size, &offset);
                    if (status == ARCHIVE_EOF) break;
                    if (status != ARCHIVE_OK) throw ExtractorRefusal("data");
                    if (offset < 0 || offset > m_limits.maximumBytes ||
                        static_cast<std::int64_t>(size) > m_limits.maximumBytes - bytes) {
                        throw ExtractorRefusal("too large");
                    }
                    bytes += static_cast<std::int64_t>(size);
                    const char* data = static_cast<const char*>(block);
                    std::size_t done = 0;
                    while (done < size) {
                        const ssize_t n = ::pwrite(file.get(), data + done, size - done,
                                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
                        if (n < 0 && errno == EINTR) continue;
                        if (n <= 0) throw ExtractorRefusal("write");
                        done += static_cast<std::size_t>(n);
                    }
                }
                // Any execute bit makes a program; nothing else of the archive's mode is kept.
                const mode_t mode = (permissions & 0111) != 0 ? 0755 : 0644;
                if (::fchmod(file.get(), mode) != 0 || file.close() != 0) throw ExtractorRefusal("finish");
                files.push_back(extractorJoined(*parts, parts->size()));
            } else {
                throw ExtractorRefusal("entry type");
            }
        }
        for (const std::string& file : files) {
            const UniqueFd written(::openat(root.get(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!written.valid() || ::fsync(written.get()) != 0) throw ExtractorRefusal("fsync");
        }
        folders.syncAll();
    } catch (const std::exception&) {
        std::error_code ignored;
        std::filesystem::remove_all(targetFolder, ignored);
        throw UpdateError::unpackFailed();
    }
}

} // namespace quorvane
