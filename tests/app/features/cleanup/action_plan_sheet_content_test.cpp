/*
 * Checks how an ActionPlanSheetInput becomes the texts, colours and flags of the cleanup sheet,
 * and where its header, metric row and footer lie. Apart from the layout test, each test starts an
 * input from inputFor, sets the fields its case needs, calls actionPlanSheetContent and compares
 * the returned value. Several tests carry one input on from step to step, so a later assertion
 * rests on fields set earlier and the order of the blocks matters. The two trash tests also derive
 * notes and figures from a PreparedCleanupPlan and a journal, through runEffect and
 * removedFigures. German texts are spelled out, while byte figures go through formatBytes, so a
 * change of its number format does not break them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/removed_space_text.h"
#include "app/features/cleanup/trash_emptying.h"
#include "app/features/shared/foreground_styles.h"
#include "engine/text/byte_format.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// Base input in the phase before any plan exists: two targets, the first one kept, no error and no
// journal. Tests change only what they are about, so a new default here reaches each test that
// calls it.
ActionPlanSheetInput inputFor(std::optional<ActionVerificationKind> kind) {
    ActionPlanSheetInput input;
    // The folder that "~" stands for: the hint "~/a/x" below is expected as "/home/u/a/x", while
    // "/abs/y" must come through unchanged.
    input.home = "/home/u";
    NextBestAction& action = input.action;
    action.id = "a";
    action.title = "Doppelte Dateien";
    action.method = "Duplikate prüfen";
    action.verificationKind = kind;
    // Three different figures, so a tile that reads the wrong bound shows a wrong text instead of
    // passing by chance.
    action.savingsLowerBoundBytes = 1000;
    action.savingsExpectedBytes = 2000;
    action.savingsUpperBoundBytes = 3000;
    action.affectedItems = 1234;
    // Only the third step is a safety gate, which lets one list show both the marked and the plain
    // form.
    action.steps = {{.id = "s1", .title = "Eins", .detail = "d1", .isSafetyGate = false},
                    {.id = "s2", .title = "Zwei", .detail = "d2", .isSafetyGate = false},
                    {.id = "s3", .title = "Drei", .detail = "d3", .isSafetyGate = true}};
    action.targets = {
        {.id = "t0", .nodeID = std::nullopt, .pathHint = "~/a/x", .logicalBytes = 5, .affectedItems = 1},
        {.id = "t1", .nodeID = std::nullopt, .pathHint = "/abs/y", .logicalBytes = 5, .affectedItems = 1}};
    // Refers to a target by its id, not by its position or path, so it has to match one of the ids
    // above.
    input.keeperTargetID = "t0";
    return input;
}

// Runs a table of kinds and switch positions. The switch appears for the two file kinds only, and
// the note needs both a probable file and the switch turned off.
TEST(ActionPlanSheetContent, TheChecksumSwitchAndTheSamplingNoteFollowTheKind) {
    struct Case {
        // Empty stands for an action that carries no verification kind; it is expected to behave
        // like the directory kinds, with neither switch nor note.
        std::optional<ActionVerificationKind> kind;
        bool verify;
        bool switchShown;
        bool noteShown;
    };
    // The fourth row is the only one that expects the note. Its neighbour with the switch on shows
    // that the kind alone does not bring it up.
    const std::vector<Case> cases = {
        {ActionVerificationKind::exactFile, true, true, false},
        {ActionVerificationKind::exactFile, false, true, false},
        {ActionVerificationKind::probableFile, true, true, false},
        {ActionVerificationKind::probableFile, false, true, true},
        {ActionVerificationKind::exactDirectory, false, false, false},
        {ActionVerificationKind::reclaimableDirectory, false, false, false},
        {std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        // Prints the kind's number when a row fails, with -1 for the row without a kind, which has
        // no value to read.
        SCOPED_TRACE(c.kind ? static_cast<int>(*c.kind) : -1);
        ActionPlanSheetInput input = inputFor(c.kind);
        input.verifyChecksumsOnExecution = c.verify;
        const auto content = actionPlanSheetContent(input, ColorScheme::dark);
        EXPECT_EQ(content.showsChecksumSwitch, c.switchShown);
        EXPECT_EQ(content.samplingNote.has_value(), c.noteShown);
        // No warning that a sampled group goes unproved: it never does.
        if (content.samplingNote) {
            EXPECT_EQ(*content.samplingNote, "Diese Gruppe wurde nur über Größe und Stichproben verglichen und wird "
                                             "deshalb immer vollständig byte-genau (SHA-256) geprüft.");
        }
        // Checked in every row, including those that hide the switch: the label is filled in
        // whether or not it is shown.
        EXPECT_EQ(content.checksumLabel, "Byte-genaue Prüfung (SHA-256) bei Ausführung");
    }
}

// The basis of the savings decides what the first two tiles are called and whether the second
// holds a range or a single bound.
TEST(ActionPlanSheetContent, TheTilesFollowTheSavingsBasis) {
    ActionPlanSheetInput input = inputFor(ActionVerificationKind::exactFile);
    auto content = actionPlanSheetContent(input, ColorScheme::light);
    EXPECT_EQ(content.metrics[0].label, "Erwartet");
    EXPECT_EQ(content.metrics[0].value, formatBytes(2000));
    EXPECT_EQ(content.metrics[1].label, "Spanne");
    EXPECT_EQ(content.metrics[1].value, formatBytes(1000) + "\u2013" + formatBytes(3000));
    EXPECT_EQ(content.metrics[2].label, "Elemente");
    EXPECT_EQ(content.metrics[3].label, "Methode");
    EXPECT_EQ(content.metrics[3].value, "Duplikate prüfen");

    // Only the basis changes. The second tile then drops the range and shows the lower bound of
    // 1000 alone, although the upper bound of 3000 is still set.
    input.action.savingsBasis = SavingsBasis::logicalOverlap;
    content = actionPlanSheetContent(input, ColorScheme::light);
    EXPECT_EQ(content.metrics[0].label, "Logische Überschneidung");
    EXPECT_EQ(content.metrics[1].label, "Physische Untergrenze");
    EXPECT_EQ(content.metrics[1].value, formatBytes(1000));

    // Equal bounds still show both.
    input.action.savingsBasis = SavingsBasis::physicalEstimate;
    // Both bounds are now 1000. The expected figure stays at 2000, above the upper bound, which
    // does not matter here because only the range tile is read.
    input.action.savingsUpperBoundBytes = 1000;
    content = actionPlanSheetContent(input, ColorScheme::light);
    EXPECT_EQ(content.metrics[1].value, formatBytes(1000) + "\u2013" + formatBytes(1000));
}

// Covers the step list and the rows of targets, first with the base input and then with everything
// removed that a plan needs.
TEST(ActionPlanSheetContent, StepsAndTargetRows) {
    const auto content = actionPlanSheetContent(inputFor(ActionVerificationKind::exactFile), ColorScheme::dark);
    EXPECT_EQ(content.stepsHeading, "Konkreter Aktionsplan");
    // Has to stop the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(content.steps.size(), 3u);
    // Numbers are texts counted from one, so index 2 reads "3".
    EXPECT_EQ(content.steps[2].number, "3");
    EXPECT_EQ(content.steps[2].color, AppTheme::amber());
    EXPECT_EQ(content.steps[2].tag, "SICHERHEITSPRÜFUNG");
    EXPECT_EQ(content.steps[0].color, AppTheme::indigo());
    // The tag is optional and absent on a plain step, which is different from an empty text.
    EXPECT_FALSE(content.steps[0].tag);

    EXPECT_TRUE(content.showsTargets);
    EXPECT_EQ(content.targetsHeading, "Beizubehaltende Kopie auswählen");
    ASSERT_EQ(content.targets.size(), 2u);
    EXPECT_EQ(content.targets[0].path, "/home/u/a/x");
    EXPECT_EQ(content.targets[0].tag, "BEHALTEN");
    EXPECT_EQ(content.targets[0].symbol, "checkmark.circle.fill");
    EXPECT_EQ(content.targets[0].tagColor, AppTheme::teal());
    // The kept row is the only one with a visible background. The check asks for any opacity above
    // zero, not for a certain colour, while the other row must be fully transparent.
    EXPECT_NE(content.targets[0].fill.alpha(), 0);
    EXPECT_EQ(content.targets[1].path, "/abs/y");
    EXPECT_EQ(content.targets[1].tag, "PRÜFEN");
    EXPECT_EQ(content.targets[1].symbol, "circle");
    // This colour depends on the scheme, so it must be asked for with the same one the content was
    // built with, here dark.
    EXPECT_EQ(content.targets[1].tagColor, secondaryForeground(ColorScheme::dark));
    EXPECT_EQ(content.targets[1].fill.alpha(), 0);
    EXPECT_EQ(content.targets[1].countLine, "1 Datei · " + formatBytes(5)); // no singular form

    // The keeper is cleared together with the targets, since its id would otherwise name a target
    // that is gone. Without them the main button stays visible but cannot be pressed.
    ActionPlanSheetInput bare = inputFor(ActionVerificationKind::exactFile);
    bare.action.targets.clear();
    bare.action.steps.clear();
    bare.keeperTargetID.reset();
    const auto empty = actionPlanSheetContent(bare, ColorScheme::dark);
    EXPECT_FALSE(empty.showsTargets);
    EXPECT_TRUE(empty.steps.empty());
    EXPECT_FALSE(empty.mainEnabled);
}

// Walks one input through the phases: nothing prepared, preparing, failed, prepared, acknowledged
// and finished. Each block builds on the fields left by the one before.
TEST(ActionPlanSheetContent, TheFooterAndThePreparedSectionPerPhase) {
    ActionPlanSheetInput input = inputFor(ActionVerificationKind::exactFile);
    auto c = actionPlanSheetContent(input, ColorScheme::dark);
    EXPECT_EQ(c.footerNote, "Die Vorbereitung verändert keine Dateien.");
    EXPECT_EQ(c.mainButton, ActionPlanMainButton::prepare);
    EXPECT_EQ(c.mainLabel, "Erneut prüfen und vorbereiten");
    EXPECT_TRUE(c.mainEnabled);
    EXPECT_FALSE(c.mainIsDefault);
    EXPECT_FALSE(c.prepared);
    EXPECT_TRUE(c.showsCancel);

    // A running preparation makes the button busy and also disables it, so a second press cannot
    // start another one.
    input.isPreparing = true;
    c = actionPlanSheetContent(input, ColorScheme::dark);
    EXPECT_TRUE(c.mainBusy);
    EXPECT_FALSE(c.mainEnabled);

    input.isPreparing = false;
    // Before a plan exists the error goes to the status strip. Further down, with a journal
    // present, the same field must not show up.
    input.preparationError = "kaputt";
    c = actionPlanSheetContent(input, ColorScheme::dark);
    EXPECT_EQ(c.statusStrip, "kaputt");

    // The phase follows from plain fields: hasPlan and the operation count are enough, and no
    // PreparedCleanupPlan has to be built.
    input.preparationError.reset();
    input.hasPlan = true;
    input.planOperationCount = 1;
    c = actionPlanSheetContent(input, ColorScheme::dark);
    EXPECT_EQ(c.footerNote, "Die Ausführung wird protokolliert und verwendet den Papierkorb des Volumes.");
    EXPECT_EQ(c.mainButton, ActionPlanMainButton::execute);
    EXPECT_EQ(c.mainLabel, "Bestätigte Kopien in den Papierkorb");
    // A plan alone does not enable the run: understandsExecution is still false at this point.
    EXPECT_FALSE(c.mainEnabled);
    ASSERT_TRUE(c.prepared);
    // offeredMethods was not set, so both segments come from the input's default, the trash and
    // the symbolic link.
    EXPECT_EQ(c.prepared->segments.size(), 2u);
    EXPECT_FALSE(c.prepared->linkWarning);
    EXPECT_EQ(c.confirmationDestructive, "In den Papierkorb");

    // The acknowledgement enables the button, while the chosen method changes its label, the
    // warning and the text of the destructive button. The confirmation's title names no method.
    input.understandsExecution = true;
    input.executionMethod = CleanupExecutionMethod::replaceWithSymbolicLink;
    c = actionPlanSheetContent(input, ColorScheme::dark);
    EXPECT_TRUE(c.mainEnabled);
    EXPECT_EQ(c.mainLabel, "In Papierkorb und Links erstellen");
    EXPECT_TRUE(c.prepared->linkWarning);
    EXPECT_EQ(c.confirmationDestructive, "In Papierkorb und symbolische Links erstellen");
    EXPECT_EQ(c.confirmationTitle, "Bereinigungsplan ausführen?");

    // A journal ends the flow: the main button turns into the close button and becomes the
    // default, and Cancel goes away because there is nothing left to call off.
    CleanupExecutionJournal journal;
    journal.status = CleanupExecutionStatus::completed;
    // One entry without an error message counts as one processed copy in the outcome's sentence.
    journal.entries.resize(1);
    input.executionJournal = journal;
    // Set on purpose next to the journal: the outcome takes the place of the error, so errorLine
    // has to stay empty.
    input.preparationError = "verborgen";
    c = actionPlanSheetContent(input, ColorScheme::dark);
    EXPECT_EQ(c.mainButton, ActionPlanMainButton::close);
    EXPECT_EQ(c.mainLabel, "Schließen");
    EXPECT_TRUE(c.mainIsDefault);
    EXPECT_FALSE(c.showsCancel);
    ASSERT_TRUE(c.prepared->outcome);
    EXPECT_EQ(c.prepared->outcome->text, "Abgeschlossen und protokolliert: 1 Kopie verarbeitet.");
    EXPECT_EQ(c.prepared->outcome->color, AppTheme::teal());
    EXPECT_FALSE(c.prepared->errorLine);
}

// The single target still equals the keeper id from inputFor, yet its row must say that it is
// removed. Tag, colour and fill therefore follow the verification kind before the keeper.
TEST(ActionPlanSheetContent, AReclaimableFolderIsMarkedForRemovalNotKept) {
    ActionPlanSheetInput input = inputFor(ActionVerificationKind::reclaimableDirectory);
    input.action.targets.resize(1);
    input.hasPlan = true;
    input.planOperationCount = 1;
    // The effect selects the wording of the re-check line and of the acknowledgement. Here it is
    // the folder going to the trash with its contents.
    input.effect = {.kind = CleanupRunEffect::Kind::folderLeaves};
    // The list becomes the segments one to one, so a single method leaves a picker with a single
    // entry.
    input.offeredMethods = {CleanupExecutionMethod::moveToTrash};
    const auto c = actionPlanSheetContent(input, ColorScheme::light);
    EXPECT_EQ(c.targetsHeading, "Zu bereinigender Ordner");
    ASSERT_EQ(c.targets.size(), 1u);
    EXPECT_EQ(c.targets[0].tag, "ENTFERNEN");
    EXPECT_EQ(c.targets[0].tagColor, AppTheme::amber());
    EXPECT_EQ(c.targets[0].fill.alpha(), 0);
    ASSERT_TRUE(c.prepared);
    EXPECT_EQ(c.prepared->line, "Erneute Prüfung bestanden: Der Ordner wird mit seinem gesamten Inhalt in den "
                                "Papierkorb verschoben.");
    EXPECT_EQ(c.prepared->acknowledgement, "Ich habe den Ordner geprüft und verstehe, dass er mit seinem Inhalt in "
                                           "den Papierkorb verschoben wird.");
    ASSERT_EQ(c.prepared->segments.size(), 1u);
    EXPECT_EQ(c.prepared->segments[0].method, CleanupExecutionMethod::moveToTrash);
}

// Works out the three layouts by hand for a width of 900. The expected rectangles fix the margins,
// 22 for header and tiles and 18 for the footer, and the gaps between the parts.
TEST(ActionPlanSheetLayouts, HeaderMetricRowAndFooter) {
    const auto header = actionPlanHeaderLayout(900, 80, QSizeF(20, 20));
    // The text gets 900 less two margins of 22, a gap of 12 and the button's 20, which leaves 824.
    // The button starts at 900 - 22 - 20 = 858.
    EXPECT_EQ(header.textColumn, QRectF(22, 22, 900 - 44 - 12 - 20, 80));
    EXPECT_EQ(header.closeButton, QRectF(858, 22, 20, 20));
    // The text's height of 80 plus a margin of 22 above and below.
    EXPECT_EQ(header.height, 124);

    // QRectF::right() is the left edge plus the width, without the one pixel less that QRect has,
    // so 878 is exactly 900 - 22. With three gaps of 10 each tile is (856 - 30) / 4 = 206.5 wide.
    const auto row = actionPlanMetricRowLayout(900, 50);
    EXPECT_EQ(row.tiles[0].left(), 22);
    EXPECT_EQ(row.tiles[3].right(), 878);
    EXPECT_EQ(row.tiles[1].left() - row.tiles[0].right(), 10);
    EXPECT_EQ(row.tiles[0].width(), row.tiles[3].width());

    // Laid out from the right: the main button starts at 900 - 18 - 200 = 682, Cancel at 682 - 10
    // - 90 = 582, and the note takes the 554 left before a gap of 10. Its top is 18 + (28 - 14) /
    // 2 = 25, centred on the buttons, and the height is 18 + 28 + 18 = 64.
    const auto footer = actionPlanFooterLayout(900, 14, QSizeF(90, 28), QSizeF(200, 28));
    EXPECT_EQ(footer.height, 64);
    EXPECT_EQ(footer.main, QRectF(682, 18, 200, 28));
    EXPECT_EQ(footer.cancel, QRectF(582, 18, 90, 28));
    EXPECT_EQ(footer.note, QRectF(18, 25, 554, 14));
}

} // namespace

// A trash with more items than one plan confirms: the re-check and the outcome say that only part of
// it goes, and the outcome counts what the journal names, not the scan's figures for the whole trash.
TEST(ActionPlanSheetContent, ATrashSaysWhatTheReCheckFoundAndWhenItIsEmptiedInPart) {
    // Goes through the plan's own runEffect first, so the note is checked on an effect derived
    // from a confirmation and not only on the hand-written ones below.
    PreparedCleanupPlan plan;
    plan.confirmation = CleanupConfirmation{};
    plan.confirmation->trashRole = TrashRole::emptied;
    plan.confirmation->trash = TrashContents{};
    // Three default items are enough, since the note uses only their number.
    plan.confirmation->trash->items.resize(3);
    EXPECT_EQ(trashEmptiedInPartNote(plan.runEffect()), std::nullopt);
    // Marks the list as cut short. Until then the same three items give no note at all, so it is
    // this flag and not the number that brings it up.
    plan.confirmation->trash->listedWhole = false;
    const auto note = trashEmptiedInPartNote(plan.runEffect());
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, "Nur die ersten 3 Elemente dieses Papierkorbs werden diesmal geleert; was darüber hinaus darin "
                     "liegt, bleibt für ein weiteres Leeren.");

    ActionPlanSheetInput input = inputFor(ActionVerificationKind::reclaimableDirectory);
    input.action.targets.resize(1);
    // Far above the three listed items, so a text that took the scan's figure would read 900 and
    // fail.
    input.action.targets[0].affectedItems = 900;
    input.hasPlan = true;
    input.planOperationCount = 1;
    input.effect = plan.runEffect();
    input.offeredMethods = {CleanupExecutionMethod::deletePermanently};
    input.executionMethod = CleanupExecutionMethod::deletePermanently;
    auto c = actionPlanSheetContent(input, ColorScheme::light);
    ASSERT_TRUE(c.prepared);
    EXPECT_EQ(c.prepared->line, "Erneute Prüfung bestanden. " + *note);
    // A trash listed whole gets the full sentence with its item count of 234 instead of the note.
    input.effect = {.kind = CleanupRunEffect::Kind::trashEmptied, .trashItems = 234, .inPart = false};
    EXPECT_EQ(actionPlanSheetContent(input, ColorScheme::light).prepared->line,
              "Erneute Prüfung bestanden: 234 Elemente im Papierkorb werden endgültig gelöscht; was danach "
              "hineinkommt, bleibt.");

    CleanupExecutionJournal journal;
    journal.status = CleanupExecutionStatus::completed;
    journal.entries.resize(3);
    input.executionJournal = journal;
    // The removed count of 3 is set against the 5 of the effect, which gives "3 von 5". The 900
    // files must not appear in the sentence.
    input.removedItems = 3;
    input.removedFiles = 900;
    input.effect = {.kind = CleanupRunEffect::Kind::trashEmptied, .trashItems = 5, .inPart = false};
    c = actionPlanSheetContent(input, ColorScheme::light);
    ASSERT_TRUE(c.prepared->outcome);
    // Two of the five items listed had changed and stayed: the count is the journal's.
    EXPECT_EQ(c.prepared->outcome->text, "Papierkorb geleert und protokolliert: 3 von 5 Elementen endgültig "
                                         "gelöscht; die übrigen hatten sich seit der Prüfung geändert und bleiben.");
    // Emptying in part takes precedence: the counts are still 3 and 5, but the sentence now speaks
    // of a remainder for a later run and no longer of changed items.
    input.effect.inPart = true;
    c = actionPlanSheetContent(input, ColorScheme::light);
    ASSERT_TRUE(c.prepared->outcome);
    EXPECT_EQ(c.prepared->outcome->text, "Papierkorb teilweise geleert und protokolliert: 3 Elemente endgültig "
                                         "gelöscht; der Rest bleibt für ein weiteres Leeren.");
}

// A trash holding a name of a file still live elsewhere: the sheet announces what goes and what
// stays held by links, and the outcome reports it on the same basis, allocated bytes, measured by
// the re-check.
TEST(ActionPlanSheetContent, AnEmptiedTrashAnnouncesAndReportsWhatStaysLinked) {
    // Freed and linked bytes add up to the 33,000,000 expected below. The operation's logical size
    // of 32,900,000 is close but different, so mixing up the two bases is noticed.
    const RemovedSpace space{.freedBytes = 2'000'000, .keptByLinksBytes = 31'000'000};
    PreparedCleanupPlan plan;
    plan.operations = {PreparedCleanupOperation{
        .id = "operation-t", .originalPath = "/home/u/.Trash-1000", .logicalBytes = 32'900'000, .affectedItems = 12}};
    plan.confirmation = CleanupConfirmation{};
    plan.confirmation->space = space;
    CleanupExecutionJournal journal;
    journal.status = CleanupExecutionStatus::completed;
    CleanupJournalEntry entry;
    // The entry belongs to the operation by its id. Its path lies inside the trash and differs
    // from the operation's path.
    entry.id = "operation-t";
    entry.originalPath = "/home/u/.Trash-1000/files/a";
    journal.entries = {entry};

    const RemovedFigures removed = removedFigures(plan, journal);
    // One entry stands for all 12 files, because the number is taken from the operation it names.
    EXPECT_EQ(removed.files, 12);
    EXPECT_EQ(removed.removed.bytes, 33'000'000);
    EXPECT_EQ(removed.removed.keptByLinksBytes, 31'000'000);
    // Nothing went: nothing is reported, whatever the plan measured.
    journal.entries[0].errorMessage = "weg";
    // An entry with an error message does not count as removed, so its operation adds no bytes.
    // The call works on the changed journal, while `removed` keeps the figures from before.
    EXPECT_EQ(removedFigures(plan, journal).removed.bytes, 0);
    // The same journal is handed to the sheet further down and must again describe a run that
    // succeeded.
    journal.entries[0].errorMessage.reset();

    ActionPlanSheetInput input = inputFor(ActionVerificationKind::reclaimableDirectory);
    input.action.targets.resize(1);
    input.action.targets[0].affectedItems = 12;
    // Together with the 30,000,000 held by links this makes 31,900,000, the total expected once
    // preparedSpace is cleared.
    input.action.savingsExpectedBytes = 1'900'000; // the scan's figure: the measured one stands
    input.action.keptByLinksBytes = 30'000'000;
    input.hasPlan = true;
    input.planOperationCount = 1;
    input.effect = {.kind = CleanupRunEffect::Kind::trashEmptied, .trashItems = 2, .inPart = false};
    input.offeredMethods = {CleanupExecutionMethod::deletePermanently};
    input.executionMethod = CleanupExecutionMethod::deletePermanently;
    input.preparedSpace = space;
    const std::string kept = "davon " + formatBytes(31'000'000) + " bleiben über harte Verknüpfungen belegt";
    auto c = actionPlanSheetContent(input, ColorScheme::light);
    // Both optionals are tested before the line below reads through them.
    ASSERT_TRUE(c.prepared && c.prepared->permanentWarning);
    EXPECT_EQ(*c.prepared->permanentWarning, "12 Dateien · " + formatBytes(33'000'000) +
                                                 " werden endgültig gelöscht — kein Papierkorb, keine "
                                                 "Wiederherstellung · " +
                                                 kept);
    // Before the re-check measured it, the scan's figures are announced, on the same basis.
    input.preparedSpace.reset();
    c = actionPlanSheetContent(input, ColorScheme::light);
    EXPECT_EQ(*c.prepared->permanentWarning, "12 Dateien · " + formatBytes(31'900'000) +
                                                 " werden endgültig gelöscht — kein Papierkorb, keine "
                                                 "Wiederherstellung · davon " +
                                                 formatBytes(30'000'000) + " bleiben über harte Verknüpfungen belegt");

    input.executionJournal = journal;
    // Equal to the effect's two items, so nothing counts as left behind and the sentence gives
    // files and bytes instead of "x von y".
    input.removedItems = 2;
    input.removedFiles = removed.files;
    input.removedBytes = removed.removed.bytes;
    input.removedKeptByLinksBytes = removed.removed.keptByLinksBytes;
    c = actionPlanSheetContent(input, ColorScheme::light);
    ASSERT_TRUE(c.prepared->outcome);
    EXPECT_EQ(c.prepared->outcome->text, "Papierkorb geleert und protokolliert: 12 Dateien · " +
                                             formatBytes(33'000'000) + " endgültig gelöscht. Davon bleiben " +
                                             formatBytes(31'000'000) + " über harte Verknüpfungen belegt.");
    // Nothing held by links: the sentence ends as before.
    input.removedKeptByLinksBytes = 0;
    // What remains is the freed part of the 33,000,000. With zero bytes linked, the extra sentence
    // must vanish instead of naming a zero.
    input.removedBytes = 2'000'000;
    EXPECT_EQ(actionPlanSheetContent(input, ColorScheme::light).prepared->outcome->text,
              "Papierkorb geleert und protokolliert: 12 Dateien · " + formatBytes(2'000'000) + " endgültig gelöscht.");
}
