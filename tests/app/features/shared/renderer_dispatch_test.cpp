/*
 * Checks how a view mode becomes a renderer and which of the shared inputs that renderer receives.
 * The first test compares rendererSpecFor with a table that has a row for each mode. The second
 * sends inputs with unusual values through inputsTakenBy and looks at which survive and which fall
 * back to a default. The last covers a separate lookup, contextNodeFor, which picks a node from a
 * hovered and a selected identifier. The tests share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include "app/features/shared/context_node.h"
#include "app/features/shared/renderer_spec.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::panelNode;

// The dispatch table, one row per view mode: kind, then colour, label, zoom root, related, revision,
// then view mode, media previews, zoom out, camera proxy, colour scheme.
struct Row {
    TreemapViewMode mode;
    RendererKind kind;
    bool color, label, zoomRoot, related, revision;
    bool viewMode, previews, zoomOut, camera, scheme;
};

// One letter per flag keeps the columns of the table aligned. The values fill Row by position and
// all ten flags are bool, so the compiler accepts two swapped columns without a word.
constexpr bool Y = true;
constexpr bool N = false;

// The hierarchical and flat modes share one renderer, so their two rows are the ones that take the
// view mode: without it the renderer could not tell which of the two to draw. The zoom root and
// the revision are marked in every row.
const Row kTable[] = {
    {TreemapViewMode::hierarchical, RendererKind::hierarchicalMap, Y, Y, Y, Y, Y, Y, Y, N, N, N},
    {TreemapViewMode::outline, RendererKind::outline, Y, N, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::flat, RendererKind::hierarchicalMap, Y, Y, Y, Y, Y, Y, Y, N, N, N},
    {TreemapViewMode::sunburst, RendererKind::sunburst, Y, Y, Y, Y, Y, N, N, Y, N, N},
    {TreemapViewMode::icicle, RendererKind::icicle, Y, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::allFiles, RendererKind::filesBySize, Y, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::typeCluster, RendererKind::typeCluster, N, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::typeBars, RendererKind::typeBars, N, N, Y, N, Y, N, N, N, N, N},
    {TreemapViewMode::voronoi, RendererKind::voronoi, Y, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::circlePacking, RendererKind::circlePacking, Y, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::sankey, RendererKind::sankey, N, N, Y, N, Y, N, N, N, N, N},
    {TreemapViewMode::forceGraph, RendererKind::forceGraph, Y, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::phylo, RendererKind::radialTree, Y, Y, Y, Y, Y, N, N, N, N, N},
    {TreemapViewMode::spatial, RendererKind::spatial, Y, N, Y, Y, Y, N, N, N, Y, Y},
};

TEST(RendererDispatch, EveryViewModeHasTheRendererAndInputsOfTheTable) {
    // The loop visits only the modes listed in the table, so a mode added to the enum without a
    // row would go unchecked if the counts were not compared first.
    ASSERT_EQ(std::size(kTable), allCases<TreemapViewMode>().size());
    for (const Row& row : kTable) {
        SCOPED_TRACE(std::string(rawValue(row.mode)));
        const RendererSpec spec = rendererSpecFor(row.mode);
        EXPECT_EQ(name(spec.kind), name(row.kind));
        EXPECT_EQ(spec.colorMode, row.color);
        EXPECT_EQ(spec.labelMode, row.label);
        EXPECT_EQ(spec.zoomRootID, row.zoomRoot);
        EXPECT_EQ(spec.relatedNodeIDs, row.related);
        EXPECT_EQ(spec.revision, row.revision);
        EXPECT_EQ(spec.viewMode, row.viewMode);
        EXPECT_EQ(spec.showsMediaPreviews, row.previews);
        EXPECT_EQ(spec.zoomOut, row.zoomOut);
        EXPECT_EQ(spec.cameraProxy, row.camera);
        EXPECT_EQ(spec.colorScheme, row.scheme);
    }
}

TEST(RendererDispatch, UnmarkedInputsReachTheRendererAtTheirDefaults) {
    // The inputs that are expected to be dropped get values that differ from their defaults, for
    // example risk where the default is category. Otherwise a value that was passed on by mistake
    // would look the same as one that was reset.
    RendererInputs inputs;
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(
        std::vector<ScanNode>{panelNode("r", "root", "Daten", NodeKind::directory)});
    inputs.colorMode = TreemapColorMode::risk;
    inputs.viewMode = TreemapViewMode::typeBars;
    inputs.sizeMode = TreemapSizeMode::physical;
    inputs.labelMode = TreemapLabelMode::size;
    inputs.palette = AppTheme::TreemapPalette::tiefsee;
    inputs.zoomRootID = "r";
    inputs.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"r"});
    inputs.showsMediaPreviews = true;
    inputs.revision = 7;

    // Type bars: no colour, label or related set; zoom root and revision pass; the common inputs
    // pass as the same objects.
    const RendererInputs bars = inputsTakenBy(rendererSpecFor(TreemapViewMode::typeBars), inputs);
    // Comparing shared pointers compares addresses, so a copy of the list with equal nodes would
    // fail here.
    EXPECT_EQ(bars.nodes, inputs.nodes);
    EXPECT_EQ(bars.sizeMode, TreemapSizeMode::physical);
    EXPECT_EQ(bars.palette, AppTheme::TreemapPalette::tiefsee);
    EXPECT_EQ(bars.colorMode, TreemapColorMode::category);
    EXPECT_EQ(bars.labelMode, TreemapLabelMode::name);
    // The pointer is followed without a null check: a related set that is not taken arrives as an
    // empty set, not as a null pointer.
    EXPECT_TRUE(bars.relatedNodeIDs->empty());
    EXPECT_EQ(bars.zoomRootID, "r");
    EXPECT_EQ(bars.revision, 7);
    EXPECT_FALSE(bars.showsMediaPreviews);
    EXPECT_EQ(bars.viewMode, TreemapViewMode::hierarchical);

    // The 3-D world gets the revision (its scene key ends with it); the nested treemap gets the
    // view mode it is drawn in.
    EXPECT_EQ(inputsTakenBy(rendererSpecFor(TreemapViewMode::spatial), inputs).revision, 7);
    // The spec follows from the argument of rendererSpecFor, not from this field: the spatial call
    // above ran with typeBars still set here. It is changed now because the nested treemap does
    // take the field and must see flat.
    inputs.viewMode = TreemapViewMode::flat;
    const RendererInputs flat = inputsTakenBy(rendererSpecFor(TreemapViewMode::flat), inputs);
    EXPECT_EQ(flat.viewMode, TreemapViewMode::flat);
    EXPECT_TRUE(flat.showsMediaPreviews);
    EXPECT_EQ(flat.relatedNodeIDs, inputs.relatedNodeIDs);
    EXPECT_EQ(flat.labelMode, TreemapLabelMode::size);
    EXPECT_EQ(flat.colorMode, TreemapColorMode::risk);
}

TEST(ContextNode, HoveredWinsThenSelectedThenNone) {
    struct Case {
        const char* name;
        std::optional<std::string> hovered;
        std::optional<std::string> selected;
        std::optional<std::string> expected;
    };
    // Identifiers such as "nope" and "gone" belong to no node. An unknown hovered identifier does
    // not block the selected one; it is treated like none at all.
    const Case cases[] = {
        {"hovered found", "b", std::nullopt, "b"},
        {"hovered unknown, selected found", "nope", "a", "a"},
        {"nothing hovered, selected found", std::nullopt, "a", "a"},
        {"neither found", "nope", "gone", std::nullopt},
        {"neither given", std::nullopt, std::nullopt, std::nullopt},
        {"both found", "b", "a", "b"},
    };
    // "b" twice: the first in list order is the one.
    const std::vector<ScanNode> nodes = {panelNode("a", "root", "A", NodeKind::directory),
                                         panelNode("b", "a", "B-first", NodeKind::file),
                                         panelNode("b", "a", "B-second", NodeKind::file)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanNode* node = contextNodeFor(nodes, c.hovered, c.selected);
        // An assertion, since the check below reads the expected value: after this line a node
        // that was found implies that the case expects one.
        ASSERT_EQ(node != nullptr, c.expected.has_value());
        if (node) {
            EXPECT_EQ(node->id, *c.expected);
        }
    }
    // Both "b" nodes have the same identifier, so only the name tells which of them came back.
    EXPECT_EQ(contextNodeFor(nodes, "b", std::nullopt)->name, "B-first");
    EXPECT_EQ(contextNodeFor({}, "a", "a"), nullptr);
}

} // namespace
} // namespace quorvane::app
