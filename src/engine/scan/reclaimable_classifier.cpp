/*
 * Decides from a folder's name and path text whether it is reclaimable and as which kind. Both
 * forms of `kind` and `kindOfDirectory` run the same rules in `classify` and differ in whether the
 * path comes as components or as one string. The special paths therefore exist in two spellings
 * that must be changed together. `isTopmostMatch` applies `kind` to the folders above a match, so
 * that a caller can keep the outermost one.
 */
#include "engine/scan/reclaimable_classifier.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "engine/platform/file_path.h"
#include "engine/support/unicode.h"

namespace quorvane::ReclaimableClassifier {

namespace {

// Matched exactly, letter case included. ".cache" is the per-user cache folder of Linux
// (~/.cache), kept beside the macOS "Caches".
const std::unordered_map<std::string_view, ReclaimableKind>& byExactName() {
    static const std::unordered_map<std::string_view, ReclaimableKind> table{
        {"Caches", ReclaimableKind::cache},
        {".cache", ReclaimableKind::cache},
        {"DerivedData", ReclaimableKind::buildArtifacts},
        {"node_modules", ReclaimableKind::buildArtifacts},
        {".gradle", ReclaimableKind::buildArtifacts},
        {".next", ReclaimableKind::buildArtifacts},
        {".parcel-cache", ReclaimableKind::buildArtifacts},
        {"Logs", ReclaimableKind::logs},
        {"CrashReporter", ReclaimableKind::logs},
    };
    return table;
}

// Matched against the lower-cased name.
const std::unordered_set<std::string_view>& buildDirectoryNames() {
    // Entries must be lower case, because the name is lowered before the lookup: "Build" finds
    // "build", but an entry with a capital would never be found.
    static const std::unordered_set<std::string_view> names{
        "build", "target", ".build", "dist", "out", "__pycache__", ".pytest_cache",
    };
    return names;
}

// Whole component lists of system temporary folders (/tmp is the Linux one as well).
constexpr std::array<std::array<std::string_view, 4>, 3> kTemporaryPaths{{
    {"/", "private", "var", "folders"},
    {"/", "private", "tmp", {}},
    {"/", "tmp", {}, {}},
}};
// How many entries of each row above count, in the same order; the rest are empty fillers. "/" is
// a component of its own, so /tmp has length 2.
constexpr std::array<std::size_t, 3> kTemporaryPathLengths{4, 3, 2};

// /var/tmp survives restarts on Linux: its contents are not disposable, whatever its name says.
constexpr std::array<std::string_view, 3> kPersistentTemporaryPath{"/", "var", "tmp"};

std::optional<ReclaimableKind> byName(std::string_view name) {
    const auto& exact = byExactName();
    if (const auto it = exact.find(name); it != exact.end()) {
        return it->second;
    }
    return std::nullopt;
}

bool isBuildName(std::string_view lowered) {
    constexpr std::string_view archive = ".xcarchive";
    // The size test must come first: for a name shorter than the suffix the subtraction would wrap
    // and `substr` would throw.
    return buildDirectoryNames().contains(lowered) ||
           (lowered.size() >= archive.size() && lowered.substr(lowered.size() - archive.size()) == archive);
}

bool isTemporaryName(std::string_view lowered) { return lowered == "tmp" || lowered == "temp"; }

bool isTemporaryPath(std::span<const std::string_view> components) {
    for (std::size_t i = 0; i < kTemporaryPaths.size(); ++i) {
        const std::size_t n = kTemporaryPathLengths[i];
        // The equal size keeps the comparison inside the row and limits the match to the folder
        // itself: /tmp/x has three components and matches no row.
        if (components.size() == n && std::equal(components.begin(), components.end(), kTemporaryPaths[i].begin())) {
            return true;
        }
    }
    return false;
}

bool isTemporaryPathText(std::string_view path) {
    // Compared as whole text, so a trailing slash, as in "/tmp/", prevents a match.
    return path == "/private/var/folders" || path == "/private/tmp" || path == "/tmp";
}

bool isPersistentTemporaryPath(std::span<const std::string_view> components) {
    // Given both ends, `std::equal` also compares the lengths, so no folder above or below
    // /var/tmp matches.
    return std::equal(components.begin(), components.end(), kPersistentTemporaryPath.begin(),
                      kPersistentTemporaryPath.end());
}

// A trash is never known by its name here: only this user's trash in use is one, and the walk knows
// it by what it is (platform::KnownTrashes, reclaimableMatch's `isTrash`). A folder spelt like a
// trash anywhere else (a project's ".Trash-1000", a backup's ".local/share/Trash") is a folder.
template <class PathRule>
std::optional<ReclaimableKind> classify(std::string_view name, PathRule isPathMatch, bool survivesRestarts) {
    // Exact names go first and need no lowered copy. "Caches" ends here, while "caches" falls
    // through and matches no later name rule.
    if (const auto k = byName(name)) {
        return k;
    }
    const std::string lowered = unicode::lowercased(name);
    if (isBuildName(lowered)) {
        return ReclaimableKind::buildArtifacts;
    }
    // Needed for /private/var/folders, whose last component no name rule knows.
    if (const auto k = isPathMatch()) {
        return k;
    }
    // `survivesRestarts` holds back this rule alone: /var/tmp passes the earlier ones unmatched
    // and ends without a kind, although it is called "tmp".
    if (isTemporaryName(lowered) && !survivesRestarts) {
        return ReclaimableKind::temporary;
    }
    return std::nullopt;
}

} // namespace

// `components` runs from the top down to and including the folder itself, so its last entry should
// be `directoryName`.
std::optional<ReclaimableKind> kind(std::string_view directoryName, std::span<const std::string_view> components) {
    return classify(
        directoryName,
        [components]() -> std::optional<ReclaimableKind> {
            if (isTemporaryPath(components)) {
                return ReclaimableKind::temporary;
            }
            return std::nullopt;
        },
        isPersistentTemporaryPath(components));
}

std::optional<ReclaimableKind> kind(std::string_view directoryName, const std::vector<std::string>& pathComponents) {
    // The views borrow from `pathComponents` and are needed only during the call, as the returned
    // kind holds no text.
    const std::vector<std::string_view> views(pathComponents.begin(), pathComponents.end());
    return kind(directoryName, std::span<const std::string_view>(views));
}

std::optional<ReclaimableKind> kindOfDirectory(std::string_view directoryPath) {
    return classify(
        platform::lastPathComponent(directoryPath),
        [directoryPath]() -> std::optional<ReclaimableKind> {
            if (isTemporaryPathText(directoryPath)) {
                return ReclaimableKind::temporary;
            }
            return std::nullopt;
        },
        directoryPath == "/var/tmp");
}

bool isTopmostMatch(std::span<const std::string_view> components, std::int64_t rootDepth) {
    const auto n = static_cast<std::int64_t>(components.size());
    if (rootDepth >= n) {
        return true;
    }
    // Walks up from the parent, leaving out the folder itself, to index `rootDepth`. For {"/",
    // "Users", "a", "Caches", "build"} and depth 2 it tests index 3, finds "Caches" and returns
    // false. The counter is signed because n - 2 is negative for short lists, and a negative depth
    // counts as 0.
    for (std::int64_t i = n - 2; i >= std::max<std::int64_t>(rootDepth, 0); --i) {
        const auto index = static_cast<std::size_t>(i);
        // Each ancestor gets its own shortened path, since the path rules compare whole lists:
        // below /private/tmp, the prefix ending in "tmp" is what matches.
        if (kind(components[index], components.first(index + 1))) {
            return false;
        }
    }
    return true;
}

bool isTopmostMatch(const std::vector<std::string>& pathComponents, std::int64_t rootDepth) {
    const std::vector<std::string_view> views(pathComponents.begin(), pathComponents.end());
    return isTopmostMatch(std::span<const std::string_view>(views), rootDepth);
}

} // namespace quorvane::ReclaimableClassifier
