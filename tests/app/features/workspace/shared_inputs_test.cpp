/*
 * Checks what the view state shares with the renderers: the visible node list, its index, the
 * related id set and the bundle of inputs made of them. Most comparisons of these are between
 * pointers, not contents, because an unchanged pointer is how a holder sees that nothing changed.
 * The tests read a cached object, change the snapshot, hover or a mode, and then check whether the
 * same object or a new one comes back. The last test goes the other way, from a renderer's
 * interaction back into the view state.
 */
#include <gtest/gtest.h>

#include "app/features/workspace/view_model_interaction.h"
#include "app_core_fixture.h"
#include "panel_fixture.h"

namespace quorvane::app {
namespace {

using test::panelNode;
using test::WorkspaceFixture;

TEST(SharedInputs, VisibleNodesAreOneSharedListPerRevision) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    const auto first = model->viewState().sharedVisibleNodes();
    EXPECT_EQ(model->viewState().sharedVisibleNodes(), first);
    // The plain accessor must be a view of the same storage, not a second copy of the list.
    EXPECT_EQ(model->viewState().visibleNodes().data(), first->data());
    ASSERT_EQ(first->size(), 7u);

    // A new revision makes a new list; the holder of the old one keeps it intact.
    model->viewState().setShowsFreeSpace(false);
    // The first list is still held here, so the new one cannot land at its address and the pointer
    // comparison below is meaningful. Hiding free space drops one node, 7 to 6, in the new list
    // only.
    const auto second = model->viewState().sharedVisibleNodes();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), 6u);
    EXPECT_EQ(first->size(), 7u);
}

TEST(SharedInputs, EachListKeepsOneIndexThatOutlivesTheCache) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    auto kept = model->viewState().sharedVisibleNodeIndex();
    EXPECT_EQ(kept->nodes(), model->viewState().sharedVisibleNodes());
    const auto index = kept->index();
    EXPECT_EQ(kept->index(), index); // made once
    EXPECT_EQ(model->viewState().sharedVisibleNodeIndex()->index(), index);
    {
        // The inputs share ownership of the index holder, so they live in a block of their own.
        // Left alive, they would keep the old holder going past the resets below and the test
        // would prove less.
        const RendererInputs inputs = rendererInputsOf(model->viewState());
        EXPECT_EQ(inputs.nodeIndex, kept);
        EXPECT_EQ(nodeIndexOf(inputs), index);
    }

    // A new revision keeps a new index with its new list; the old index still reads its own list.
    model->viewState().setShowsFreeSpace(false);
    const auto next = model->viewState().sharedVisibleNodeIndex();
    EXPECT_NE(next, kept);
    EXPECT_TRUE(next->index()->indexes(*model->viewState().sharedVisibleNodes()));
    // With the model and the holder released, the index is what must keep the old list alive: the
    // first id is still found at position 0 and all 7 nodes are still there.
    model.reset();
    kept.reset();
    const std::string firstID = index->nodes()[0].id;
    EXPECT_EQ(index->find(firstID), std::optional<std::uint32_t>(0));
    EXPECT_EQ(index->nodes().size(), 7u);
}

