/*
 * Runs the visualisations over one small node tree, zoomed into different folders, and checks what
 * each of them draws, answers to the pointer or reports as missing. A table pairs every view mode
 * with its factory and the answers expected of it, and the tests loop over all rows or pick some
 * by mode. For each row a ZoomedView builds the renderer with a recording interaction, feeds it
 * the inputs and shows it. What a view displays is then judged from outside, by sending mouse
 * moves over a grid and collecting the node IDs that the interaction records as hovered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTest>

#include "app/features/circle_packing/views/circle_packing_renderer.h"
#include "app/features/files_by_size/views/files_by_size_renderer.h"
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/outline/views/outline_renderer.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "app/features/sankey/sankey_model.h"
#include "app/features/sankey/views/sankey_renderer.h"
#include "app/features/shared/renderer_spec.h"
#include "app/features/spatial/views/spatial_renderer.h"
#include "app/features/sunburst_icicle/views/icicle_renderer.h"
#include "app/features/sunburst_icicle/views/sunburst_renderer.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/features/type_bars/views/type_bars_renderer.h"
#include "app/features/type_clusters/views/type_cluster_renderer.h"
#include "app/features/voronoi/views/voronoi_renderer.h"
#include "recording_interaction.h"
#include "view_node.h"

namespace quorvane::app {
namespace {

using Missing = ZoomScope::Missing;

// Overwrites the file count so that a file counts as one and everything else as zero. Folders
// therefore keep zero even when files lie below them.
ScanNode zoomViewNode(std::string id, std::string parent, NodeKind kind, std::int64_t bytes,
                      FileCategory category = FileCategory::other) {
    ScanNode n = test::viewNode(std::move(id), std::move(parent), kind, bytes, category);
    n.fileCount = kind == NodeKind::file ? 1 : 0;
    return n;
}

// "top" holds a folder of files only ("docs"), a nested folder ("deep"/"deepsub") and an empty
// folder; "other" and the free space lie beside it and must never show while zoomed into it.
std::shared_ptr<const std::vector<ScanNode>> zoomViewTree() {
    // Folder sizes are the sums of their children: 50 and 30 make 80 for "docs", and with 40 for
    // "deep" and 0 for "empty" that gives 120 for "top". "root" appears only as a parent ID and
    // has no node of its own. Parents are listed before their children. Anyone changing a size or
    // an ID has to adjust the expected sets in the tests.
    return std::make_shared<const std::vector<ScanNode>>(std::vector<ScanNode>{
        zoomViewNode("top", "root", NodeKind::directory, 120),
        zoomViewNode("docs", "top", NodeKind::directory, 80),
        zoomViewNode("d1", "docs", NodeKind::file, 50, FileCategory::documents),
        zoomViewNode("d2", "docs", NodeKind::file, 30, FileCategory::photos),
        zoomViewNode("deep", "top", NodeKind::directory, 40),
        zoomViewNode("deepsub", "deep", NodeKind::directory, 40),
        zoomViewNode("s1", "deepsub", NodeKind::file, 40, FileCategory::video),
        zoomViewNode("empty", "top", NodeKind::directory, 0),
        zoomViewNode("other", "root", NodeKind::directory, 500),
        zoomViewNode("o1", "other", NodeKind::file, 500, FileCategory::audio),
        zoomViewNode("capacity-free", "root", NodeKind::capacityFree, 300),
    });
}

struct ZoomViewRow {
    const char* name;
    TreemapViewMode mode;
    RendererFactory make;
    // What the view says it lacks inside the folder of files only (none: it draws the files, or
    // their sum) and inside the empty folder.
    std::optional<Missing> filesOnly;
    // Not optional, unlike the field above, because in an empty folder no view has anything to
    // draw and each must report what it lacks.
    Missing empty;
};

const std::vector<ZoomViewRow>& zoomViewRows() {
    // Hierarchical and flat share one factory and differ only in the mode passed with the inputs.
    // In the empty folder the two file views miss files, type bars and Sankey miss folders, and
    // the others miss items. A new view needs a row here to be covered by the looping tests.
    static const std::vector<ZoomViewRow> rows = {
        {"treemap", TreemapViewMode::hierarchical, makeNestedTreemapRenderer, std::nullopt, Missing::items},
        {"flat", TreemapViewMode::flat, makeNestedTreemapRenderer, std::nullopt, Missing::items},
        {"outline", TreemapViewMode::outline, makeOutlineRenderer, std::nullopt, Missing::items},
        {"sunburst", TreemapViewMode::sunburst, makeSunburstRenderer, std::nullopt, Missing::items},
        {"icicle", TreemapViewMode::icicle, makeIcicleRenderer, std::nullopt, Missing::items},
        {"allFiles", TreemapViewMode::allFiles, makeFilesBySizeRenderer, std::nullopt, Missing::files},
        {"typeCluster", TreemapViewMode::typeCluster, makeTypeClusterRenderer, std::nullopt, Missing::files},
        {"typeBars", TreemapViewMode::typeBars, makeTypeBarsRenderer, std::nullopt, Missing::folders},
        {"voronoi", TreemapViewMode::voronoi, makeVoronoiRenderer, std::nullopt, Missing::items},
        {"circlePacking", TreemapViewMode::circlePacking, makeCirclePackingRenderer, std::nullopt, Missing::items},
        {"sankey", TreemapViewMode::sankey, makeSankeyRenderer, std::nullopt, Missing::folders},
        {"forceGraph", TreemapViewMode::forceGraph, makeForceGraphRenderer, std::nullopt, Missing::items},
        {"phylo", TreemapViewMode::radialTree, makeRadialTreeRenderer, std::nullopt, Missing::items},
        {"spatial", TreemapViewMode::spatial, makeSpatialRenderer, std::nullopt, Missing::items},
    };
    return rows;
}

// One view of the table, zoomed into `zoomRoot`, with the inputs the dispatch hands its kind.
struct ZoomedView {
    // Declared before the view, so it is destroyed after it. The view is created with a reference
    // to this object and must not outlive it.
    test::RecordingInteraction interaction;
    std::unique_ptr<TreemapRenderer> view;

    ZoomedView(const ZoomViewRow& row, const std::string& zoomRoot) {
        RendererInputs inputs;
        inputs.nodes = zoomViewTree();
        inputs.viewMode = row.mode;
        inputs.labelMode = TreemapLabelMode::none;
        inputs.zoomRootID = zoomRoot;
        inputs.revision = 3;
        view = row.make(interaction, nullptr);
        // Passes hover changes back to the view. The lambda holds `this`, so the object must stay
        // at its address while the callback is set.
        interaction.notify = [this] { view->hoverChanged(); };
        view->resize(620, 410);
        view->setInputs(inputsTakenBy(rendererSpecFor(row.mode), inputs));
        view->show();
        // Lets the show and its follow-up events run, so that the tests find a view that has been
        // laid out.
        QApplication::processEvents();
    }
    // Clears the callback before the members are destroyed, so that a late hover change cannot
    // call into a view that is already going away.
    ~ZoomedView() { interaction.notify = nullptr; }
    // A copied callback would still point at the first object, so copying is ruled out.
    ZoomedView(const ZoomedView&) = delete;
    ZoomedView& operator=(const ZoomedView&) = delete;

    // Every node the pointer can reach: hovers a grid over the whole view.
    std::set<std::string> reachable() {
        std::set<std::string> seen;
        // At 620 x 410 the grid has 103 columns and 68 rows, 7004 points in all. Something smaller
        // than the 6-point step can fall between them, so the tree's items have to be drawn larger
        // than that to be found reliably.
        for (int y = 2; y < view->height(); y += 6) {
            for (int x = 2; x < view->width(); x += 6) {
                QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                // sendEvent delivers the move before it returns, so the hovered ID read next
                // belongs to this point. The real pointer is not involved.
                QApplication::sendEvent(view.get(), &move);
                // The Sankey diagram also has entries for file categories. They are no nodes of
                // the tree and would look like strays from outside the zoom root, so they are
                // dropped by their ID prefix.
                if (interaction.hovered && !interaction.hovered->starts_with(SankeyModel::kCategoryIDPrefix)) {
                    seen.insert(*interaction.hovered);
                }
            }
        }
        return seen;
    }
};

std::set<std::string> zoomViewSubtree(const std::string& root) {
    const auto nodes = zoomViewTree();
    std::set<std::string> below{root};
    // Repeats passes over the list until one adds nothing, so the result does not depend on the
    // order of the nodes. From "top", the first pass already adds all seven descendants because
    // parents come first, and the second finds nothing new and ends the loop. The root itself
    // belongs to the result.
    for (bool grew = true; grew;) {
        grew = false;
        for (const ScanNode& node : *nodes) {
            // The parent ID is tested before it is dereferenced. Only an insertion that really
            // adds an ID asks for another pass, or the loop would never end.
            if (node.parentID && below.contains(*node.parentID) && below.insert(node.id).second) grew = true;
        }
    }
    return below;
}

TEST(ZoomRootViews, EveryViewZoomedIntoAFolderShowsOnlyItsItems) {
    const std::set<std::string> inside = zoomViewSubtree("top");
    for (const ZoomViewRow& row : zoomViewRows()) {
        SCOPED_TRACE(row.name);
        ZoomedView zoomed(row, "top");
        EXPECT_EQ(zoomed.view->missingContent(), std::nullopt);
        const std::set<std::string> seen = zoomed.reachable();
        // An empty set would satisfy the loop below without proving anything.
        EXPECT_FALSE(seen.empty());
        for (const std::string& id : seen) EXPECT_TRUE(inside.contains(id)) << id << " lies outside the zoom root";
    }
}

TEST(ZoomRootViews, TheFileViewsShowEveryFileBelowTheZoomRootAndNoOther) {
    for (const TreemapViewMode mode : {TreemapViewMode::allFiles, TreemapViewMode::typeCluster}) {
        for (const ZoomViewRow& row : zoomViewRows()) {
            // Modes are looked up in the table so that the factory stays defined in one place.
            if (row.mode != mode) continue;
            SCOPED_TRACE(row.name);
            ZoomedView top(row, "top");
            // The nested file counts as well as the direct ones.
            EXPECT_EQ(top.reachable(), (std::set<std::string>{"d1", "d2", "s1"}));
            // The set must match exactly: "s1" has to vanish when the zoom moves from "top" to
            // "docs", since it lies below "deep".
            ZoomedView docs(row, "docs");
            EXPECT_EQ(docs.reachable(), (std::set<std::string>{"d1", "d2"}));
        }
    }
}

TEST(ZoomRootViews, AFolderOfFilesOnlyShowsItsFilesOrSaysItHasNoSubfolders) {
    for (const ZoomViewRow& row : zoomViewRows()) {
        SCOPED_TRACE(row.name);
        ZoomedView zoomed(row, "docs");
        EXPECT_EQ(zoomed.view->missingContent(), row.filesOnly);
        const std::set<std::string> seen = zoomed.reachable();
        if (row.filesOnly) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // The views of subfolders show the files as one entry of the folder's own files.
        const std::string own(ZoomScope::kOwnFilesID);
        // Two outcomes are accepted: the files themselves, recognised by "d1", or the own-files
        // entry and nothing else. {docs, d1, d2} passes, while {docs, own entry} fails because it
        // has neither "d1" nor the entry alone.
        EXPECT_TRUE(seen.contains("d1") || seen == std::set<std::string>{own}) << seen.size();
        for (const std::string& id : seen) EXPECT_TRUE(id == "docs" || id == "d1" || id == "d2" || id == own) << id;
    }
}

// The files lying in the folder are no folder: their entry hovers and selects, a double click on it
// zooms nowhere, while one on a subfolder still zooms.
TEST(ZoomRootViews, TheOwnFilesEntryHoversButDoesNotZoom) {
    test::ShortDoubleClickInterval interval;
    for (const ZoomViewRow& row : zoomViewRows()) {
        if (row.mode != TreemapViewMode::typeBars && row.mode != TreemapViewMode::sankey) continue;
        SCOPED_TRACE(row.name);
        ZoomedView zoomed(row, "docs");
        std::optional<QPoint> own;
        // Finds the entry by hovering, since its place depends on the view's layout. Both loops
        // stop at the first hit, and that point is where the double click goes.
        for (int y = 2; y < zoomed.view->height() && !own; y += 6) {
            for (int x = 2; x < zoomed.view->width() && !own; x += 6) {
                QMouseEvent move(QEvent::MouseMove, QPointF(x, y), zoomed.view->mapToGlobal(QPointF(x, y)),
                                 Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(zoomed.view.get(), &move);
                // An empty hover compares unequal to the ID, so points over bare ground need no
                // check of their own.
                if (zoomed.interaction.hovered == ZoomScope::kOwnFilesID) own = QPoint(x, y);
            }
        }
        ASSERT_TRUE(own.has_value());
        QTest::mouseDClick(zoomed.view.get(), Qt::LeftButton, {}, *own);
        QApplication::processEvents();
        EXPECT_TRUE(zoomed.interaction.zooms.empty());
    }
}

TEST(ZoomRootViews, AnEmptyFolderOrAStaleZoomRootShowsTheEmptyNote) {
    // "empty" is a folder without children and "gone" is an ID that no node has, as when the
    // zoomed folder has disappeared from the tree. Both must lead to the same answer.
    for (const std::string zoomRoot : {"empty", "gone"}) {
        for (const ZoomViewRow& row : zoomViewRows()) {
            SCOPED_TRACE(std::string(row.name) + " in " + zoomRoot);
            ZoomedView zoomed(row, zoomRoot);
            EXPECT_EQ(zoomed.view->missingContent(), row.empty);
            // Nothing behind the note answers the pointer, not even the zoom root's own centre.
            EXPECT_EQ(zoomed.reachable(), std::set<std::string>{});
        }
    }
}

TEST(ZoomRootViews, AClickOnTheSunburstsEmptyNoteNeitherZoomsOutNorSelects) {
    for (const ZoomViewRow& row : zoomViewRows()) {
        if (row.mode != TreemapViewMode::sunburst) continue;
        ZoomedView zoomed(row, "empty");
        const QPoint centre = zoomed.view->rect().center();
        QTest::mouseClick(zoomed.view.get(), Qt::LeftButton, {}, centre);
        // A view may hold back a single click until the double-click interval has passed. Checking
        // sooner could succeed merely because the action had not happened yet, so the wait runs 60
        // ms past it.
        QTest::qWait(QApplication::doubleClickInterval() + 60);
        EXPECT_EQ(zoomed.interaction.zoomOuts, 0);
        EXPECT_EQ(zoomed.interaction.selected, std::nullopt);
    }
}

TEST(ZoomRootViews, TheNotesAreGermanAndNameWhatIsMissing) {
    EXPECT_EQ(ZoomScope::emptyNote(Missing::items), "Keine Elemente in diesem Bereich");
    EXPECT_EQ(ZoomScope::emptyNote(Missing::files), "Keine Dateien in diesem Bereich");
    EXPECT_EQ(ZoomScope::emptyNote(Missing::folders), "Keine Unterordner in diesem Bereich");
    // The one reason that concerns the view's size and not the folder's content, which is why no
    // row of the table expects it.
    EXPECT_EQ(ZoomScope::emptyNote(Missing::room), "Zu wenig Platz für diese Ansicht – Fenster vergrößern");
}

// A short visualisation (a 1000 x 650 window leaves it about 125 points): the Sankey diagram cannot
// lay out there and says so instead of showing an empty canvas; with room again it draws.
TEST(ZoomRootViews, TheSankeyDiagramWithoutRoomSaysSo) {
    for (const ZoomViewRow& row : zoomViewRows()) {
        if (row.mode != TreemapViewMode::sankey) continue;
        ZoomedView zoomed(row, "top");
        EXPECT_EQ(zoomed.view->missingContent(), std::nullopt);
        zoomed.view->resize(620, 140);
        // Asked directly after the resize, without a round of events, so the answer has to follow
        // the new size at once.
        EXPECT_EQ(zoomed.view->missingContent(), Missing::room);
        EXPECT_EQ(zoomed.reachable(), std::set<std::string>{});
        // Going back to the first height shows that the lack of room is judged afresh and does not
        // stick.
        zoomed.view->resize(620, 410);
        EXPECT_EQ(zoomed.view->missingContent(), std::nullopt);
    }
}

} // namespace
} // namespace quorvane::app
