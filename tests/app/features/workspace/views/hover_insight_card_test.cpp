/*
 * Tests the card shown over the treemap for the hovered node: its content, height, colours and
 * line wrapping. The window tests load a snapshot into a WorkspaceView, set a node ID on its hover
 * model and read the card and its slot from the treemap panel. The others hand a node straight to
 * a bare HoverInsightCard and measure or render that. A hover change is checked directly after the
 * call, while changes of size mode or previews are followed by a run of the event loop first.
 */
#include <gtest/gtest.h>

#include "pixel_probe.h"

#include <memory>
#include <set>

#include <QApplication>
#include <QImage>

#include "app/app/appearance_controller.h"
#include "app/app/standard_features.h"
#include "app/design/app_theme.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/workspace/views/hover_insight_card.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/text/byte_format.h"
#include "panel_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using test::near;
using test::over;

// The panel snapshot of `root` with a photo there and sizes that differ by basis.
ScanSnapshot hoverCardSnapshot(const std::string& root) {
    ScanSnapshot snapshot = test::panelSnapshot();
    // The root has to be the folder the photo is saved in, since p1's path is built from it.
    snapshot.rootPath = root;
    for (ScanNode& node : snapshot.nodes) {
        if (node.id != "p1") continue;
        node.category = FileCategory::photos;
        node.pathHint = root + "/Fotos/2024/IMG_1.JPG";
        // The two sizes differ, so a figure taken from the wrong basis can't pass: 1,500,000
        // logical against 2,000,000 allocated.
        node.sizes.logicalBytes = 1'500'000;
        node.sizes.allocatedBytes = 2'000'000;
    }
    return snapshot;
}

// A whole workspace window over a temporary folder that holds one JPEG. Members are destroyed in
// reverse order, so the view goes first, then the services it was built on, then the tree.
struct HoverCardWindow {
    ::quorvane::test::TempTree tree;
    test::WorkspaceFixture services;
    std::unique_ptr<WorkspaceView> view;

    HoverCardWindow() {
        // A real photo, so that its card has a thumbnail to head with.
        tree.mkdir("Fotos/2024");
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        // The relative path must stay the same as the one hoverCardSnapshot gives p1, or the
        // preview has no file behind it. A failure is only recorded here, because a fatal ASSERT
        // can't be used in a constructor.
        EXPECT_TRUE(photo.save(QString::fromStdString(tree.path("Fotos/2024/IMG_1.JPG")), "JPEG"));
        view = std::make_unique<WorkspaceView>(services.services(), standardWorkspaceFeatures());
        // With animations off, sizes can be read right after a change instead of somewhere on the
        // way.
        view->setAnimationsEnabled(false);
        view->resize(1440, 940);
        view->viewModel().scanSession().setSnapshot(hoverCardSnapshot(tree.root()));
        view->viewModel().viewState().setShowsMediaPreviews(true);
        view->show();
        QApplication::processEvents();
    }
    TreemapPanel& panel() { return *view->treemapPanel(); }
};

TEST(HoverInsightCardView, TheSlotTakesTheNewCardsHeightAtOnce) {
    HoverCardWindow w;
    auto* card = dynamic_cast<HoverInsightCard*>(w.panel().hoverCard());
    ASSERT_NE(card, nullptr);
    // A folder: no preview.
    w.view->viewModel().viewState().hoverModel().setHoveredNodeID("a");
    ASSERT_TRUE(w.panel().isHoverCardShown());
    ASSERT_TRUE(card->content());
    EXPECT_EQ(card->content()->name, "Fotos");
    // The plain height is measured rather than written down, so the font in use doesn't matter. If
    // it were 90, the photo card would have to be 90 + 108 + 8 = 206.
    const int plain = w.panel().hoverCardSlot()->height();
    EXPECT_EQ(plain, card->sizeHint().height());
    EXPECT_EQ(w.panel().hoverCardSlot()->width(), 390);

    // The photo: the strip and its spacing join, in the same hover change.
    w.view->viewModel().viewState().hoverModel().setHoveredNodeID("p1");
    ASSERT_TRUE(card->content()->previewPath);
    // No events have run since the hover changed, so the slot must have been resized within
    // setHoveredNodeID itself.
    EXPECT_EQ(w.panel().hoverCardSlot()->height(), plain + 108 + 8);
    EXPECT_EQ(card->height(), plain + 108 + 8);

    // Previews off under the same hover: the card shrinks once the panel refreshes.
    w.view->viewModel().viewState().setShowsMediaPreviews(false);
    QApplication::processEvents();
    EXPECT_FALSE(card->content()->previewPath);
    EXPECT_EQ(w.panel().hoverCardSlot()->height(), plain);
}

