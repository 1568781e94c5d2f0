#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::mcp {

// A root path as it is compared with the stored ones: a leading "~" (alone or before "/") stands
// for the home folder, and a path that exists is taken as realpath(3) gives it (links, ".", ".."
// and extra slashes resolved); any other path stays as it is written. Nothing is run and nothing
// is opened.
std::string comparableRoot(std::string_view path);

// The stored roots that name the folder `given` names: the one spelt as given, and every other one
// that compares equal (a scope stored as "~" is found under the home folder's path, and one stored
// under its real path under "~"). In the order of `storedRoots`.
std::vector<std::string> storedSpellingsOf(const std::string& given, const std::vector<std::string>& storedRoots);

} // namespace quorvane::mcp
