#include "engine/scan/node_rules.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/platform/file_path.h"
#include "engine/platform/package_directory.h"
#include "engine/support/unicode.h"

namespace quorvane::NativeFileScanner {

namespace {

// Full lower-casing; ASCII text (nearly every path) takes the short way.
std::string lowered(std::string_view text) {
    if (!unicode::isASCII(text)) {
        return unicode::lowercased(text);
    }
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The same for a whole path the rules only look at, in this thread's reused buffer: the scan
// asks once per item, and a path with one non-ASCII name anywhere above comes here.
std::string_view loweredPath(std::string_view path) {
    thread_local std::string buffer;
    unicode::lowercasedInto(path, buffer);
    return buffer;
}

bool beginsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view pattern) { return text.find(pattern) != std::string_view::npos; }

// System locations of Linux, matched at the start of the path beside the macOS ones. The top-level
// program and library folders count where /usr is not merged (where it is, they are links).
constexpr std::array<std::string_view, 11> kLinuxSystemPrefixes{
    "/usr/", "/etc/", "/boot/", "/var/lib/", "/opt/", "/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/", "/libx32/"};

bool beginsWithLinuxSystemFolder(std::string_view path) {
    for (const std::string_view prefix : kLinuxSystemPrefixes) {
        if (beginsWith(path, prefix)) {
            return true;
        }
    }
    return false;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `lowerPattern` (lower case) stands at `at` in `text`, letter case ignored.
bool standsAt(std::string_view text, std::size_t at, std::string_view lowerPattern) {
    if (text.size() - at < lowerPattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lowerPattern.size(); ++i) {
        if (asciiLower(text[at + i]) != lowerPattern[i]) {
            return false;
        }
    }
    return true;
}

// What a byte can start in the path rules of `category`.
enum class PathByte : unsigned char { plain, slash, b, m, nonASCII };

constexpr std::array<PathByte, 256> kPathBytes = [] {
    std::array<PathByte, 256> t{};
    t['/'] = PathByte::slash;
    t['b'] = t['B'] = PathByte::b;
    t['m'] = t['M'] = PathByte::m;
    for (std::size_t c = 0x80; c < 256; ++c) {
        t[c] = PathByte::nonASCII;
    }
    return t;
}();

// What the path rules of `category` found in part of a path, letter case ignored in ASCII letters.
struct CategoryMarks {
    bool nonASCII = false;
    // Holds U+0130 or U+212A, the only letters outside ASCII that lower-case to ASCII ones ("i", "k").
    bool foldsToASCII = false;
    bool system = false;
    bool backups = false;

    // The marks are those of the lower-cased text: every pattern is ASCII, and lower-casing valid
    // UTF-8 turns ASCII letters into ASCII letters and every other letter but two into letters
    // outside ASCII, whose bytes no pattern holds.
    bool matchLowerCased(std::string_view text) const {
        return !nonASCII || (!foldsToASCII && unicode::isValidUTF8(text));
    }
};

// `text` is a path's folder part (up to and with its last "/", where the system prefixes stand) or
// its last component.
CategoryMarks categoryMarks(std::string_view text, bool isFolderPart) {
    CategoryMarks marks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (kPathBytes[static_cast<unsigned char>(text[i])]) {
        case PathByte::plain:
            break;
        case PathByte::slash:
            marks.system = marks.system || standsAt(text, i, "/library/") || standsAt(text, i, "/system/") ||
                           standsAt(text, i, "/private/");
            break;
        case PathByte::b:
            marks.backups = marks.backups || standsAt(text, i, "backup");
            break;
        case PathByte::m:
            marks.backups = marks.backups || standsAt(text, i, "mobilesync");
            break;
        case PathByte::nonASCII:
            marks.nonASCII = true;
            // Only the two letters' lead bytes need a closer look.
            if (text[i] == '\xC4' || text[i] == '\xE2') {
                marks.foldsToASCII = marks.foldsToASCII || text.substr(i, 2) == "\xC4\xB0" || // U+0130
                                     text.substr(i, 3) == "\xE2\x84\xAA";                     // U+212A
            }
            break;
        }
    }
    if (isFolderPart && !marks.system) {
        for (const std::string_view prefix : kLinuxSystemPrefixes) {
            if (standsAt(text, 0, prefix)) {
                marks.system = true;
                break;
            }
        }
    }
    return marks;
}

// The rules of `risk` for an ASCII path, in one pass and without a lower-cased copy (this runs for
// every node). Absent for a path with any other byte, whose lower-casing may answer otherwise.
std::optional<CleanupRisk> riskOfASCIIPath(std::string_view path, NodeKind kind) {
    bool isProtected = kind == NodeKind::symlink || standsAt(path, 0, "/system/") || standsAt(path, 0, "/library/");
    bool nearZero = false;
    bool conditionalLow = false;
    for (const std::string_view prefix : kLinuxSystemPrefixes) {
        isProtected = isProtected || standsAt(path, 0, prefix);
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
        if (c == '.') {
            isProtected = isProtected || standsAt(path, i, ".photoslibrary");
        } else if (c == '/') {
            nearZero = nearZero || standsAt(path, i, "/deriveddata/") || standsAt(path, i, "/caches/") ||
                       standsAt(path, i, "/.cache/") || standsAt(path, i, "/.build/");
            conditionalLow = conditionalLow || standsAt(path, i, "/downloads/") || standsAt(path, i, "/node_modules/");
        }
    }
    if (isProtected) {
        return CleanupRisk::protected_;
    }
    if (nearZero) {
        return CleanupRisk::nearZero;
    }
    return conditionalLow ? CleanupRisk::conditionalLow : CleanupRisk::review;
}

// Tested in this order; archives before documents. No extension stands in two lists.
const std::array<std::pair<FileCategory, std::vector<std::string_view>>, 7>& extensionLists() {
    static const std::array<std::pair<FileCategory, std::vector<std::string_view>>, 7> lists{{
        {FileCategory::photos, {"jpg", "jpeg", "png", "gif", "heic", "tif", "tiff", "raw", "dng", "psd"}},
        {FileCategory::video, {"mov", "mp4", "m4v", "mkv", "avi", "hevc", "prores"}},
        {FileCategory::audio, {"mp3", "m4a", "aac", "wav", "aiff", "flac", "ogg"}},
        {FileCategory::archives, {"zip", "gz", "bz2", "xz", "7z", "rar", "tar", "dmg", "iso"}},
        {FileCategory::documents,
         {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "md", "rtf", "pages", "numbers", "key"}},
        {FileCategory::developer,
         {"swift", "m", "mm", "h", "c", "cpp", "rs", "js", "ts", "tsx", "jsx", "py", "go", "java", "kt", "json", "yaml",
          "yml", "sql"}},
        {FileCategory::applications, {"app", "pkg", "xip"}},
    }};
    return lists;
}

// An ASCII extension of one to eight letters, lower-cased and packed into one number (the first
// letter in the lowest byte). Absent for one with any other byte; kLongExtensionKey for a longer one.
constexpr std::uint64_t kLongExtensionKey = ~std::uint64_t{0};

std::optional<std::uint64_t> asciiExtensionKey(std::string_view extension) {
    if (!unicode::isASCII(extension)) {
        return std::nullopt;
    }
    if (extension.size() > sizeof(std::uint64_t)) {
        return kLongExtensionKey;
    }
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(asciiLower(extension[i]))) << (8 * i);
    }
    return key;
}