TEST(HoverInsightCardView, ASizeBasisChangeUnderTheSameHoverChangesTheFigure) {
    HoverCardWindow w;
    auto* card = dynamic_cast<HoverInsightCard*>(w.panel().hoverCard());
    ASSERT_NE(card, nullptr);
    const NumberLocale locale = NumberLocale::current();
    // The mode is set and its events run before the hover begins, so the first figure read is
    // already the logical one.
    w.view->viewModel().viewState().setSizeMode(TreemapSizeMode::logical);
    QApplication::processEvents();
    w.view->viewModel().viewState().hoverModel().setHoveredNodeID("p1");
    ASSERT_TRUE(card->content());
    EXPECT_EQ(card->content()->sizeText, formatBytes(1'500'000, locale));
    w.view->viewModel().viewState().setSizeMode(TreemapSizeMode::physical);
    QApplication::processEvents();
    EXPECT_EQ(card->content()->sizeText, formatBytes(2'000'000, locale));
    // The hovered ID was never set again, so the new figure came from refreshing the same node.
    EXPECT_EQ(w.view->viewModel().viewState().hoverModel().hoveredNodeID(), "p1");
    // The hover ending keeps the last content while the card fades out.
    w.view->viewModel().viewState().hoverModel().setHoveredNodeID(std::nullopt);
    EXPECT_FALSE(w.panel().isHoverCardShown());
    ASSERT_TRUE(card->content());
}

TEST(HoverInsightCardView, OutlineAndFillPerScheme) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        HoverInsightCard card;
        ScanNode node = test::panelNode("m", "r", "Musik", NodeKind::directory);
        card.setNode(&node, TreemapSizeMode::logical, false);
        card.resize(card.sizeHint());
        applyColorScheme(&card, scheme);
        const QColor ground = scheme == ColorScheme::dark ? QColor(30, 60, 90) : QColor(200, 210, 220);
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        // DrawChildren alone leaves out the widget's window background, so the ground painted
        // above still shows through the translucent fill.
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const AppTheme::CardColors colors = AppTheme::cardColors(scheme);
        QColor fill = colors.fill;
        fill.setAlphaF(0.95f);
        // Clear of the texts, the fill; on the top edge the stroke over half a pixel of fill.
        const QPoint inside(card.width() / 2, card.height() - 4);
        EXPECT_TRUE(near(image.pixelColor(inside), over(fill, ground)))
            << image.pixelColor(inside).name().toStdString();
        // Half coverage halves the opacity, from 0.95 to 0.475. The order counts: this fill goes
        // over the ground first, then the stroke over the result.
        QColor halfFill = fill;
        halfFill.setAlphaF(fill.alphaF() * 0.5f);
        const QColor edge = over(colors.stroke, over(halfFill, ground));
        EXPECT_TRUE(near(image.pixelColor(card.width() / 2, 0), edge))
            << image.pixelColor(card.width() / 2, 0).name().toStdString();
        // The edge check takes its stroke from the same colour table as the card, so it would pass
        // with a wrong entry too. This pins the entry itself.
        EXPECT_EQ(colors.stroke,
                  scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f));
    }
}

TEST(HoverInsightCardView, LongTextsKeepTheCardAtItsWidthAndOneLineEach) {
    HoverInsightCard card;
    ScanNode node = test::panelNode("x", "r", std::string(600, 'n'), NodeKind::file);
    node.pathHint = "/" + std::string(900, 'p');
    card.setNode(&node, TreemapSizeMode::logical, true);
    ScanNode shortNode = test::panelNode("y", "r", "n", NodeKind::file);
    HoverInsightCard other;
    other.setNode(&shortNode, TreemapSizeMode::logical, true);
    // Equal hints mean that a name of 600 characters and a path of 901 add neither width nor a
    // line compared with a one-letter name.
    EXPECT_EQ(card.sizeHint(), other.sizeHint());
    EXPECT_EQ(card.sizeHint().width(), 390);
}

