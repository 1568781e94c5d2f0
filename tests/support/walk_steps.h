#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/directory_walker.h"
#include "engine/platform/item_facts.h"

namespace quorvane::test {

// One item as a walk yields it, for comparing walks item by item.
struct Step {
    std::string path;
    std::int64_t depth;
    platform::ItemFacts facts;
    std::optional<std::string> link;
    bool operator==(const Step&) const = default;
};

struct Walk {
    std::vector<Step> steps;
    std::vector<std::pair<std::string, int>> errors;
    std::size_t mostOpen = 0; // folders held open at once, at most
};

// Every item, link text and error of a walk; `each` (if set) sees the walker at every item.
inline Walk walkSteps(const std::string& root, const platform::DirectoryWalkerOptions& options,
                      const std::function<void(platform::DirectoryWalker&)>& each = {}) {
    Walk w;
    platform::DirectoryWalker walker(
        root, options, [&w](std::string_view path, int error) { w.errors.emplace_back(std::string(path), error); });
    while (walker.next()) {
        w.steps.push_back({walker.path(), walker.depth(), walker.facts(), walker.readSymbolicLink()});
        w.mostOpen = std::max(w.mostOpen, walker.openDirectoryCount());
        if (each) {
            each(walker);
        }
    }
    return w;
}

} // namespace quorvane::test
