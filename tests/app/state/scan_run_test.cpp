/*
 * Runs whole scans through the view model: start, counting pass, scan, preliminary snapshot,
 * result, saved history, and the ways out by stop, failure, replacement or destruction. Mostly a
 * fake runner plays the engine; a test queues its outcome, starts the scan, waits for the worker
 * to reach a point, acts, releases it and waits for the run to end. Work happens off the window's
 * thread, so tests wait on conditions before checking. Lowering the scanning flag, ending the run
 * and the worker's last step are separate moments, and a test has to wait for the one its checks
 * need.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QTimer>

#include "engine/store/store_fixture.h"
#include "engine/support/error.h"
#include "fake_scan_runner.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using test::action;
using test::FakeScanRunner;
using test::fakeSnapshot;
using test::ScanRunFixture;
using test::waitUntil;

// True once the run as a whole has ended, which is later than the fall of isScanning(): the
// history is written in between. Checks on saved scans need this one.
bool idle(const WorkspaceViewModel& model) { return test::scanRunEnded(model); }

// The previous scan is read while the scan runs; one saved meanwhile (by a run this one superseded,
// or another program) is the one the delta is against.
TEST(ScanRun, DeltaIsAgainstTheNewestScanSavedWhileTheScanRan) {
    // The three scans are 60 seconds apart with 120, 90 and 100 files. Against the one saved in
    // between the delta is 100 - 90 = +10; against the first scan it would be -20, so the count
    // shows which one was used.
    ScanRunFixture fixture;
    const auto model = fixture.make();
    const std::string root = fixture.base.tree.mkdir("scope");
    fixture.runner->enqueue(
        {.waits = false, .result = [](const std::string& r) { return fakeSnapshot(r, "scan-first", 120); }});
    model->startScan(root);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));

    // Holds the second scan open until release(1), which leaves room to save another scan while it
    // runs.
    fixture.runner->enqueue({.waits = true, .result = [](const std::string& r) {
                                 ScanSnapshot third = fakeSnapshot(r, "scan-third", 100);
                                 third.scannedAt.secondsSince1970 += 120;
                                 return third;
                             }});
    model->repeatScan();
    ASSERT_TRUE(waitUntil([&] { return fixture.runner->calls().size() == 2; }));
    // The read started with the scan ends first (the result is right either way; only then does
    // this test see a delta against what was read too early).
    ASSERT_TRUE(waitUntil([&] { return fixture.runner->previousReads() == 2; }));
    ScanSnapshot meanwhile = fakeSnapshot(root, "scan-meanwhile", 90);
    meanwhile.scannedAt.secondsSince1970 += 60;
    // Saved straight through the store, past the model, as a foreign writer would do it.
    model->snapshotStore()->save(meanwhile);
    // Calls are numbered from 0, so this lets the repeated scan go on.
    fixture.runner->release(1);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    ASSERT_TRUE(model->scanSession().scanDelta().has_value());
    EXPECT_EQ(model->scanSession().scanDelta()->previousScanID, "scan-meanwhile");
    EXPECT_EQ(model->scanSession().scanDelta()->fileCount, 10);
}

// The window shows the result, and takes the next scan, while the history is still being written;
// the run ends once it is written, and the history then has it.
TEST(ScanRun, TheResultIsShownWhileTheHistoryIsWritten) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    const std::string root = fixture.base.tree.mkdir("scope");
    // Another connection is writing: the save waits for its write lock (while readers still read).
    quorvane::test::RawDatabase other(fixture.base.databasePath);
    // Takes the write lock at once instead of at the first write, so the model's save is blocked
    // before the scan even starts.
    other.exec("BEGIN IMMEDIATE");
    fixture.runner->enqueue(
        {.waits = false, .result = [](const std::string& r) { return fakeSnapshot(r, "scan-first", 120); }});
    model->startScan(root);
    // Waits for the scanning flag and not for idle(): the run cannot end while this test holds the
    // lock.
    ASSERT_TRUE(waitUntil([&] { return !model->scanSession().isScanning(); }));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-first");
    EXPECT_EQ(model->scanSession().scanProgress(), std::nullopt);
    // The token stays until the run has ended, so a non-null one shows that the save is still
    // pending.
    EXPECT_NE(model->scanCancellation(), nullptr) << "the run ended before the history was written";
    // Read over the connection that holds the lock; the count of 0 shows that the result was
    // published before it was stored.
    EXPECT_EQ(other.column("SELECT COUNT(*) FROM scan_snapshots"), std::vector<std::string>{"0"});

    // Gives up the lock, and the waiting save can finish.
    other.exec("ROLLBACK");
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(model->scanSession().historyWarningMessage(), std::nullopt);
    EXPECT_EQ(model->snapshotStore()->latest(root)->scanID, "scan-first");
}

TEST(ScanRun, CompletionSavesRemembersAndPublishesWithDeltaFromTheSecondScan) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    const std::string root = fixture.base.tree.mkdir("scope");
    // One action of each sort: after completion the exact-file action is preselected, the advisory
    // one is left for the user to choose.
    fixture.runner->enqueue({.waits = false, .result = [](const std::string& r) {
                                 return fakeSnapshot(r, "scan-first", 120,
                                                     {action("keep", ActionVerificationKind::exactFile, 2, 10),
                                                      action("advisory-cold-x", ActionVerificationKind::advisory, 1)});
                             }});
    model->startScan(root);
    // The flag is up as soon as startScan returns, before the worker has reported anything.
    EXPECT_TRUE(model->scanSession().isScanning());
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));

    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-first");
    EXPECT_EQ(model->actionSelection().selectedActionIDs(), (std::set<std::string>{"keep"}));
    // A first scan of a root has nothing to be compared with, so there is no delta rather than one
    // from zero.
    EXPECT_EQ(model->scanSession().scanDelta(), std::nullopt);
    EXPECT_EQ(model->scanSession().lastRefreshAt(), model->scanSession().snapshot().scannedAt);
    EXPECT_EQ(model->scanSession().scanProgress(), std::nullopt);
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    EXPECT_FALSE(model->scanSession().isScanPaused());
    EXPECT_EQ(model->scanCancellation(), nullptr);
    // 120 files and no folder count: 120 items remembered. The first scan counted (500) first.
    EXPECT_EQ(fixture.settings().integer("scan.expectedItems::" + root), 120);
    // The estimate shown stays the 500 of the counting pass; the remembered 120 serves the next
    // scan.
    EXPECT_EQ(model->scanSession().expectedScanItems(), 500);
    ASSERT_EQ(fixture.runner->counts().size(), 1u);
    EXPECT_TRUE(fixture.runner->counts()[0].includeHidden);
    // Both ran below the window's thread.
    EXPECT_GE(fixture.runner->counts()[0].niceValue, platform::kUtilityNiceValue);
    // A higher nice value means a lower priority, hence "at least".
    EXPECT_GE(fixture.runner->calls().at(0).niceValue, platform::kUtilityNiceValue);
    ASSERT_NE(model->snapshotStore(), nullptr);
    EXPECT_EQ(model->snapshotStore()->latest(root)->scanID, "scan-first");

    fixture.runner->enqueue({.waits = false, .result = [](const std::string& r) {
                                 ScanSnapshot second = fakeSnapshot(r, "scan-second", 150);
                                 // Moves the second scan a minute on, so that the two have a clear
                                 // order in the history.
                                 second.scannedAt.secondsSince1970 += 60;
                                 return second;
                             }});
    model->repeatScan();
    // The remembered count is the estimate from the first moment, and nothing is counted again.
    EXPECT_EQ(model->scanSession().expectedScanItems(), 120);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(fixture.runner->counts().size(), 1u);
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-second");
    ASSERT_TRUE(model->scanSession().scanDelta().has_value());
    EXPECT_EQ(model->scanSession().scanDelta()->previousScanID, "scan-first");
    EXPECT_EQ(model->scanSession().scanDelta()->currentScanID, "scan-second");
    // 150 files now less 120 before.
    EXPECT_EQ(model->scanSession().scanDelta()->fileCount, 30);
    // The second result brings no actions, so the earlier choice of "keep" must not survive it.
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
}

TEST(ScanRun, HistoryThatCannotBeSavedWarnsAndStillPublishesUntilTheNextSave) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    const auto model = fixture.make();
    ASSERT_NE(model->snapshotStore(), nullptr);
    EXPECT_EQ(model->scanSession().historyWarningMessage(), std::nullopt);
    // The database file becomes a folder after start-up: every open now fails.
    const std::string saved = fixture.base.tree.path("saved.sqlite");
    std::filesystem::rename(fixture.base.databasePath, saved);
    std::filesystem::create_directory(fixture.base.databasePath);

    fixture.runner->enqueue({.waits = false});
    // Capturing starts before the scan and is read after the run has ended; otherwise the lines
    // about the failed save could be missed.
    testing::internal::CaptureStderr();
    model->startScan(fixture.base.tree.mkdir("scope"));
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    const std::string errors = testing::internal::GetCapturedStderr();
    // The fake names unnamed results by call number, so the first call yields "scan-0".
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-0");
    ASSERT_TRUE(model->scanSession().historyWarningMessage().has_value());
    const std::string warning = *model->scanSession().historyWarningMessage();
    EXPECT_TRUE(warning.starts_with("Der Scan konnte nicht im Verlauf gespeichert werden: ")) << warning;
    // The prefix alone is 53 characters long, so more than 60 means that a reason follows it.
    EXPECT_GT(warning.size(), 60u) << "the reason is missing";
    EXPECT_EQ(warning, "Der Scan konnte nicht im Verlauf gespeichert werden: Der lokale Scan-Index kann nicht "
                       "geöffnet werden: An der Stelle der Datenbankdatei liegt keine gewöhnliche Datei.");
    // The store's own words in a line of their own, then the warning the user reads.
    EXPECT_TRUE(errors.starts_with("quorvane: Der lokale Scan-Index kann nicht geöffnet werden: ")) << errors;
    // Pins the order and the end of the output: the store's line closes with a parenthesis, and
    // the warning follows as the last line.
    EXPECT_TRUE(errors.ends_with(")\nquorvane: " + warning + "\n")) << errors;
    // The scan itself succeeded: no scan error.
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    // Without a readable history there is no previous scan to compare with.
    EXPECT_EQ(model->scanSession().scanDelta(), std::nullopt);
    // The item count lives in the settings and not in the database, so it is remembered although
    // the save failed.
    EXPECT_EQ(fixture.settings().integer(WorkspaceViewModel::expectedItemsKey(fixture.base.tree.path("scope"))), 120);

    // The history can be written again: the next scan is saved and the warning goes.
    std::filesystem::remove(fixture.base.databasePath);
    // The folder had to go first: a file cannot be renamed over a directory.
    std::filesystem::rename(saved, fixture.base.databasePath);
    fixture.runner->enqueue({.waits = false});
    model->repeatScan();
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(model->scanSession().historyWarningMessage(), std::nullopt);
    EXPECT_EQ(model->snapshotStore()->latest(fixture.base.tree.path("scope"))->scanID, "scan-1");
}

TEST(ScanRun, ASupersededScanPublishesNothingMore) {
    // The outcome has to be the same whether the old scan obeys its cancelled token or ignores it
    // and delivers a full result; cancelling alone would not cover the second case.
    for (const bool honours : {true, false}) {
        SCOPED_TRACE(honours ? "old scan honours its token" : "old scan runs to its end");
        ScanRunFixture fixture;
        const auto model = fixture.make();
        fixture.runner->enqueue({.honoursCancellation = honours});
        model->startScan("/t/first");
        // Waits until the old scan has really begun, so that the second start replaces a scan in
        // progress.
        ASSERT_TRUE(fixture.waitForScans(1));
        // Kept here because the model swaps in a new token with the next start.
        const auto firstToken = model->scanCancellation();

        model->startScan("/t/second");
        // Cancelling happens within startScan, so no waiting is needed.
        EXPECT_TRUE(firstToken->isCancelled());
        ASSERT_TRUE(fixture.waitForScans(2));
        const auto secondToken = model->scanCancellation();
        // Progress and revision of the new scan serve as the baseline; a late report of the old
        // one would alter at least one of them.
        const NativeScanProgress initial = *model->scanSession().scanProgress();
        const std::int64_t revision = model->viewState().revision();

        // The old scan reports, hands a preliminary snapshot, then ends.
        const auto first = fixture.runner->calls()[0];
        // Calls the old scan's own callbacks by hand, as a worker that has not yet noticed its
        // replacement would.
        first.progress(test::progressOf(NativeScanStage::aggregating, 9));
        first.partial(fakeSnapshot("/t/first", "scan-partial-old"));
        fixture.runner->release(0);
        // The old worker gives up its access at its end, so by this event it has nothing more to
        // report.
        ASSERT_TRUE(waitUntil([&] { return fixture.scope->contains("stop /t/first"); }));

        EXPECT_TRUE(model->scanSession().isScanning());
        EXPECT_EQ(model->scanCancellation(), secondToken);
        EXPECT_EQ(model->scanSession().scanProgress(), initial);
        // Still the placeholder: neither the old preliminary snapshot nor the old result got
        // through, and the second scan has not finished.
        EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-empty");
        EXPECT_EQ(model->viewState().revision(), revision);
        EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    }
}

TEST(ScanRun, StopAfterThePreliminarySnapshotPutsBackWhatWasShownBefore) {
    ScanRunFixture fixture;
    ScanSnapshot before = fakeSnapshot("/t/old", "scan-before");
    const auto model = fixture.make(before);
    // Notice and delta are planted to tell apart what a stop restores from what the start cleared
    // for good: the notice comes back, the delta does not.
    model->scope().setScopeNoticeMessage("notice before");
    model->scanSession().setScanDelta(ScanDelta{});
    fixture.runner->enqueue({.partial = fakeSnapshot("/t/root", "scan-partial")});
    model->startScan("/t/root");
    EXPECT_EQ(model->scanSession().scanDelta(), std::nullopt);
    // The stop has to come after the preliminary snapshot is on show, or there would be nothing to
    // put back.
    ASSERT_TRUE(waitUntil([&] { return model->scanSession().snapshot().scanID == "scan-partial"; }));

    model->stopScan();
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-before");
    EXPECT_EQ(model->scope().scopeNoticeMessage(), "notice before");
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    EXPECT_EQ(model->scanSession().scanProgress(), std::nullopt);
    EXPECT_EQ(model->scanCancellation(), nullptr);
    // What the start cleared stays cleared; a cancelled scan remembers no count.
    EXPECT_TRUE(model->actionSelection().selectedActionIDs().empty());
    EXPECT_EQ(model->scanSession().scanDelta(), std::nullopt);
    // A cancelled scan has seen just a part of the items; its count would mislead the next
    // estimate.
    EXPECT_EQ(fixture.settings().integer(WorkspaceViewModel::expectedItemsKey("/t/root")), std::nullopt);
}

TEST(ScanRun, StopDuringCountingEndsWithoutMessage) {
    ScanRunFixture fixture;
    // Holds the run in the counting pass, so the stop arrives before the scan proper.
    fixture.runner->countingWaits = true;
    const auto model = fixture.make();
    model->startScan("/t/root");
    ASSERT_TRUE(waitUntil([&] { return !fixture.runner->counts().empty(); }));
    model->stopScan();
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    // No scan call at all: cancelling during the count ends the run instead of moving on to the
    // scan.
    EXPECT_EQ(fixture.runner->callCount(), 0u);
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-empty");
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    // The model is back where it began and does not take the aborted run for a first scan.
    EXPECT_TRUE(model->scanSession().isAwaitingFirstScan());
}

TEST(ScanRun, FailureShowsTheErrorAndPutsBackTheSnapshot) {
    ScanRunFixture fixture;
    const auto model = fixture.make(fakeSnapshot("/t/old", "scan-before"));
    // The error's text is shown to the user word for word.
    fixture.runner->enqueue({.waits = false, .error = std::make_exception_ptr(Error("Platte weg"))});
    model->startScan("/t/root");
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(model->scanSession().scanErrorMessage(), "Platte weg");
    // A failed scan restores the earlier snapshot just as a stopped one does; the difference is
    // the message.
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-before");
    EXPECT_EQ(model->scanCancellation(), nullptr);
}

TEST(ScanRun, AFileAsRootFailsWithTheEnginesText) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    ScanRunFixture fixture;
    fixture.realRunner = true;
    const auto model = fixture.make();
    model->startScan(fixture.base.tree.write("plain.txt", "x"));
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    // The engine's refusal arrives through the same error path as the fake's failures, in the
    // language set above.
    EXPECT_EQ(model->scanSession().scanErrorMessage(), "Der ausgewählte Bereich ist weder ein Ordner noch ein Volume.");
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-empty");
    // The worker's last step is to give up the scan's own access.
    ASSERT_TRUE(waitUntil([&] { return fixture.scope->events().size() == 3u; }));
}

TEST(ScanRun, TheRealRunnerScansAFolder) {
    ScanRunFixture fixture;
    fixture.realRunner = true;
    fixture.base.tree.write("scope/a.txt", "hello");
    // A hidden folder with a file in it tells the figures apart: without hidden items one file and
    // one item would be left.
    fixture.base.tree.write("scope/.cache/b.bin", "hidden bytes");
    const auto model = fixture.make();
    const std::string root = fixture.base.tree.path("scope");
    model->startScan(root);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(model->scanSession().scanErrorMessage(), std::nullopt);
    EXPECT_EQ(model->scanSession().snapshot().rootPath, root);
    // Hidden items are scanned: both files count.
    EXPECT_EQ(model->scanSession().snapshot().totalFileCount, 2);
    // The counting pass saw the same items below the root: .cache, its file and a.txt.
    EXPECT_EQ(model->scanSession().expectedScanItems(), 3);
    ASSERT_TRUE(waitUntil([&] { return fixture.scope->events().size() == 3u; }));
}

TEST(ScanRun, APreliminarySnapshotArrivingAfterCompletionIsDropped) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    fixture.runner->enqueue({.waits = false});
    model->startScan("/t/root");
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    // Taken after the run has ended, so a change seen later can come only from the late call.
    const std::int64_t revision = model->viewState().revision();
    fixture.runner->calls()[0].partial(fakeSnapshot("/t/root", "scan-late"));
    // The condition holds at once; the wait is there to let queued work reach the model before the
    // checks.
    ASSERT_TRUE(waitUntil([] { return true; }));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-0");
    EXPECT_EQ(model->viewState().revision(), revision);
}

// Counting runs when no count is remembered and the volume is not known to be non-local. A
// remembered 0 is a count like another and prevents it. When neither is available, the scan runs
// without an estimate.
TEST(ScanRun, CountingPassTable) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> remembered;
        bool knownNonLocal;
        bool counts;
        std::optional<std::int64_t> expectedAtStart;
        std::optional<std::int64_t> expectedWhileScanning;
    };
    const std::vector<Case> cases{
        {"no count, local", std::nullopt, false, true, std::nullopt, 500},
        {"remembered 0", 0, false, false, 0, 0},
        {"remembered 42, non-local", 42, true, false, 42, 42},
        {"no count, known non-local", std::nullopt, true, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRunFixture fixture;
        fixture.runner->knownNonLocal = c.knownNonLocal;
        // Written before the start, which reads the remembered count right away.
        if (c.remembered) fixture.settings().setInteger("scan.expectedItems::/t/root", *c.remembered);
        const auto model = fixture.make();
        // The key is the standardised root, so "/t/x/../root/" finds the count of "/t/root".
        model->startScan("/t/x/../root/");
        // Checked without waiting: at this moment a remembered count is already shown, while a
        // counted one cannot be there yet.
        EXPECT_EQ(model->scanSession().expectedScanItems(), c.expectedAtStart);
        // The scan begins after the counting pass, so from here on the number of counting calls is
        // final.
        ASSERT_TRUE(fixture.waitForScans(1));
        ASSERT_TRUE(waitUntil([] { return true; }));
        EXPECT_EQ(fixture.runner->counts().size(), c.counts ? 1u : 0u);
        // The 500 in the first row is the fake's own count; in the other rows the value is the one
        // from the start.
        EXPECT_EQ(model->scanSession().expectedScanItems(), c.expectedWhileScanning);
        // The first value shown is enumerating with zero counts, whatever runs first.
        EXPECT_EQ(model->scanSession().scanProgress()->stage, NativeScanStage::enumerating);
        fixture.runner->release(0);
        ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    }
}

// Stored names match exactly and by case. "Exact", an unknown word and an absent setting end up at
// quick, so a bad setting neither switches verification off nor makes it costlier.
TEST(ScanRun, VerificationDepthTable) {
    const std::vector<std::pair<std::optional<std::string>, DuplicateVerificationDepth>> cases{
        {"none", DuplicateVerificationDepth::none},   {"quick", DuplicateVerificationDepth::quick},
        {"exact", DuplicateVerificationDepth::exact}, {"Exact", DuplicateVerificationDepth::quick},
        {"auto", DuplicateVerificationDepth::quick},  {std::nullopt, DuplicateVerificationDepth::quick},
    };
    for (const auto& [stored, depth] : cases) {
        SCOPED_TRACE(stored.value_or("(absent)"));
        ScanRunFixture fixture;
        // An absent row leaves the setting unwritten, which is not the same as storing an empty
        // text.
        if (stored) fixture.settings().setText("scan.verificationDepth", *stored);
        const auto model = fixture.make();
        fixture.runner->enqueue({.waits = false});
        model->startScan("/t/root");
        ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
        ASSERT_EQ(fixture.runner->callCount(), 1u);
        const NativeScanOptions options = fixture.runner->calls()[0].options;
        // The options are compared as a whole, so a change to one of these limits has to be made
        // here too. The depth is the one value that varies between rows. The last two limits are 5
        // and 2 times 1024 cubed.
        const NativeScanOptions expected{.includeHidden = true,
                                         .crossMounts = false,
                                         .analyzeExactDuplicates = true,
                                         .maximumVisualDepth = 4,
                                         .maximumChildrenPerDirectory = 80,
                                         .maximumVisualDirectoryNodes = 30000,
                                         .maximumVisualFileNodes = 30000,
                                         .maximumExactDuplicateCandidates = 100000,
                                         .maximumDirectoryFingerprintEntries = 75000,
                                         .minimumExactDuplicateFileSize = 65536,
                                         .duplicateVerification = depth,
                                         .contentHashCachePath = fixture.base.tree.path("data/content-hashes.sqlite"),
                                         .advisoryMinimumColdBytes = 5368709120,
                                         .advisoryMinimumOutlierBytes = 2147483648};
        EXPECT_EQ(options, expected);
    }
}

TEST(ScanRun, HeldAccessMovesOnlyToAnotherRootAndEachScanBalancesItsOwn) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    fixture.runner->enqueue({.waits = false});
    model->startScan("/t/a/b");
    // Waits for the events as well, because the worker's stop may come after the run has ended.
    ASSERT_TRUE(waitUntil([&] { return idle(*model) && fixture.scope->events().size() == 3u; }));
    EXPECT_EQ(model->scope().persistentSecurityScopePath(), "/t/a/b");

    // The same folder written with ".": the held access stays, only the scan's own pair is added.
    fixture.runner->enqueue({.waits = false});
    // Roots are compared in standardised form, yet the scan's own pair carries the path as it was
    // written, which is why "/t/a/./b" shows up in the events.
    model->startScan("/t/a/./b");
    ASSERT_TRUE(waitUntil([&] { return idle(*model) && fixture.scope->events().size() == 5u; }));

    // Another root, and a scan that fails: the old access stops before the new one starts.
    fixture.runner->enqueue({.waits = false, .error = std::make_exception_ptr(Error("kaputt"))});
    model->startScan("/t/c");
    // Four events more, 5 + 4 = 9: the old held access stops, the new one starts, and the failing
    // scan still stops its own.
    ASSERT_TRUE(waitUntil([&] { return idle(*model) && fixture.scope->events().size() == 9u; }));
    EXPECT_EQ(fixture.scope->events(), (std::vector<std::string>{
                                           "start /t/a/b", "start /t/a/b", "stop /t/a/b",          // first scan
                                           "start /t/a/./b", "stop /t/a/./b",                      // same root
                                           "stop /t/a/b", "start /t/c", "start /t/c", "stop /t/c", // other root
                                       }));
    // The failure does not undo the change of root; access to the new one stays held.
    EXPECT_EQ(model->scope().persistentSecurityScopePath(), "/t/c");
}

TEST(ScanRun, RefusedAccessStillScansAndStopsNothing) {
    ScanRunFixture fixture;
    fixture.scope->refuse = true;
    const auto model = fixture.make();
    fixture.runner->enqueue({.waits = false});
    model->startScan("/t/a");
    // A refused start has no stop to wait for, so the test asks for the workers themselves instead
    // of counting events.
    ASSERT_TRUE(waitUntil([&] { return idle(*model) && fixture.workersDone(); }));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-0");
    // Refused access is not recorded as held, so nothing later tries to stop it.
    EXPECT_EQ(model->scope().persistentSecurityScopePath(), std::nullopt);
    // Two attempts, one to hold access and one for the scan, and no stop: a stop without a granted
    // start would upset the balance.
    EXPECT_EQ(fixture.scope->events(), (std::vector<std::string>{"start /t/a", "start /t/a"}));
}

TEST(ScanRun, DestroyedWhileTheScanWaitsTheWorkerStillFinishes) {
    ScanRunFixture fixture;
    auto model = fixture.make();
    fixture.runner->enqueue({.progress = {test::progressOf(NativeScanStage::enumerating, 3)}});
    model->startScan("/t/root");
    // The worker has to be inside the scan before the model goes, or the test would not cover a
    // worker that outlives it.
    ASSERT_TRUE(fixture.waitForScans(1));
    model.reset();
    // The destructor gave up the held access; the scan's own access is still open.
    EXPECT_EQ(fixture.scope->events(), (std::vector<std::string>{"start /t/root", "start /t/root", "stop /t/root"}));

    // Progress and a preliminary snapshot now arrive with the model gone; the callbacks must cope
    // with that instead of reaching for it.
    fixture.runner->calls()[0].progress(test::progressOf(NativeScanStage::enumerating, 7));
    fixture.runner->calls()[0].partial(fakeSnapshot("/t/root", "scan-partial"));
    fixture.runner->release(0);
    // The fourth event is the worker's own stop, so the starts and stops for the root are even.
    ASSERT_TRUE(waitUntil([&] { return fixture.scope->events().size() == 4u; }));
    EXPECT_EQ(fixture.scope->events().back(), "stop /t/root");
    // The item count is remembered even with the model gone, so that a finished scan still helps
    // the next one.
    EXPECT_EQ(fixture.settings().integer("scan.expectedItems::/t/root"), 120);
    // Just the fixture holds the runner now, which shows that the worker has let go of its share.
    ASSERT_TRUE(waitUntil([&] { return fixture.runner.use_count() == 1; }));
}

TEST(ScanRun, PauseAndResumeGoThroughTheToken) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    // With no scan running, pausing leaves the flag down; otherwise the next scan could seem
    // paused from the start.
    model->pauseScan();
    EXPECT_FALSE(model->scanSession().isScanPaused());
    model->startScan("/t/root");
    const auto token = model->scanCancellation();
    model->pauseScan();
    EXPECT_TRUE(model->scanSession().isScanPaused());
    // Flag and token are checked as a pair: the flag drives the display, the token is what the
    // worker sees.
    EXPECT_TRUE(token->isPaused());
    model->resumeScan();
    EXPECT_FALSE(model->scanSession().isScanPaused());
    EXPECT_FALSE(token->isPaused());
    // Nothing waited for the scan to begin, so this releases without naming a call number.
    fixture.runner->releaseAll();
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
}

TEST(ScanRun, SimulatedRefreshWithoutRoot) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    // Without a known root there is nothing to scan: the model shows a short refresh that raises
    // the scanning flag but has no token and does not call the runner.
    model->repeatScan();
    EXPECT_TRUE(model->scanSession().isScanning());
    EXPECT_EQ(model->scanCancellation(), nullptr);
    // Repeating while the refresh runs does nothing, even with a root now known.
    model->scanSession().setActiveRootPath("/t/root");
    model->repeatScan();
    EXPECT_EQ(model->scanCancellation(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    // The end of the refresh stamps the time, the one visible result it leaves.
    EXPECT_TRUE(model->scanSession().lastRefreshAt().has_value());
    EXPECT_EQ(fixture.runner->callCount(), 0u);
}

TEST(ScanRun, RepeatWhileAScanRunsDoesNothing) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    model->startScan("/t/root");
    const auto token = model->scanCancellation();
    model->repeatScan();
    // The same token means that the running scan went on and was not swapped for a new one.
    EXPECT_EQ(model->scanCancellation(), token);
    EXPECT_FALSE(token->isCancelled());
    // The release is aimed at call 0, which has to exist first.
    ASSERT_TRUE(fixture.waitForScans(1));
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(fixture.runner->callCount(), 1u);
}

TEST(ScanRun, PauseDuringTheRefreshSurvivesItsEndUntilTheNextStart) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    model->repeatScan();
    // The refresh has no token to pause, yet the flag goes up, since the scanning flag is what
    // permits it.
    model->pauseScan();
    EXPECT_TRUE(model->scanSession().isScanPaused());
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    // The refresh leaves the pause flag alone when it ends; the next startScan lowers it before it
    // returns.
    EXPECT_TRUE(model->scanSession().isScanPaused());
    fixture.runner->enqueue({.waits = false});
    model->startScan("/t/root");
    EXPECT_FALSE(model->scanSession().isScanPaused());
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
}

TEST(ScanRun, AScopeDroppedDuringTheRefreshKeepsScanning) {
    ScanRunFixture fixture;
    const auto model = fixture.make();
    model->repeatScan();
    // Unlike a repeat, a dropped folder starts its scan even though the refresh has the scanning
    // flag up.
    model->adoptDroppedScope(fixture.base.tree.mkdir("dropped"));
    ASSERT_TRUE(fixture.waitForScans(1));
    // Well past the refresh's 50 ms: its end must leave the running scan alone.
    bool elapsed = false;
    // The timer and the wait share the window's event loop, so the refresh's own end gets its turn
    // before the checks.
    QTimer::singleShot(300, [&elapsed] { elapsed = true; });
    ASSERT_TRUE(waitUntil([&] { return elapsed; }));
    EXPECT_TRUE(model->scanSession().isScanning());
    // The refresh would have set this time at its end; an empty value shows that it was called
    // off.
    EXPECT_EQ(model->scanSession().lastRefreshAt(), std::nullopt);
    fixture.runner->release(0);
    ASSERT_TRUE(waitUntil([&] { return idle(*model); }));
    EXPECT_EQ(model->scanSession().snapshot().scanID, "scan-0");
}

TEST(ScanRun, AVolumeWhoseLocalityCannotBeReadIsCounted) {
    ScanRunFixture fixture;
    fixture.realRunner = true;
    const auto model = fixture.make();
    // Nothing at the path: no volume facts, so it counts as local and the counting pass runs first.
    model->startScan(fixture.base.tree.path("missing"));
    // Waits for the worker's third event too, as its own access ends after the scanning flag has
    // fallen.
    ASSERT_TRUE(waitUntil([&] { return !model->scanSession().isScanning() && fixture.scope->events().size() == 3u; }));
    // The 0 is a counted result for a path with nothing in it; had the counting pass been skipped,
    // there would be no value.
    EXPECT_EQ(model->scanSession().expectedScanItems(), 0);
    // The count passes over the missing path without complaint, and the scan after it reports the
    // error.
    EXPECT_TRUE(model->scanSession().scanErrorMessage().has_value());
}

TEST(NativeScanRunner, LocalityOfAnUnreadableVolumeCountsAsLocal) {
    quorvane::test::TempTree tree;
    NativeScanRunner runner;
    // The question is "known to be non-local", so a doubtful volume has to answer no. The price of
    // a wrong no is a counting pass, not a missing estimate.
    EXPECT_FALSE(runner.volumeIsKnownNonLocal(tree.root()));
    // Neither this path nor its parent exists, so there is no volume to ask at that place; the
    // answer is still no and not an exception.
    EXPECT_FALSE(runner.volumeIsKnownNonLocal(tree.path("missing/deeper")));
}

} // namespace
} // namespace quorvane::app