// A roll-up tile's card has the longest detail row: its kind, its file count and the note that it
// opens nothing. In a small window the card is narrower than its 390 and the row wraps; nothing is
// cut and the card stays within the visualisation.
TEST(HoverInsightCardView, ARollUpsDetailRowWrapsAndTheCardStaysInTheVisualisation) {
    struct Case {
        const char* what;
        QSize window;
    };
    const Case cases[] = {{"small window", QSize(1000, 650)}, {"large window", QSize(1600, 1000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WorkspaceFixture services;
        WorkspaceView view(services.services(), standardWorkspaceFeatures());
        view.setAnimationsEnabled(false);
        view.resize(c.window);
        ScanSnapshot snapshot = test::panelSnapshot();
        ScanNode rollUp = test::panelNode("aggregate-m", "m", "Weitere 48 Dateien", NodeKind::rollUp, 900);
        rollUp.fileCount = 12'345;
        snapshot.nodes.push_back(rollUp);
        view.viewModel().scanSession().setSnapshot(snapshot);
        view.show();
        QApplication::processEvents();
        TreemapPanel& panel = *view.treemapPanel();
        auto* card = dynamic_cast<HoverInsightCard*>(panel.hoverCard());
        ASSERT_NE(card, nullptr);
        view.viewModel().viewState().hoverModel().setHoveredNodeID("aggregate-m");
        ASSERT_TRUE(panel.isHoverCardShown());
        ASSERT_NE(panel.host(), nullptr);

        // Both rectangles are in their parents' coordinates, so this comparison relies on slot and
        // host sharing one parent.
        const QRect slot = panel.hoverCardSlot()->geometry();
        EXPECT_TRUE(panel.host()->geometry().contains(slot));
        EXPECT_LE(slot.width(), 390);
        // Tall enough for every line of its text at the width it got.
        EXPECT_EQ(slot.height(), card->heightForWidth(slot.width()));
        EXPECT_EQ(card->size(), slot.size());

        const double inner = slot.width() - 2 * HoverInsightCard::kPadding;
        QString shown;
        for (const HoverInsightCard::DetailRun& run : card->detailRuns(inner)) {
            EXPECT_GE(run.rect.left(), 0);
            EXPECT_LE(run.rect.right(), inner + 0.01) << run.text.toStdString();
            // An ellipsis would show that the text was cut instead of wrapped.
            EXPECT_FALSE(run.text.contains(QStringLiteral("\u2026"))) << run.text.toStdString();
            // Symbol runs carry no words. The space rejoins text broken over lines, so the phrases
            // below are found wherever the row wraps.
            if (!run.symbol) shown += run.text + QLatin1Char(' ');
        }
        EXPECT_TRUE(shown.contains(QStringLiteral("Zusammengefasst")));
        // simplified() drops the space left after the last run, which would otherwise defeat
        // endsWith.
        EXPECT_TRUE(shown.simplified().endsWith(QStringLiteral("lässt sich nicht öffnen"))) << shown.toStdString();
    }
}

// A narrow card breaks a long detail text over lines and grows by them; a wide one keeps one line.
TEST(HoverInsightCardView, TheDetailRowGrowsTheCardOnlyWhenItWraps) {
    HoverInsightCard card;
    ScanNode node = test::panelNode("aggregate-x", "r", "Weitere", NodeKind::rollUp);
    node.fileCount = 7;
    card.setNode(&node, TreemapSizeMode::logical, false);
    ScanNode plain = test::panelNode("m", "r", "Musik", NodeKind::file);
    HoverInsightCard oneLine;
    oneLine.setNode(&plain, TreemapSizeMode::logical, false);
    // Counts lines as distinct top edges: runs with tops 0, 0 and 16 make two lines. Runs on one
    // line must therefore share exactly the same top.
    const auto lines = [](const std::vector<HoverInsightCard::DetailRun>& runs) {
        std::set<double> tops;
        for (const auto& run : runs) tops.insert(run.rect.top());
        return tops.size();
    };
    // 366 and 150 are the card widths 390 and 174 used below, each less 24 for the padding.
    EXPECT_EQ(lines(oneLine.detailRuns(366)), 1u);
    EXPECT_EQ(oneLine.heightForWidth(390), oneLine.sizeHint().height());
    EXPECT_GE(lines(card.detailRuns(150)), 3u);
    EXPECT_GT(card.heightForWidth(174), card.heightForWidth(390));
}

} // namespace
} // namespace quorvane::app
