/*
 * Checks what the workspace's header bar shows and what its buttons do. Most tests take a model
 * from WorkspaceFixture, set one thing on its scan, comparison, advisor or view state, and derive
 * the content again. The path runs from those four concerns through headerBarInputOf into a plain
 * HeaderBarInput, and from there through deriveHeaderBar into the content. The last test fills the
 * input by hand and needs no model. Scans and comparisons are mostly simulated by setting flags,
 * so no test here waits for real work.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/workspace/header_bar_content.h"
#include "app_core_fixture.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

// Gives a finished scan with known figures, so that a model made from it is past its first scan.
// The values reappear in the expected labels: 4'500'000 bytes as "4,5 MB", the file count as the
// second figure. Start from it and overwrite single fields for other scopes.
ScanSnapshot scannedFiles(std::int64_t files = 120) {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-1";
    snapshot.rootPath = "/data/projects";
    snapshot.rootName = "projects";
    snapshot.volumeName = "Daten";
    snapshot.totalFileCount = files;
    snapshot.scannedAllocatedBytes = 4'500'000;
    // The value 100 and the unit % are what the third label is expected to show as "100 %
    // erfasst".
    snapshot.kpis.push_back(KPIValue{"coverage", "Abdeckung", 100, "%", std::nullopt, "scope", std::nullopt});
    return snapshot;
}

// The bar's content for the model's concerns as they stand.
HeaderBarContent derive(const WorkspaceViewModel& model, std::string_view appearanceRaw) {
    // The content is a picture of this moment and does not follow later changes, so the tests call
    // derive again after each setter.
    return deriveHeaderBar(
        headerBarInputOf(model.scanSession(), model.comparisonSession(), model.advisor(), model.viewState()),
        appearanceRaw);
}

// Keeps the order of the labels, so one comparison checks both which figures are shown and their
// sequence.
std::vector<std::string> symbolsOf(const HeaderBarContent& content) {
    std::vector<std::string> result;
    for (const auto& label : content.labels) result.push_back(label.symbol);
    return result;
}

TEST(HeaderBarContent, AwaitingAFirstScanShowsTheInvitationInPlaceOfFigures) {
    WorkspaceFixture f;
    auto model = f.make();
    const HeaderBarContent fresh = derive(*model, "system");
    EXPECT_EQ(fresh.awaitingText, "Ordner oder Volume auswählen, um die Speicherbelegung zu analysieren");
    // awaitingText and the figures exclude each other: before a first scan there is a sentence and
    // no labels, afterwards labels and no sentence.
    EXPECT_TRUE(fresh.labels.empty());
    EXPECT_EQ(fresh.rootName, "Ordner oder Volume auswählen");

    // A remembered scope that this run has not scanned yet.
    const std::string kept = f.tree.mkdir("kept");
    model->scanSession().setActiveRootPath(kept);
    // Setting a root is not scanning it. The path and a ready status appear, but figures are still
    // missing, so the invitation stays with another wording.
    const HeaderBarContent remembered = derive(*model, "system");
    EXPECT_EQ(remembered.awaitingText, "Seit dem App-Start noch nicht geprüft · neu scannen");
    EXPECT_EQ(remembered.rootName, kept);
    EXPECT_TRUE(remembered.labels.empty());
    EXPECT_EQ(remembered.statusText, "Bereit zum Scannen");

    // Gone since: nothing offers to scan it, and the status is not "ready".
    model->scanSession().setActiveRootPath(f.tree.path("gone"));
    // The path names a folder this test never makes, which is enough to count as gone. The session
    // accepts it without complaint; the difference shows when the content is derived.
    const HeaderBarContent gone = derive(*model, "system");
    EXPECT_EQ(gone.awaitingText, "Bereich nicht verfügbar · Ordner wählen");
    EXPECT_EQ(gone.statusText, "Kein Scan möglich");
    EXPECT_EQ(gone.statusDotColor, AppTheme::amber());
    // The repeat button refuses it with one message and starts nothing.
    model->repeatScan();
    // The refusal leaves its traces in the session, as a title and a message, and must not leave
    // the scanning flag set.
    EXPECT_FALSE(model->scanSession().isScanning());
    EXPECT_TRUE(model->scanSession().scanErrorMessage());
    EXPECT_EQ(model->scanSession().scanErrorTitle(), "Bereich nicht verfügbar");
}

// The shortened results are 56 code points long, the ellipsis included. Normally 28 are kept in
// front and 27 at the end. If the last name with its slash needs more than 27 but still fits, the
// end grows and the front shrinks: "/Handwerkerrechnungen Dachausbau" has 32, so 23 remain in
// front, and 23 + 1 + 32 = 56.
TEST(HeaderBarContent, AScopePathIsShownWholeOrShortenedInItsMiddle) {
    const std::string longPath = "/home/anna/Dokumente/Archiv/Steuerunterlagen/2019/Belege und Quittungen/"
                                 "Handwerkerrechnungen Dachausbau";
    struct Case {
        std::string path;
        std::string shown;
    };
    // The 80 letters after one slash are a name too long to stay whole, so it is cut in its
    // middle: 28 + 1 + 27. In the last row the path has 64 code points and its last name with the
    // slash 23. That fits into the 27 at the end, which leaves room for four more x before it.
    const std::vector<Case> cases = {
        {"/", "/"},
        {"/data", "/data"},
        {"/srv/data/projekte/2024", "/srv/data/projekte/2024"},
        // The scope's own name stays whole.
        {longPath, "/home/anna/Dokumente/Ar…/Handwerkerrechnungen Dachausbau"},
        {"/" + std::string(80, 'a'), "/" + std::string(27, 'a') + "…" + std::string(27, 'a')},
        // Code points are counted, never bytes: no character is cut.
        {"/" + std::string(40, 'x') + "/Ä" + std::string(20, 'u') + "ß",
         "/" + std::string(27, 'x') + "…" + std::string(4, 'x') + "/Ä" + std::string(20, 'u') + "ß"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string shown = shortenedScopePath(c.path);
        EXPECT_EQ(shown, c.shown);
        // Converted to UCS-4 because the size of a std::string counts bytes. The last row's result
        // has 56 code points but 60 bytes, as Ä and ß take two each in UTF-8 and the ellipsis
        // three.
        EXPECT_LE(QString::fromStdString(shown).toUcs4().size(), static_cast<qsizetype>(kHeaderPathCharacters));
    }
}

TEST(HeaderBarContent, TheScopeLineShowsTheRealPathAlsoDuringAScan) {
    WorkspaceFixture f;
    // Four levels deep: the whole path, not only its first and last part.
    ScanSnapshot deep = scannedFiles();
    deep.rootPath = "/srv/data/projekte/2024";
    deep.rootName = "2024";
    EXPECT_EQ(derive(*f.make(deep), "system").rootName, "/srv/data/projekte/2024");
    // The volume is still called "Daten" here, so the root "/" says something the volume name does
    // not and is shown.
    ScanSnapshot whole = scannedFiles();
    whole.rootPath = "/";
    whole.rootName = "/";
    EXPECT_EQ(derive(*f.make(whole), "system").rootName, "/");
    // An unlabelled volume is named by its mount point: scanned whole, "/" is said once, not "/ › /".
    whole.volumeName = "/";
    const HeaderBarContent once = derive(*f.make(whole), "system");
    // When volume and root would read the same, the volume keeps the text and the root becomes
    // empty.
    EXPECT_EQ(once.volumeName, "/");
    EXPECT_EQ(once.rootName, "");

    // A scan that shows nothing of its own yet names its folder, not the placeholder and its 0 bytes.
    auto model = f.make();
    const std::string scanned = f.tree.mkdir("Medien");
    model->scanSession().setActiveRootPath(scanned);
    model->scanSession().setIsScanning(true);
    const HeaderBarContent scanning = derive(*model, "system");
    // The snapshot has nothing to name yet, so the name must come from the active root set above.
    EXPECT_EQ(scanning.rootName, scanned);
    EXPECT_NE(scanning.volumeName, "Quorvane");
    EXPECT_TRUE(scanning.labels.empty());
    // A running scan takes the place of the invitation as well: there are no figures, but asking
    // for a folder or a new scan would be wrong now.
    EXPECT_EQ(scanning.awaitingText, "Scan läuft");
    EXPECT_EQ(scanning.scanAction, HeaderScanAction::stop);
    model->scanSession().setIsScanning(false);
}

TEST(HeaderBarContent, AScannedScopeShowsThreeFiguresAndTheDeltaFourthInTeal) {
    // German grouping and decimal comma; a count large enough to be grouped.
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    WorkspaceFixture f;
    auto model = f.make(scannedFiles(12'345));
    const HeaderBarContent three = derive(*model, "system");
    EXPECT_FALSE(three.awaitingText);
    EXPECT_EQ(symbolsOf(three), (std::vector<std::string>{"internaldrive", "doc.on.doc", "scope"}));
    // Sizes use decimal units: 4'500'000 / 1'000'000 is 4.5, while a division by 1'048'576 would
    // give about 4.3.
    EXPECT_EQ(three.labels[0].text, "4,5 MB");
    EXPECT_EQ(three.labels[1].text, "12.345");
    EXPECT_EQ(three.labels[2].text, "100 % erfasst");
    // An unset colour marks an ordinary figure; the delta added below is the one that carries its
    // own.
    for (const auto& label : three.labels) EXPECT_FALSE(label.color);
    EXPECT_EQ(three.volumeName, "Daten");
    EXPECT_EQ(three.rootName, "/data/projects");

    // The delta is set on the session without a second scan. The two signs differ on purpose of
    // the check: 2000 bytes give "+2,0 KB", and -1234 files give "−1.234" with a real minus sign,
    // not a hyphen.
    ScanDelta delta;
    delta.allocatedBytes = 2000;
    delta.fileCount = -1234;
    model->scanSession().setScanDelta(delta);
    const HeaderBarContent four = derive(*model, "system");
    // Asserted, not just expected, because labels[3] would be read past the end if the delta were
    // missing.
    ASSERT_EQ(four.labels.size(), 4u);
    EXPECT_EQ(four.labels[3].symbol, "clock.arrow.circlepath");
    EXPECT_EQ(four.labels[3].text, "+2,0 KB · −1.234 Dateien seit dem letzten Scan");
    EXPECT_EQ(four.labels[3].color, AppTheme::teal());
}

// Fields not named here keep the defaults of NativeScanProgress.
NativeScanProgress progress(NativeScanStage stage, std::int64_t items, std::int64_t files) {
    NativeScanProgress value;
    value.stage = stage;
    value.discoveredItems = items;
    value.discoveredFiles = files;
    return value;
}

// One button serves two purposes: its symbol, tooltip and action must change together when a scan
// starts, or a press would do something other than what it shows. The language is fixed because
// the status text contains a grouped number.
TEST(HeaderBarContent, TheStatusCapsuleFollowsTheScan) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    WorkspaceFixture f;
    auto model = f.make(scannedFiles());
    const HeaderBarContent idle = derive(*model, "system");
    EXPECT_EQ(idle.statusDotColor, AppTheme::teal());
    EXPECT_EQ(idle.scanSymbol, "arrow.clockwise");
    EXPECT_EQ(idle.scanToolTip, "Scan wiederholen");
    EXPECT_EQ(idle.scanAction, HeaderScanAction::repeat);
    EXPECT_FALSE(idle.showsSweep);
    EXPECT_FALSE(idle.progressFraction);

    // Counting knows no fraction: the sweep runs alone.
    model->scanSession().setIsScanning(true);
    model->scanSession().setScanProgress(progress(NativeScanStage::counting, 12'345, 0));
    const HeaderBarContent counting = derive(*model, "system");
    EXPECT_EQ(counting.statusDotColor, AppTheme::amber());
    EXPECT_EQ(counting.scanSymbol, "xmark");
    EXPECT_EQ(counting.scanToolTip, "Scan abbrechen");
    EXPECT_EQ(counting.scanAction, HeaderScanAction::stop);
    EXPECT_TRUE(counting.showsSweep);
    EXPECT_FALSE(counting.progressFraction);
    EXPECT_EQ(counting.statusText, "Zählung · 12.345 Elemente");

    model->scanSession().setScanProgress(progress(NativeScanStage::screeningDuplicates, 1000, 1));
    const HeaderBarContent screening = derive(*model, "system");
    // The second stage has a fraction, and its expected value 0.001 is the ratio of 1 file to 1000
    // items. The assertion guards the dereference that follows.
    ASSERT_TRUE(screening.progressFraction);
    EXPECT_DOUBLE_EQ(*screening.progressFraction, 0.001);
}

// As with the scan button, a running comparison turns the action round, here from choosing two
// folders to cancelling.
TEST(HeaderBarContent, ComparingTurnsTheCompareButtonIntoItsCancel) {
    WorkspaceFixture f;
    auto model = f.make(scannedFiles());
    const HeaderBarContent idle = derive(*model, "system");
    EXPECT_FALSE(idle.compareBusy);
    EXPECT_EQ(idle.compareToolTip, "Zwei Ordner oder Volumes vergleichen");
    EXPECT_EQ(idle.compareAction, HeaderCompareAction::choose);

    // The flag is set without a progress text. The tooltip then falls back to the plain cancel
    // wording instead of staying empty.
    model->comparisonSession().setIsComparing(true);
    const HeaderBarContent unlabelled = derive(*model, "system");
    EXPECT_TRUE(unlabelled.compareBusy);
    EXPECT_EQ(unlabelled.compareToolTip, "Vergleich abbrechen");
    EXPECT_EQ(unlabelled.compareAccessibleName, "Vergleich abbrechen");
    EXPECT_EQ(unlabelled.compareAction, HeaderCompareAction::cancel);

    // The progress text is shown as is, placeholders and all.
    model->comparisonSession().setComparisonProgressLabel("Vergleich läuft · 12 %@ von 40");
    // The tooltip now takes the progress text over the fallback. Passing that text through a
    // formatter would replace or drop its "%@", so it has to be copied unchanged.
    EXPECT_EQ(derive(*model, "system").compareToolTip, "Vergleich läuft · 12 %@ von 40");
}

TEST(HeaderBarContent, TheAIButtonConfiguresOrAsksByProvider) {
    WorkspaceFixture f;
    auto model = f.make(scannedFiles());
    // The fixture's model starts with no provider to ask, so a press leads to the settings.
    const HeaderBarContent off = derive(*model, "system");
    EXPECT_EQ(off.aiToolTip, "Optionalen KI-Berater konfigurieren");
    EXPECT_EQ(off.aiAccessibleName, "KI-Berater konfigurieren");
    EXPECT_EQ(off.aiAction, HeaderAIAction::openSettings);

    model->advisor().setAIProvider(AIProviderKind::lmStudio);
    model->advisor().setIsRequestingAIAdvice(true);
    // The tooltip names the chosen provider, while the accessible name stays general. Being busy
    // shows in aiBusy alone: the action remains requestAdvice and does not become a cancel.
    const HeaderBarContent asking = derive(*model, "system");
    EXPECT_EQ(asking.aiToolTip, "LM Studio fragen");
    EXPECT_EQ(asking.aiAccessibleName, "KI-Berater fragen");
    EXPECT_EQ(asking.aiAction, HeaderAIAction::requestAdvice);
    EXPECT_TRUE(asking.aiBusy);
}

// An unknown value is treated in two ways. "Dark" with a capital letter gets the symbol and title
// of System, but no menu row is checked, because the comparison is exact and the user has not
// stored "system".
TEST(HeaderBarContent, TheAppearanceMenuChecksOnlyTheExactStoredValue) {
    struct Case {
        const char* stored;
        const char* symbol;
        const char* title;
        int checkedIndex; // -1: none
    };
    const Case cases[] = {
        {"dark", "moon.stars.fill", "Dunkel", 2},          {"light", "sun.max.fill", "Hell", 1},
        {"system", "circle.lefthalf.filled", "System", 0}, {"Dark", "circle.lefthalf.filled", "System", -1},
        {"", "circle.lefthalf.filled", "System", -1},
    };
    WorkspaceFixture f;
    // One model serves all rows, since the stored appearance is passed to derive and not read from
    // the model.
    auto model = f.make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const HeaderBarContent content = derive(*model, c.stored);
        EXPECT_EQ(content.appearanceSymbol, c.symbol);
        EXPECT_EQ(content.appearanceToolTip, std::string("Erscheinungsbild: ") + c.title);
        EXPECT_EQ(content.appearanceAccessibleValue, c.title);
        ASSERT_EQ(content.appearanceItems.size(), 3u);
        // The arrays follow the menu order System, Hell, Dunkel, which is what checkedIndex
        // counts. The check mark replaces a row's own symbol: for "light", row 1 shows "checkmark"
        // while rows 0 and 2 keep theirs.
        const char* ownSymbols[] = {"circle.lefthalf.filled", "sun.max.fill", "moon.stars.fill"};
        const char* titles[] = {"System", "Hell", "Dunkel"};
        for (int i = 0; i < 3; ++i) {
            const auto& item = content.appearanceItems[std::size_t(i)];
            EXPECT_EQ(item.title, titles[i]);
            EXPECT_EQ(item.checked, i == c.checkedIndex) << i;
            EXPECT_EQ(item.symbol, i == c.checkedIndex ? "checkmark" : ownSymbols[i]) << i;
        }
    }
}

TEST(HeaderBarContent, TheKPIButtonTooltipNamesWhatAPressDoes) {
    WorkspaceFixture f;
    auto model = f.make();
    // KPIs are visible in a new model, so the tooltip offers to hide them: it describes the next
    // press, not the current state.
    EXPECT_EQ(derive(*model, "system").kpiToolTip, "KPIs ausblenden");
    model->viewState().setShowsKPIs(false);
    EXPECT_EQ(derive(*model, "system").kpiToolTip, "KPIs einblenden");
}

TEST(HeaderBarContent, BarColoursFollowTheScheme) {
    const HeaderBarColors dark = headerBarColors(ColorScheme::dark);
    const HeaderBarColors light = headerBarColors(ColorScheme::light);
    // The tolerance of 0.003 allows for channels rounded to 8 bits. One step is 1/255, about
    // 0.0039, so rounding is off by at most 0.002: 0.088 becomes 22/255, about 0.0863. A change by
    // a full step would usually fail.
    EXPECT_NEAR(dark.background.redF(), 0.088, 0.003);
    EXPECT_NEAR(dark.background.alphaF(), 0.86, 0.003);
    EXPECT_NEAR(light.background.alphaF(), 0.92, 0.003);
    EXPECT_EQ(light.background.red(), 255);
    EXPECT_NEAR(dark.controlFill.redF(), 0.125, 0.003);
    EXPECT_NEAR(light.controlFill.blueF(), 0.992, 0.003);
    EXPECT_NEAR(dark.divider.alphaF(), 0.08, 0.003);
    EXPECT_NEAR(light.divider.alphaF(), 0.075, 0.003);
}

// Comparing, scanning and asking for advice are switched on together to show that none of them
// hides the state of another. The figures also stay visible during the scan, because
// isAwaitingFirstScan is false.
TEST(HeaderBarContent, DerivesFromItsInputAloneWithoutAModel) {
    HeaderBarInput input;
    input.volumeName = "Daten";
    input.rootName = "projects";
    input.isAwaitingFirstScan = false;
    input.scannedAllocatedBytes = 4'500'000;
    input.totalFileCount = 120;
    input.coverageLabel = "100 % erfasst";
    // Texts that are already worded pass through untouched: "+1 MB" is not turned into the form
    // "+1,0 MB".
    input.scanDeltaLabel = "+1 MB · +2 Dateien seit dem letzten Scan";
    input.isComparing = true;
    input.comparisonProgressLabel = "Vergleich läuft";
    input.isScanning = true;
    input.scanStatusText = "Scan läuft · 7 Elemente";
    input.scanFraction = 0.25;
    input.isRequestingAIAdvice = true;
    input.aiProvider = AIProviderKind::ollama;
    input.showsKPIs = false;

    const HeaderBarContent content = deriveHeaderBar(input, "dark");
    EXPECT_EQ(content.volumeName, "Daten");
    EXPECT_EQ(content.rootName, "projects");
    EXPECT_EQ(content.awaitingText, std::nullopt);
    // For the first two labels only the symbols are checked. Their texts are formatted from
    // numbers and may depend on the language, which this test does not fix.
    EXPECT_EQ(symbolsOf(content),
              (std::vector<std::string>{"internaldrive", "doc.on.doc", "scope", "clock.arrow.circlepath"}));
    EXPECT_EQ(content.labels[2].text, "100 % erfasst");
    EXPECT_EQ(content.labels[3].text, "+1 MB · +2 Dateien seit dem letzten Scan");
    EXPECT_EQ(content.compareAction, HeaderCompareAction::cancel);
    EXPECT_EQ(content.compareToolTip, "Vergleich läuft");
    EXPECT_EQ(content.scanAction, HeaderScanAction::stop);
    EXPECT_EQ(content.statusText, "Scan läuft · 7 Elemente");
    // 0.25 is exact in binary and is handed on without arithmetic, so a plain equality is enough.
    EXPECT_EQ(content.progressFraction, 0.25);
    EXPECT_TRUE(content.aiBusy);
    EXPECT_EQ(content.aiAction, HeaderAIAction::requestAdvice);
    // The raw string is also turned into the enum value, so a caller need not interpret the stored
    // text again.
    EXPECT_EQ(content.appearance, AppAppearance::dark);
    EXPECT_EQ(content.kpiToolTip, "KPIs einblenden");
}

} // namespace
} // namespace quorvane::app
