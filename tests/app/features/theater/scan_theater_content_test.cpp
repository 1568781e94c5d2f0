#include <gtest/gtest.h>

#include "app/design/app_theme.h"
#include "app/features/theater/scan_theater.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {
namespace {

TEST(ScanTheaterContent, CountersByProgressAndDuplicateFiguresInTheGermanLocale) {
    const NumberLocale german{",", "."};
    ScanTheaterInput input{"Scan läuft", std::nullopt, std::nullopt, std::nullopt};
    ScanTheaterContent content = deriveScanTheater(input, german);
    EXPECT_EQ(content.stage, "Scan läuft");
    EXPECT_TRUE(content.counters.empty());
    EXPECT_EQ(content.path, std::nullopt);
    EXPECT_EQ(content.cancelTitle, "Scan abbrechen");

    NativeScanProgress progress;
    progress.discoveredItems = 97'531;
    progress.allocatedBytes = 812'000'000'000;
    progress.currentPathHint = "~/Projekte";
    input.progress = progress;
    content = deriveScanTheater(input, german);
    ASSERT_EQ(content.counters.size(), 2u);
    EXPECT_EQ(content.counters[0], (ScanTheaterCounter{"Elemente", "97.531", "square.grid.3x3", AppTheme::indigo()}));
    EXPECT_EQ(content.counters[1],
              (ScanTheaterCounter{"geprüfte Daten", "812 GB", "internaldrive", AppTheme::indigo()}));
    EXPECT_EQ(content.path, "~/Projekte");

    input.liveDuplicateGroups = 1'284;
    content = deriveScanTheater(input, german);
    ASSERT_EQ(content.counters.size(), 4u);
    EXPECT_EQ(content.counters[2],
              (ScanTheaterCounter{"Duplikatgruppen", "1.284", "square.on.square", AppTheme::magenta()}));
    EXPECT_EQ(content.counters[3].label, "redundant");
    EXPECT_EQ(content.counters[3].value, "0,0 B");
    EXPECT_EQ(content.counters[3].symbol, "arrow.3.trianglepath");
    input.liveRedundantBytes = 18'600'000'000;
    EXPECT_EQ(deriveScanTheater(input, german).counters[3].value, "19 GB");
}

TEST(ScanTheaterContent, APausedScanSaysSoWhateverItsStage) {
    const NumberLocale german{",", "."};
    NativeScanProgress progress;
    progress.stage = NativeScanStage::verifyingDuplicates;
    progress.discoveredItems = 97'531;
    ScanTheaterInput input{"Duplikate werden byte-genau verifiziert", progress, 1'284, std::nullopt};
    EXPECT_EQ(deriveScanTheater(input, german).stage, "Duplikate werden byte-genau verifiziert");

    input.paused = true;
    const ScanTheaterContent paused = deriveScanTheater(input, german);
    EXPECT_EQ(paused.stage, "Scan pausiert — Speicher wird geschont");
    // The figures reached so far stay on the card.
    EXPECT_EQ(paused.counters.size(), 4u);
}

TEST(ScanTheaterContent, TheInputIsPausedOnlyWhileAScanRuns) {
    test::WorkspaceFixture fixture;
    auto model = fixture.make(ScanSnapshot::empty());
    model->scanSession().setIsScanPaused(true);
    EXPECT_FALSE(scanTheaterInputOf(model->scanSession()).paused);
    model->scanSession().setIsScanning(true);
    EXPECT_TRUE(scanTheaterInputOf(model->scanSession()).paused);
    model->scanSession().setIsScanPaused(false);
    EXPECT_FALSE(scanTheaterInputOf(model->scanSession()).paused);
}

} // namespace
} // namespace quorvane::app
