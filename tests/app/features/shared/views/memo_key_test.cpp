/*
 * Checks which inputs make the force graph and radial tree renderers compute their layout again,
 * by reading the view's layout counter around a series of changes. Each table row carries fixture
 * inputs, node ids and the matching template instance as a function pointer. That function first
 * applies changes that must leave the counter alone, then three that must raise it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/force_graph/views/force_graph_renderer.h"
#include "app/features/radial_tree/views/radial_tree_renderer.h"
#include "canvas_fixture_trees.h"
#include "mounted_renderer.h"

// Only the inputs in a renderer's memo key lay it out again: hover, selection, colour, palette,
// labels and related nodes repaint over the kept layout.
namespace quorvane::app {
namespace {

struct MemoKeyCase {
    const char* renderer;
    // A factory because the check needs the inputs twice: to mount the view and as the copy it
    // changes.
    std::function<RendererInputs()> inputs;
    std::string hovered;
    std::string selected;
    std::string zoomRoot;
    // Mounts the row's renderer over its inputs and checks it.
    void (*run)(const MemoKeyCase&);
};

template <class Renderer>
void expectOnlyTheMemoKeyLaysOut(const MemoKeyCase& c) {
    test::MountedRenderer<Renderer> m(c.inputs());
    m.view->repaint();
    // Read after the first repaint, so a layout made on first painting belongs to the baseline.
    const std::size_t layouts = m.view->layoutComputations();
    m.interaction.setHoveredNodeID(c.hovered);
    m.interaction.setSelectedNodeID(c.selected);
    m.view->repaint();
    RendererInputs changed = c.inputs();
    changed.colorMode = TreemapColorMode::risk;
    changed.palette = AppTheme::TreemapPalette::tiefsee;
    changed.labelMode = TreemapLabelMode::none;
    changed.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{c.hovered});
    m.view->setInputs(changed);
    m.view->repaint();
    EXPECT_EQ(m.view->layoutComputations(), layouts);
    const std::string zoomRoot = c.zoomRoot;
    for (const auto& change : std::vector<std::function<void(RendererInputs&)>>{
             [](RendererInputs& in) { in.revision = 2; },
             [](RendererInputs& in) { in.sizeMode = TreemapSizeMode::physical; },
             [&zoomRoot](RendererInputs& in) { in.zoomRootID = zoomRoot; }}) {
        // Changes add up in `changed`, so each step differs from the last in one field. Each new
        // value must differ from the fixture's, or the final count falls short.
        change(changed);
        m.view->setInputs(changed);
        m.view->repaint();
    }
    EXPECT_EQ(m.view->layoutComputations(), layouts + 3);
}

TEST(MemoKey, OnlyTheMemoKeyLaysOut) {
    const std::vector<MemoKeyCase> cases{
        {"force graph", test::forceViewInputs, "loose", "folder", "folder",
         expectOnlyTheMemoKeyLaysOut<ForceGraphRenderer>},
        {"radial tree", test::radialTreeViewInputs, "side", "deep", "top",
         expectOnlyTheMemoKeyLaysOut<RadialTreeRenderer>},
    };
    for (const MemoKeyCase& c : cases) {
        SCOPED_TRACE(c.renderer);
        c.run(c);
    }
}

} // namespace
} // namespace quorvane::app