// The extension lists as sorted keys: the lists are searched once per file of a scan.
struct ExtensionKey {
    std::uint64_t key;
    FileCategory category;
    bool operator<(const ExtensionKey& other) const { return key < other.key; }
};

const std::vector<ExtensionKey>& extensionKeys() {
    static const std::vector<ExtensionKey> keys = [] {
        std::vector<ExtensionKey> out;
        for (const auto& [listCategory, extensions] : extensionLists()) {
            for (const std::string_view e : extensions) {
                const std::uint64_t key = asciiExtensionKey(e).value_or(kLongExtensionKey);
                if (std::none_of(out.begin(), out.end(), [key](const ExtensionKey& k) { return k.key == key; })) {
                    out.push_back(ExtensionKey{key, listCategory});
                }
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return keys;
}

// The extension rules of `category` for a path whose extension is ASCII: the list's category, or
// other when no list holds it. Absent when the extension has any other byte (lower-casing it
// fully may then match a list) or names an application package.
std::optional<FileCategory> categoryOfASCIIExtension(std::string_view path, NodeKind kind) {
    const std::string_view name = platform::lastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return FileCategory::other;
    }
    const std::string_view extension = name.substr(dot + 1);
    const std::optional<std::uint64_t> key = asciiExtensionKey(extension);
    if (!key) {
        return std::nullopt;
    }
    if (extension.empty() || *key == kLongExtensionKey) {
        return FileCategory::other; // no list holds one that long
    }
    if (kind == NodeKind::package && extension.size() == 3 && *key == asciiExtensionKey("app")) {
        return std::nullopt;
    }
    const std::vector<ExtensionKey>& keys = extensionKeys();
    const auto it = std::lower_bound(keys.begin(), keys.end(), ExtensionKey{*key, FileCategory::other});
    return it != keys.end() && it->key == *key ? it->category : FileCategory::other;
}

// The path rules of `category` (system places, backups), as on the lower-cased path. Every system
// pattern ends in "/" and lower-casing makes no "/", so it lies wholly in the folder part (up to
// and with the last "/"); "backup" and "mobilesync" hold no "/", so each lies in the folder part or
// in the name. The folder part's findings are kept for the next file of the same folder, so a file
// costs a look at its name: text is matched as it stands, letter case ignored in ASCII letters, and
// only text holding one of the two letters that lower-case into ASCII is lower-cased. Invalid UTF-8
// in either part stays unlowered as a whole, as the whole path would: such a path takes the
// lower-casing of the whole path.
FileCategory categoryOfPath(std::string_view path) {
    const std::size_t lastSlash = path.rfind('/');
    const std::size_t folderLength = lastSlash == std::string_view::npos ? 0 : lastSlash + 1;
    const std::string_view folder = path.substr(0, folderLength);
    struct FolderFindings {
        std::string folder;
        bool valid = false; // lower-cased as a part of its own (valid UTF-8)
        bool system = false;
        bool backups = false;
    };
    thread_local FolderFindings cached;
    thread_local bool hasCached = false;
    thread_local std::string buffer;
    if (!hasCached || cached.folder != folder) {
        const CategoryMarks marks = categoryMarks(folder, true);
        if (marks.matchLowerCased(folder)) {
            cached.valid = true;
            cached.system = marks.system;
            cached.backups = marks.backups;
        } else {
            cached.valid = unicode::lowercasedInto(folder, buffer);
            const std::string_view p = buffer;
            cached.system = contains(p, "/library/") || contains(p, "/system/") || contains(p, "/private/") ||
                            beginsWithLinuxSystemFolder(p);
            cached.backups = contains(p, "backup") || contains(p, "mobilesync");
        }
        cached.folder.assign(folder);
        hasCached = true;
    }
    const std::string_view name = path.substr(folderLength);
    const CategoryMarks nameMarks = categoryMarks(name, false);
    bool system = cached.system;
    bool backups = cached.backups;
    if (cached.valid && nameMarks.matchLowerCased(name)) {
        backups = backups || nameMarks.backups;
    } else if (cached.valid && unicode::lowercasedInto(name, buffer)) {
        const std::string_view lowered = buffer;
        backups = backups || contains(lowered, "backup") || contains(lowered, "mobilesync");
    } else {
        const std::string_view p = loweredPath(path);
        system = contains(p, "/library/") || contains(p, "/system/") || contains(p, "/private/") ||
                 beginsWithLinuxSystemFolder(p);
        backups = contains(p, "backup") || contains(p, "mobilesync");
    }
    return system ? FileCategory::system : backups ? FileCategory::backups : FileCategory::other;
}

} // namespace

std::vector<std::string> relativePathComponents(std::string_view itemPath, std::string_view rootPath) {
    const auto item = platform::pathComponentViews(itemPath);
    const auto root = platform::pathComponentViews(rootPath);
    if (item.size() <= root.size()) {
        return {};
    }
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (item[i] != root[i]) {
            return {};
        }
    }
    return std::vector<std::string>(item.begin() + static_cast<std::ptrdiff_t>(root.size()), item.end());
}

