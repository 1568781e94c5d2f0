/*
 * Checks how a visualisation is hosted and framed: StorageTreemap swaps renderers by view mode,
 * TreemapPanel puts a header, a hover card and an empty state around that host, and the empty
 * state's button starts a scan or asks for a folder. Stub renderers stand in for the real ones and
 * record what arrives. Data runs from the view model through the panel and the host to the stub,
 * while hover and zoom go back through the interaction the stub was given. Tests run events after
 * changing the model before they look at the panel, but hover is checked at once. The last test
 * compares rendered pixels with composited theme colours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pixel_probe.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/standard_features.h"
#include "app/app/standard_renderers.h"
#include "app/design/app_theme.h"
#include "app/features/shared/renderer_spec.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/theater/views/scan_theater_view.h"
#include "app/features/workspace/hover_card_frame.h"
#include "app/features/workspace/views/empty_treemap_state.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/services/desktop_services.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "panel_fixture.h"
#include "support/language_scope.h"
#include "support/temp_tree.h"

#include "recording_desktop.h"

namespace quorvane::app {
namespace {

using test::FakeFolderChooser;
using test::near;
using test::over;
using test::WorkspaceFixture;

// A renderer that records what reaches it. Its memo stands for a layout memo: filled by the
// first inputs, kept for the renderer's life.
class StubRenderer final : public TreemapRenderer {
public:
    StubRenderer(RendererKind madeFor, NodeInteraction& interaction, QWidget* parent)
        : TreemapRenderer(interaction, parent), kind(madeFor) {}

    // Only the first inputs fill the memo. Revisions 9 and then 10 on one object leave {9}, while
    // a rebuilt object given 10 holds {10}, so the memo tells a kept renderer from a new one.
    void setInputs(const RendererInputs& inputs) override {
        received.push_back(inputs);
        if (memo.empty()) memo.push_back(inputs.revision);
    }
    void hoverChanged() override { ++hoverCalls; }
    // Gives tests the interaction the host passed in, so they can act as a click or a hover inside
    // the renderer would.
    NodeInteraction& writer() const { return interaction(); }

    RendererKind kind;
    std::vector<RendererInputs> received;
    std::vector<std::int64_t> memo;
    int hoverCalls = 0;
    std::vector<QPoint> presses;

protected:
    // A mouse event starts out accepted and this handler leaves it so; the press therefore stops
    // here and does not travel on to the host.
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
};

// Every kind registered with a stub.
RendererRegistry stubRegistry() {
    RendererRegistry registry;
    // Relies on spatial being the last kind and on the values running without gaps. A kind added
    // after it would get no stub, and its mode would show the bare canvas.
    for (int i = 0; i <= int(RendererKind::spatial); ++i) {
        const auto kind = RendererKind(i);
        // The kind is captured by value because the factory is called long after this loop has
        // ended.
        registry[kind] = [kind](NodeInteraction& interaction, QWidget* parent) {
            return std::make_unique<StubRenderer>(kind, interaction, parent);
        };
    }
    return registry;
}

// Gives null for a missing host, for a host without a renderer and for a renderer that is no stub,
// so one null check in a test covers all three.
StubRenderer* stubOf(StorageTreemap* host) { return host ? dynamic_cast<StubRenderer*>(host->renderer()) : nullptr; }

// Records the zoom requests that reach it.
class RecordingPanelInteraction final : public NodeInteraction {
public:
    const std::optional<std::string>& hoveredNodeID() const override { return hovered; }
    void setHoveredNodeID(std::optional<std::string> id) override { hovered = std::move(id); }
    const std::optional<std::string>& selectedNodeID() const override { return selected; }
    void setSelectedNodeID(std::optional<std::string> id) override { selected = std::move(id); }
    // Zoom requests are only recorded; neither the hovered nor the selected node changes with
    // them.
    void zoomInto(const std::string& id) override { zoomedInto.push_back(id); }
    void zoomOut() override { ++zoomOuts; }

    std::optional<std::string> hovered, selected;
    std::vector<std::string> zoomedInto;
    int zoomOuts = 0;
};

// The values for colour, label, zoom root, related nodes and revision must differ from what a
// renderer receives when its spec leaves them out. Otherwise a withheld input would look as if it
// had been passed on.
RendererInputs fullInputs(TreemapViewMode mode) {
    RendererInputs inputs;
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(test::panelSnapshot().nodes);
    inputs.colorMode = TreemapColorMode::risk;
    inputs.viewMode = mode;
    inputs.sizeMode = TreemapSizeMode::physical;
    inputs.labelMode = TreemapLabelMode::size;
    inputs.palette = AppTheme::TreemapPalette::klassisch;
    inputs.zoomRootID = "a";
    inputs.relatedNodeIDs = std::make_shared<const std::set<std::string>>(std::set<std::string>{"p1", "p2"});
    inputs.showsMediaPreviews = true;
    inputs.revision = 9;
    return inputs;
}

TEST(StorageTreemap, EachViewModeGetsItsRendererWithTheInputsItTakes) {
    RecordingPanelInteraction interaction;
    StorageTreemap host(stubRegistry(), interaction);
    host.resize(400, 300);
    // A single host goes through all modes, so each round also checks that the renderer of the
    // round before was taken away.
    for (const TreemapViewMode mode : allCases<TreemapViewMode>()) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        const RendererInputs inputs = fullInputs(mode);
        const RendererSpec spec = rendererSpecFor(mode);
        host.setInputs(inputs);
        StubRenderer* stub = stubOf(&host);
        ASSERT_NE(stub, nullptr);
        EXPECT_EQ(stub->kind, spec.kind);
        // TreemapRenderer has no meta-object of its own, so count by type: the 3-D frame's camera
        // buttons are children of the host too.
        const auto children = host.findChildren<QWidget*>();
        EXPECT_EQ(std::count_if(children.begin(), children.end(),
                                [](QWidget* child) { return dynamic_cast<TreemapRenderer*>(child) != nullptr; }),
                  1);
        EXPECT_EQ(stub->geometry(), host.rect());
        const RendererInputs& got = stub->received.back();
        // This compares shared pointers, not contents: the renderer must get the very same node
        // list, without a copy.
        EXPECT_EQ(got.nodes, inputs.nodes);
        EXPECT_EQ(got.sizeMode, inputs.sizeMode);
        EXPECT_EQ(got.palette, inputs.palette);
        // From here on the spec is the yardstick. Where spec.colorMode is false, the received mode
        // must not be risk; where it is true, it must be.
        EXPECT_EQ(got.colorMode == inputs.colorMode, spec.colorMode);
        EXPECT_EQ(got.labelMode == inputs.labelMode, spec.labelMode);
        EXPECT_EQ(got.zoomRootID == inputs.zoomRootID, spec.zoomRootID);
        EXPECT_EQ(got.relatedNodeIDs == inputs.relatedNodeIDs, spec.relatedNodeIDs);
        EXPECT_EQ(got.revision == inputs.revision, spec.revision);
        // The input is true here, so the received value has to equal the spec's flag directly.
        EXPECT_EQ(got.showsMediaPreviews, spec.showsMediaPreviews);

        // Zoom-into reaches the creator from every renderer, zoom-out only from the sunburst.
        const int outsBefore = interaction.zoomOuts;
        stub->writer().zoomOut();
        stub->writer().zoomInto("a1");
        // The counter runs on through all modes, so only the difference made in this round counts.
        EXPECT_EQ(interaction.zoomOuts - outsBefore, mode == TreemapViewMode::sunburst ? 1 : 0);
        EXPECT_EQ(interaction.zoomedInto.back(), "a1");
    }
}

TEST(StorageTreemap, TreemapModesShareTheRendererOtherSwitchesRebuildIt) {
    RecordingPanelInteraction interaction;
    StorageTreemap host(stubRegistry(), interaction);
    host.setInputs(fullInputs(TreemapViewMode::hierarchical));
    StubRenderer* nested = stubOf(&host);
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->memo.size(), 1u);
    host.setQuickLookPath("/daten/bild.jpg");

    // Same object, memo kept, drawn in the new view mode.
    RendererInputs flat = fullInputs(TreemapViewMode::flat);
    // A revision other than 9 makes the memo show later which object took these inputs first.
    flat.revision = 10;
    host.setInputs(flat);
    EXPECT_EQ(stubOf(&host), nested);
    EXPECT_EQ(nested->memo, (std::vector<std::int64_t>{9}));
    EXPECT_EQ(nested->received.back().viewMode, TreemapViewMode::flat);

    // Away and back: a new renderer whose memo starts empty (its first inputs fill it).
    QPointer<StubRenderer> old(nested);
    host.setInputs(fullInputs(TreemapViewMode::sunburst));
    // The old renderer must already be gone when setInputs() returns, since no events are run
    // before this check.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(stubOf(&host)->kind, RendererKind::sunburst);
    host.setInputs(flat);
    StubRenderer* again = stubOf(&host);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, RendererKind::hierarchicalMap);
    // A new object could land at the old address, so comparing pointers would prove nothing. One
    // received input and a memo of {10} do show a fresh renderer.
    EXPECT_EQ(again->received.size(), 1u);
    EXPECT_EQ(again->memo, (std::vector<std::int64_t>{10}));
    // The preview path belongs to the host, so it outlives both renderer changes.
    EXPECT_EQ(host.quickLookPath(), "/daten/bild.jpg");
}

TEST(StorageTreemap, ModeWithoutARendererShowsTheBareCanvas) {
    RecordingPanelInteraction interaction;
    RendererRegistry registry = stubRegistry();
    registry.erase(RendererKind::voronoi);
    StorageTreemap host(registry, interaction);
    host.setInputs(fullInputs(TreemapViewMode::icicle));
    // Starting with a mode that has a renderer means the switch has one to remove, not just none
    // to create.
    ASSERT_NE(stubOf(&host), nullptr);
    host.setInputs(fullInputs(TreemapViewMode::voronoi));
    EXPECT_EQ(host.renderer(), nullptr);
    // No renderer widget is left; the host's own focus frame stays.
    for (const QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_EQ(child->objectName(), QStringLiteral("visualizationFocusFrame"));
    }
    // The host still reports the kind the mode asked for, although nothing was registered for it.
    EXPECT_EQ(host.kind(), RendererKind::voronoi);

    // The context node comes from the current inputs: hovered, else selected.
    interaction.selected = "m";
    ASSERT_NE(host.contextNode(), nullptr);
    EXPECT_EQ(host.contextNode()->id, "m");
    // The selection is still "m", so this shows that a hovered node takes precedence over it.
    interaction.hovered = "p1";
    EXPECT_EQ(host.contextNode()->id, "p1");
}

using test::RecordingDesktop;

QAction* actionTitled(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

TEST(StorageTreemap, OtherModesGetOneMenuForTheHoveredNodeTheTreemapModesNone) {
    quorvane::test::TempTree tree;
    const std::string file = tree.write("Musik/lied.mp3", "la");
    RendererInputs inputs = fullInputs(TreemapViewMode::icicle);
    std::vector<ScanNode> nodes = *inputs.nodes;
    for (ScanNode& node : nodes) {
        if (node.id == "p2") node.pathHint = file;
    }
    // The shared node list is const, so the test changes a copy and puts a new pointer into the
    // inputs.
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
    RecordingPanelInteraction interaction;
    RecordingDesktop desktop;
    // The window owns the host and is declared after the interaction and the desktop, so the host
    // is destroyed before the objects it refers to.
    QWidget window;
    auto* host = new StorageTreemap(stubRegistry(), interaction, &window);
    host->setDesktopServices(desktop);
    host->resize(400, 300);
    const auto openMenu = [&] {
        // The event goes straight to the host, not through the stub. The lambda returns the newest
        // menu among the host's children, or null if there is none.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), host->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(host, &event);
        const auto menus = host->findChildren<QMenu*>();
        return menus.isEmpty() ? nullptr : menus.back();
    };

    // The selected node has a local file; the hovered one names no node of the list.
    host->setInputs(inputs);
    interaction.selected = "p2";
    // An id that is not in the list does not count as a hovered node, so the menu falls back to
    // the selected "p2".
    interaction.hovered = "unbekannt";
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QAction* copy = actionTitled(menu, QStringLiteral("Pfad kopieren"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"copy " + file}));
    QAction* preview = actionTitled(menu, QStringLiteral("Schnellansicht"));
    ASSERT_NE(preview, nullptr);
    preview->trigger();
    EXPECT_EQ(host->quickLookPath(), file);
    menu->close();
    // A menu left alive would be found again by the next openMenu(), and the checks for no menu
    // would then fail.
    delete menu;

    // A hovered node without a local file: no menu at all.
    interaction.hovered = "p1";
    // "p2" is still selected and has a file, but "p1" exists and is hovered, so it decides, and
    // without a file of its own there is no menu.
    EXPECT_EQ(openMenu(), nullptr);

    // The nested treemap makes its own menus per tile; the host adds none.
    interaction.hovered.reset();
    host->setInputs(fullInputs(TreemapViewMode::hierarchical));
    EXPECT_EQ(openMenu(), nullptr);
    // The preview stays open across the switch; closing it clears the path.
    EXPECT_EQ(host->quickLookPath(), file);
    host->setQuickLookPath(std::nullopt);
    EXPECT_EQ(host->quickLookPath(), std::nullopt);
}

TEST(StorageTreemap, TheMenuKeyAndShiftF10OpenTheContextNodesMenuInEveryMode) {
    quorvane::test::TempTree tree;
    const std::string file = tree.write("Musik/lied.mp3", "la");
    RecordingPanelInteraction interaction;
    RecordingDesktop desktop;
    QWidget window;
    auto* host = new StorageTreemap(stubRegistry(), interaction, &window);
    host->setDesktopServices(desktop);
    host->resize(400, 300);
    const auto lastMenu = [&]() -> QMenu* {
        const auto menus = host->findChildren<QMenu*>();
        return menus.isEmpty() ? nullptr : menus.back();
    };
    // Covers one mode where the host leaves a mouse click's menu to the renderer and one where it
    // makes the menu itself. The keyboard has to work in both.
    for (const TreemapViewMode mode : {TreemapViewMode::hierarchical, TreemapViewMode::icicle}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RendererInputs inputs = fullInputs(mode);
        std::vector<ScanNode> nodes = *inputs.nodes;
        for (ScanNode& node : nodes) {
            if (node.id == "p2") node.pathHint = file;
        }
        inputs.nodes = std::make_shared<const std::vector<ScanNode>>(std::move(nodes));
        host->setInputs(inputs);
        interaction.selected = "p2";
        interaction.hovered.reset();

        // The reason Keyboard is what sets this event apart from the mouse event, for which the
        // host adds no menu in hierarchical mode.
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, host->rect().center(),
                                host->mapToGlobal(host->rect().center()));
        QApplication::sendEvent(host, &byKey);
        QMenu* menu = lastMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(actionTitled(menu, QStringLiteral("Pfad kopieren")), nullptr);
        actionTitled(menu, QStringLiteral("Pfad kopieren"))->trigger();
        // The recorded calls pile up over both modes, so only the last one belongs to this round.
        EXPECT_EQ(desktop.calls.back(), "copy " + file);
        menu->close();
        delete menu;

        QTest::keyClick(host, Qt::Key_F10, Qt::ShiftModifier);
        menu = lastMenu();
        ASSERT_NE(menu, nullptr);
        menu->close();
        // Both menus of this round are deleted, since the last check of the round expects the host
        // to have none.
        delete menu;

        // Nothing selected or hovered: no menu.
        interaction.selected.reset();
        QTest::keyClick(host, Qt::Key_F10, Qt::ShiftModifier);
        EXPECT_EQ(lastMenu(), nullptr);
    }
}

// The panel under test, with stub renderers; the view model changes reach it once events run.
struct PanelFixture {
    WorkspaceFixture fixture;
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    std::unique_ptr<WorkspaceViewModel> model;
    std::unique_ptr<TreemapPanel> panel;

    explicit PanelFixture(std::optional<ScanSnapshot> snapshot = std::nullopt) {
        WorkspaceServices services = fixture.services();
        // The fake chooser records each panel it is asked for, so a press of the button can be
        // counted without a real dialog.
        services.folderChooser = chooser;
        model = std::make_unique<WorkspaceViewModel>(std::move(services), std::move(snapshot));
        panel = std::make_unique<TreemapPanel>(*model, TreemapPanel::Parts{stubRegistry(), {}, standardScanTheater()});
        // Without animations the end state is there after one round of events, which is all that
        // settle() runs.
        panel->setAnimationsEnabled(false);
        // The header takes the top 52 pixels, so a height of 552 leaves 500 for the area below;
        // later geometry checks rest on these numbers.
        panel->resize(900, 552);
        panel->show();
        settle();
    }
    ~PanelFixture() { panel.reset(); }
    static void settle() { QApplication::processEvents(); }
};

TEST(TreemapPanel, AreaFollowsScanningAndVisibleNodes) {
    PanelFixture f;
    EXPECT_EQ(f.panel->area(), PanelArea::emptyState);
    EXPECT_TRUE(f.panel->emptyState()->isVisibleTo(f.panel.get()));
    EXPECT_EQ(f.panel->host(), nullptr);

    f.model->scanSession().setIsScanning(true);
    f.settle();
    EXPECT_EQ(f.panel->area(), PanelArea::scanTheater);
    EXPECT_TRUE(f.panel->theaterSlot()->isVisibleTo(f.panel.get()));
    EXPECT_FALSE(f.panel->emptyState()->isVisibleTo(f.panel.get()));
    EXPECT_EQ(f.panel->header().subtitle, "Scan läuft");

    // A preliminary snapshot during the scan: the visualisation, the subtitle still the stage.
    f.model->scanSession().setSnapshot(test::panelSnapshot());
    f.settle();
    EXPECT_EQ(f.panel->area(), PanelArea::visualization);
    ASSERT_NE(f.panel->host(), nullptr);
    EXPECT_FALSE(f.panel->theaterSlot()->isVisibleTo(f.panel.get()));
    // 552 minus the header's 52 leaves 500, over the full width of 900.
    EXPECT_EQ(f.panel->host()->geometry(), QRect(0, 52, 900, 500));
    EXPECT_EQ(f.panel->header().subtitle, "Scan läuft");
    StubRenderer* stub = stubOf(f.panel->host());
    ASSERT_NE(stub, nullptr);
    // The renderer gets the view state's own shared list, compared by pointer.
    EXPECT_EQ(stub->received.back().nodes, f.model->viewState().sharedVisibleNodes());

    // Filters leaving nothing while no scan runs: the empty state, not an empty visualisation.
    f.model->scanSession().setIsScanning(false);
    f.model->viewState().setFilterMode(TreemapFilterMode::review);
    f.model->viewState().setShowsFreeSpace(false);
    f.settle();
    EXPECT_EQ(f.panel->area(), PanelArea::emptyState);
    // The host is given up together with its renderer, not just hidden behind the empty state.
    EXPECT_EQ(f.panel->host(), nullptr);
}

TEST(TreemapPanel, AProgressTickRetitlesTheHeaderAndHandsTheRendererNothing) {
    PanelFixture f(test::panelSnapshot());
    f.model->scanSession().setIsScanning(true);
    f.settle();
    StubRenderer* stub = stubOf(f.panel->host());
    ASSERT_NE(stub, nullptr);
    const std::size_t inputsBefore = stub->received.size();

    NativeScanProgress progress;
    progress.stage = NativeScanStage::screeningDuplicates;
    f.model->scanSession().setScanProgress(progress);
    f.settle();
    EXPECT_EQ(f.panel->header().subtitle, "Gleich große Dateien werden vorgeprüft");
    // Only the item count changes with this second tick, while the stage stays. Neither tick may
    // hand inputs to the renderer, whose layout would have to take them in again.
    progress.discoveredItems = 50;
    f.model->scanSession().setScanProgress(progress);
    f.settle();
    EXPECT_EQ(stub->received.size(), inputsBefore);
    EXPECT_EQ(stubOf(f.panel->host()), stub);
}

TEST(TreemapPanel, ZoomShowsTheBreadcrumbAndTheResetButtonLeavesIt) {
    PanelFixture f(test::panelSnapshot());
    EXPECT_FALSE(f.panel->resetButton()->isVisibleTo(f.panel.get()));
    StubRenderer* stub = stubOf(f.panel->host());
    ASSERT_NE(stub, nullptr);
    // A double click's request from the renderer.
    stub->writer().zoomInto("a1");
    f.settle();
    EXPECT_EQ(f.model->viewState().zoomRootID(), "a1");
    EXPECT_EQ(f.panel->header().breadcrumb, (std::vector<std::string>{"Daten", "Fotos", "2024"}));
    ASSERT_TRUE(f.panel->resetButton()->isVisibleTo(f.panel.get()));
    EXPECT_EQ(f.panel->resetButton()->toolTip(), QStringLiteral("Zoom zurücksetzen"));
    EXPECT_EQ(stub->received.back().zoomRootID, "a1");

    // A hover is set first so that the click can show that it clears the hovered node along with
    // the zoom root.
    f.model->viewState().hoverModel().setHoveredNodeID("p1");
    f.panel->resetButton()->click();
    f.settle();
    EXPECT_EQ(f.model->viewState().zoomRootID(), std::nullopt);
    EXPECT_EQ(f.model->viewState().hoverModel().hoveredNodeID(), std::nullopt);
    EXPECT_FALSE(f.panel->resetButton()->isVisibleTo(f.panel.get()));
    // Zooming in and out only changed the inputs; the renderer object is still the one from the
    // start.
    EXPECT_EQ(stubOf(f.panel->host()), stub);
}

// A screen reader meets the visualisation as a picture named by its view, not an unnamed area.
TEST(TreemapPanel, TheVisualisationIsAPictureNamedByItsView) {
    PanelFixture f(test::panelSnapshot());
    ASSERT_NE(f.panel->host(), nullptr);
    QAccessibleInterface* map = QAccessible::queryAccessibleInterface(f.panel->host());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->role(), QAccessible::Graphic);
    EXPECT_EQ(map->text(QAccessible::Name), QStringLiteral("Treemap"));
    f.model->viewState().setViewMode(TreemapViewMode::circlePacking);
    f.settle();
    // The interface is queried again after the switch instead of reusing the pointer from before.
    // The name follows the new view mode, and the description repeats the header's subtitle.
    map = QAccessible::queryAccessibleInterface(f.panel->host());
    EXPECT_EQ(map->text(QAccessible::Name), QStringLiteral("Kreis-Packung"));
    EXPECT_EQ(map->text(QAccessible::Description), QString::fromStdString(f.panel->header().subtitle));
}

TEST(TreemapPanel, TheRelatedCounterIsGroupedInTheGermanLocale) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    // 1,235 copies of one file: hovering one relates the whole group.
    ScanSnapshot snapshot = test::panelSnapshot();
    // More than 999 copies are needed for a thousands separator to appear. They share one group
    // id, and the hovered copy counts itself, so 1235 nodes give "1.235".
    for (int i = 0; i < 1235; ++i) {
        ScanNode copy;
        copy.id = "copy-" + std::to_string(i);
        copy.parentID = "a";
        copy.name = "kopie-" + std::to_string(i) + ".bin";
        copy.sizes.allocatedBytes = 4096;
        copy.sizes.logicalBytes = 4096;
        DuplicateSummary duplicate;
        duplicate.groupID = "g-many";
        duplicate.copyCount = 1235;
        copy.duplicate = duplicate;
        snapshot.nodes.push_back(copy);
    }
    PanelFixture f(snapshot);
    f.model->viewState().hoverModel().setHoveredNodeID("copy-7");
    f.settle();
    EXPECT_EQ(f.panel->header().relatedCounter, "1.235 verknüpfte Bereiche");
}

TEST(TreemapPanel, HoverTellsTheRendererWithoutRebuildingItsInputs) {
    PanelFixture f(test::panelSnapshot());
    StubRenderer* stub = stubOf(f.panel->host());
    ASSERT_NE(stub, nullptr);
    const std::size_t inputsBefore = stub->received.size();
    const auto nodes = stub->received.back().nodes;

    // A node without relations: only hoverChanged.
    stub->writer().setHoveredNodeID("m");
    // No events are run before this check, so the hover must reach the renderer directly and not
    // with the panel's deferred refresh.
    EXPECT_EQ(stub->hoverCalls, 1);
    EXPECT_EQ(stub->received.size(), inputsBefore);
    EXPECT_FALSE(f.panel->header().relatedCounter);

    // A copy of a duplicate group: the new related set reaches the renderer over the same nodes,
    // and the header counts it.
    stub->writer().setHoveredNodeID("p1");
    EXPECT_EQ(stub->hoverCalls, 2);
    ASSERT_EQ(stub->received.size(), inputsBefore + 1);
    // The node list is the same shared object as before; only the related ids are new. That spares
    // the renderer a change of nodes on every hover.
    EXPECT_EQ(stub->received.back().nodes, nodes);
    EXPECT_EQ(*stub->received.back().relatedNodeIDs, (std::set<std::string>{"p1", "p2"}));
    EXPECT_EQ(f.panel->header().relatedCounter, "2 verknüpfte Bereiche");

    // The other copy: same group, nothing new to hand over.
    stub->writer().setHoveredNodeID("p2");
    // The hover itself is still passed on, but the related set is again p1 and p2, so no further
    // inputs follow.
    EXPECT_EQ(stub->hoverCalls, 3);
    EXPECT_EQ(stub->received.size(), inputsBefore + 1);
    f.settle();
    // Running the events must not hand over the same inputs a second time.
    EXPECT_EQ(stub->received.size(), inputsBefore + 1);
}

TEST(TreemapPanel, HoverCardSitsInTheHalfAwayFromThePointer) {
    PanelFixture f(test::panelSnapshot());
    auto* card = new QWidget;
    card->setFixedSize(240, 120);
    f.panel->setHoverCard(card);
    const QRectF area(0, 52, 900, 500);
    EXPECT_FALSE(f.panel->isHoverCardShown());

    // A hovered id of no node: no card.
    f.model->viewState().hoverModel().setHoveredNodeID("nope");
    EXPECT_FALSE(f.panel->isHoverCardShown());
    f.model->viewState().hoverModel().setHoveredNodeID("p1");
    ASSERT_TRUE(f.panel->isHoverCardShown());
    EXPECT_EQ(f.panel->hoverCardNode()->id, "p1");
    // The flag starts upper: the card at the bottom-left.
    EXPECT_EQ(f.panel->hoverCardSlot()->geometry(), hoverCardFrame(area, QSizeF(240, 120), false).toRect());
    // Worked out for the lower corner: 22 in from the left, and 552 - 22 - 120 = 410 from the top.
    EXPECT_EQ(f.panel->hoverCardSlot()->geometry(), QRect(22, 552 - 22 - 120, 240, 120));

    StubRenderer* stub = stubOf(f.panel->host());
    ASSERT_NE(stub, nullptr);
    const auto moveTo = [&](QPointF at) {
        // The position is in the stub's own coordinates. The stub fills the 500 pixel area below
        // the header, so its middle lies at 250, not at 302.
        QMouseEvent move(QEvent::MouseMove, at, stub->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(stub, &move);
    };
    // On the middle line: still upper; just below it: lower, card at the top-left.
    moveTo(QPointF(400, 250));
    EXPECT_FALSE(f.panel->pointerInLowerHalf());
    moveTo(QPointF(400, 250.5));
    EXPECT_TRUE(f.panel->pointerInLowerHalf());
    // The upper corner keeps the same margin below the header: 52 + 22 = 74.
    EXPECT_EQ(f.panel->hoverCardSlot()->geometry(), QRect(22, 52 + 22, 240, 120));

    // The pointer leaves: the flag and the card's corner stay; the hover ending hides the card.
    f.model->viewState().hoverModel().setHoveredNodeID(std::nullopt);
    EXPECT_FALSE(f.panel->isHoverCardShown());
    EXPECT_FALSE(f.panel->hoverCardSlot()->isVisibleTo(f.panel.get()));
    // Only another pointer move changes the half. The end of a hover leaves it alone, so the next
    // card appears where the last pointer position puts it.
    EXPECT_TRUE(f.panel->pointerInLowerHalf());
    EXPECT_TRUE(f.panel->hoverCardSlot()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(TreemapPanel, AClickOnTheCardReachesTheRendererBeneath) {
    PanelFixture f(test::panelSnapshot());
    auto* card = new QWidget;
    card->setObjectName("stubCard");
    card->setFixedSize(240, 120);
    f.panel->setHoverCard(card);
    f.panel->show();
    // The click below is sent to the native window, which has to be on screen to receive it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.panel.get()));
    f.model->viewState().hoverModel().setHoveredNodeID("p1");
    ASSERT_TRUE(f.panel->isHoverCardShown());
    StubRenderer* stub = stubOf(f.panel->host());
    ASSERT_NE(stub, nullptr);

    const QPoint inCard = f.panel->hoverCardSlot()->geometry().center();
    // childAt() passes over widgets that are transparent for mouse events, so the stub is found at
    // a point the card covers.
    ASSERT_EQ(f.panel->childAt(inCard), stub);
    // Sent to the window and not to a widget, so that Qt picks the receiver itself. Clicking the
    // stub directly would skip the very step under test.
    QTest::mouseClick(f.panel->windowHandle(), Qt::LeftButton, Qt::NoModifier, inCard);
    ASSERT_EQ(stub->presses.size(), 1u);
    EXPECT_EQ(stub->presses[0], stub->mapFrom(f.panel.get(), inCard));
}

TEST(EmptyTreemapState, FreshWindowChoosesAScopeCancelledChangesNothing) {
    PanelFixture f;
    EmptyTreemapState* empty = f.panel->emptyState();
    EXPECT_EQ(empty->content().title, "Keine Speicherdaten");
    EXPECT_EQ(empty->button()->text(), QStringLiteral("Bereich auswählen"));
    EXPECT_EQ(empty->geometry(), QRect(0, 52, 900, 500));
    EXPECT_TRUE(empty->stateLayout().button.intersects(QRectF(0, 0, 900, 500)));

    empty->button()->click();
    // One panel was asked for and brought no folder, so neither the area nor the text may change
    // and no scan starts.
    ASSERT_EQ(f.chooser->panels.size(), 1u);
    f.settle();
    EXPECT_EQ(f.panel->area(), PanelArea::emptyState);
    EXPECT_FALSE(f.model->scanSession().isScanning());
    EXPECT_EQ(empty->content().title, "Keine Speicherdaten");
}

TEST(EmptyTreemapState, RememberedScopeStartsItsScan) {
    // This fixture only supplies a folder on disk. It is declared first so that the folder
    // outlives the panel and the model that scan it.
    WorkspaceFixture seed;
    const std::string root = seed.tree.mkdir("Projekte");
    // The file gives the scan something to find, so that it can end in the visualisation.
    seed.tree.write("Projekte/notiz.txt", "Inhalt");
    PanelFixture f;
    SecurityScopedBookmarkStore{f.fixture.settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(root);
    // The remembered folder was saved after the fixture had built its model, so a new model is
    // needed to pick it up. The panel refers to the old model and has to go before it.
    f.panel.reset();
    f.model = std::make_unique<WorkspaceViewModel>(f.fixture.services());
    f.panel = std::make_unique<TreemapPanel>(*f.model, TreemapPanel::Parts{stubRegistry(), {}, standardScanTheater()});
    f.panel->resize(900, 552);
    f.panel->show();

    EmptyTreemapState* empty = f.panel->emptyState();
    EXPECT_EQ(empty->content().title, "Bereit zum Scannen");
    EXPECT_EQ(empty->content().description,
              "„Projekte“ ist als Bereich gespeichert. Ein Scan baut die aktuelle Speicherübersicht auf.");
    EXPECT_EQ(empty->button()->text(), QStringLiteral("Scan starten"));
    empty->button()->click();
    EXPECT_TRUE(f.model->scanSession().isScanning());
    EXPECT_TRUE(f.chooser->panels.empty());
    // The click only starts the scan; its result arrives later, so the test waits for the flag to
    // fall.
    ASSERT_TRUE(test::waitUntil([&] { return !f.model->scanSession().isScanning(); }));
    f.settle();
    EXPECT_EQ(f.panel->area(), PanelArea::visualization);
}

// The remembered folder went before its scan: the press refuses it with one message, and the empty
// state then names the problem and offers a choice, never that scan again.
TEST(EmptyTreemapState, ARememberedScopeThatWentOffersAChoiceNotItsScan) {
    WorkspaceFixture seed;
    const std::string root = seed.tree.mkdir("Projekte");
    PanelFixture f;
    SecurityScopedBookmarkStore{f.fixture.settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(root);
    f.panel.reset();
    WorkspaceServices services = f.fixture.services();
    // The fake chooser must be put into the new services as well, because the last press in this
    // test asks for a folder.
    services.folderChooser = f.chooser;
    f.model = std::make_unique<WorkspaceViewModel>(std::move(services));
    f.panel = std::make_unique<TreemapPanel>(*f.model, TreemapPanel::Parts{stubRegistry(), {}, standardScanTheater()});
    f.panel->resize(900, 552);
    f.panel->show();
    EmptyTreemapState* empty = f.panel->emptyState();
    ASSERT_EQ(empty->button()->text(), QStringLiteral("Scan starten"));

    // std::filesystem::remove() deletes a directory only when it is empty, which is why nothing
    // was written into this one.
    std::filesystem::remove(root);
    empty->button()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !f.model->scanSession().isScanning(); }));
    f.settle();
    EXPECT_TRUE(f.model->scanSession().scanErrorMessage().has_value());
    EXPECT_EQ(f.panel->area(), PanelArea::emptyState);
    // The same empty state object changes its text in place. It now gives the full path, where the
    // offer to scan named only the folder.
    EXPECT_EQ(empty->content().title, "Bereich nicht verfügbar");
    EXPECT_EQ(empty->content().description,
              "„" + root + "“ ist nicht mehr vorhanden. Bitte einen anderen Ordner wählen.");
    EXPECT_EQ(empty->button()->text(), QStringLiteral("Ordner wählen"));
    empty->button()->click();
    // The button has changed its job: the same click that tried the scan before now opens one
    // panel and starts nothing.
    EXPECT_EQ(f.chooser->panels.size(), 1u);
    EXPECT_FALSE(f.model->scanSession().isScanning());
}

// The window's panel slot holds the panel over the window's view model; at launch, without a
// scope, it shows the empty state, and its button asks the window's folder chooser.
TEST(TreemapPanel, TheWindowShowsThePanelWithTheEmptyStateAtLaunch) {
    WorkspaceFixture fixture;
    WorkspaceServices services = fixture.services();
    auto chooser = std::make_shared<FakeFolderChooser>();
    services.folderChooser = chooser;
    services.launch = LaunchMode{};
    WorkspaceView view(services, standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1440, 940);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TreemapPanel* panel = view.treemapPanel();
    ASSERT_NE(panel, nullptr);
    // The slot is the panel itself, not a container around it.
    EXPECT_EQ(view.panelSlot(), panel);
    EXPECT_EQ(panel->area(), PanelArea::emptyState);
    ASSERT_TRUE(panel->emptyState()->isVisible());
    EXPECT_EQ(panel->emptyState()->button()->text(), QStringLiteral("Bereich auswählen"));
    panel->emptyState()->button()->click();
    EXPECT_EQ(chooser->panels.size(), 1u);
}

std::string colorName(const QColor& color) { return color.name().toStdString(); }

TEST(TreemapPanel, RendersAsACardInBothSchemes) {
    for (const char* stored : {"light", "dark"}) {
        SCOPED_TRACE(stored);
        const ColorScheme scheme = std::string(stored) == "dark" ? ColorScheme::dark : ColorScheme::light;
        PanelFixture f;
        // The mode is stored before the controller is created, so the controller finds it in the
        // settings from the start.
        f.fixture.settings->setText(kAppearanceModeKey, stored);
        AppearanceController appearance(f.fixture.settings);
        QWidget window;
        f.panel->setParent(&window);
        f.panel->setGeometry(10, 10, 900, 552);
        // setParent() hides a widget, so the panel has to be shown again.
        f.panel->show();
        // Ten pixels on each side of the 900 by 552 panel stay free, so the image also shows the
        // bare ground.
        window.resize(920, 572);
        appearance.addWindow(&window);
        window.show();
        QApplication::processEvents();
        // Stops here if the scheme did not reach the panel, since every colour below is computed
        // for that scheme.
        ASSERT_EQ(colorSchemeOf(f.panel.get()), scheme);

        const QImage image = window.grab().toImage();
        const QColor ground = AppTheme::applicationPalette(scheme).color(QPalette::Window);
        const AppTheme::CardColors colors = AppTheme::cardColors(scheme);
        // The expected colour is the card's fill composited over the window's ground, as it ends
        // up on screen.
        const QColor card = over(colors.fill, ground);
        EXPECT_EQ(f.panel->panelLayout().header.height(), 52);
        EXPECT_EQ(f.panel->emptyState()->geometry().top(), 52);
        // The card inside the header, clear of its texts, and in the area below it.
        for (const QPoint probe : {QPoint(10 + 600, 10 + 4), QPoint(10 + 880, 10 + 60), QPoint(10 + 450, 10 + 540)}) {
            // The probes are window coordinates with the panel's offset of 10 added: (610, 14)
            // lies in the header, (890, 70) and (460, 550) in the area below.
            EXPECT_TRUE(near(image.pixelColor(probe), card))
                << probe.x() << "," << probe.y() << " " << colorName(image.pixelColor(probe)) << " vs "
                << colorName(card);
        }
        // Outside the card the ground; on its top edge the stroke over half a pixel of fill.
        EXPECT_TRUE(near(image.pixelColor(5, 300), ground)) << colorName(image.pixelColor(5, 300));
        // The fill covers only half of the pixels on the border, so its alpha is halved before the
        // stroke is laid over it.
        QColor halfFill = colors.fill;
        halfFill.setAlphaF(halfFill.alphaF() * 0.5f);
        const QColor edge = over(colors.stroke, over(halfFill, ground));
        const QColor onEdge = image.pixelColor(10 + 450, 10);
        EXPECT_TRUE(near(onEdge, edge)) << colorName(onEdge) << " vs " << colorName(edge);
        // The window is destroyed before the fixture and would delete the panel as its child, and
        // the fixture's unique_ptr would then delete it again. Taking the panel out leaves it with
        // one owner.
        f.panel->setParent(nullptr);
    }
}

} // namespace
} // namespace quorvane::app
