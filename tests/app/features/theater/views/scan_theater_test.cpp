#include <gtest/gtest.h>

#include "pixel_probe.h"

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/standard_features.h"
#include "app/app/standard_renderers.h"
#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/theater/falling_blocks.h"
#include "app/features/theater/views/falling_block_backdrop.h"
#include "app/features/theater/views/scan_theater_view.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/workspace_view.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/text/byte_format.h"
#include "fake_scan_runner.h"

namespace quorvane::app {
namespace {

using test::near;
using test::over;

struct TheaterFixture {
    test::WorkspaceFixture fixture;
    std::unique_ptr<WorkspaceViewModel> model = fixture.make(ScanSnapshot::empty());
    std::unique_ptr<ScanTheaterView> theater;

    explicit TheaterFixture(std::optional<double> debugTime = 6.5) {
        model->scanSession().setIsScanning(true);
        theater = std::make_unique<ScanTheaterView>(
            model->scanSession(), [m = model.get()] { m->stopScan(); }, debugTime);
        theater->resize(1280, 800);
    }
    ~TheaterFixture() { theater.reset(); }
};

NativeScanProgress theaterProgress() {
    NativeScanProgress progress;
    progress.stage = NativeScanStage::enumerating;
    progress.discoveredItems = 12'345;
    progress.allocatedBytes = 4'200'000'000;
    progress.currentPathHint = "~/Projekte";
    return progress;
}

QImage renderTheater(ScanTheaterView& theater, ColorScheme scheme, const QColor& ground) {
    applyColorScheme(&theater, scheme);
    QApplication::processEvents();
    QImage image(theater.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    theater.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A dark backdrop of 600 x 400 whose clock reads `phase` (which the caller may move) seconds into
// the sixth cycle: five cycles in, so that each test's wall is a laid-out one of its own.
void setUpBackdrop(FallingBlockBackdrop& backdrop, const double& phase) {
    applyColorScheme(&backdrop, ColorScheme::dark);
    backdrop.resize(600, 400);
    backdrop.setClock(
        [&phase] { return Timestamp{FallingBlocks::kClockOrigin + 5 * FallingBlocks::kCycleSeconds + phase}; });
}

// The whole backdrop rendered at `ratio` over `ground`.
QImage renderBackdrop(FallingBlockBackdrop& backdrop, int ratio, const QColor& ground) {
    QImage image(backdrop.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ground);
    backdrop.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(ScanTheater, CountersFollowTheProgressAndItsDuplicateFigures) {
    TheaterFixture f;
    // Before the first progress: the stage line and the button only.
    EXPECT_EQ(f.theater->content().stage, "Scan läuft");
    EXPECT_TRUE(f.theater->content().counters.empty());
    EXPECT_EQ(f.theater->content().path, std::nullopt);
    EXPECT_EQ(f.theater->cancelButton()->text(), QStringLiteral("Scan abbrechen"));
    const int bare = f.theater->card()->height();

    NativeScanProgress progress = theaterProgress();
    f.model->scanSession().setScanProgress(progress);
    const NumberLocale locale = NumberLocale::current();
    ASSERT_EQ(f.theater->content().counters.size(), 2u);
    EXPECT_EQ(f.theater->content().stage, "Dateien werden erfasst");
    EXPECT_EQ(f.theater->content().counters[0].label, "Elemente");
    EXPECT_EQ(f.theater->content().counters[0].value, locale.integer(12'345, true));
    EXPECT_EQ(f.theater->content().counters[0].accent, AppTheme::indigo());
    EXPECT_EQ(f.theater->content().counters[1].label, "geprüfte Daten");
    EXPECT_EQ(f.theater->content().counters[1].value, formatBytes(4'200'000'000, locale));
    EXPECT_EQ(f.theater->content().path, "~/Projekte");
    EXPECT_GT(f.theater->card()->height(), bare);

    // Groups without a redundant figure: four counters, "redundant" 0.
    progress.verifiedDuplicateGroups = 7;
    f.model->scanSession().setScanProgress(progress);
    ASSERT_EQ(f.theater->content().counters.size(), 4u);
    EXPECT_EQ(f.theater->content().counters[2].label, "Duplikatgruppen");
    EXPECT_EQ(f.theater->content().counters[2].value, "7");
    EXPECT_EQ(f.theater->content().counters[2].symbol, "square.on.square");
    EXPECT_EQ(f.theater->content().counters[3].label, "redundant");
    EXPECT_EQ(f.theater->content().counters[3].value, formatBytes(0, locale));
    EXPECT_EQ(f.theater->content().counters[3].accent, AppTheme::magenta());
    progress.verifiedRedundantBytes = 9'000'000;
    f.model->scanSession().setScanProgress(progress);
    EXPECT_EQ(f.theater->content().counters[3].value, formatBytes(9'000'000, locale));
    // The card stays centred.
    EXPECT_LE(std::abs(f.theater->card()->geometry().center().x() - 640), 1);
}

TEST(ScanTheater, ALongPathStaysOneLineWithinItsWidth) {
    TheaterFixture f;
    NativeScanProgress progress = theaterProgress();
    progress.currentPathHint = "/" + std::string(2000, 'x');
    f.model->scanSession().setScanProgress(progress);
    const QString shown = f.theater->shownPath();
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetricsF(fontFor(TypeScale::note)).horizontalAdvance(shown), 460.0);
    EXPECT_LE(f.theater->card()->width(), 1280);
}

TEST(ScanTheater, TwoPressesOfCancelStopTheScanOnce) {
    test::ScanRunFixture fixture;
    const auto model = fixture.make();
    ScanTheaterView theater(
        model->scanSession(), [m = model.get()] { m->stopScan(); }, 6.5);
    fixture.runner->enqueue({});
    model->startScan(fixture.base.tree.mkdir("scope"));
    ASSERT_TRUE(model->scanSession().isScanning());
    ASSERT_TRUE(fixture.waitForScans(1));
    theater.cancelButton()->click();
    theater.cancelButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !model->scanSession().isScanning(); }));
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    // Pressed again with no scan: nothing happens.
    theater.cancelButton()->click();
    EXPECT_FALSE(model->scanSession().isScanning());
}

TEST(ScanTheater, AFixedTimeRendersTheSameBytesAndNeverTicks) {
    TheaterFixture first;
    TheaterFixture second;
    first.model->scanSession().setScanProgress(theaterProgress());
    second.model->scanSession().setScanProgress(theaterProgress());
    const QImage a = renderTheater(*first.theater, ColorScheme::dark, Qt::black);
    const QImage b = renderTheater(*second.theater, ColorScheme::dark, Qt::black);
    EXPECT_EQ(a, b);
    first.theater->show();
    QApplication::processEvents();
    EXPECT_FALSE(first.theater->backdrop()->isTicking());
    first.theater->hide();
}

// Stones copied from the images a worker drew for a shown backdrop show the pixels the shapes give,
// at rest, falling and in the rounded corners.
TEST(ScanTheater, StonesCopiedFromTheirImagesLookAsTheShapesDrawn) {
    const QColor ground(30, 60, 90);
    for (const int ratio : {1, 2}) {
        for (const double phase : {3.0, 60.0, 70.0}) {
            SCOPED_TRACE("ratio " + std::to_string(ratio) + ", phase " + std::to_string(phase));
            FallingBlockBackdrop backdrop;
            setUpBackdrop(backdrop, phase);
            backdrop.show();
            // The images arrive through the event loop only: the first render draws the shapes
            // (those of the ratio the window has may be on their way; this ratio's are not).
            const QImage shapes = renderBackdrop(backdrop, ratio, ground);
            EXPECT_EQ(backdrop.stoneImageCount(), 0U);
            ASSERT_TRUE(
                test::waitUntil([&] { return backdrop.stoneImageCount() >= std::size_t(FallingBlocks::kStoneCount); }));
            ASSERT_EQ(backdrop.stoneImageCount(), std::size_t(FallingBlocks::kStoneCount));
            EXPECT_LE(test::largestDifference(renderBackdrop(backdrop, ratio, ground), shapes), 2);
        }
    }
}

// A repaint of part of the backdrop for another reason than a tick (the card above it) draws the
// frame shown, not the one of the time now, so no stone shows half where it was.
TEST(ScanTheater, APartialRepaintBetweenTicksDrawsTheFrameShown) {
    const QColor ground(30, 60, 90);
    FallingBlockBackdrop backdrop;
    double phase = 3.0; // two stones falling
    setUpBackdrop(backdrop, phase);
    const QImage shown = renderBackdrop(backdrop, 1, ground);
    phase = 3.3;
    // All but the last column: a part, though it overlaps everything that moved.
    QImage part(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(ground);
    backdrop.render(&part, QPoint(), QRegion(0, 0, 599, 400), QWidget::DrawChildren);
    EXPECT_LE(test::largestDifference(part.copy(0, 0, 599, 400), shown.copy(0, 0, 599, 400)), 2);
}

// A tick repaints only where a stone moved, came or went; drawn over what the last frame left there
// (the window's background first, as the backing store does), it must show the whole frame.
TEST(ScanTheater, ATickRepaintsWhereStonesMovedAndShowsTheWholeFrame) {
    struct TickCase {
        const char* name;
        double from; // phase in the cycle, seconds
        double to;
        bool changes;
    };
    const TickCase cases[] = {
        {"two stones falling", 3.0, 3.025, true},
        {"the wall at rest", 60.0, 60.025, false},
        {"stones dropping out", 70.0, 70.025, true},
        {"a new wall after the cycle", FallingBlocks::kCycleSeconds - 0.01, FallingBlocks::kCycleSeconds + 0.6, true},
    };
    const QColor ground(30, 60, 90);
    for (const int ratio : {1, 2}) {
        for (const TickCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", ratio " + std::to_string(ratio));
            FallingBlockBackdrop backdrop;
            double phase = c.from;
            setUpBackdrop(backdrop, phase);
            QImage shown = renderBackdrop(backdrop, ratio, ground);
            phase = c.to;
            const QRegion changed = backdrop.advance();
            EXPECT_EQ(!changed.isEmpty(), c.changes);
            if (!changed.isEmpty()) {
                QPainter painter(&shown);
                painter.setClipRegion(changed);
                painter.fillRect(QRectF(QPointF(0, 0), QSizeF(backdrop.size())), ground);
                painter.end();
                // render() puts the region's top left at the offset given.
                backdrop.render(&shown, changed.boundingRect().topLeft(), changed, QWidget::DrawChildren);
            }
            const QImage expected = renderBackdrop(backdrop, ratio, ground);
            EXPECT_LE(test::largestDifference(shown, expected), 2);
        }
    }
}

TEST(ScanTheater, TheBackdropTicksOnlyWhileShownInAnActiveWindow) {
    TheaterFixture f(std::nullopt);
    FallingBlockBackdrop* backdrop = f.theater->backdrop();
    EXPECT_FALSE(backdrop->isTicking());
    f.theater->show();
    f.theater->activateWindow();
    if (!test::waitUntil([&] { return f.theater->isActiveWindow(); })) GTEST_SKIP() << "no window activation";
    EXPECT_TRUE(backdrop->isTicking());
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A progress tick repaints the card, not the backdrop's frame computation.
    const std::size_t layouts = backdrop->layoutComputations();
    f.model->scanSession().setScanProgress(theaterProgress());
    EXPECT_EQ(backdrop->layoutComputations(), layouts);
    f.theater->hide();
    EXPECT_FALSE(backdrop->isTicking());
}

TEST(ScanTheater, PixelsOfStonesCanvasAndCardInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        TheaterFixture f;
        const QColor ground = scheme == ColorScheme::dark ? QColor(20, 40, 60) : QColor(230, 220, 210);
        const QImage image = renderTheater(*f.theater, scheme, ground);
        const QRect backdrop = f.theater->backdrop()->geometry();
        EXPECT_EQ(backdrop, QRect(10, 0, 1260, 790));
        const QRect card = f.theater->card()->geometry();

        FallingBlocks::Wall wall;
        const FallingBlocks::Frame frame = wall.frame(6.5, QSizeF(backdrop.size()), scheme);
        const auto stones = FallingBlocks::computeLayout(0, QRectF(0, 0, backdrop.width(), backdrop.height()));
        const auto turns = FallingBlocks::dropTurns(stones, backdrop.height());
        int probed = 0;
        for (const FallingBlocks::Stone& stone : frame.stones) {
            if (stone.turn >= 4) continue;
            const QPoint centre = stone.rect.center().toPoint() + backdrop.topLeft();
            if (card.contains(centre)) continue;
            EXPECT_TRUE(near(image.pixelColor(centre), stone.fill))
                << image.pixelColor(centre).name().toStdString() << " vs " << stone.fill.name().toStdString();
            ++probed;
        }
        EXPECT_GT(probed, 0);
        // Turn 0 rests in the bottom-left corner, which the backdrop's radius of 10 cuts off.
        EXPECT_TRUE(near(image.pixelColor(backdrop.left() + 2, backdrop.bottom() - 2), ground));
        EXPECT_FALSE(near(image.pixelColor(backdrop.left() + 12, backdrop.bottom() - 12), ground));
        // Turn 5 has not fallen yet: its resting place shows the canvas.
        for (std::size_t i = 0; i < stones.size(); ++i) {
            if (turns[i] != 5) continue;
            const auto& r = stones[i].rect;
            const QPoint centre = QPointF(r.x + r.width / 2, r.y + r.height / 2).toPoint() + backdrop.topLeft();
            if (!card.contains(centre)) {
                EXPECT_TRUE(near(image.pixelColor(centre), ground))
                    << image.pixelColor(centre).name().toStdString() << " at " << centre.x() << "," << centre.y();
            }
        }
        // The card's top edge: the outline over half a pixel of the card's fill, over what lies beneath.
        const AppTheme::CardColors colors = AppTheme::cardColors(scheme);
        QColor halfFill = colors.fill;
        halfFill.setAlphaF(colors.fill.alphaF() * 0.95f * 0.5f);
        const QPoint top(card.center().x(), card.top());
        const QColor beneath = image.pixelColor(top.x(), top.y() - 3);
        const QColor expected = over(colors.stroke, over(halfFill, beneath));
        // Half a pixel of antialiased coverage rounds a little differently per scheme: ±4 here.
        const QColor onEdge = image.pixelColor(top);
        EXPECT_LE(std::abs(onEdge.red() - expected.red()) + std::abs(onEdge.green() - expected.green()) +
                      std::abs(onEdge.blue() - expected.blue()),
                  12)
            << image.pixelColor(top).name().toStdString() << " vs " << expected.name().toStdString();
    }
}

TEST(ScanTheater, ThePanelShowsTheTheatreWhileScanningWithNothingVisible) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make();
    TreemapPanel panel(*model, TreemapPanel::Parts{RendererRegistry{}, RendererOverlays{}, standardScanTheater()});
    panel.resize(900, 552);
    model->scanSession().setIsScanning(true);
    QApplication::processEvents();
    auto* theater = dynamic_cast<ScanTheaterView*>(panel.theaterSlot());
    ASSERT_NE(theater, nullptr);
    EXPECT_TRUE(theater->isVisibleTo(&panel));
    EXPECT_EQ(theater->geometry(), QRect(0, 52, 900, 500));
    EXPECT_EQ(theater->backdrop()->debugTime(), std::nullopt);
}

} // namespace
} // namespace quorvane::app

namespace quorvane::app {
namespace {

TEST(ScanTheater, AClickOnCancelInTheWindowStopsTheScan) {
    test::ScanRunFixture fixture;
    WorkspaceView view(fixture.services(), standardWorkspaceFeatures());
    view.setAnimationsEnabled(false);
    view.resize(1440, 940);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    NativeScanProgress progress;
    progress.discoveredItems = 5;
    fixture.runner->enqueue({.progress = {progress}});
    view.viewModel().startScan(fixture.base.tree.mkdir("scope"));
    ASSERT_TRUE(fixture.waitForScans(1));
    auto* theater = dynamic_cast<ScanTheaterView*>(view.treemapPanel()->theaterSlot());
    ASSERT_TRUE(test::waitUntil([&] { return theater->isVisible(); }));
    QAbstractButton* cancel = theater->cancelButton();
    const QPoint at = cancel->mapTo(&view, cancel->rect().center());
    EXPECT_EQ(view.childAt(at), cancel);
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(test::waitUntil([&] { return !view.viewModel().scanSession().isScanning(); }));
}

} // namespace
} // namespace quorvane::app
