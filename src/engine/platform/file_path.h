#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Path text helpers. Paths are byte strings; nothing here normalises Unicode or letter case.
namespace quorvane::platform {

// Absolute form without ".", "..", repeated or trailing slashes, resolved against the working
// directory when relative; symbolic links are not looked at ("/.." is "/"). Empty when a relative
// path meets an unreadable working directory.
std::string lexicallyNormalized(std::string_view path);

// realpath(3): the canonical absolute path with every link resolved; absent when the path (or a
// component of it) is unavailable.
std::optional<std::string> realPath(std::string_view path);

// The path's components: "/" first for an absolute path, then one per name ("/a/b" → "/", "a", "b").
// Empty and repeated slashes are ignored. The views point into `path`.
std::vector<std::string_view> pathComponentViews(std::string_view path);
std::vector<std::string> pathComponents(std::string_view path);

// "b" for "/a/b", "/" for "/", the whole text when it holds no slash.
std::string_view lastPathComponent(std::string_view path);

// "/a" for "/a/b", "/" for "/a" and for "/"; "" for a text without a slash.
std::string_view deletingLastPathComponent(std::string_view path);

// A name starting with "." is hidden.
inline bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

} // namespace quorvane::platform
