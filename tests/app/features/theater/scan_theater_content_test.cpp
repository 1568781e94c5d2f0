/*
 * Checks what the card of a running scan says: deriveScanTheater turns stage text, progress and
 * duplicate figures into a title, counters and a path, and scanTheaterInputOf builds that input
 * from a ScanSession. The first tests fill the input by hand; the later ones drive a session or a
 * whole view-model run and read the item counter back as a number. That counter must not fall
 * within a scan, though the raw progress does, and it starts afresh with the next scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/theater/scan_theater.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/model/scan_snapshot.h"
#include "fake_scan_runner.h"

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
    // The card's item figure comes from itemCount, which is separate from the progress; the two
    // are equal here and differ further down.
    input.itemCount = 97'531;
    content = deriveScanTheater(input, german);
    ASSERT_EQ(content.counters.size(), 2u);
    EXPECT_EQ(content.counters[0], (ScanTheaterCounter{"Elemente", "97.531", "square.grid.3x3", AppTheme::indigo()}));
    EXPECT_EQ(content.counters[1],
              (ScanTheaterCounter{"geprüfte Daten", "812 GB", "internaldrive", AppTheme::indigo()}));
    EXPECT_EQ(content.path, "~/Projekte");

    // The group count alone brings in both duplicate counters; redundant bytes not yet known are
    // shown as zero.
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

    // A duplicate stage's progress counts candidates and compared bytes: the items stay the scan's,
    // and the bytes say what they are.
    input.progress->stage = NativeScanStage::verifyingDuplicates;
    input.progress->discoveredItems = 4'000;
    content = deriveScanTheater(input, german);
    EXPECT_EQ(content.counters[0].value, "97.531");
    EXPECT_EQ(content.counters[1].label, "verglichene Daten");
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
    // The pause flag set before the scan is kept, and the input reports it only once isScanning
    // holds as well.
    model->scanSession().setIsScanning(true);
    EXPECT_TRUE(scanTheaterInputOf(model->scanSession()).paused);
    model->scanSession().setIsScanPaused(false);
    EXPECT_FALSE(scanTheaterInputOf(model->scanSession()).paused);
}

// The figure on the card as a number: "1.687.552" is 1687552.
std::int64_t shownItems(const ScanSession& scan) {
    const ScanTheaterContent content = deriveScanTheater(scanTheaterInputOf(scan), NumberLocale{",", "."});
    // No counters means no progress yet. -1 is below any real count, so a first figure of 0 still
    // passes as not decreasing.
    if (content.counters.empty()) return -1;
    std::string digits;
    for (const char c : content.counters[0].value)
        if (c >= '0' && c <= '9') digits += c;
    // std::stoll throws on an empty string, so the counter must show at least one digit, as it
    // does for zero.
    return std::stoll(digits);
}

NativeScanProgress progressOf(NativeScanStage stage, std::int64_t items) {
    NativeScanProgress progress;
    progress.stage = stage;
    progress.discoveredItems = items;
    progress.discoveredFiles = items / 2;
    return progress;
}

// A scan that counts first: the count reaches 1 600, the walk starts at 0 and ends at 1 700, the
// duplicate stages report 300 candidates. The card's item counter never goes back.
const std::vector<NativeScanProgress>& countedScan() {
    using Stage = NativeScanStage;
    // A function-local static, so each call returns the same vector: the run test pairs begin()
    // and end() from two calls, which copies would break. That test also skips the first two
    // entries as counting values, so those must stay in front.
    static const std::vector<NativeScanProgress> values = {
        progressOf(Stage::counting, 400),
        progressOf(Stage::counting, 1'600),
        progressOf(Stage::enumerating, 0),
        progressOf(Stage::enumerating, 256),
        progressOf(Stage::enumerating, 1'200),
        progressOf(Stage::enumerating, 1'700),
        progressOf(Stage::screeningDuplicates, 300),
        progressOf(Stage::verifyingDuplicates, 300),
        progressOf(Stage::fingerprintingDirectories, 120),
        progressOf(Stage::aggregating, 1'700),
    };
    return values;
}

TEST(ScanTheaterContent, TheItemCounterOfAScanWithACountingStageNeverDecreases) {
    ScanSession scan;
    scan.setIsScanning(true);
    NativeScanProgress initial;
    // beginScanProgress starts the item figure afresh, whereas setScanProgress must not let it
    // fall: the walk's 0, 256 and 1'200 may not pull it below the 1'600 counted, and 1'700 then
    // raises it.
    scan.beginScanProgress(initial);
    std::int64_t last = shownItems(scan);
    for (const NativeScanProgress& value : countedScan()) {
        SCOPED_TRACE(value.discoveredItems);
        scan.setScanProgress(value);
        EXPECT_GE(shownItems(scan), last);
        last = shownItems(scan);
    }
    EXPECT_EQ(last, 1'700) << "the walk found more than the count";

    // The next scan's count starts again.
    scan.beginScanProgress(initial);
    EXPECT_EQ(shownItems(scan), 0);
}

// The same through a run of the view model, whose count arrives from the counting pass.
TEST(ScanTheaterContent, TheCounterOfARunNeverDecreasesAndTheNextRunStartsAgain) {
    test::ScanRunFixture fixture;
    // Holds the run in its counting stage until releaseCounting(), so the test can look at 1'600
    // before the walk begins.
    fixture.runner->countingWaits = true;
    // One value: the run publishes the first of a stage at once, and counting waits after it.
    fixture.runner->countingProgress = {1'600};
    fixture.runner->countResult = 1'600;
    std::vector<NativeScanProgress> walk(countedScan().begin() + 2, countedScan().end());
    // With waits set the scan stays open after its last progress until release(0), so isScanning
    // still holds when the aggregating value is recorded.
    fixture.runner->enqueue({.progress = walk, .waits = true});
    const auto model = fixture.make();
    const ScanSession& scan = model->scanSession();
    std::vector<std::int64_t> shown;
    std::vector<NativeScanStage> stages;
    // Recording inside the signal catches a dip that the next value would hide from a read made
    // after the wait. Signals without progress or outside the scan are skipped, as they bring no
    // figure to compare.
    QObject::connect(&scan, &ScanSession::progressChanged, [&] {
        if (!scan.scanProgress() || !scan.isScanning()) return;
        shown.push_back(shownItems(scan));
        stages.push_back(scan.scanProgress()->stage);
    });
    model->startScan("/t/root");
    ASSERT_TRUE(test::waitUntil([&] { return !stages.empty() && stages.back() == NativeScanStage::counting; }));
    EXPECT_EQ(shown.back(), 1'600);
    fixture.runner->releaseCounting();
    // back() needs a non-empty list, which the wait for the counting stage has already ensured.
    ASSERT_TRUE(test::waitUntil([&] { return stages.back() == NativeScanStage::aggregating; }));
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]) << "value " << i;
    EXPECT_EQ(shown.back(), 1'700);
    fixture.runner->release(0);
    ASSERT_TRUE(test::waitUntil([&] { return test::scanRunEnded(*model); }));

    fixture.runner->enqueue({.progress = {progressOf(NativeScanStage::enumerating, 10)}, .waits = true});
    model->repeatScan();
    // The wait looks at the raw progress, the check after it at the shown figure. As 10 is far
    // below 1'700, a figure carried over from the first run would fail.
    ASSERT_TRUE(test::waitUntil(
        [&] { return scan.isScanning() && scan.scanProgress() && scan.scanProgress()->discoveredItems == 10; }));
    EXPECT_EQ(shownItems(scan), 10);
}

} // namespace
} // namespace quorvane::app