TEST(SharedInputs, RelatedSetFollowsSnapshotHoverAndRelationMode) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    HoverModel& hover = model->viewState().hoverModel();
    EXPECT_TRUE(model->viewState().sharedRelatedNodeIDs()->empty());

    hover.setHoveredNodeID("p1");
    const auto group = model->viewState().sharedRelatedNodeIDs();
    EXPECT_EQ(*group, (std::set<std::string>{"p1", "p2"}));
    EXPECT_EQ(model->viewState().sharedRelatedNodeIDs(), group);
    // The other copy has the same group: the same object, so holders see no change.
    hover.setHoveredNodeID("p2");
    EXPECT_EQ(model->viewState().sharedRelatedNodeIDs(), group);

    // The hover stays on p2 throughout: turning relations off empties the set, and turning them on
    // again brings the group back without a new hover.
    model->viewState().setRelationMode(TreemapRelationMode::none);
    EXPECT_TRUE(model->viewState().sharedRelatedNodeIDs()->empty());
    model->viewState().setRelationMode(TreemapRelationMode::all);
    EXPECT_EQ(*model->viewState().sharedRelatedNodeIDs(), (std::set<std::string>{"p1", "p2"}));
    // A node outside any group has an empty related set, not one holding just itself.
    hover.setHoveredNodeID("m");
    EXPECT_TRUE(model->viewState().sharedRelatedNodeIDs()->empty());

    // The same hovered id in a new snapshot whose group has grown.
    hover.setHoveredNodeID("p2");
    ScanSnapshot grown = test::panelSnapshot();
    ScanNode third = panelNode("p3", "m", "IMG_1.JPG", NodeKind::file);
    // Sharing the duplicate data of p1, the node at position 3, is what puts p3 into the same
    // group. The hovered id doesn't change, so a set cached by hover alone would still hold two
    // ids.
    third.duplicate = grown.nodes[3].duplicate;
    grown.nodes.push_back(third);
    model->scanSession().setSnapshot(grown);
    EXPECT_EQ(*model->viewState().sharedRelatedNodeIDs(), (std::set<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(model->viewState().relatedNodeIDs(), (std::set<std::string>{"p1", "p2", "p3"}));
}

// Observers run while the new snapshot is in place but before its revision is raised; what they
// read of the relations must be the new snapshot's, never views into the old one.
TEST(SharedInputs, ObserversOfANewSnapshotReadItsRelations) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    model->viewState().hoverModel().setHoveredNodeID("p1");
    // These reads fill the caches from the old snapshot first, so a stale answer would be there to
    // be caught in the observer.
    ASSERT_EQ(model->viewState().relationIndex().nodesByID.at("p1")->name, "IMG_1.JPG");
    ASSERT_EQ(model->viewState().sharedRelatedNodeIDs()->size(), 2u);

    ScanSnapshot renamed = test::panelSnapshot();
    renamed.nodes[3].name = "umbenannt.JPG";
    // p2 leaves the group, so p1 remains in it alone and the related count drops from 2 to 1, not
    // to 0.
    renamed.nodes[4].duplicate.reset();
    std::string seenName;
    // The start values differ from the expected ones, so the test also fails if the observer is
    // never called.
    std::size_t seenRelated = 0;
    test::onAnyConcernChange(*model, model.get(), [&] {
        seenName = model->viewState().relationIndex().nodesByID.at("p1")->name;
        seenRelated = model->viewState().sharedRelatedNodeIDs()->size();
    });
    model->scanSession().setSnapshot(renamed);
    EXPECT_EQ(seenName, "umbenannt.JPG");
    EXPECT_EQ(seenRelated, 1u);
}

TEST(SharedInputs, RendererInputsComeFromTheViewModelsCaches) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    model->viewState().setColorMode(TreemapColorMode::risk);
    model->viewState().setViewMode(TreemapViewMode::sunburst);
    model->viewState().setSizeMode(TreemapSizeMode::physical);
    model->viewState().setLabelMode(TreemapLabelMode::nameAndSize);
    model->viewState().setPalette(AppTheme::TreemapPalette::klassisch);
    model->viewState().setShowsMediaPreviews(true);
    model->viewState().zoomIn("a");
    model->viewState().hoverModel().setHoveredNodeID("p1");

    const RendererInputs inputs = rendererInputsOf(model->viewState());
    // Same pointers as the view state hands out: gathering the inputs copies neither the nodes nor
    // the related set.
    EXPECT_EQ(inputs.nodes, model->viewState().sharedVisibleNodes());
    EXPECT_EQ(inputs.relatedNodeIDs, model->viewState().sharedRelatedNodeIDs());
    EXPECT_EQ(inputs.relatedNodeIDs->size(), 2u);
    EXPECT_EQ(inputs.colorMode, TreemapColorMode::risk);
    EXPECT_EQ(inputs.viewMode, TreemapViewMode::sunburst);
    EXPECT_EQ(inputs.sizeMode, TreemapSizeMode::physical);
    EXPECT_EQ(inputs.labelMode, TreemapLabelMode::nameAndSize);
    EXPECT_EQ(inputs.palette, AppTheme::TreemapPalette::klassisch);
    EXPECT_EQ(inputs.zoomRootID, "a");
    EXPECT_TRUE(inputs.showsMediaPreviews);
    EXPECT_EQ(inputs.revision, model->viewState().revision());
}

TEST(SharedInputs, InteractionWritesHoverSelectionAndZoomToTheViewModel) {
    WorkspaceFixture fixture;
    auto model = fixture.make(test::panelSnapshot());
    ViewModelInteraction interaction(model->viewState());

    // Each write is read back twice, from the view state and through the interaction, so the two
    // cannot hold separate values. This hover is also what gives the check for a cleared hover
    // below something to clear.
    interaction.setHoveredNodeID("p1");
    EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID(), "p1");
    EXPECT_EQ(interaction.hoveredNodeID(), "p1");
    interaction.setSelectedNodeID("m");
    EXPECT_EQ(model->viewState().selectedNodeID(), "m");
    EXPECT_EQ(interaction.selectedNodeID(), "m");

    // A file zooms to its folder and the hover is cleared first.
    interaction.zoomInto("p1");
    EXPECT_EQ(model->viewState().zoomRootID(), "a1");
    EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID(), std::nullopt);
    // Goes up one level, from a1 to its parent a, and not straight back to the whole view.
    interaction.zoomOut();
    EXPECT_EQ(model->viewState().zoomRootID(), "a");
}

} // namespace
} // namespace quorvane::app
