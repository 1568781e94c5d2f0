/*
 * Checks how sizes are turned into text and how a scan's key figures are built from hand-made
 * analysis results, without touching a disk. Small builders make duplicate file groups and
 * identical folder groups; duplicateFigures reduces them to redundant bytes and group counts, and
 * scanKPIs turns those, with the folder analysis, coverage and limits, into an ordered list of
 * tiles. Tests address tiles by index, so the order is part of what they pin: size, folder bytes,
 * exact groups, duplicate share, then an optional tile for sampled groups, with coverage last. The
 * tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/scan/scan_kpis.h"
#include "engine/text/byte_format.h"

using namespace quorvane;
using namespace quorvane::NativeFileScanner;

namespace {

// Decimal point first, grouping comma second. Passing the locale explicitly keeps expected texts
// such as "1.5 MB" and "1,234" independent of the machine's settings.
const NumberLocale kEnglish{".", ","};

// Builds a group of two copies, so exactly one copy, or `bytes`, is redundant. Logical and
// allocated size are equal here, which keeps the share easy to work out by hand. The index makes
// ids and paths distinct between groups, while "k1" and "k2" differ only within a group.
ExactDuplicateGroup pairGroup(int i, std::int64_t bytes) {
    ExactDuplicateGroup g;
    g.id = "duplicate-" + std::to_string(i);
    g.logicalBytesPerCopy = bytes;
    g.members = {DuplicateFileCandidate{"/a/" + std::to_string(i), bytes, bytes, "k1", std::nullopt},
                 DuplicateFileCandidate{"/b/" + std::to_string(i), bytes, bytes, "k2", std::nullopt}};
    // Without this flag the group would count as sampled and drop out of the exact figures.
    g.isByteVerified = true;
    return g;
}

} // namespace

TEST(ByteFormat, MetricAndTextTable) {
    struct Case {
        std::int64_t bytes;
        ByteMetric metric;
        const char* text;
    };
    // Units step by 1000, not 1024: 65536 bytes are 65.536 KB. The text keeps one decimal below 10
    // and none from there on, and that choice falls before rounding: 9.96 is still below 10, so it
    // reads "10.0 KB" and not "10 KB". Negative sizes are clamped to zero.
    const Case cases[] = {
        {999, {999, "B"}, "999 B"},      {1000, {1, "KB"}, "1.0 KB"},     {1500000, {1.5, "MB"}, "1.5 MB"},
        {-5, {0, "B"}, "0.0 B"},         {0, {0, "B"}, "0.0 B"},          {65536, {65.536, "KB"}, "66 KB"},
        {9960, {9.96, "KB"}, "10.0 KB"}, {25000000, {25, "MB"}, "25 MB"}, {2000000000000, {2, "TB"}, "2.0 TB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteMetric(c.bytes), c.metric) << c.bytes;
        EXPECT_EQ(formatBytes(c.bytes, kEnglish), c.text) << c.bytes;
    }
}

TEST(ScanKPIs, FiveTilesInOrder) {
    ExactDirectoryAnalysis folders;
    ExactDirectoryGroup three;
    three.id = "folder-1";
    // Three equal roots of 2 GB leave two redundant, which gives the 4 GB expected in the second
    // tile.
    three.paths = {"/a/x", "/b/x", "/c/x"};
    three.logicalBytesPerRoot = 2'000'000'000;
    three.isMaximal = true;
    // A copy of the outer group, so it also carries 2 GB per root. Being non-maximal, it must add
    // nothing: if it counted, the folder tile would read 6 GB and the group tile 7.
    ExactDirectoryGroup inner = three;
    inner.id = "folder-2";
    inner.paths = {"/a/x/y", "/b/x/y"};
    inner.isMaximal = false;
    folders.groups = {three, inner};

    ExactDuplicateAnalysis duplicates;
    for (int i = 0; i < 5; ++i) duplicates.groups.push_back(pairGroup(i, 100'000'000));

    // duplicateFigures gets no folder analysis here, so the share rests on the files alone: five
    // pairs repeat 100 MB each, and 500 MB of 10 GB is 5 %. The group tile still reads 6, the five
    // file groups plus the one maximal folder group.
    const auto tiles = scanKPIs(10'000'000'000, {}, 97.5, 1234, duplicateFigures(duplicates), folders, 65536, kEnglish);
    ASSERT_EQ(tiles.size(), 5u);

    EXPECT_EQ(tiles[0], (KPIValue{"indexed-size", "Erfasst", 10, "GB", std::string("belegte Bytes"), "internaldrive",
                                  std::nullopt}));
    EXPECT_EQ(tiles[1], (KPIValue{"exact-folder-bytes", "Exakte Ordner", 4, "GB",
                                  std::string("logische Überschneidung · größte Wurzeln"),
                                  "folder.fill.badge.questionmark", CleanupRisk::review}));
    EXPECT_EQ(tiles[2],
              (KPIValue{"exact-groups", "Exakte Gruppen", 6, "", std::string("Datei- und maximale Ordnergruppen"),
                        "point.3.filled.connected.trianglepath.dotted", CleanupRisk::conditionalLow}));
    EXPECT_EQ(tiles[3].id, "duplicate-ratio");
    EXPECT_DOUBLE_EQ(tiles[3].value, 5.0);
    EXPECT_EQ(tiles[3].unit, "%");
    EXPECT_EQ(tiles[3].deltaLabel,
              std::optional<std::string>("Dateikopien ab 66 KB und identische Ordner · exakt verifiziert"));
    EXPECT_EQ(tiles[3].systemImage, "square.on.square");
    EXPECT_EQ(tiles[3].tone, CleanupRisk::conditionalLow);
    EXPECT_EQ(tiles[4], (KPIValue{"coverage", "Abdeckung", 97.5, "%", std::string("1,234 Elemente übersprungen"),
                                  "scope", std::nullopt}));
}

// With nothing scanned the share must be a plain 0. An unguarded 0/0 would give NaN, which
// compares unequal to everything and would fail the check.
TEST(ScanKPIs, EmptyAnalysesAndNoBytes) {
    const auto tiles = scanKPIs(0, {}, 100, 0, {}, {}, 65536, kEnglish);
    EXPECT_EQ(tiles[0].value, 0);
    EXPECT_EQ(tiles[0].unit, "B");
    EXPECT_EQ(tiles[1].value, 0);
    EXPECT_EQ(tiles[2].value, 0);
    EXPECT_EQ(tiles[3].value, 0);
    EXPECT_EQ(tiles[4].deltaLabel, std::optional<std::string>("0 Elemente übersprungen"));
}

// The share divides the space the redundant copies occupy by the space scanned: three 44 GB sparse
// images of 96 KB each on a scan of 1 MB are 192 KB of it, not thousands of percent.
TEST(ScanKPIs, DuplicateShareIsRedundantSpaceOverScannedSpace) {
    constexpr std::int64_t kKiB = 1024;
    // Takes logical and allocated size separately, so a group can claim far more bytes than it
    // occupies. Each copy gets its own folder and key.
    const auto sparseGroup = [](int i, std::int64_t logical, std::int64_t allocated, std::size_t copies) {
        ExactDuplicateGroup g;
        g.id = "duplicate-" + std::to_string(i);
        g.isByteVerified = true;
        g.logicalBytesPerCopy = logical;
        for (std::size_t c = 0; c < copies; ++c) {
            g.members.push_back(DuplicateFileCandidate{"/vm" + std::to_string(c) + "/" + std::to_string(i), logical,
                                                       allocated, "k" + std::to_string(c), std::nullopt});
        }
        return g;
    };
    struct Case {
        const char* name;
        std::vector<ExactDuplicateGroup> groups;
        std::int64_t scannedAllocated;
        double share;
    };
    // One copy of each group is kept. Three images of 96 KB leave 2 × 96 = 192 KB redundant, and
    // 192 / 1024 is 18.75 %. The ordinary pair adds one copy of 300 KB. In the inconsistent case 2
    // × 4096 over 4096 would be 200 %, which the cap brings down to 100.
    const Case cases[] = {
        {"sparse images", {sparseGroup(0, 44'000'000'000, 96 * kKiB, 3)}, 1024 * kKiB, 18.75},
        {"sparse images and ordinary pair",
         {sparseGroup(0, 44'000'000'000, 96 * kKiB, 3), sparseGroup(1, 300'000, 300 * kKiB, 2)},
         1024 * kKiB,
         (192.0 + 300.0) / 1024.0 * 100.0},
        // Figures that do not fit together (more redundant space than scanned) still read at most 100.
        {"inconsistent inputs", {sparseGroup(0, 1000, 4096, 3)}, 4096, 100.0},
        {"nothing scanned", {sparseGroup(0, 1000, 4096, 3)}, 0, 0.0},
    };
    for (const Case& c : cases) {
        ExactDuplicateAnalysis duplicates;
        duplicates.groups = c.groups;
        const auto tiles = scanKPIs(c.scannedAllocated, {}, 100, 0, duplicateFigures(duplicates), {}, 65536, kEnglish);
        ASSERT_EQ(tiles[3].id, "duplicate-ratio") << c.name;
        EXPECT_DOUBLE_EQ(tiles[3].value, c.share) << c.name;
        EXPECT_LE(tiles[3].value, 100.0) << c.name;
    }
}

// Sampled groups are never exact: they leave the group count and the share and get a tile of their
// own before coverage, only when there are any.
TEST(ScanKPIs, SampledGroupsAreCountedApart) {
    struct Case {
        const char* name;
        int proven;
        int sampled;
        double exactGroups;
        double share;
        std::optional<double> sampledTile;
    };
    // Each proven pair repeats 100 MB of the 10 GB scanned, so it adds one group and one
    // percentage point. In "both", one proven pair gives 1 and 1 %, and the two sampled pairs show
    // up only in their own tile.
    const Case cases[] = {
        {"proven only", 2, 0, 2, 2.0, std::nullopt},
        {"sampled only", 0, 3, 0, 0.0, 3.0},
        {"both", 1, 2, 1, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        ExactDuplicateAnalysis duplicates;
        for (int i = 0; i < c.proven + c.sampled; ++i) {
            ExactDuplicateGroup g = pairGroup(i, 100'000'000);
            // The first `proven` groups keep the flag and the rest lose it, so both sorts sit in
            // one list and have to be told apart by the flag.
            g.isByteVerified = i < c.proven;
            if (!g.isByteVerified) g.id = "probable-" + std::to_string(i);
            duplicates.groups.push_back(g);
        }
        const auto tiles = scanKPIs(10'000'000'000, {}, 100, 0, duplicateFigures(duplicates), {}, 65536, kEnglish);
        // The extra tile exists only if there are sampled groups. It takes index 4 and pushes
        // coverage to index 5, which is why coverage is looked up with back().
        ASSERT_EQ(tiles.size(), c.sampledTile ? 6u : 5u) << c.name;
        EXPECT_EQ(tiles[2].value, c.exactGroups) << c.name;
        EXPECT_DOUBLE_EQ(tiles[3].value, c.share) << c.name;
        EXPECT_EQ(tiles.back().id, "coverage") << c.name;
        if (c.sampledTile) {
            EXPECT_EQ(tiles[4], probableGroupsKPI(static_cast<std::int64_t>(*c.sampledTile))) << c.name;
            EXPECT_EQ(tiles[4].id, "probable-groups");
            EXPECT_EQ(tiles[4].value, *c.sampledTile) << c.name;
        }
    }
}

// Skipped items keep coverage below 100 however many were read, and the count reads in the
// singular for exactly one.
TEST(ScanKPIs, CoverageAndItsSkippedCount) {
    struct Case {
        const char* name;
        double coverage;
        std::int64_t skipped;
        const char* delta;
    };
    const Case cases[] = {
        {"nothing skipped", 100, 0, "0 Elemente übersprungen"},
        {"one of 1.7 million", 100.0 - 100.0 / 1'700'001, 1, "1 Element übersprungen"},
        {"many", 80, 2500, "2,500 Elemente übersprungen"},
        // A share so close to 100 that it came out as 100 in doubles: still below it.
        {"one of ten quintillion", 100, 1, "1 Element übersprungen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tile is copied on purpose: back() refers into a temporary vector that is gone at the
        // end of this statement.
        const KPIValue tile = scanKPIs(0, {}, c.coverage, c.skipped, {}, {}, 65536, kEnglish).back();
        ASSERT_EQ(tile.id, "coverage");
        EXPECT_EQ(tile.deltaLabel, std::optional<std::string>(c.delta));
        if (c.skipped > 0) {
            EXPECT_LT(tile.value, 100.0);
            // The lower bound stops the result from being pushed below 100 by a visible amount.
            // With a coverage of 100 and one item skipped, the value has to land strictly between
            // 100 - 1e-9 and 100.
            EXPECT_GT(tile.value, std::min(c.coverage, 100.0) - 1e-9);
        } else {
            EXPECT_EQ(tile.value, 100.0);
        }
    }
}

// A figure a limit cut short says so in its delta line: never "exakt verifiziert", never a bare
// figure over a check that stopped.
TEST(ScanKPIs, LimitsSayWhereTheirFiguresStand) {
    struct Case {
        const char* name;
        AnalysisLimits limits;
        const char* folders;
        const char* groups;
        const char* ratio;
    };
    // The first limit is the number of duplicate candidates, the second the number of folder-tree
    // entries. The folder line follows only the second and the share line only the first. The
    // group line depends on both: it names the single limit that applied, or uses a general
    // wording when both did.
    const Case cases[] = {
        {"no limit",
         {},
         "logische Überschneidung · größte Wurzeln",
         "Datei- und maximale Ordnergruppen",
         "Dateikopien ab 66 KB und identische Ordner · exakt verifiziert"},
        {"folder-tree entries",
         {std::nullopt, 75'000},
         "Prüfung bei 75,000 Elementen beendet",
         "Ordnerprüfung bei 75,000 Elementen beendet",
         "Dateikopien ab 66 KB und identische Ordner · exakt verifiziert"},
        {"duplicate candidates",
         {100'000, std::nullopt},
         "logische Überschneidung · größte Wurzeln",
         "nur die 100,000 größten Dateien geprüft",
         "nur die 100,000 größten Dateien geprüft"},
        {"both",
         {100'000, 75'000},
         "Prüfung bei 75,000 Elementen beendet",
         "Datei- und Ordnerprüfung begrenzt",
         "nur die 100,000 größten Dateien geprüft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tiles = scanKPIs(10'000'000'000, {}, 100, 0, {}, {}, 65536, kEnglish, c.limits);
        ASSERT_EQ(tiles.size(), 5u);
        EXPECT_EQ(tiles[1].id, "exact-folder-bytes");
        EXPECT_EQ(tiles[1].deltaLabel, std::optional<std::string>(c.folders));
        EXPECT_EQ(tiles[2].deltaLabel, std::optional<std::string>(c.groups));
        EXPECT_EQ(tiles[3].deltaLabel, std::optional<std::string>(c.ratio));
        // The figures themselves are what the checks found, whatever stopped them.
        EXPECT_EQ(tiles[1].value, 0);
        EXPECT_EQ(tiles[2].value, 0);
    }
}

namespace {

// The two lists run in parallel: allocated[i] is the space taken by paths[i], so they need the
// same length. `paths` must not be empty, and the id has to be built before the list is moved
// away.
ExactDirectoryGroup folderGroup(std::vector<std::string> paths, std::vector<std::int64_t> allocated) {
    ExactDirectoryGroup g;
    g.id = "folder-" + paths.front();
    g.paths = std::move(paths);
    g.allocatedBytesPerPath = std::move(allocated);
    g.isMaximal = true;
    return g;
}

// Builds a proven group from path and size pairs, with the path doubling as each member's key so
// that no two members look alike. `members` must not be empty, since the first path gives the id.
ExactDuplicateGroup fileGroup(std::vector<std::pair<std::string, std::int64_t>> members) {
    ExactDuplicateGroup g;
    g.id = "duplicate-" + members.front().first;
    g.isByteVerified = true;
    for (const auto& [path, allocated] : members) {
        g.members.push_back(DuplicateFileCandidate{path, allocated, allocated, path, std::nullopt});
    }
    return g;
}

} // namespace

// The share holds what file copies and identical folder trees repeat, each byte once: a file copy
// inside a repeated folder is counted with the folder, and a group keeps one copy outside them.
TEST(ScanKPIs, DuplicateShareCountsEveryRepeatedByteOnce) {
    struct Case {
        const char* name;
        std::vector<ExactDirectoryGroup> folders;
        std::vector<ExactDuplicateGroup> files;
        std::int64_t repeated;
    };
    std::vector<std::string> clones;
    std::vector<std::int64_t> cloneBytes;
    for (int i = 0; i < 100; ++i) {
        // Starting at 100 gives every name three digits, so no clone's path is the beginning of
        // another's.
        clones.push_back("/r/clone" + std::to_string(100 + i));
        cloneBytes.push_back(4096);
    }
    // In the third case two of the four files lie in repeated roots and are already in the 1500.
    // Of the other two one is kept, adding 300; keeping a copy inside a repeated root instead
    // would add 600. In the sibling case the roots tie at 1000 and /b/x must be the repeated one.
    // Only its own file is covered, so the two siblings leave 300. A bare prefix match on "/b/x"
    // would swallow them and give 1000.
    const std::vector<Case> cases{
        {"100 identical folders of small files: no file group, 99 repeated roots",
         {folderGroup(clones, cloneBytes)},
         {},
         99 * 4096},
        {"a file copy in each identical folder and one outside",
         {folderGroup({"/a/x", "/b/x"}, {1000, 1000})},
         {fileGroup({{"/a/x/f", 300}, {"/b/x/f", 300}, {"/c/f", 300}})},
         1000 + 300},
        {"both copies inside repeated roots of two groups",
         {folderGroup({"/a/x", "/b/x"}, {1000, 1000}), folderGroup({"/a/y", "/b/y"}, {500, 500})},
         {fileGroup({{"/b/x/f", 300}, {"/b/y/f", 300}, {"/a/x/f", 300}, {"/a/y/f", 300}})},
         1000 + 500 + 300},
        {"the folder kept is the one taking the most space",
         {folderGroup({"/a/x", "/b/x", "/c/x"}, {800, 1000, 900})},
         {},
         800 + 900},
        {"a sibling sharing the name's start is no part of the root",
         {folderGroup({"/a/x", "/b/x"}, {1000, 1000})},
         {fileGroup({{"/b/x-old/f", 300}, {"/b/x.bak/f", 300}, {"/b/x/f", 300}})},
         1000 + 300},
        {"files only", {}, {pairGroup(1, 700)}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactDirectoryAnalysis directories;
        directories.groups = c.folders;
        ExactDuplicateAnalysis duplicates;
        duplicates.groups = c.files;
        const DuplicateFigures figures = duplicateFigures(duplicates, directories);
        EXPECT_EQ(figures.allocatedRedundantBytes, c.repeated);
        // The figures count file groups only. Folder groups are added later by scanKPIs, so
        // counting them here would count them twice.
        EXPECT_EQ(figures.groupCount, static_cast<std::int64_t>(c.files.size()));
    }

    // 100 clones and one original's worth of other data: the share is near 100 %.
    ExactDirectoryAnalysis directories;
    directories.groups = {folderGroup(clones, cloneBytes)};
    const auto tiles =
        scanKPIs(100 * 4096, {}, 100, 0, duplicateFigures({}, directories), directories, 65536, kEnglish);
    // One of the 100 equal folders is kept, so 99 × 4096 of 100 × 4096 bytes repeat. The share
    // comes from the folders passed to duplicateFigures, with no file group at all.
    EXPECT_DOUBLE_EQ(tiles[3].value, 99.0);
    EXPECT_EQ(tiles[3].deltaLabel,
              std::optional<std::string>("Dateikopien ab 66 KB und identische Ordner · exakt verifiziert"));
}
