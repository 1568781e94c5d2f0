#pragma once

#include <string>
#include <string_view>

// Path rules shared by the two-scope comparison and the folder diff.
namespace quorvane {

// The path a comparison works on: lexically normalised (".", "..", repeated and trailing "/"), then
// every symbolic link resolved. A path that cannot be resolved (missing, unreadable) stays in its
// normalised form, so that the step which reads it reports the problem.
std::string canonicalScopePath(std::string_view path);

// `path` equals `parent` or lies below it; "/" is added to the parent only when it does not end in
// one, so every path lies inside "/" and "/a/b" does not lie inside "/a/bc" or vice versa.
bool pathLiesInside(std::string_view path, std::string_view parent);

} // namespace quorvane
