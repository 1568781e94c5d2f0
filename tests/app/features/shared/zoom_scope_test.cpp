/*
 * Checks two queries over a flat list of scan nodes: which files lie below a folder, and whether a
 * level holds something a given view would draw. The nodes are linked by parent ids alone, so a
 * test can build levels, orphans and even cycles by naming parents. One helper makes the nodes and
 * another turns the returned positions back into ids, so that failures read as names.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/features/shared/zoom_scope.h"

namespace quorvane::app {
namespace {

ScanNode zoomScopeNode(std::string id, std::optional<std::string> parent, NodeKind kind) {
    ScanNode n;
    n.id = std::move(id);
    // Copied from the member because the parameter has already been moved from one line above.
    n.name = n.id;
    n.parentID = std::move(parent);
    n.kind = kind;
    return n;
}

// Keeps the order of the positions, so comparing the result also checks the order. The positions
// must come from the same list, since operator[] does not check the range.
std::vector<std::string> zoomScopeIDs(const std::vector<ScanNode>& nodes, const std::vector<std::size_t>& positions) {
    std::vector<std::string> ids;
    for (const std::size_t position : positions) ids.push_back(nodes[position].id);
    return ids;
}

TEST(ZoomScope, FilesBelowKeepListOrderAcrossLevelsAndEndOnACycle) {
    // The deeper file comes first in the list; "loop" and "back" name each other as parents.
    const std::vector<ScanNode> nodes = {
        zoomScopeNode("deep-file", "sub", NodeKind::file),     zoomScopeNode("a", "root", NodeKind::directory),
        zoomScopeNode("sub", "a", NodeKind::directory),        zoomScopeNode("a-file", "a", NodeKind::file),
        zoomScopeNode("a-link", "a", NodeKind::symlink),       zoomScopeNode("b-file", "b", NodeKind::file),
        zoomScopeNode("b", "root", NodeKind::directory),       zoomScopeNode("loop", "back", NodeKind::directory),
        zoomScopeNode("back", "loop", NodeKind::directory),    zoomScopeNode("in-loop", "loop", NodeKind::file),
        zoomScopeNode("orphan", std::nullopt, NodeKind::file),
    };
    // "deep-file" reaches "a" through "sub", two levels up, and still comes before "a-file"
    // because it stands first in the list. The symlink "a-link" is not counted as a file.
    EXPECT_EQ(zoomScopeIDs(nodes, ZoomScope::filesBelow(nodes, std::string("a"))),
              (std::vector<std::string>{"deep-file", "a-file"}));
    // The walk goes from "loop" to "back" and would return to "loop"; it has to stop there and
    // report "in-loop" a single time.
    EXPECT_EQ(zoomScopeIDs(nodes, ZoomScope::filesBelow(nodes, std::string("loop"))),
              (std::vector<std::string>{"in-loop"}));
    EXPECT_TRUE(ZoomScope::filesBelow(nodes, std::string("a-file")).empty());
    EXPECT_TRUE(ZoomScope::filesBelow(nodes, std::string("missing")).empty());
    // The top level keeps every file of the list, also those no folder of it holds.
    EXPECT_EQ(zoomScopeIDs(nodes, ZoomScope::filesBelow(nodes, std::nullopt)),
              (std::vector<std::string>{"deep-file", "a-file", "b-file", "in-loop", "orphan"}));
}

TEST(ZoomScope, LevelHoldsCountsOnlyWhatTheViewDraws) {
    const std::vector<ScanNode> nodes = {
        zoomScopeNode("files", "root", NodeKind::directory),
        zoomScopeNode("f", "files", NodeKind::file),
        zoomScopeNode("free", "root", NodeKind::capacityFree),
        zoomScopeNode("pkg", "apps", NodeKind::package),
        zoomScopeNode("purge", "caps", NodeKind::capacityPurgeable),
        zoomScopeNode("gone", std::nullopt, NodeKind::file),
    };
    struct Case {
        // An empty optional means the top level, which is different from an empty string used as
        // an id.
        std::optional<std::string> root;
        ZoomScope::Drawn drawn;
        bool holds;
    };
    // A package counts as a folder, so "apps" holds one. Purgeable space is capacity but not free
    // space, so "caps" passes one filter and fails the other.
    const Case cases[] = {
        {std::string("files"), ZoomScope::Drawn::anything, true},
        {std::string("files"), ZoomScope::Drawn::allButCapacity, true},
        {std::string("files"), ZoomScope::Drawn::folders, false},
        {std::string("apps"), ZoomScope::Drawn::folders, true},
        {std::string("caps"), ZoomScope::Drawn::allButFreeSpace, true},
        {std::string("caps"), ZoomScope::Drawn::allButCapacity, false},
        {std::nullopt, ZoomScope::Drawn::folders, true},
        {std::string("f"), ZoomScope::Drawn::anything, false},
        // A node without a parent is on no level.
        {std::string(""), ZoomScope::Drawn::anything, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomScope::levelHolds(nodes, c.root, c.drawn), c.holds)
            << c.root.value_or("<top>") << " " << static_cast<int>(c.drawn);
    }
    // With free space as the sole node, the answer depends on the filter alone.
    const std::vector<ScanNode> onlyFree = {zoomScopeNode("free", "root", NodeKind::capacityFree)};
    EXPECT_TRUE(ZoomScope::levelHolds(onlyFree, std::nullopt, ZoomScope::Drawn::anything));
    EXPECT_FALSE(ZoomScope::levelHolds(onlyFree, std::nullopt, ZoomScope::Drawn::allButFreeSpace));
}

} // namespace
} // namespace quorvane::app
