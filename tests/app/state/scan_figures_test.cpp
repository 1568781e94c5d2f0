/*
 * Checks the figures and German texts that the scan session derives from its stored state, such as
 * progress, status, coverage, delta, sizes and duplicate counts. No scan is started: the tests put
 * flags, progress, a snapshot or a delta in through setters and read the derived values back.
 * Table rows either get a fresh model or overwrite the inputs they vary, so one row cannot colour
 * the next. One test sends the same coverage through the header, the rail's formatter and the
 * storage strip. The expected strings hold German words and separators, so the language scope has
 * to stand before a model is made.
 */
#include <gtest/gtest.h>

#include "app/features/toolbar/storage_stats.h"
#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/kpi_rail_content.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using Stage = NativeScanStage;
using test::fakeSnapshot;
using test::progressOf;
using test::ScanRunFixture;

// A view model with a shown scan result and the scan state set directly, as a running scan sets it.
struct FiguresFixture {
    // Members are built in this order and destroyed in reverse, so the German language is set
    // before the model exists and outlives it.
    quorvane::test::LanguageScope language{"de_DE.UTF-8"};
    ScanRunFixture fixture;
    // Made from the fixture above, so it has to stay declared after it.
    std::unique_ptr<WorkspaceViewModel> model = fixture.make(fakeSnapshot("/t/root", "scan-shown"));

    // Sets the flag to true whatever it was, and an omitted expected count clears an earlier one.
    // A case that wants progress without a running scan has to reset the flag afterwards.
    void scanning(std::optional<NativeScanProgress> progress, std::optional<std::int64_t> expected = std::nullopt) {
        model->scanSession().setIsScanning(true);
        model->scanSession().setScanProgress(std::move(progress));
        model->scanSession().setExpectedScanItems(expected);
    }
};

// Leaves the unit at its default; a test that formats the value with its unit has to set that
// itself.
KPIValue tile(std::string id, double value) {
    KPIValue kpi;
    kpi.id = std::move(id);
    kpi.value = value;
    return kpi;
}

// Fills in the logical size alone, so nodes built here suit sums of logical bytes and counts by
// kind, not sums of allocated bytes.
ScanNode figuresNode(std::string id, std::optional<std::string> parent, NodeKind kind, std::int64_t logical) {
    ScanNode result;
    result.id = std::move(id);
    result.parentID = std::move(parent);
    result.kind = kind;
    result.sizes.logicalBytes = logical;
    return result;
}

