#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/cleanup/prepared_cleanup_plan.h"

namespace quorvane {

// The operation paths of one plan that another plan's item lies in or equals: for plans A ≠ B, an
// operation path a of A overlaps when one of B's paths b (its kept path, then its operation paths)
// equals a or lies inside a (begins with a + "/"). A kept path is only ever the inner side, so
// removing an item inside another plan's kept folder is no overlap; "a" and "ab" in one folder are
// none either. Paths are compared as their real paths (each link resolved; the lexical form where
// the path cannot be resolved) in NFC; the result holds the plans' own texts, each once, sorted
// ascending by the code points of their NFC forms. Beside the texts, items are compared by device
// and inode: an operation item of A that is B's item, or a folder above it, under another name (a
// hard link, a bind-mounted alias of a folder, a folder reached through a link) overlaps as well.
// Runs in O(N log N) for N paths, plus one stat per distinct path and folder above it.
std::vector<std::string> overlappingPaths(const std::vector<PreparedCleanupPlan>& plans);

// The indices of the plans in such an overlap, both sides, each once, ascending: the plans whose
// actions a refusal names.
std::vector<std::size_t> overlappingPlans(const std::vector<PreparedCleanupPlan>& plans);

} // namespace quorvane
