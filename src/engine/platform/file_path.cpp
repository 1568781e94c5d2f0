/*
 * Path text work built around one splitter: pathComponentViews cuts a path into views, and
 * lexicallyNormalized and pathComponents both loop over what it returns. The system is asked only
 * by realPath and by the working-directory lookup for a relative path; the rest is pure text. The
 * functions that return views point into the caller's bytes, so that text must outlive the result.
 */
#include "engine/platform/file_path.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace quorvane::platform {

std::string lexicallyNormalized(std::string_view path) {
    std::string input;
    if (path.empty() || path.front() != '/') {
        // With a null buffer and size 0, glibc allocates as much as the directory text needs, so
        // the result must be released with free.
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        if (!cwd) {
            return {};
        }
        input = cwd.get();
        input += '/';
    }
    input += path;

    // These views point into `input`, which must not change from here on.
    std::vector<std::string_view> kept;
    for (const std::string_view part : pathComponentViews(input)) {
        if (part == "/" || part == ".") {
            continue;
        }
        if (part == "..") {
            // At the root there is nothing left to drop, so "/a/../../b" becomes "/b".
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    out.reserve(input.size());
    for (const std::string_view part : kept) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

std::optional<std::string> realPath(std::string_view path) {
    const std::string p(path);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::vector<std::string_view> pathComponentViews(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    if (!path.empty() && path.front() == '/') {
        out.push_back(path.substr(0, 1));
        i = 1;
    }
    while (i < path.size()) {
        const std::size_t slash = path.find('/', i);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > i) {
            out.push_back(path.substr(i, end - i));
        }
        // Steps over the slash; in "a//b" the second round finds an empty stretch at 2 and adds
        // nothing.
        i = end + 1;
    }
    return out;
}

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> out;
    for (const std::string_view c : pathComponentViews(path)) {
        out.emplace_back(c);
    }
    return out;
}

std::string_view lastPathComponent(std::string_view path) {
    // Stopping at one character keeps the root: "///" shrinks to "/", not to nothing.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    if (slash == 0) {
        return path.substr(0, 1);
    }
    return path.substr(0, slash);
}

} // namespace quorvane::platform