// Enumerating divides the items seen by the expected count and stops at 0.98, so the bar does not
// look finished before the later stages: 990 of 1000 would be 0.99 and reads 0.98. The duplicate
// and folder stages divide the third argument of progressOf by the second, 40 / 80 = 0.5, and stop
// at 1.0.
TEST(ScanFigures, FractionTable) {
    struct Case {
        const char* name;
        bool scanning;
        NativeScanProgress progress;
        std::optional<std::int64_t> expected;
        std::optional<double> fraction;
    };
    // A missing divisor gives no fraction instead of 0: an expected count that is absent or 0, or
    // a screening total of 0. Counting and aggregating have no fraction even with an expected
    // count at hand.
    const std::vector<Case> cases{
        {"enumerating half", true, progressOf(Stage::enumerating, 500), 1000, 0.5},
        {"enumerating at the cap", true, progressOf(Stage::enumerating, 990), 1000, 0.98},
        {"enumerating past the count", true, progressOf(Stage::enumerating, 5000), 1000, 0.98},
        {"no expected count", true, progressOf(Stage::enumerating, 500), std::nullopt, std::nullopt},
        {"expected 0", true, progressOf(Stage::enumerating, 500), 0, std::nullopt},
        {"counting", true, progressOf(Stage::counting, 500), 1000, std::nullopt},
        {"aggregating", true, progressOf(Stage::aggregating, 500), 1000, std::nullopt},
        {"screening nothing yet", true, progressOf(Stage::screeningDuplicates, 0, 0), 1000, std::nullopt},
        {"screening half", true, progressOf(Stage::screeningDuplicates, 80, 40), std::nullopt, 0.5},
        {"verifying past the end", true, progressOf(Stage::verifyingDuplicates, 80, 90), std::nullopt, 1.0},
        {"folders", true, progressOf(Stage::fingerprintingDirectories, 4, 1), std::nullopt, 0.25},
        {"not scanning", false, progressOf(Stage::enumerating, 500), 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiguresFixture f;
        f.scanning(c.progress, c.expected);
        // Comes after scanning(), which raised the flag. In the last row progress and expected
        // count stay set, so the flag alone must suppress the fraction.
        f.model->scanSession().setIsScanning(c.scanning);
        EXPECT_EQ(f.model->scanSession().scanFraction(), c.fraction);
    }
}

TEST(ScanFigures, StageTitleAndStatusTable) {
    struct Case {
        NativeScanProgress progress;
        const char* title;
        const char* status;
        // Defaults to no estimate, so rows with three values test the text without a total.
        std::optional<std::int64_t> expected = std::nullopt;
    };
    // The "done/expected" form holds while the count is within the estimate. At 12346 of 12345 the
    // estimate is proven too low, and the text falls back to the bare count instead of showing
    // more than the whole.
    const std::vector<Case> cases{
        {progressOf(Stage::counting, 12345), "Dateien werden gezählt", "Zählung · 12.345 Elemente"},
        {progressOf(Stage::enumerating, 1000), "Dateien werden erfasst", "Scan läuft · 1.000 Elemente"},
        // After a count the walk's figure is a part of it, not a count started again.
        {progressOf(Stage::enumerating, 1000), "Dateien werden erfasst", "Scan läuft · 1.000/12.345", 12345},
        {progressOf(Stage::enumerating, 0), "Dateien werden erfasst", "Scan läuft · 0/1", 1},
        {progressOf(Stage::enumerating, 12346), "Dateien werden erfasst", "Scan läuft · 12.346 Elemente", 12345},
        {progressOf(Stage::screeningDuplicates, 1080, 40), "Gleich große Dateien werden vorgeprüft",
         "Schnellprüfung · 40/1.080"},
        {progressOf(Stage::verifyingDuplicates, 80, 12), "Duplikate werden byte-genau verifiziert",
         "Byte-Verifikation · 12/80"},
        {progressOf(Stage::fingerprintingDirectories, 9, 4000), "Identische Ordnerbäume werden gesucht",
         "Ordnerprüfung · 4.000 Dateien"},
        {progressOf(Stage::aggregating, 9), "Speicherbelegung wird aufgebaut", "Speicherbelegung wird aufgebaut …"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        FiguresFixture f;
        f.scanning(c.progress, c.expected);
        EXPECT_EQ(f.model->scanSession().scanStageTitle(), c.title);
        EXPECT_EQ(f.model->scanSession().scanStatusText(), c.status);
        // Paused, every stage reads the same.
        f.model->scanSession().setIsScanPaused(true);
        EXPECT_EQ(f.model->scanSession().scanStatusText(), "Scan pausiert — Speicher wird geschont");
        EXPECT_EQ(f.model->scanSession().scanStageTitle(), c.title);
        // Progress and the pause flag are still set here, so the general title shows that the
        // stage is ignored once the scanning flag is down.
        f.model->scanSession().setIsScanning(false);
        EXPECT_EQ(f.model->scanSession().scanStageTitle(), "Scan läuft");
    }
}

TEST(ScanFigures, StatusOutsideAScan) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    // Made without a snapshot, the model is still awaiting its first scan; the status then has no
    // age to tell.
    const auto awaiting = fixture.make();
    EXPECT_EQ(awaiting->scanSession().scanStatusText(), "Bereit zum Scannen");
    // The paused text belongs to a running scan only.
    awaiting->scanSession().setIsScanPaused(true);
    EXPECT_EQ(awaiting->scanSession().scanStatusText(), "Bereit zum Scannen");

    const auto given = fixture.make(fakeSnapshot("/t/root", "scan-given"));
    EXPECT_EQ(given->scanSession().scanStatusText(), "Vor 2 Min. gescannt");
    // The age in the text follows this time: moving it to now changes the status although the
    // snapshot stays the same.
    given->scanSession().setLastRefreshAt(Timestamp::now());
    EXPECT_EQ(given->scanSession().scanStatusText(), "Gerade gescannt");
    // A running scan without progress yet.
    given->scanSession().setIsScanning(true);
    // The flag without progress does not change the status line, while the title below already
    // speaks of a running scan.
    EXPECT_EQ(given->scanSession().scanStatusText(), "Gerade gescannt");
    EXPECT_EQ(given->scanSession().scanStageTitle(), "Scan läuft");
}

// The label's digits depend on the value: whole numbers have none, 42.3 has one, and between 99
// and 100 there are two. Where two digits would round up to 100,00, as for 99.99994, it says ">
// 99,99" so that an incomplete scan cannot read as complete. The percent getter returns the value
// unrounded.
TEST(ScanFigures, CoverageTable) {
    struct Case {
        const char* name;
        std::vector<KPIValue> kpis;
        const char* label;
        double percent;
    };
    // Either id serves as coverage, and the first in tile order wins, so 97.4 from "unreadable"
    // beats the later 50. Ids match by case: "Coverage" is no match, which leaves the label
    // unknown and the percent at 100.
    const std::vector<Case> cases{
        {"just below full", {tile("coverage", 99.5)}, "99,50 % erfasst", 99.5},
        // One item of 1.7 million skipped: short of 100 at two digits too.
        {"one skipped of millions", {tile("coverage", 99.99994)}, "> 99,99 % erfasst", 99.99994},
        {"99", {tile("coverage", 99)}, "99 % erfasst", 99},
        {"100", {tile("coverage", 100)}, "100 % erfasst", 100},
        {"42.3", {tile("coverage", 42.3)}, "42,3 % erfasst", 42.3},
        {"the first of coverage and unreadable",
         {tile("files", 1), tile("unreadable", 97.4), tile("coverage", 50)},
         "97,4 % erfasst",
         97.4},
        {"no tile", {tile("Coverage", 12)}, "Abdeckung unbekannt", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FiguresFixture f;
        // Works on a copy; the change counts once setSnapshot hands it back.
        ScanSnapshot snapshot = f.model->scanSession().snapshot();
        snapshot.kpis = c.kpis;
        f.model->scanSession().setSnapshot(snapshot);
        EXPECT_EQ(f.model->scanSession().coverageLabel(), c.label);
        EXPECT_EQ(f.model->scanSession().scanCoveragePercent(), c.percent);
    }
}

// The header, the coverage tile of the key-figure rail and the storage strip show one figure for
// the same coverage: none of them reads "> 99 %" beside another's "> 99,99 %".
TEST(ScanFigures, CoverageReadsAlikeInHeaderRailAndStrip) {
    struct Case {
        double percent;
        const char* figure;
    };
    const Case cases[] = {
        {100, "100"},        {99.99994, "> 99,99"},
        {99.999, "> 99,99"}, {99.994, "99,99"},
        {99.5, "99,50"},     {99, "99"},
        {87.4, "87,4"},      {0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        FiguresFixture f;
        ScanSnapshot snapshot = f.model->scanSession().snapshot();
        KPIValue coverage = tile("coverage", c.percent);
        // The rail's formatter below is given this unit, and the expected digits apply to a
        // percentage.
        coverage.unit = "%";
        snapshot.kpis = {coverage};
        f.model->scanSession().setSnapshot(snapshot);

        // Built by the same function that collects the header's input from the sessions, so the
        // label is compared as the header receives it.
        const HeaderBarInput header = headerBarInputOf(f.model->scanSession(), f.model->comparisonSession(),
                                                       f.model->advisor(), f.model->viewState());
        EXPECT_EQ(header.coverageLabel, std::string(c.figure) + " % erfasst");
        const KPIValue& shown = f.model->scanSession().snapshot().kpis.front();
        // The rail's figure comes without the percent sign, while the header adds "% erfasst" and
        // the strip adds " %". The table therefore holds the bare figure, and each check appends
        // its own ending.
        EXPECT_EQ(formatKPIValue(shown.value, shown.unit, NumberLocale::current()), c.figure);
        const std::vector<StorageStat> strip =
            deriveStorageStats(storageStatsInputOf(f.model->scanSession()), NumberLocale::current());
        // Coverage is expected as the last entry of the strip; a figure added behind it would make
        // this check read the wrong one.
        EXPECT_EQ(strip.back().value, std::string(c.figure) + " %");
    }
}

// The placeholder has no coverage tile. Before the first scan this reads as 0 percent and "no scan
// yet"; once the scanning flag is up, the same snapshot falls to the general case for a missing
// tile, unknown and 100.
TEST(ScanFigures, CoverageOfThePlaceholder) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const auto model = fixture.make();
    EXPECT_EQ(model->scanSession().coverageLabel(), "Noch kein Scan");
    EXPECT_EQ(model->scanSession().scanCoveragePercent(), 0);
    model->scanSession().setIsScanning(true);
    EXPECT_EQ(model->scanSession().coverageLabel(), "Abdeckung unbekannt");
    EXPECT_EQ(model->scanSession().scanCoveragePercent(), 100);
}

// Sizes step by 1000, so 4096 bytes read 4,1 KB. Gains carry a plus, losses the minus sign U+2212
// and not a hyphen, and zero has no sign. The noun is singular for one file, as in the row with
// -1.
TEST(ScanFigures, DeltaLabelTable) {
    struct Case {
        std::int64_t bytes;
        std::int64_t files;
        const char* label;
        // Fallbacks from longer to shorter: first the reference to the last scan goes, then the
        // file count. The unchanged case has just one step, as it has no figures to drop.
        std::vector<std::string> shorter;
    };
    const std::vector<Case> cases{
        {-1500000, 0, "\u22121,5 MB · 0 Dateien seit dem letzten Scan", {"\u22121,5 MB · 0 Dateien", "\u22121,5 MB"}},
        {2500, 1234, "+2,5 KB · +1.234 Dateien seit dem letzten Scan", {"+2,5 KB · +1.234 Dateien", "+2,5 KB"}},
        {0, -3, "0,0 B · \u22123 Dateien seit dem letzten Scan", {"0,0 B · \u22123 Dateien", "0,0 B"}},
        // A rescan that found the scope as it was says so, not "0,0 B · 0 Dateien".
        {0, 0, "unverändert seit dem letzten Scan", {"unverändert"}},
        {1, 0, "+1,0 B · 0 Dateien seit dem letzten Scan", {"+1,0 B · 0 Dateien", "+1,0 B"}},
        {-4096,
         -1,
         "\u22124,1 KB · \u22121 Datei seit dem letzten Scan",
         {"\u22124,1 KB · \u22121 Datei", "\u22124,1 KB"}},
        {std::numeric_limits<std::int64_t>::min(),
         0,
         "\u22129.223.372 TB · 0 Dateien seit dem letzten Scan",
         {"\u22129.223.372 TB · 0 Dateien", "\u22129.223.372 TB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FiguresFixture f;
        // Without a delta there is no label at all, which is different from the "unverändert" of a
        // delta whose figures are both 0.
        EXPECT_EQ(f.model->scanSession().scanDeltaLabel(), std::nullopt);
        EXPECT_TRUE(f.model->scanSession().scanDeltaShorterLabels().empty());
        ScanDelta delta;
        delta.allocatedBytes = c.bytes;
        delta.fileCount = c.files;
        f.model->scanSession().setScanDelta(delta);
        EXPECT_EQ(f.model->scanSession().scanDeltaLabel(), c.label);
        EXPECT_EQ(f.model->scanSession().scanDeltaShorterLabels(), c.shorter);
    }
}

// The logical size is 100 + 50 = 150: "pkg" lies inside "dir", so adding its 30 would count those
// bytes twice. The folder count of 3 is "dir", "pkg" and "orphan", so a missing parent matters for
// the size but not here.
TEST(ScanFigures, SizesAndCounts) {
    FiguresFixture f;
    ScanSnapshot snapshot = f.model->scanSession().snapshot();
    snapshot.nodes = {
        figuresNode("dir", "root", NodeKind::directory, 100),
        figuresNode("file", "root", NodeKind::file, 50),
        figuresNode("pkg", "dir", NodeKind::package, 30),
        figuresNode("free", "root", NodeKind::capacityFree, 1000),
        figuresNode("purgeable", "root", NodeKind::capacityPurgeable, 2000),
        figuresNode("unattributed", "root", NodeKind::capacityUnattributed, 4000),
        figuresNode("orphan", std::nullopt, NodeKind::directory, 7),
    };
    snapshot.totalFolderCount = std::nullopt;
    f.model->scanSession().setSnapshot(snapshot);
    // Only top-level nodes outside the capacity kinds; a node without a parent is not top level.
    EXPECT_EQ(f.model->scanSession().logicalSizeBytes(), 150);
    // Without a stored folder count: directory and package nodes.
    EXPECT_EQ(f.model->scanSession().folderCount(), 3);
    // A stored 0 is an answer and wins over counting the nodes, which would give 3 again.
    snapshot.totalFolderCount = 0;
    f.model->scanSession().setSnapshot(snapshot);
    EXPECT_EQ(f.model->scanSession().folderCount(), 0);

    // Used as df counts it: the reserve is neither used nor free.
    struct Capacity {
        std::int64_t capacity, free;
        std::optional<std::int64_t> reserved;
        std::int64_t allocated, used, shownReserve;
    };
    // Used is capacity minus free minus reserve, not below 0: 270,000 - 46,000 - 168,000 = 56,000,
    // while 1000 - 300 - 800 gives 0. A negative reserve counts as 0. With a capacity of 0 the
    // scanned bytes stand in, here 5.
    const std::vector<Capacity> capacities{
        {1000, 300, std::nullopt, 5, 700, 0},
        {0, 0, std::nullopt, 5, 5, 0},
        {1000, 2000, std::nullopt, 5, 0, 0},
        {270'000, 46'000, 168'000, 5, 56'000, 168'000},
        {1000, 300, 0, 5, 700, 0},
        {1000, 300, 800, 5, 0, 800},
        {0, 0, 50, 5, 5, 0}, // no capacity: the scanned bytes, no reserve
        {1000, 300, -4, 5, 700, 0},
        {1000, 300, std::nullopt, 5000, 700, 0}, // clones scanned past the device: used stays the volume's
    };
    // The rows share one model, so the loop writes the four inputs anew in each round, including
    // an absent reserve.
    for (const Capacity& c : capacities) {
        SCOPED_TRACE(c.capacity);
        snapshot.totalCapacityBytes = c.capacity;
        snapshot.freeImmediateBytes = c.free;
        snapshot.reservedCapacityBytes = c.reserved;
        snapshot.scannedAllocatedBytes = c.allocated;
        f.model->scanSession().setSnapshot(snapshot);
        EXPECT_EQ(f.model->scanSession().usedCapacityBytes(), c.used);
        EXPECT_EQ(f.model->scanSession().reservedCapacityBytes(), c.shownReserve);
    }
}

TEST(ScanFigures, LiveDuplicateFiguresOnlyWhileScanning) {
    FiguresFixture f;
    EXPECT_EQ(f.model->scanSession().liveDuplicateGroups(), std::nullopt);
    NativeScanProgress verifying = progressOf(Stage::verifyingDuplicates, 80, 12);
    verifying.verifiedDuplicateGroups = 3;
    verifying.verifiedRedundantBytes = 4096;
    f.scanning(verifying);
    EXPECT_EQ(f.model->scanSession().liveDuplicateGroups(), 3);
    EXPECT_EQ(f.model->scanSession().liveRedundantBytes(), 4096);
    // Replaces the progress with one for which no verified figures were set; the 3 shown before
    // must not linger.
    f.model->scanSession().setScanProgress(progressOf(Stage::screeningDuplicates, 80, 12));
    EXPECT_EQ(f.model->scanSession().liveDuplicateGroups(), std::nullopt);
    // Puts the figures back first, so that the lowered flag is the one reason for the empty
    // results below.
    f.model->scanSession().setScanProgress(verifying);
    f.model->scanSession().setIsScanning(false);
    EXPECT_EQ(f.model->scanSession().liveDuplicateGroups(), std::nullopt);
    EXPECT_EQ(f.model->scanSession().liveRedundantBytes(), std::nullopt);
}

} // namespace
} // namespace quorvane::app
