/*
 * Derives the contents of the cleanup and advisory panels from a workspace model and compares them
 * with fixed German wording. A panel test builds a model from a snapshot, lets a derive function
 * turn it into a plain value of rows, status and summary, and reads that value. The value does not
 * follow the model, so after a change to the selection, the scan state or the text table a test
 * has to derive again or apply the selection. The last test feeds the derived rows to the list
 * model and counts its signals.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/settings/settings_screen_model.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/workspace/action_list_model.h"
#include "app/features/workspace/actions_panel_content.h"
#include "app_core_fixture.h"
#include "checked_model.h"
#include "engine/scan/scan_kpis.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_options.h"
#include "home_trash.h"

namespace quorvane::app {
namespace {

using test::action;
using test::WorkspaceFixture;
using V = std::vector<std::string>;

// The decimal sign comes first, then the grouping sign: 1000 bytes read 1,0 KB and a count of 1234
// reads 1.234.
const NumberLocale kGerman{",", "."};

// The lookups of these tests go to a table without entries, so every text is its German default.
struct EmptyTable {
    // Stands before the scope because members are initialised in declaration order and the scope's
    // table is written into this tree.
    quorvane::test::TempTree tree;
    // The language is there but holds no entry. The table applies while this object lives, so a
    // test keeps one in a local variable.
    QVStrings::TableScope scope{*QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {}})"))};
};

// Headings are rows too, with "section:" and their symbol as identifier, so comparing this list
// checks order, grouping and headings in one step.
V rowIDs(const std::vector<ActionPanelRow>& rows) {
    V result;
    for (const auto& r : rows) result.push_back(r.id);
    return result;
}

std::vector<bool> separators(const std::vector<ActionPanelRow>& rows) {
    std::vector<bool> result;
    for (const auto& r : rows) result.push_back(r.separatorAfter);
    return result;
}

// Starts from the empty snapshot and gives it a scan identifier and a root. The model then treats
// it as a finished scan, even without actions, and not as the placeholder that waits for a first
// scan.
ScanSnapshot scanned(std::vector<NextBestAction> actions) {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-done";
    snapshot.rootPath = "/data";
    snapshot.actions = std::move(actions);
    return snapshot;
}

TEST(CleanupActionsPanel, SectionsRowsAndSeparatorsOverTheFixture) {
    EmptyTable table;
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // No verification depth is passed, which differs from the depth "none": the panel keeps its
    // usual subtitle and is not display-only.
    const auto content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    EXPECT_EQ(content.title, "Bereinigungen");
    EXPECT_EQ(content.subtitle, "Geprüfte Aktionen auswählen und anschließend als Plan kontrollieren");
    EXPECT_FALSE(content.status.has_value());
    // The single-target duplicate and the kindless action stand among the other cleanups.
    EXPECT_EQ(rowIDs(content.rows), (V{"section:square.on.square", "exact-dir-pair", "probable-file",
                                       "section:checkmark.shield", "kindless", "exact-file-single", "reclaimable"}));
    EXPECT_EQ(content.rows[0].title, "Identifizierte Duplikate");
    EXPECT_EQ(content.rows[0].detail, "2");
    EXPECT_EQ(content.rows[3].title, "Weitere Bereinigungen");
    EXPECT_EQ(content.rows[3].detail, "3");
    // Every duplicate row has one under it; the other section's last has none.
    EXPECT_EQ(separators(content.rows), (std::vector<bool>{false, true, true, false, true, true, false}));
    EXPECT_EQ(content.rows[1].kind, ActionRowKind::duplicateFinding);
    EXPECT_EQ(content.rows[1].symbol, "folder.on.folder");
    EXPECT_EQ(content.rows[2].symbol, "doc.on.doc");
    EXPECT_EQ(content.rows[2].caption, "2 Kopien");
    EXPECT_EQ(content.rows[2].help, "/data/probable-file-t0\n/data/probable-file-t1");
    EXPECT_EQ(content.rows[4].kind, ActionRowKind::action);
    EXPECT_EQ(content.rows[4].caption, "logische Überschneidung");
    EXPECT_EQ(content.rows[5].caption, "erwartete Einsparung");
    // The name says what a click would do, not the present state. These rows start ticked, so it
    // offers to untick them.
    EXPECT_EQ(content.rows[1].checkboxName, "Duplikatgruppe abwählen");
    EXPECT_EQ(content.rows[4].checkboxName, "Aktion abwählen");
    EXPECT_TRUE(content.showsDuplicateCleanup);
    EXPECT_EQ(rowHeight(content.rows[0]), 30);
    EXPECT_EQ(rowHeight(content.rows[1]), 59);
    EXPECT_EQ(rowHeight(content.rows[6]), 54);

    // The snapshot keeps its own order: its first action is the kindless one, shown as row 4 after
    // the duplicates.
    model->actionSelection().toggleAction(model->scanSession().snapshot().actions[0]);
    const auto after = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    EXPECT_FALSE(after.rows[4].isSelected);
    EXPECT_EQ(after.rows[4].checkboxName, "Aktion auswählen");
    EXPECT_TRUE(after.rows[5].isSelected);
}

TEST(CleanupActionsPanel, IdenticalFoldersAloneOfferNoDuplicateCleanupAndNoDuplicatesTitleTheOthersPlainly) {
    EmptyTable table;
    WorkspaceFixture fixture;
    {
        // After the kind come the number of targets and the bytes. Two folder targets make a
        // duplicate row, but without a group of files the duplicate cleanup is not offered.
        const auto model = fixture.make(scanned(
            {action("dir", ActionVerificationKind::exactDirectory, 2, 10), action("kindless", std::nullopt, 1, 5)}));
        const auto content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
        EXPECT_FALSE(content.showsDuplicateCleanup);
        EXPECT_EQ(rowIDs(content.rows), (V{"section:square.on.square", "dir", "section:checkmark.shield", "kindless"}));
    }
    {
        // Neither action forms a duplicate group, as the exact file has a single target. One
        // section remains, and its heading drops the word "Weitere".
        const auto model = fixture.make(scanned({action("reclaim", ActionVerificationKind::reclaimableDirectory, 1, 10),
                                                 action("single", ActionVerificationKind::exactFile, 1, 5)}));
        const auto content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
        EXPECT_EQ(content.rows[0].title, "Bereinigungen");
        EXPECT_EQ(separators(content.rows), (std::vector<bool>{false, true, false}));
        EXPECT_FALSE(content.showsDuplicateCleanup);
    }
}

TEST(CleanupActionsPanel, AllNoneAndTheSummaryFollowTheSelection) {
    EmptyTable table;
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // Preselected: all five executable actions.
    auto content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    EXPECT_TRUE(content.showsSelectionButtons);
    // Select all is off when nothing is left to tick, select none when nothing is ticked.
    EXPECT_FALSE(content.allEnabled);
    EXPECT_TRUE(content.noneEnabled);
    ASSERT_TRUE(content.selectionSummary.has_value());
    EXPECT_EQ(*content.selectionSummary, "5 ausgewählt · 1,5 KB erwartete Einsparung");

    // A group whose copies lie in a selected folder adds nothing, and the line says why.
    WorkspaceFixture nestedFixture;
    ScanSnapshot nested = test::actionFixture();
    // The helper places the target of "cache" at /data/cache-t0, the folder into which the loop
    // below puts both copies. The folder counts 1000 bytes, the copies 600.
    nested.actions = {test::action("cache", ActionVerificationKind::reclaimableDirectory, 1, 1000),
                      test::action("copies", ActionVerificationKind::exactFile, 2, 600)};
    for (ActionTarget& target : nested.actions[1].targets) target.pathHint = "/data/cache-t0/" + target.id;
    const auto held = nestedFixture.make(nested);
    // The copies inside the folder start unticked (the two cannot be prepared together), and their
    // row says why; ticked by hand they count once.
    const CleanupActionsPanelContent preselected = deriveCleanupActionsPanel(*held, std::nullopt, kGerman);
    EXPECT_EQ(*preselected.selectionSummary, "1 ausgewählt · 1,0 KB erwartete Einsparung");
    ASSERT_EQ(preselected.rows.size(), 4u);
    EXPECT_EQ(preselected.rows[1].id, "copies");
    EXPECT_EQ(preselected.rows[1].detail,
              "Nicht vorausgewählt: liegt in \u201Ecache\u201C – zusammen nicht ausführbar");
    held->actionSelection().setSelectedActionIDs({"cache", "copies"});
    const CleanupActionsPanelContent overlapping = deriveCleanupActionsPanel(*held, std::nullopt, kGerman);
    // ownDetail keeps the row's usual text while the detail shows the reason. Once the row is
    // ticked, the reason is gone and the two are equal.
    EXPECT_EQ(overlapping.rows[1].detail, overlapping.rows[1].ownDetail);
    // Two actions are counted, but the 600 bytes lie inside the folder already counted, so the sum
    // stays 1000 and does not become 1600.
    EXPECT_EQ(*overlapping.selectionSummary, "2 ausgewählt · 1,0 KB erwartete Einsparung");
    EXPECT_EQ(overlapping.selectionNote, "überschneidende Aktionen einmal gezählt");
    EXPECT_FALSE(content.selectionNote) << "the fixture's actions are apart";

    model->actionSelection().setSelectedActionIDs({});
    content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    EXPECT_TRUE(content.allEnabled);
    EXPECT_FALSE(content.noneEnabled);
    EXPECT_FALSE(content.selectionSummary.has_value());

    // The count is the selection set's size, strangers included; the savings are the model's.
    std::set<std::string> many{"kindless"};
    for (int i = 0; i < 1233; ++i) many.insert("gone-" + std::to_string(i));
    model->actionSelection().setSelectedActionIDs(many);
    content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    // Depends on the model's actions, not on the count: 1234 identifiers are selected, yet four of
    // the five actions are still unticked.
    EXPECT_TRUE(content.allEnabled);
    EXPECT_EQ(*content.selectionSummary, "1.234 ausgewählt · 100 B logische Überschneidung");

    // A table entry for the summary's key is used.
    quorvane::test::TempTree tree;
    // Opened while the empty table is still in force, and the later one wins. The raw string needs
    // its own delimiter j because the text contains a closing bracket followed by a quote, which
    // would end a plain one.
    QVStrings::TableScope scope{*QVStrings::StringTable::load(
        tree.write("Localizable.json", R"j({"de": {"actions.selection.summary": "%@ gewählt (%@, %@)"}})j"))};
    // Texts are looked up during the derivation, so the new table shows only in a newly derived
    // value.
    content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    EXPECT_EQ(*content.selectionSummary, "1.234 gewählt (100 B, logische Überschneidung)");
}

TEST(CleanupActionsPanel, ApplyingTheSelectionMatchesAFullDerivation) {
    EmptyTable table;
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    auto content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
    // One content goes through all three selections, none, some and all, so anything left over
    // from the step before shows up as a difference from the full derivation.
    for (const std::set<std::string>& selection :
         {std::set<std::string>{}, std::set<std::string>{"probable-file", "reclaimable"},
          std::set<std::string>{"kindless", "exact-file-single", "exact-dir-pair", "probable-file", "reclaimable"}}) {
        model->actionSelection().setSelectedActionIDs(selection);
        applySelection(content, *model, kGerman);
        const auto full = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
        EXPECT_EQ(content.allEnabled, full.allEnabled);
        EXPECT_EQ(content.noneEnabled, full.noneEnabled);
        EXPECT_EQ(content.selectionSummary, full.selectionSummary);
        // Has to stop the test on a difference, since the loop uses the size of one list to index
        // the other.
        ASSERT_EQ(content.rows.size(), full.rows.size());
        for (std::size_t i = 0; i < full.rows.size(); ++i) {
            EXPECT_EQ(content.rows[i].isSelected, full.rows[i].isSelected) << i;
            EXPECT_EQ(content.rows[i].checkboxName, full.rows[i].checkboxName) << i;
        }
    }
}

// Nothing in a trash is compared as a copy: a scan of a trash, or of a folder in one, never says
// that the check found no copies there.
TEST(CleanupActionsPanel, ATrashAsTheScopeIsNotCalledFreeOfCopies) {
    EmptyTable table;
    test::HomeTrash home;
    WorkspaceFixture fixture;
    // The second root is a folder inside the trash, which has to be recognised just like the trash
    // itself.
    for (const std::string& root : {home.trash, home.trash + "/files"}) {
        SCOPED_TRACE(root);
        ScanSnapshot snapshot = scanned({});
        snapshot.rootPath = root;
        const auto model = fixture.make(snapshot);
        const auto content = deriveCleanupActionsPanel(*model, std::nullopt, kGerman);
        ASSERT_TRUE(content.status);
        EXPECT_EQ(content.status->title, "Papierkorb als Bereich");
        EXPECT_EQ(content.status->symbol, "trash");
        // Nothing in it is removed one by one; the sentence names where its emptying is offered.
        EXPECT_EQ(content.status->explanation,
                  "Inhalte eines Papierkorbs werden nicht als Kopien verglichen. Speicher gibt er erst frei, wenn er "
                  "geleert wird. Hier wird nichts einzeln entfernt: Ein Papierkorb wird nur als Ganzes geleert. "
                  "Dafür \u201E" +
                      shownPath(home.data) + "\u201C scannen – dort steht \u201EPapierkorb leeren\u201C.");
        // That word belongs to the sentence for a finished comparison without copies, which would
        // be untrue here since nothing was compared.
        EXPECT_EQ(content.status->explanation.find("byte-identischen"), std::string::npos);
    }
    // The folder that holds the trash is an ordinary scope.
    ScanSnapshot snapshot = scanned({});
    snapshot.rootPath = home.data;
    const auto model = fixture.make(snapshot);
    EXPECT_EQ(deriveCleanupActionsPanel(*model, std::nullopt, kGerman).status->title,
              "Keine exakten Duplikate gefunden");
}

TEST(CleanupActionsPanel, StatusTakesTheFirstMatchingCase) {
    EmptyTable table;
    WorkspaceFixture fixture;
    // Advisories belong to the other panel. With nothing else in the snapshot the scan is finished
    // but the cleanup list is empty, which is what brings up a status.
    const ScanSnapshot advisoriesOnly = scanned({action("advisory-x", ActionVerificationKind::advisory, 1, 9)});
    // The cases pin down this order: a running scan, then a missing first scan, then the depth
    // "none", then a scan that found no duplicates. So "none" before the first scan gets the title
    // for no scan yet, not the one for display only.
    struct Case {
        const char* name;
        bool placeholder;
        bool scanning;
        std::optional<std::int64_t> groups;
        std::optional<std::string> depth;
        std::string title;
        std::string symbol;
        // Follows the depth alone and needs the exact text "none". It holds during a scan and
        // before the first one too, whatever title the status has.
        bool displayOnly;
    };
    const Case cases[] = {
        {"scanning without groups", false, true, std::nullopt, "none", "Analyse läuft", "", true},
        {"scanning with groups", true, true, 1284, std::nullopt,
         "Analyse läuft · bereits 1.284 Duplikatgruppen bestätigt", "", false},
        {"none, scanned", false, false, std::nullopt, "none", "Nur-Anzeige-Modus", "chart.pie", true},
        {"none, awaiting", true, false, std::nullopt, "none", "Noch kein Scan", "folder.badge.plus", true},
        {"None is not none", false, false, std::nullopt, "None", "Keine exakten Duplikate gefunden", "checkmark.shield",
         false},
        {"absent", false, false, std::nullopt, std::nullopt, "Keine exakten Duplikate gefunden", "checkmark.shield",
         false},
        {"auto", false, false, std::nullopt, "auto", "Keine exakten Duplikate gefunden", "checkmark.shield", false},
        {"awaiting, auto", true, false, std::nullopt, "auto", "Noch kein Scan", "folder.badge.plus", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = c.placeholder ? fixture.make() : fixture.make(advisoriesOnly);
        if (c.scanning) {
            model->scanSession().setIsScanning(true);
            NativeScanProgress progress;
            progress.verifiedDuplicateGroups = c.groups;
            model->scanSession().setScanProgress(progress);
        }
        const auto content = deriveCleanupActionsPanel(*model, c.depth, kGerman);
        EXPECT_TRUE(content.rows.empty());
        EXPECT_FALSE(content.showsSelectionButtons);
        EXPECT_FALSE(content.showsDuplicateCleanup);
        EXPECT_EQ(content.displayOnly, c.displayOnly);
        EXPECT_EQ(content.subtitle, c.displayOnly
                                        ? "Nur-Anzeige-Modus — Duplikatsuche in den Einstellungen aktivierbar"
                                        : "Geprüfte Aktionen auswählen und anschließend als Plan kontrollieren");
        ASSERT_TRUE(content.status.has_value());
        EXPECT_EQ(content.status->title, c.title);
        EXPECT_EQ(content.status->symbol, c.symbol);
        EXPECT_EQ(content.status->showsProgress, c.scanning);
    }
    const auto model = fixture.make(advisoriesOnly);
    // The limit is 64 KiB, or 65536 bytes. In units of 1000 that is about 65.5, which reads 66 KB.
    EXPECT_EQ(deriveCleanupActionsPanel(*model, "auto", kGerman).status->explanation,
              "Die Prüfung ist abgeschlossen: In diesem Bereich gibt es keine byte-identischen Kopien ab 66 KB. "
              "Einzelne Dateien unter 66 KB werden nicht auf Duplikate verglichen; sie zählen nur in identischen "
              "Ordnerbäumen mit.");
    // The band and Settings say the same about small files, at both depths that compare.
    const std::string sentence = NativeFileScanner::smallFilesSentence(kGerman);
    // Takes the expected ending from the scanner itself, so the panel cannot keep an old figure
    // after the limit or the wording changes.
    EXPECT_TRUE(deriveCleanupActionsPanel(*model, "auto", kGerman).status->explanation.ends_with(sentence));
    for (const char* depth : {"auto", "exact"}) {
        EXPECT_TRUE(verificationDepthDescription(depth).ends_with(" " + sentence)) << depth;
    }
    // Ties the options of a scan to the shared constant, so that a limit changed in only one of
    // the two is noticed.
    EXPECT_EQ(NativeScanOptions::application().minimumExactDuplicateFileSize, kMinimumExactDuplicateFileSize);
}

TEST(CleanupActionsPanel, AListStaysWhileANewScanRuns) {
    EmptyTable table;
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    // A running scan and the depth "none" would each bring up a status over an empty list. Rows
    // take precedence over both, so the earlier result stays usable.
    model->scanSession().setIsScanning(true);
    const auto content = deriveCleanupActionsPanel(*model, "none", kGerman);
    EXPECT_FALSE(content.status.has_value());
    EXPECT_EQ(content.rows.size(), 7u);
}

TEST(TargetSummary, ShortensLongHintsAndCountsTheRest) {
    auto targets = [](std::vector<std::string> hints) {
        std::vector<ActionTarget> result;
        for (auto& h : hints) result.push_back(ActionTarget{h, std::nullopt, h, 0, 0});
        return result;
    };
    struct Case {
        std::vector<std::string> hints;
        std::string summary;
    };
    // A hint is cut to its last two parts, but only when it has more: /Volumes/Disk stays whole,
    // slash included, while ~/Backup/a.jpg loses the tilde. Empty parts between doubled slashes do
    // not count. At most three hints are joined, so five give three and "+2". No targets give an
    // empty text.
    const Case cases[] = {
        {{"/Users/me/Photos/a.jpg", "/Users/me/Backup/a.jpg"}, "Photos/a.jpg ↔ Backup/a.jpg"},
        {{"/Users/me/Photos/a.jpg", "/Users/me/Backup/a.jpg", "/Volumes/Disk/a.jpg"},
         "Photos/a.jpg ↔ Backup/a.jpg ↔ Disk/a.jpg"},
        {{"/a/b/c", "/a/b/d", "/a/b/e", "/a/b/f"}, "b/c ↔ b/d ↔ b/e  +1"},
        {{"/Users/me/Photos/a.jpg", "/Users/me/Backup/a.jpg", "/Volumes/Disk/a.jpg", "/x/y/z", "/x/y/w"},
         "Photos/a.jpg ↔ Backup/a.jpg ↔ Disk/a.jpg  +2"},
        {{"/Volumes/Disk", "a.jpg"}, "/Volumes/Disk ↔ a.jpg"},
        {{"~/Backup/a.jpg", "//a//b//c"}, "Backup/a.jpg ↔ b/c"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(targetSummary(targets(c.hints)), c.summary);
    }
    // Picks the case with five hints by position, so a case inserted before it would shift this
    // index.
    const auto five = targets(cases[3].hints);
    EXPECT_EQ(targetSummaryHelp(five),
              "/Users/me/Photos/a.jpg\n/Users/me/Backup/a.jpg\n/Volumes/Disk/a.jpg\n/x/y/z\n/x/y/w");
}

TEST(AdvisoryPanel, RowsOrOneOfTheTwoEmptyStates) {
    EmptyTable table;
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    auto content = deriveAdvisoryPanel(*model, false);
    // An identifier is treated as cold when it begins with "advisory-cold-". The second one here
    // only contains that text further in, so it stays while the third advisory is hidden.
    EXPECT_EQ(rowIDs(content.rows), (V{"advisory-outlier-b", "advisory-x-advisory-cold-"}));
    EXPECT_EQ(separators(content.rows), (std::vector<bool>{true, false}));
    EXPECT_EQ(content.rows[0].symbolTone, ActionTone::amber);
    EXPECT_EQ(rowHeight(content.rows[1]), 66);
    EXPECT_FALSE(content.empty.has_value());
    EXPECT_EQ(deriveAdvisoryPanel(*model, true).rows.size(), 3u);
    EXPECT_EQ(content.adviceTitle, "KI-Berater");
    EXPECT_FALSE(content.adviceBusy);

    // Only cold data, hidden: the hidden state, although the snapshot holds advisories.
    const auto cold = fixture.make(scanned({action("advisory-cold-1", ActionVerificationKind::advisory, 1)}));
    content = deriveAdvisoryPanel(*cold, false);
    ASSERT_TRUE(content.empty.has_value());
    EXPECT_EQ(content.empty->title, "Kalte Daten ausgeblendet");
    EXPECT_EQ(content.empty->symbol, "snowflake");
    EXPECT_EQ(deriveAdvisoryPanel(*cold, true).rows.size(), 1u);

    const auto none = fixture.make();
    // With cold data hidden this title appears even when there is nothing to hide: the choice
    // depends on the switch, not on the contents.
    EXPECT_EQ(deriveAdvisoryPanel(*none, false).empty->title, "Kalte Daten ausgeblendet");
    EXPECT_EQ(deriveAdvisoryPanel(*none, true).empty->title, "Keine Hinweise");
    EXPECT_EQ(deriveAdvisoryPanel(*none, true).empty->symbol, "lightbulb");
    // Before any scan it says so, not that a scan found nothing.
    ASSERT_TRUE(none->scanSession().isAwaitingFirstScan());
    EXPECT_EQ(deriveAdvisoryPanel(*none, true).empty->explanation.find("Der Scan hat"), std::string::npos);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with these words.
    EXPECT_EQ(deriveAdvisoryPanel(*none, true).empty->explanation.rfind("Noch kein Scan gelaufen", 0), 0u);
    const auto scannedEmpty = fixture.make(scanned({}));
    EXPECT_EQ(
        deriveAdvisoryPanel(*scannedEmpty, true).empty->explanation.rfind("Der Scan hat aktuell nichts gefunden", 0),
        0u);
}

TEST(RiskBadge, TextAndColourPerRisk) {
    EmptyTable table;
    struct Case {
        CleanupRisk risk;
        const char* text;
        QColor color;
    };
    // The cases are built anew for each scheme because the protected colour depends on it; the
    // other three take no scheme.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const Case cases[] = {
            {CleanupRisk::nearZero, "NAHEZU FOLGENLOS", AppTheme::teal()},
            {CleanupRisk::conditionalLow, "BEDINGT GERING", AppTheme::cyan()},
            {CleanupRisk::review, "PRÜFEN", AppTheme::amber()},
            {CleanupRisk::protected_, "GESCHÜTZT", secondaryForeground(scheme)},
        };
        for (const Case& c : cases) {
            const RiskBadgeContent badge = riskBadge(c.risk, scheme);
            EXPECT_EQ(badge.text, c.text);
            EXPECT_EQ(badge.color, c.color);
            EXPECT_EQ(badge.fill.rgb(), c.color.rgb());
            // The fill has 12 percent of the text colour's own alpha, so a translucent colour gets
            // an even fainter fill. The tolerance covers rounding, as QColor stores alpha in whole
            // steps.
            EXPECT_NEAR(badge.fill.alphaF(), c.color.alphaF() * 0.12, 0.01);
        }
    }
    quorvane::test::TempTree tree;
    // Here the key is the German text itself, unlike the dotted key of the selection summary.
    QVStrings::TableScope scope{
        *QVStrings::StringTable::load(tree.write("Localizable.json", R"({"de": {"PRÜFEN": "ANSEHEN"}})"))};
    EXPECT_EQ(riskBadge(CleanupRisk::review, ColorScheme::light).text, "ANSEHEN");
    EXPECT_EQ(riskBadge(CleanupRisk::nearZero, ColorScheme::light).text, "NAHEZU FOLGENLOS");
}

TEST(ActionListModel, ResetsOnlyWhenTheIdentifiersChange) {
    EmptyTable table;
    WorkspaceFixture fixture;
    const auto model = fixture.make(test::actionFixture());
    ActionListModel list;
    // Declared after the list, like the two spies below, so all three are gone before the model
    // they are attached to.
    const test::CheckedModel checked(&list);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
    list.setRows(deriveCleanupActionsPanel(*model, std::nullopt, kGerman).rows);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list.rowCount(), 7);

    // The same rows again: nothing.
    list.setRows(deriveCleanupActionsPanel(*model, std::nullopt, kGerman).rows);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 0);

    // A toggle changes one row.
    model->actionSelection().toggleAction(model->scanSession().snapshot().actions[4]); // reclaimable, the last row
    // The identifiers are the same and one row differs, so a change signal is enough. A reset
    // would make a view drop its current row and selection.
    list.setRows(deriveCleanupActionsPanel(*model, std::nullopt, kGerman).rows);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(changes.count(), 1);
    // The signal's first two arguments are the top-left and bottom-right index; both at row 6
    // means the range covers that row alone.
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 6);
    EXPECT_EQ(changes[0][1].value<QModelIndex>().row(), 6);
    EXPECT_EQ(list.data(list.index(6), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(list.data(list.index(2), Qt::ToolTipRole).toString(),
              plainToolTip(QStringLiteral("/data/probable-file-t0\n/data/probable-file-t1")));
    EXPECT_FALSE(list.flags(list.index(0)).testFlag(Qt::ItemIsSelectable));
    EXPECT_EQ(list.data(list.index(6), Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Aktion auswählen"));
    // Joined from title, risk badge and bytes with their wording, so a screen reader gets the row
    // in one text.
    EXPECT_EQ(list.data(list.index(6), Qt::AccessibleTextRole).toString(),
              QStringLiteral("reclaimable, NAHEZU FOLGENLOS, 500 B erwartete Einsparung"));

    // Executed actions leave: a reset.
    model->cleanupRunEnded({"kindless"});
    list.setRows(deriveCleanupActionsPanel(*model, std::nullopt, kGerman).rows);
    // The run took "kindless" out of the snapshot, so the list of identifiers is shorter, and the
    // rows below it move up by one.
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(list.indexOf("kindless"), -1);
    EXPECT_EQ(list.indexOf("reclaimable"), 5);
}

} // namespace
} // namespace quorvane::app
