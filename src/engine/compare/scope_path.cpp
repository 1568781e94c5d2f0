/*
 * Brings paths to one form and tests containment purely on their text, so pathLiesInside expects
 * both paths in the same form.
 */
#include "engine/compare/scope_path.h"

#include "engine/platform/file_path.h"

namespace quorvane {

std::string canonicalScopePath(std::string_view path) {
    std::string normalized = platform::lexicallyNormalized(path);
    if (auto resolved = platform::realPath(normalized)) {
        return std::move(*resolved);
    }
    return normalized;
}

bool pathLiesInside(std::string_view path, std::string_view parent) {
    if (path == parent) {
        return true;
    }
    if (parent.empty() || !path.starts_with(parent)) {
        return false;
    }
    // "/a/bc" starts with "/a/b", but the next character is "c", not "/", so it lies outside.
    return parent.back() == '/' || (path.size() > parent.size() && path[parent.size()] == '/');
}

} // namespace quorvane