NodeKind nodeKind(bool isSymbolicLink, bool isDirectory, bool isPackage) {
    if (isSymbolicLink) {
        return NodeKind::symlink;
    }
    if (!isDirectory) {
        return NodeKind::file;
    }
    return isPackage ? NodeKind::package : NodeKind::directory;
}

NodeKind nodeKind(const platform::ItemFacts& facts, std::string_view name) {
    return nodeKind(facts.isSymbolicLink(), facts.isDirectory(),
                    facts.isDirectory() && platform::hasPackageExtension(name));
}

std::string lowercasedPathExtension(std::string_view path) {
    const std::string_view name = platform::lastPathComponent(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    return lowered(name.substr(dot + 1));
}

CleanupRisk risk(std::string_view path, NodeKind kind) {
    if (const auto fast = riskOfASCIIPath(path, kind)) {
        return *fast;
    }
    const std::string_view p = loweredPath(path);
    if (beginsWith(p, "/system/") || beginsWith(p, "/library/") || beginsWithLinuxSystemFolder(p) ||
        contains(p, ".photoslibrary") || kind == NodeKind::symlink) {
        return CleanupRisk::protected_;
    }
    // The patterns carry a slash on both sides: they match what lies inside such a folder.
    if (contains(p, "/deriveddata/") || contains(p, "/caches/") || contains(p, "/.cache/") || contains(p, "/.build/")) {
        return CleanupRisk::nearZero;
    }
    if (contains(p, "/downloads/") || contains(p, "/node_modules/")) {
        return CleanupRisk::conditionalLow;
    }
    return CleanupRisk::review;
}

FileCategory category(std::string_view path, NodeKind kind) {
    if (const auto byExtension = categoryOfASCIIExtension(path, kind)) {
        if (*byExtension != FileCategory::other) {
            return *byExtension;
        }
        // The extension rules are settled (none applies): only the path rules remain.
        return categoryOfPath(path);
    }
    const std::string extension = lowercasedPathExtension(path);
    if (kind == NodeKind::package && extension == "app") {
        return FileCategory::applications;
    }
    if (!extension.empty()) {
        for (const auto& [listCategory, extensions] : extensionLists()) {
            for (const std::string_view e : extensions) {
                if (e == extension) {
                    return listCategory;
                }
            }
        }
    }
    return categoryOfPath(path);
}

} // namespace quorvane::NativeFileScanner
