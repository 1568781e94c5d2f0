/*
 * Checks the advisories that advisoryActions derives from directory aggregates and sampled files:
 * cold data, outlier folders, version chains, old installers and series folders. Each test starts
 * from a map with a large root, adds the folders or files for one family, and passes limits that
 * keep other families quiet. The two size arguments are the minimum of cold bytes and the minimum
 * size of an outlier, so 1000 GB there switches that family off. Ages are measured back from a
 * fixed present, which keeps results independent of the clock. The last test lets several families
 * compete for the twelve places.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scan/advisory_actions.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;

namespace {

const NumberLocale englishAdvisory{".", ","};
constexpr double advisoryDay = 86400;
// A year is 365 days here, so two years are exactly 730 days, the limit for cold data.
constexpr double advisoryYear = 365 * advisoryDay;
const Timestamp advisoryNow{1'800'000'000};
constexpr std::int64_t kAdvisoryMB = 1'000'000;
constexpr std::int64_t kAdvisoryGB = 1'000'000'000;
// The binary unit, next to the decimal ones above: 2 GiB are about 2.15 GB, well below the 5 GB
// outliers used in the tests.
constexpr std::int64_t GiB = 1'073'741'824;

using Map = std::unordered_map<std::string, DirectoryAggregate>;

// A folder below the root "/r" (depth counted from the root's children).
DirectoryAggregate& advisoryFolder(Map& map, const std::string& path, std::int64_t allocated,
                                   std::int64_t coldBytes = 0, std::optional<double> newestAge = std::nullopt,
                                   std::int64_t fileCount = 10) {
    DirectoryAggregate a;
    a.path = path;
    const auto slash = path.rfind('/');
    a.parentPath = path.substr(0, slash);
    a.name = path.substr(slash + 1);
    // "/r/Archiv" has two slashes and gets depth 0, "/r/Archiv/2019" gets 1 and
    // "/r/Archiv/2019/deep" gets 2.
    a.depth = static_cast<std::int64_t>(std::count(path.begin(), path.end(), '/')) - 2;
    a.kind = NodeKind::directory;
    // One byte less than the allocated size, so an expectation shows which of the two figures the
    // engine used.
    a.logicalBytes = allocated - 1;
    a.allocatedBytes = allocated;
    a.fileCount = fileCount;
    a.coldBytes = coldBytes;
    if (newestAge) {
        a.newestFileModifiedAt = Timestamp{advisoryNow.secondsSince1970 - *newestAge};
    }
    // Stores a copy under its path, replacing an earlier entry for the same path, and returns the
    // stored one.
    return map[path] = a;
}

// The root would pass both limits for cold data with 500 GB untouched for ten years. It must still
// not be reported, so each test with an exact result also checks that depth -1 is left out.
Map withRoot() {
    Map map;
    DirectoryAggregate root;
    root.path = "/r";
    root.name = "r";
    root.depth = -1;
    root.kind = NodeKind::directory;
    root.allocatedBytes = 500 * kAdvisoryGB;
    root.coldBytes = 500 * kAdvisoryGB;
    root.fileCount = 100'000;
    root.newestFileModifiedAt = Timestamp{advisoryNow.secondsSince1970 - 10 * advisoryYear};
    map["/r"] = root;
    return map;
}

// Without an age the file has no modification date. As with folders, the logical size is one byte
// below the allocated size.
FileDraft advisoryDraft(const std::string& parent, const std::string& name, std::int64_t allocated,
                        std::optional<double> age = std::nullopt) {
    FileDraft f;
    f.path = parent + "/" + name;
    f.parentPath = parent;
    f.name = name;
    f.depth = 1;
    f.kind = NodeKind::file;
    f.category = FileCategory::other;
    f.logicalBytes = allocated - 1;
    f.allocatedBytes = allocated;
    if (age) {
        f.modifiedAt = Timestamp{advisoryNow.secondsSince1970 - *age};
    }
    return f;
}

std::vector<std::string> advisoryIds(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) {
        out.push_back(a.id);
    }
    return out;
}

// What the advisory families have in common: a lower bound of 0, since advice by itself frees
// nothing, and the advisory kind of verification.
void expectAdvisoryBasics(const NextBestAction& a) {
    EXPECT_EQ(a.savingsLowerBoundBytes, 0) << a.id;
    EXPECT_EQ(a.savingsBasis, SavingsBasis::physicalEstimate) << a.id;
    EXPECT_EQ(a.verificationKind, ActionVerificationKind::advisory) << a.id;
}

} // namespace

TEST(AdvisoryActions, ColdDataOnlyAtTheTopTwoLevelsAndStrictlyOverTheLimits) {
    Map map = withRoot();
    // Meets both limits clearly. Its age of 5.9 years is rounded down in the summary, to "über 5
    // Jahren".
    advisoryFolder(map, "/r/Archiv", 9 * kAdvisoryGB, 8 * kAdvisoryGB, 5.9 * advisoryYear, 42);
    advisoryFolder(map, "/r/Archiv/2019", 1 * kAdvisoryGB, 1 * kAdvisoryGB, 6 * advisoryYear);      // depth 1: counts
    advisoryFolder(map, "/r/Archiv/2019/deep", 1 * kAdvisoryGB, 1 * kAdvisoryGB, 6 * advisoryYear); // depth 2: never
    advisoryFolder(map, "/r/equal", 2 * kAdvisoryGB, 1 * kAdvisoryGB - 1,
                   6 * advisoryYear); // cold bytes equal the minimum
    // The age must exceed 730 days, so a folder of exactly that age is left out.
    advisoryFolder(map, "/r/young", 2 * kAdvisoryGB, 2 * kAdvisoryGB, 730 * advisoryDay); // exactly 730 days
    advisoryFolder(map, "/r/undated", 2 * kAdvisoryGB, 2 * kAdvisoryGB, std::nullopt);    // no newest date
    advisoryFolder(map, "/r/future", 2 * kAdvisoryGB, 2 * kAdvisoryGB,
                   -5 * advisoryYear); // newest date after advisoryNow
    // The minimum is 1 GB less one byte. The folder "2019" with 1 GB of cold data is over it by a
    // single byte, while "equal" just meets it and is not reported.
    const auto actions = NativeFileScanner::advisoryActions(map, {}, advisoryNow, 1 * kAdvisoryGB - 1,
                                                            1000 * kAdvisoryGB, englishAdvisory);
    // The larger amount of cold data comes first, 8 GB before 1 GB. A parent and its child can
    // both be reported.
    ASSERT_EQ(advisoryIds(actions),
              (std::vector<std::string>{"advisory-cold-" + NativeFileScanner::stableID("/r/Archiv"),
                                        "advisory-cold-" + NativeFileScanner::stableID("/r/Archiv/2019")}));
    const NextBestAction& a = actions[0];
    expectAdvisoryBasics(a);
    EXPECT_EQ(a.title, "Kalte Daten prüfen: Archiv");
    EXPECT_EQ(a.summary, "Seit über 5 Jahren wurde hier keine Datei mehr geändert — 8.0 GB liegen unangetastet. "
                         "Auslagern auf ein Archiv- oder Netzlaufwerk gibt den Platz frei, ohne etwas zu verlieren.");
    EXPECT_EQ(a.method, "Auslagern oder archivieren");
    EXPECT_EQ(a.risk, CleanupRisk::review);
    // Savings count the cold bytes, 8 GB, and not the 9 GB the whole folder occupies; the target
    // below shows the folder's full logical size.
    EXPECT_EQ(a.savingsExpectedBytes, 8 * kAdvisoryGB);
    EXPECT_EQ(a.savingsUpperBoundBytes, 8 * kAdvisoryGB);
    EXPECT_EQ(a.affectedItems, 42);
    EXPECT_EQ(a.systemImage, "snowflake");
    ASSERT_EQ(a.steps.size(), 2u);
    EXPECT_EQ(a.steps[0].id, "review");
    // The built-in text; a shipped string table gives the Linux wording.
    EXPECT_EQ(a.steps[0].detail, "Im Finder öffnen und prüfen, ob die Daten noch griffbereit sein müssen.");
    EXPECT_TRUE(a.steps[0].isSafetyGate);
    EXPECT_EQ(a.steps[1].id, "archive");
    EXPECT_FALSE(a.steps[1].isSafetyGate);
    ASSERT_EQ(a.targets.size(), 1u);
    EXPECT_EQ(a.targets[0].nodeID, "node-" + NativeFileScanner::stableID("/r/Archiv"));
    EXPECT_EQ(a.targets[0].logicalBytes, 9 * kAdvisoryGB - 1);
    EXPECT_EQ(a.targets[0].affectedItems, 42);
}

TEST(AdvisoryActions, SevenColdFoldersGiveTheFiveColdest) {
    Map map = withRoot();
    // Cold data runs from 1 to 7 GB while the folder size stays equal, so the order can come from
    // the cold bytes alone. Five are kept: 7, 6, 5, 4 and 3 GB.
    for (int i = 0; i < 7; ++i) {
        advisoryFolder(map, "/r/c" + std::to_string(i), 10 * kAdvisoryGB, (i + 1) * kAdvisoryGB, 3 * advisoryYear);
    }
    const auto actions =
        NativeFileScanner::advisoryActions(map, {}, advisoryNow, 0, 1000 * kAdvisoryGB, englishAdvisory);
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0].savingsExpectedBytes, 7 * kAdvisoryGB);
    EXPECT_EQ(actions[4].savingsExpectedBytes, 3 * kAdvisoryGB);
}

TEST(AdvisoryActions, OutlierAgainstTheTypicalSibling) {
    Map map = withRoot();
    // The parent is the single child of the root and therefore has no siblings of its own to be
    // compared with.
    advisoryFolder(map, "/r/p", 6 * kAdvisoryGB);
    for (const char* name : {"a", "b", "c"}) {
        advisoryFolder(map, std::string("/r/p/") + name, 10 * kAdvisoryMB);
    }
    advisoryFolder(map, "/r/p/big", 5 * kAdvisoryGB, 0, std::nullopt, 77);
    const auto actions =
        NativeFileScanner::advisoryActions(map, {}, advisoryNow, 1000 * kAdvisoryGB, 2 * GiB, englishAdvisory);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    expectAdvisoryBasics(a);
    EXPECT_EQ(a.id, "advisory-outlier-" + NativeFileScanner::stableID("/r/p/big"));
    EXPECT_EQ(a.title, "Auffälliger Ordner: big");
    EXPECT_EQ(a.summary, "Dieser Ordner ist rund 500× größer als die vergleichbaren Ordner daneben (5.0 GB gegenüber "
                         "typischerweise 10 MB). Das deutet auf einen Prozess hin, der schreibt und nicht aufräumt.");
    EXPECT_EQ(a.method, "Ursache prüfen");
    // The expected saving brings the folder down to the typical size: 5 GB - 10 MB. The upper
    // bound is the whole folder.
    EXPECT_EQ(a.savingsExpectedBytes, 5 * kAdvisoryGB - 10 * kAdvisoryMB);
    EXPECT_EQ(a.savingsUpperBoundBytes, 5 * kAdvisoryGB);
    EXPECT_EQ(a.affectedItems, 77);
    EXPECT_EQ(a.systemImage, "exclamationmark.magnifyingglass");
    ASSERT_EQ(a.steps.size(), 1u);
    EXPECT_EQ(a.steps[0].id, "inspect");
    ASSERT_EQ(a.targets.size(), 1u);
    EXPECT_EQ(a.targets[0].affectedItems, 77);

    // The size must exceed the minimum.
    EXPECT_TRUE(
        NativeFileScanner::advisoryActions(map, {}, advisoryNow, 1000 * kAdvisoryGB, 5 * kAdvisoryGB, englishAdvisory)
            .empty());
}

// Below the visual depth the scan keeps only the folders that lead to the largest files: they are
// no sibling set to compare, so the same folders there make no advisory.
TEST(AdvisoryActions, FoldersBelowTheGivenDepthAreNoSiblingSet) {
    Map map = withRoot();
    advisoryFolder(map, "/r/p", 6 * kAdvisoryGB);
    for (const char* name : {"a", "b", "c"}) {
        advisoryFolder(map, std::string("/r/p/") + name, 10 * kAdvisoryMB);
    }
    advisoryFolder(map, "/r/p/big", 5 * kAdvisoryGB);
    // The last argument is the deepest level whose folders are compared. The children of "/r/p"
    // have depth 1, so 1 still includes them and 0 does not.
    EXPECT_EQ(NativeFileScanner::advisoryActions(map, {}, advisoryNow, 1000 * kAdvisoryGB, 2 * GiB, englishAdvisory, 1)
                  .size(),
              1u);
    EXPECT_TRUE(
        NativeFileScanner::advisoryActions(map, {}, advisoryNow, 1000 * kAdvisoryGB, 2 * GiB, englishAdvisory, 0)
            .empty());
}

TEST(AdvisoryActions, OutlierNeedsFourSiblingsAndATypicalSizeAboveZero) {
    // The size ratio is 900'000, but three siblings are too few to say what is typical.
    Map three = withRoot();
    advisoryFolder(three, "/r/a", 1 * kAdvisoryMB);
    advisoryFolder(three, "/r/b", 1 * kAdvisoryMB);
    advisoryFolder(three, "/r/c", 900 * kAdvisoryGB);
    EXPECT_TRUE(
        NativeFileScanner::advisoryActions(three, {}, advisoryNow, 1000 * kAdvisoryGB, 0, englishAdvisory).empty());

    // Sorted, the sizes are 0, 0, 0, 1 MB and 900 GB. The middle one is 0, so there is no typical
    // size to divide by, and the large folder is not reported.
    Map mostlyEmpty = withRoot();
    advisoryFolder(mostlyEmpty, "/r/a", 0);
    advisoryFolder(mostlyEmpty, "/r/b", 0);
    advisoryFolder(mostlyEmpty, "/r/c", 0);
    advisoryFolder(mostlyEmpty, "/r/d", 1 * kAdvisoryMB);
    advisoryFolder(mostlyEmpty, "/r/e", 900 * kAdvisoryGB);
    EXPECT_TRUE(NativeFileScanner::advisoryActions(mostlyEmpty, {}, advisoryNow, 1000 * kAdvisoryGB, 0, englishAdvisory)
                    .empty());

    // With an even count the upper middle value is typical; 21 × typical is just an outlier.
    Map even = withRoot();
    advisoryFolder(even, "/r/a", 1 * kAdvisoryMB);
    advisoryFolder(even, "/r/b", 2 * kAdvisoryMB);
    advisoryFolder(even, "/r/c", 3 * kAdvisoryMB);
    // The upper middle of 1, 2, 3 and 63 MB is 3 MB, which gives 63 / 3 = 21 and a saving of 63 -
    // 3 = 60 MB. The lower middle would give 2 MB and a factor above 31.
    advisoryFolder(even, "/r/d", 63 * kAdvisoryMB);
    const auto actions =
        NativeFileScanner::advisoryActions(even, {}, advisoryNow, 1000 * kAdvisoryGB, 0, englishAdvisory);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].savingsExpectedBytes, 60 * kAdvisoryMB);
    EXPECT_NE(actions[0].summary.find("rund 21×"), std::string::npos);
}

// A factor no one can weigh is said as "more than 1,000" instead; up to there it is said as it is.
TEST(AdvisoryActions, OutlierFactorsBeyondAThousandAreWorded) {
    const NumberLocale german{",", "."};
    struct Case {
        std::int64_t typical;
        std::int64_t largest;
        const NumberLocale* locale;
        const char* said;
    };
    // 5 GB over 5 MB is exactly 1000 and is still said as a number. With 4'995'000 bytes as the
    // typical size the factor is about 1001, and the wording changes. The German cases check that
    // the thousands separator in the text follows the locale in both wordings.
    for (const Case& c : {
             Case{10 * kAdvisoryMB, 5 * kAdvisoryGB, &englishAdvisory, "rund 500× größer"},
             Case{5 * kAdvisoryMB, 5 * kAdvisoryGB, &englishAdvisory, "rund 1,000× größer"},
             Case{4'995'000, 5 * kAdvisoryGB, &englishAdvisory, "mehr als 1,000× größer"},
             Case{1'000, 3'305'512'000, &englishAdvisory, "mehr als 1,000× größer"},
             Case{1'000, 3'305'512'000, &german, "mehr als 1.000× größer"},
             Case{5 * kAdvisoryMB, 5 * kAdvisoryGB, &german, "rund 1.000× größer"},
         }) {
        SCOPED_TRACE(c.said);
        Map map = withRoot();
        advisoryFolder(map, "/r/p", 6 * kAdvisoryGB);
        for (const char* name : {"a", "b", "c"}) {
            advisoryFolder(map, std::string("/r/p/") + name, c.typical);
        }
        advisoryFolder(map, "/r/p/big", c.largest);
        const auto actions = NativeFileScanner::advisoryActions(map, {}, advisoryNow, 1000 * kAdvisoryGB, 0, *c.locale);
        ASSERT_EQ(actions.size(), 1u);
        // The search includes the start of the sentence, so "rund" or "mehr als" must follow it
        // directly.
        EXPECT_NE(actions[0].summary.find(std::string("Dieser Ordner ist ") + c.said), std::string::npos)
            << actions[0].summary;
    }
}

TEST(AdvisoryActions, VersionChainListsTheTwentyOldestSupersededFiles) {
    Map map = withRoot();
    std::vector<FileDraft> files;
    // Version 1 is 30 days old and version 25 is 6 days old, so age and version number agree.
    // Sorting by name instead would put "v10" before "v2".
    for (int i = 0; i < 25; ++i) {
        // Written newest first, so the chain must reorder them by date.
        files.push_back(advisoryDraft("/r/docs", "Thesis v" + std::to_string(i + 1) + ".pages", 10 * kAdvisoryMB,
                                      (30 - i) * advisoryDay));
    }
    std::reverse(files.begin(), files.end());
    const auto actions = NativeFileScanner::advisoryActions(map, files, advisoryNow, 1000 * kAdvisoryGB,
                                                            1000 * kAdvisoryGB, englishAdvisory);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    expectAdvisoryBasics(a);
    // The id is made from the folder path and the reduced name, joined without a slash: "Thesis
    // v25.pages" loses its version and its capitals and becomes "thesis.pages". Versions of one
    // file in one folder thus share one id.
    EXPECT_EQ(a.id, "advisory-versions-" + NativeFileScanner::stableID("/r/docsthesis.pages"));
    EXPECT_EQ(a.title, "Versionskette: Thesis v25.pages");
    EXPECT_EQ(a.summary, "25 Fassungen derselben Datei liegen nebeneinander. Die älteren 24 belegen zusammen 240 MB; "
                         "die neueste bleibt selbstverständlich unangetastet.");
    EXPECT_EQ(a.risk, CleanupRisk::review);
    // The newest version stays, so 24 × 10 MB are counted.
    EXPECT_EQ(a.savingsExpectedBytes, 240 * kAdvisoryMB);
    EXPECT_EQ(a.savingsUpperBoundBytes, 240 * kAdvisoryMB);
    EXPECT_EQ(a.affectedItems, 24);
    EXPECT_EQ(a.systemImage, "square.stack.3d.down.right");
    // The target list stops at 20 while affectedItems and the savings still cover all 24 files.
    // The oldest come first, so v21 to v24 are the ones not listed.
    ASSERT_EQ(a.targets.size(), 20u);
    EXPECT_EQ(a.targets.front().pathHint, "/r/docs/Thesis v1.pages");
    EXPECT_EQ(a.targets.back().pathHint, "/r/docs/Thesis v20.pages");
    EXPECT_EQ(a.targets.front().logicalBytes, 10 * kAdvisoryMB - 1);
    EXPECT_EQ(a.targets.front().affectedItems, 1);
}

TEST(AdvisoryActions, ThirtyOldInstallersMakeOneAdvisory) {
    Map map = withRoot();
    std::vector<FileDraft> files;
    for (int i = 0; i < 30; ++i) {
        // Names without a number, so the installers make no version chain as well.
        const std::string letters{static_cast<char>('a' + i / 6), static_cast<char>('a' + i % 6)};
        files.push_back(
            advisoryDraft("/r/Downloads", "Setup " + letters + ".dmg", 300 * kAdvisoryMB + i, 2 * advisoryYear));
    }
    // The largest file of all, but only ten days old. It must be missing from both the count and
    // the sum.
    files.push_back(advisoryDraft("/r/Downloads", "fresh.dmg", 900 * kAdvisoryMB, 10 * advisoryDay));
    const auto actions = NativeFileScanner::advisoryActions(map, files, advisoryNow, 1000 * kAdvisoryGB,
                                                            1000 * kAdvisoryGB, englishAdvisory);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    expectAdvisoryBasics(a);
    // Each size is 300 MB plus its index, and the indexes 0 to 29 add up to 435. A file left out
    // or counted twice would change the sum.
    const std::int64_t total = 30 * 300 * kAdvisoryMB + 435;
    // The installers are gathered into one advisory, so its id needs no path.
    EXPECT_EQ(a.id, "advisory-installers");
    EXPECT_EQ(a.title, "Alte Installationsdateien: 30 Stück");
    EXPECT_EQ(a.summary, "Installer und Images, die seit über einem Jahr unverändert liegen — zusammen 9.0 GB. Solche "
                         "Dateien lassen sich im Bedarfsfall erneut laden.");
    EXPECT_EQ(a.method, "Sichten und entfernen");
    EXPECT_EQ(a.risk, CleanupRisk::conditionalLow);
    EXPECT_EQ(a.savingsExpectedBytes, total);
    EXPECT_EQ(a.savingsUpperBoundBytes, total);
    EXPECT_EQ(a.affectedItems, 30);
    EXPECT_EQ(a.systemImage, "shippingbox");
    ASSERT_EQ(a.targets.size(), 20u);
    // The last file, i = 29, is the largest; 29 / 6 = 4 gives "e" and 29 % 6 = 5 gives "f". Ten
    // smaller files are counted but not listed as targets.
    EXPECT_EQ(a.targets.front().pathHint, "/r/Downloads/Setup ef.dmg"); // largest first
}

TEST(AdvisoryActions, SeriesFolder) {
    Map map = withRoot();
    advisoryFolder(map, "/r/cam", 3 * kAdvisoryGB, 0, std::nullopt, 1200);
    std::vector<FileDraft> files;
    // Eight files per folder show the pattern. In the summary the digits are replaced by "#" and
    // the name is in lower case, so "IMG_1000.JPG" becomes "img_#.jpg".
    for (int i = 0; i < 8; ++i) {
        files.push_back(advisoryDraft("/r/cam", "IMG_" + std::to_string(1000 + i) + ".JPG", 1 * kAdvisoryMB));
        files.push_back(advisoryDraft("/r/ghost", "frame" + std::to_string(i) + ".png", 1 * kAdvisoryMB));
    }
    // A sampled folder without aggregate has no file count and is never reported.
    auto actions = NativeFileScanner::advisoryActions(map, files, advisoryNow, 1000 * kAdvisoryGB, 1000 * kAdvisoryGB,
                                                      englishAdvisory);
    ASSERT_EQ(actions.size(), 1u);
    const NextBestAction& a = actions[0];
    expectAdvisoryBasics(a);
    EXPECT_EQ(a.id, "advisory-series-" + NativeFileScanner::stableID("/r/cam"));
    EXPECT_EQ(a.title, "Serienordner: cam");
    EXPECT_EQ(a.summary, "1,200 Dateien folgen fast alle demselben Namensmuster („img_#.jpg“) — typisch für einen "
                         "Dienst, der schreibt und nichts aufräumt. Belegt 3.0 GB.");
    EXPECT_EQ(a.method, "Schreibenden Prozess prüfen");
    // The whole allocated size of the folder is counted, not the 8 MB of the sampled files.
    EXPECT_EQ(a.savingsExpectedBytes, 3 * kAdvisoryGB);
    EXPECT_EQ(a.affectedItems, 1200);
    EXPECT_EQ(a.systemImage, "square.grid.3x3.square");
    ASSERT_EQ(a.steps.size(), 1u);
    EXPECT_EQ(a.steps[0].id, "identify");
    ASSERT_EQ(a.targets.size(), 1u);
    EXPECT_EQ(a.targets[0].logicalBytes, 3 * kAdvisoryGB - 1);
    EXPECT_EQ(a.targets[0].affectedItems, 1200);
}

TEST(AdvisoryActions, FamiliesInOrderCutAfterTwelve) {
    Map map = withRoot();
    // Six cold folders and ten parents with one outlier child each, all the same size at the top
    // level so the root's children make no outlier of their own.
    for (int i = 0; i < 6; ++i) {
        // Cold data grows from 1 to 6 GB, so the family has one candidate more than the five it
        // may report.
        advisoryFolder(map, "/r/cold" + std::to_string(i), 6 * kAdvisoryGB, (i + 1) * kAdvisoryGB, 3 * advisoryYear);
    }
    for (int i = 0; i < 10; ++i) {
        const std::string parent = "/r/p" + std::to_string(i);
        advisoryFolder(map, parent, 6 * kAdvisoryGB);
        for (const char* name : {"a", "b", "c"}) {
            advisoryFolder(map, parent + "/" + name, 10 * kAdvisoryMB);
        }
        advisoryFolder(map, parent + "/big", 5 * kAdvisoryGB);
    }
    std::vector<FileDraft> files;
    for (int s = 0; s < 2; ++s) {
        const std::string dir = "/r/s" + std::to_string(s);
        // The aggregate gives the series folder its file count of 600. These two folders qualify
        // as series but come last and do not fit any more.
        advisoryFolder(map, dir, 6 * kAdvisoryGB, 0, std::nullopt, 600);
        for (int i = 0; i < 8; ++i) {
            files.push_back(advisoryDraft(dir, "log" + std::to_string(i) + ".txt", 1));
        }
    }
    const auto actions = NativeFileScanner::advisoryActions(map, files, advisoryNow, 0, 2 * GiB, englishAdvisory);
    // Five cold folders, ten outliers and two series folders make 17 candidates. The cut at twelve
    // leaves the five cold ones and seven outliers.
    ASSERT_EQ(actions.size(), 12u);
    for (std::size_t i = 0; i < 5; ++i) {
        // rfind with position 0 tests for a prefix, as it can match at the start of the id and
        // nowhere else.
        EXPECT_EQ(actions[i].id.rfind("advisory-cold-", 0), 0u) << actions[i].id;
    }
    EXPECT_EQ(actions[0].savingsExpectedBytes, 6 * kAdvisoryGB);
    for (std::size_t i = 5; i < 12; ++i) {
        EXPECT_EQ(actions[i].id.rfind("advisory-outlier-", 0), 0u) << actions[i].id;
    }
    // Parents are visited in path order, so the kept outliers are those of p0 … p6.
    EXPECT_EQ(actions[5].id, "advisory-outlier-" + NativeFileScanner::stableID("/r/p0/big"));
    // The map has no order of its own, so the engine must sort the parents for this result to be
    // stable. With one digit per name, path order is also number order.
    EXPECT_EQ(actions[11].id, "advisory-outlier-" + NativeFileScanner::stableID("/r/p6/big"));
}
