/*
 * Finds which stored root paths a caller's path refers to. It first compares spellings with only
 * slashes tidied, and if a stored root matches, the answer ends there without touching the disk.
 * Otherwise it expands "~", folds the path as text and also resolves the caller's path, then
 * compares each stored root against both forms. The resolver is passed in, and the two-argument
 * overload supplies the platform's.
 */
#include "mcp/stored_root.h"

#include <algorithm>

#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"

namespace quorvane::mcp {

namespace {

// "~" counts only alone or before a slash, so "~name" is not expanded and, not being absolute, is
// later dropped.
bool spelledWithHome(std::string_view path) { return path == "~" || path.starts_with("~/"); }

// `path` with its leading "~" replaced by `home`, folded as text; empty unless absolute.
std::string textualRootUnder(std::string_view path, const std::string& home) {
    // With home "/home/u", "~/docs" loses its "~" and becomes "/home/u/docs".
    std::string expanded = spelledWithHome(path) ? home + std::string(path.substr(1)) : std::string(path);
    if (!expanded.starts_with('/')) {
        return {};
    }
    return platform::lexicallyNormalized(expanded);
}

} // namespace

std::string rootSpelling(std::string_view path) {
    std::string spelling;
    spelling.reserve(path.size());
    for (const char c : path) {
        // A slash is skipped only when the last kept character is one, so "/a//b/" becomes "/a/b/"
        // here and "/a/b" after the trailing slash goes.
        if (c != '/' || !spelling.ends_with('/')) {
            spelling.push_back(c);
        }
    }
    if (spelling.size() > 1 && spelling.ends_with('/')) {
        spelling.pop_back();
    }
    return spelling;
}

std::vector<std::string> storedSpellingsOf(const std::string& given, const std::vector<std::string>& storedRoots,
                                           const PathResolver& resolve) {
    const std::string spelling = rootSpelling(given);
    std::vector<std::string> sameSpelling;
    for (const std::string& stored : storedRoots) {
        // Both sides are tidied for comparison, but the stored text is returned untouched, because
        // the store is queried with it.
        if (rootSpelling(stored) == spelling) {
            sameSpelling.push_back(stored);
        }
    }
    if (!sameSpelling.empty()) {
        return sameSpelling;
    }
    const std::string home = platform::homeFolder();
    // The caller's folder as written and as it really is.
    std::vector<std::string> wanted;
    // The resolved form is added only when the path can be reached; the text form always follows,
    // so a folder that is gone can still match its old scans.
    if (std::string text = textualRootUnder(given, home); !text.empty()) {
        if (auto real = resolve(text)) {
            wanted.push_back(std::move(*real));
        }
        wanted.push_back(std::move(text));
    }
    // A relative path has no text form and therefore matches nothing.
    if (wanted.empty()) {
        return {};
    }
    const auto isWanted = [&](const std::string& path) {
        return !path.empty() && std::find(wanted.begin(), wanted.end(), path) != wanted.end();
    };
    // The home folder's real path, for stored roots spelt with "~" when home is reached through a link.
    std::optional<std::optional<std::string>> realHome;
    std::vector<std::string> spellings;
    for (const std::string& stored : storedRoots) {
        bool matches = isWanted(textualRootUnder(stored, home));
        if (!matches && spelledWithHome(stored) && !home.empty()) {
            // The outer optional records that home was looked up, the inner one whether that
            // succeeded, so even a failed lookup happens once per call.
            if (!realHome) {
                realHome = resolve(home);
            }
            matches = *realHome && isWanted(textualRootUnder(stored, **realHome));
        }
        if (matches) {
            spellings.push_back(stored);
        }
    }
    return spellings;
}

std::vector<std::string> storedSpellingsOf(const std::string& given, const std::vector<std::string>& storedRoots) {
    return storedSpellingsOf(given, storedRoots, [](std::string_view path) { return platform::realPath(path); });
}

} // namespace quorvane::mcp
