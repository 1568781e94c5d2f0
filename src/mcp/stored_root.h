#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::mcp {

// Turns a path into the real one (realpath(3): links, ".", ".." and extra slashes resolved); absent
// where the path cannot be reached.
using PathResolver = std::function<std::optional<std::string>(std::string_view)>;

// A root path's spelling: the text as written, with repeated slashes as one and no trailing slash
// ("/" stays "/"). "~/" is "~", "//data//photos/" is "/data/photos".
std::string rootSpelling(std::string_view path);

// The stored roots a call's root path `given` addresses, in the order of `storedRoots`; the one rule
// for every root path a tool is given.
// - The roots stored under the given path's spelling (rootSpelling, applied to both) are the answer
//   alone: a caller naming a stored spelling gets that spelling's scans, whatever its slashes, never
//   a newer one stored under another spelling of the same folder.
// - Otherwise the stored roots that name the same folder, compared as text with the given path as
//   text and with the given path resolved. As text, a leading "~" (alone or before "/") stands for
//   the home folder, and ".", ".." and extra or trailing slashes are folded. Only the caller's path
//   is resolved, and the home folder once where a root stored with "~" does not match as text: a
//   stored root is never looked at on disk, so one on a mount that no longer answers holds up no
//   call for another.
std::vector<std::string> storedSpellingsOf(const std::string& given, const std::vector<std::string>& storedRoots,
                                           const PathResolver& resolve);
std::vector<std::string> storedSpellingsOf(const std::string& given, const std::vector<std::string>& storedRoots);

} // namespace quorvane::mcp
