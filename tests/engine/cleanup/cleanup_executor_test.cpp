/*
 * Runs the cleanup executor against real files in a temporary tree and checks what it leaves in
 * the tree, the trash and the journal folder. A usual test lets duplicateAction lay out identical
 * copies, derives a plan with prepared, then passes action, plan, method and journal folder to
 * execute. Seams replace the clock, the rename into the trash, the symlink call or the write, so a
 * fault strikes at a chosen moment. A refused plan shows as a thrown error with the tree
 * unchanged, while a fault during the run shows in the returned journal's status and entries. Copy
 * 0 is the kept one, so n copies give n - 1 operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/support/platform_error.h"
#include "support/file_checks.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;
using namespace quorvane::test;

using quorvane::test::exists;

namespace {

constexpr auto kTrash = CleanupExecutionMethod::moveToTrash;
constexpr auto kLink = CleanupExecutionMethod::replaceWithSymbolicLink;
constexpr auto kDelete = CleanupExecutionMethod::deletePermanently;

// Keeps the order of the journal, so comparing the result with a list also checks the order in
// which operations ran.
std::vector<std::string> entryPaths(const CleanupExecutionJournal& journal) {
    std::vector<std::string> paths;
    for (const CleanupJournalEntry& entry : journal.entries) {
        paths.push_back(entry.originalPath);
    }
    return paths;
}

// Fails the n-th rename into the trash (counted from 1) with EIO.
platform::FileOperationSeams failingTrashRename(int n) {
    platform::FileOperationSeams seams;
    // The counter lives inside the closure, hence mutable. With n = 3 the first two calls reach
    // the real rename, the third fails, and a fourth would go through again. Each copy of the
    // function carries its own count from the moment it is copied.
    seams.trashRename = [n, calls = 0](const char* from, const char* to) mutable {
        if (++calls == n) {
            // Like the real rename, the seam reports through errno and -1. The error text in the
            // journal is derived from this value, so it must be set before the return.
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    };
    return seams;
}

// Adds nothing to the fixture and only gives these tests a suite name of their own.
class CleanupExecutorTest : public CleanupExecutionFixture {};

// The limit is inclusive: an age of 900.0 seconds still runs and 900.001 is refused. The same plan
// serves both halves, so the second run also shows that the refusal left the files as the plan
// describes them.
TEST_F(CleanupExecutorTest, PlanAgeLimitIsNineHundredSecondsAndAnOlderPlanTouchesNothing) {
    const NextBestAction action = duplicateAction("age", 2);
    const PreparedCleanupPlan plan = prepared(action);
    // Taken after the copies exist and before the first call, so the later comparison sees just
    // what execute did.
    const auto before = treeState(tree.root());

    CleanupExecutorSeams tooOld;
    // The clock is derived from the plan's own preparation time, so the real time the test takes
    // has no influence on the age.
    tooOld.now = [&] { return Timestamp{plan.preparedAt.secondsSince1970 + 900.001}; };
    try {
        CleanupExecutor::execute(action, plan, kTrash, journals, tooOld);
        FAIL() << "an old plan ran";
    } catch (const CleanupExecutionError& error) {
        EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::planChanged);
    }
    EXPECT_EQ(treeState(tree.root()), before);
    // The journal folder must not appear either: the age is checked before anything is written.
    EXPECT_FALSE(exists(journals));

    CleanupExecutorSeams justInTime;
    justInTime.now = [&] { return Timestamp{plan.preparedAt.secondsSince1970 + 900.0}; };
    const auto journal = CleanupExecutor::execute(action, plan, kTrash, journals, justInTime);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
}

TEST_F(CleanupExecutorTest, AnAdvisoryIsRefusedWithoutCreatingTheJournalFolder) {
    NextBestAction action = duplicateAction("advice", 2);
    PreparedCleanupPlan plan = prepared(action);
    // Changed after the preparation, so the plan itself is an ordinary one and the action's kind
    // alone causes the refusal.
    action.verificationKind = ActionVerificationKind::advisory;
    try {
        // Asking for a folder one level below journals lets the check on journals catch a parent
        // created on the way, not just the last folder.
        CleanupExecutor::execute(action, plan, kTrash, journals + "/deeper");
        FAIL() << "an advisory ran";
    } catch (const CleanupPlanPreparationError& error) {
        // This refusal carries the preparation's error type, unlike an outdated or altered plan,
        // which gives a CleanupExecutionError.
        EXPECT_EQ(error.kind(), CleanupPlanPreparationError::Kind::notExecutable);
    }
    EXPECT_FALSE(exists(journals));
}

// The journal file is written whole twice, at the start and at the end; in between each operation
// done is one line appended to the record beside it, which the end removes.
TEST_F(CleanupExecutorTest, ThreeTrashedOperationsWriteTheJournalTwiceAndRecordEachOnce) {
    // Four copies, of which copy 0 is kept, give the three operations.
    const NextBestAction action = duplicateAction("three", 4);
    const PreparedCleanupPlan plan = prepared(action);

    // The journal file's content after every step, whenever it changed, and the record's lines.
    std::vector<std::string> versions;
    std::vector<std::size_t> recordLines;
    CleanupExecutorSeams seams;
    // Runs inside execute, between its steps, and so sees the folder as a process killed at that
    // point would leave it. An ASSERT in here ends only this call of the lambda; the run itself
    // goes on.
    seams.afterStep = [&](int) {
        const auto names = journalFiles();
        ASSERT_GE(names.size(), 1u);
        const auto bytes = readWholeFile(journals + "/" + names.front());
        // Consecutive equal contents are stored once, so versions counts changes of the file and
        // not steps.
        if (versions.empty() || versions.back() != *bytes) {
            versions.push_back(*bytes);
        }
        // Two names mean that the record still stands beside the journal file. Once it is removed
        // a step adds no count, which is why recordLines ends at 7.
        if (names.size() == 2) {
            ASSERT_TRUE(names[1].ends_with(".record"));
            const std::string record = *readWholeFile(journals + "/" + names[1]);
            recordLines.push_back(static_cast<std::size_t>(std::count(record.begin(), record.end(), '\n')));
        }
    };
    const auto journal = CleanupExecutor::execute(action, plan, kTrash, journals, seams);

    ASSERT_EQ(versions.size(), 2u);
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const auto written = CleanupExecutionJournal::fromJson(Json::parse(versions[i]));
        // The file goes straight from no entries to three. Progress in between is found in the
        // record alone, so reading only the JSON file of an interrupted run would show nothing
        // done.
        EXPECT_EQ(written.entries.size(), i == 0 ? 0u : 3u);
        EXPECT_EQ(written.status, i == 0 ? CleanupExecutionStatus::started : CleanupExecutionStatus::completed);
        EXPECT_EQ(written.completedAt.has_value(), i == 1);
    }
    // The head and the plan's three items, then one line per operation done (its move, then its line).
    EXPECT_EQ(recordLines, (std::vector<std::size_t>{4, 4, 5, 5, 6, 6, 7, 7}));
    // The returned value is the one the last write encoded.
    EXPECT_EQ(encodeJournal(journal), versions.back());
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_EQ(journal.planID, plan.id);
    EXPECT_EQ(journal.actionID, action.id);
    EXPECT_EQ(journal.canonicalPath, copyPath(action, 0));
    ASSERT_EQ(journal.entries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const CleanupJournalEntry& entry = journal.entries[static_cast<std::size_t>(i)];
        // Entry i belongs to copy i + 1 because copy 0 is kept: the entry at index 0 has the id
        // trash-three-t1 and the path of copy 1.
        EXPECT_EQ(entry.id, "trash-three-t" + std::to_string(i + 1));
        EXPECT_EQ(entry.originalPath, copyPath(action, i + 1));
        EXPECT_FALSE(entry.errorMessage);
        EXPECT_FALSE(entry.symbolicLinkCreated);
        // Must be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(entry.trashedPath);
        EXPECT_TRUE(entry.trashedPath->starts_with(trashFiles() + "/"));
        EXPECT_EQ(readWholeFile(*entry.trashedPath), "same bytes\n");
        EXPECT_FALSE(exists(entry.originalPath));
    }
    EXPECT_EQ(readWholeFile(copyPath(action, 0)), "same bytes\n");
    // The whole list is compared, so a record left behind would fail here as well.
    EXPECT_EQ(journalFiles(), std::vector<std::string>{journal.id + ".json"});
}

TEST_F(CleanupExecutorTest, OperationsRunInTheFreshOrderWhateverTheConfirmedOrderAndFingerprint) {
    const NextBestAction action = duplicateAction("order", 4);
    // The second argument asks for a proved plan, whose fingerprint starts with sha256: as the
    // next line checks.
    PreparedCleanupPlan plan = prepared(action, true);
    ASSERT_TRUE(plan.verificationFingerprint.starts_with("sha256:"));
    // Built from the copies and not from the plan, so reversing the plan below cannot change the
    // expectation.
    const std::vector<std::string> freshOrder = {copyPath(action, 1), copyPath(action, 2), copyPath(action, 3)};
    std::reverse(plan.operations.begin(), plan.operations.end());
    // The confirmation holds its own list of operations. Both lists are turned round, so neither
    // still carries the order the run is expected to use.
    std::reverse(plan.confirmation->operations.begin(), plan.confirmation->operations.end());
    // A fingerprint of another form passes: only a proved plan is held to its digest.
    plan.verificationFingerprint = "scan-verified:another";

    const auto journal = CleanupExecutor::execute(action, plan, kTrash, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    // With copies 1, 2, 3 confirmed as 3, 2, 1, the journal must still list 1, 2, 3.
    EXPECT_EQ(entryPaths(journal), freshOrder);
}

TEST_F(CleanupExecutorTest, AProvedPlanIsProvedAgainAndAnotherDigestIsRefused) {
    for (const CleanupExecutionMethod method : {kTrash, kLink}) {
        SCOPED_TRACE(std::string(toWire(method)));
        // Each method gets copies with names of their own, so the two rounds do not share files.
        const NextBestAction action = duplicateAction(method == kTrash ? "digest-t" : "digest-l", 3);
        PreparedCleanupPlan plan = prepared(action, true);
        // Keeps the sha256: form, so the plan still counts as proved and its digest is compared
        // with that of the new proof. A prefix of another form would let the plan pass, as the
        // order test shows.
        plan.verificationFingerprint = "sha256:" + std::string(64, '0');
        const auto before = treeState(tree.root());
        try {
            CleanupExecutor::execute(action, plan, method, journals);
            // Non-fatal, unlike FAIL, so the loop still reaches the second method.
            ADD_FAILURE() << "a plan with another digest ran";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::planChanged);
        }
        EXPECT_EQ(treeState(tree.root()), before);
    }
}

// A copy edited at its size after the proved preparation, its modification time put back: the
// re-proof refuses it with the proof's own error, before anything moves or a journal exists.
TEST_F(CleanupExecutorTest, ACopyEditedAtItsSizeAfterAProvedPreparationIsRefusedByTheProof) {
    // The expected error depends on the verification kind and not on the method: exactFile gives
    // targetsChanged for both trash and link, probableFile gives notIdentical.
    struct Case {
        CleanupExecutionMethod method;
        ActionVerificationKind kind;
        CleanupPlanPreparationError::Kind error;
    };
    for (const Case& c :
         {Case{kTrash, ActionVerificationKind::exactFile, CleanupPlanPreparationError::Kind::targetsChanged},
          Case{kLink, ActionVerificationKind::exactFile, CleanupPlanPreparationError::Kind::targetsChanged},
          Case{kTrash, ActionVerificationKind::probableFile, CleanupPlanPreparationError::Kind::notIdentical}}) {
        // Method and kind together make the id, so the three cases work on separate files.
        const std::string id =
            std::string(toWire(c.method)) + (c.kind == ActionVerificationKind::exactFile ? "-e" : "-p");
        SCOPED_TRACE(id);
        const NextBestAction action = duplicateAction(id, 3, "same bytes\n", "dup", c.kind);
        const PreparedCleanupPlan plan = prepared(action, true);
        ASSERT_TRUE(plan.verificationFingerprint.starts_with("sha256:"));

        const std::string copy = copyPath(action, 2);
        // Holds the times from before the edit, which are put back below.
        struct stat was {};
        ASSERT_EQ(::lstat(copy.c_str(), &was), 0);
        {
            // In place: the same file, the same size, other bytes.
            const int fd = ::open(copy.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "SAME BYTES\n", 11), 11);
            ::close(fd);
        }
        // Access time first, then modification time, the order utimensat expects. Afterwards
        // inode, size and modification time are what the preparation saw, and the bytes differ.
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        // Taken after the edit, so the edit itself does not count as a change made by the run.
        const auto before = treeState(tree.root());
        try {
            CleanupExecutor::execute(action, plan, c.method, journals);
            ADD_FAILURE() << "an edited copy was acted on";
        } catch (const CleanupPlanPreparationError& error) {
            EXPECT_EQ(error.kind(), c.error);
        }
        EXPECT_EQ(treeState(tree.root()), before);
        EXPECT_TRUE(journalFiles().empty());
        EXPECT_TRUE(folderNames(trashFiles()).empty());
    }
}

TEST_F(CleanupExecutorTest, AFreshPlanThatDiffersIsRefusedBeforeAnyDiskChange) {
    // Three copies give two operations, so dropping one still leaves a plan that is not empty.
    const NextBestAction action = duplicateAction("differs", 3);
    const PreparedCleanupPlan plan = prepared(action);
    // Each change alters a single aspect of the confirmed plan while the action and the files stay
    // as they were, so the plan derived afresh is the same in each case.
    struct Case {
        const char* name;
        std::function<void(PreparedCleanupPlan&)> change;
    };
    const std::vector<Case> cases = {
        {"one operation less", [](PreparedCleanupPlan& p) { p.operations.pop_back(); }},
        {"one operation more",
         [&](PreparedCleanupPlan& p) {
             // Names a path that is not among the action's copies, so no fresh plan can contain
             // it.
             p.operations.push_back(PreparedCleanupOperation{
                 .id = "trash-x", .originalPath = home + "/dup/other", .logicalBytes = 1, .affectedItems = 1});
         }},
        {"another operation path", [&](PreparedCleanupPlan& p) { p.operations[0].originalPath = home + "/elsewhere"; }},
        {"another kept path", [&](PreparedCleanupPlan& p) { p.canonicalPath = home + "/dup/other"; }},
        {"another kind", [](PreparedCleanupPlan& p) { p.verificationKind = CleanupVerificationKind::exactDirectory; }},
    };
    // One snapshot serves all cases: none of them may change the tree, so each must find it in
    // this state.
    const auto before = treeState(tree.root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the untouched plan, so the changes do not add up from case to case.
        PreparedCleanupPlan changed = plan;
        c.change(changed);
        try {
            CleanupExecutor::execute(action, changed, kTrash, journals);
            ADD_FAILURE() << "a changed plan ran";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::planChanged);
        }
        EXPECT_EQ(treeState(tree.root()), before);
    }
}

TEST_F(CleanupExecutorTest, PathsCompareByCanonicalEquivalence) {
    // "é" precomposed on disk; the confirmed plan names it decomposed.
    const NextBestAction action = duplicateAction("caf\u00e9", 2);
    PreparedCleanupPlan plan = prepared(action);
    // In UTF-8 the precomposed letter is the bytes C3 A9, while the decomposed form is a plain e
    // followed by CC 81. The two paths look alike and differ in bytes and in length.
    const std::string decomposed = home + "/dup/cafe\u0301-c1";
    // Guards the test's premise: if both spellings were equal byte for byte, a plain string
    // comparison would pass too.
    ASSERT_NE(plan.operations[0].originalPath, decomposed);
    plan.operations[0].originalPath = decomposed;
    EXPECT_EQ(CleanupExecutor::execute(action, plan, kTrash, journals).status, CleanupExecutionStatus::completed);
}

TEST_F(CleanupExecutorTest, AFailingOperationEndsTheRunAndTheStatusCountsTheSuccessesBeforeIt) {
    // An operation that fails is journalled as well, so entries is the number of successes plus
    // one. Failing at the first rename gives one entry and failed; failing at the third gives two
    // successes, three entries and partialFailure.
    struct Case {
        int failingRename;
        CleanupExecutionStatus status;
        std::size_t entries;
    };
    for (const Case& c :
         {Case{1, CleanupExecutionStatus::failed, 1}, Case{3, CleanupExecutionStatus::partialFailure, 3}}) {
        SCOPED_TRACE(c.failingRename);
        // Five copies give four operations, so at least one is left after the failing one in both
        // cases.
        const NextBestAction action = duplicateAction("fail" + std::to_string(c.failingRename), 5);
        CleanupExecutorSeams seams;
        seams.fileOperations = failingTrashRename(c.failingRename);
        const auto journal = CleanupExecutor::execute(action, prepared(action), kTrash, journals, seams);
        EXPECT_EQ(journal.status, c.status);
        EXPECT_TRUE(journal.completedAt);
        ASSERT_EQ(journal.entries.size(), c.entries);
        // Written as i + 1 < entries so that a single entry means no pass at all, without
        // subtracting from an unsigned number.
        for (std::size_t i = 0; i + 1 < c.entries; ++i) {
            EXPECT_FALSE(journal.entries[i].errorMessage);
        }
        const CleanupJournalEntry& failing = journal.entries.back();
        ASSERT_TRUE(failing.errorMessage);
        EXPECT_NE(failing.errorMessage->find(
                      "konnte nicht in den Papierkorb gelegt werden: Ein- oder Ausgabefehler des Datenträgers"),
                  std::string::npos)
            << *failing.errorMessage;
        // The rename never happened, so there is no place in the trash to name.
        EXPECT_FALSE(failing.trashedPath);
        // The failing item and those after it stay where they were.
        for (std::size_t i = c.entries; i <= 4; ++i) {
            EXPECT_EQ(readWholeFile(copyPath(action, static_cast<int>(i))), "same bytes\n");
        }
        const std::string file = journals + "/" + journal.id + ".json";
        // Even a run that ended early leaves a finished journal on disk, byte for byte the
        // encoding of the one returned.
        EXPECT_EQ(readWholeFile(file), encodeJournal(journal));
        ::unlink(file.c_str());
    }
}

TEST_F(CleanupExecutorTest, ALinkReplacesEachItemAndPointsAtTheKeptCopy) {
    const NextBestAction action = duplicateAction("link", 3);
    const auto journal = CleanupExecutor::execute(action, prepared(action), kLink, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    ASSERT_EQ(journal.entries.size(), 2u);
    for (const CleanupJournalEntry& entry : journal.entries) {
        EXPECT_TRUE(entry.symbolicLinkCreated);
        ASSERT_TRUE(entry.trashedPath);
        // The item itself goes to the trash before the link takes its place, so its bytes can
        // still be recovered.
        EXPECT_EQ(readWholeFile(*entry.trashedPath), "same bytes\n");
        EXPECT_EQ(platform::symbolicLinkDestination(entry.originalPath), copyPath(action, 0));
    }
}

TEST_F(CleanupExecutorTest, AFailedLinkPutsTheItemBackUnlessSomethingTookItsPlace) {
    // Both rounds fail at making the link. They differ in whether the original path is free, which
    // decides whether the item can be moved back.
    for (const bool occupied : {false, true}) {
        SCOPED_TRACE(occupied ? "a file stands at the path" : "the link fails");
        const NextBestAction action = duplicateAction(occupied ? "occupied" : "linkfails", 3);
        const std::string first = copyPath(action, 1);
        CleanupExecutorSeams seams;
        if (occupied) {
            // After the move to the trash (step 2), someone writes a new file at the path.
            seams.afterStep = [&](int step) {
                // By step 2 the first item has left its path, and its link has not been made yet.
                // Acting at this step alone keeps the newcomer from being written again later in
                // the run.
                if (step == 2) {
                    // tree.write takes a path relative to the root, so the root and the slash
                    // after it are cut off: with a root of /r, /r/home/x becomes home/x.
                    tree.write(first.substr(tree.root().size() + 1), "newcomer");
                }
            };
        } else {
            seams.createSymlink = [](const std::string&, const std::string& at) {
                // The error number chosen here turns up in the expected message as the text about
                // no space being left on the device.
                throw PlatformError("symlink", at, ENOSPC);
            };
        }
        const auto journal = CleanupExecutor::execute(action, prepared(action), kLink, journals, seams);
        EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
        ASSERT_EQ(journal.entries.size(), 1u);
        const CleanupJournalEntry& entry = journal.entries[0];
        EXPECT_FALSE(entry.symbolicLinkCreated);
        // Set in both rounds. It records where the item was moved, not where it lies now: after a
        // successful return nothing exists at that path any more.
        ASSERT_TRUE(entry.trashedPath);
        ASSERT_TRUE(entry.errorMessage);
        // Where the item lies after the attempt: back under its name, or still in the trash.
        const std::string outcome = occupied ? " Die Wiederherstellung ist fehlgeschlagen: „" + first +
                                                   "“ konnte nicht aus dem Papierkorb zurückgelegt werden: Datei "
                                                   "existiert bereits. Das Objekt liegt jetzt im Papierkorb: " +
                                                   *entry.trashedPath
                                             : " Das Objekt liegt wieder unter seinem Namen.";
        // The message is compared whole. It consists of the summary, the reason the link failed,
        // and a last part saying where the item now lies, so a user can find it whichever way the
        // return went.
        EXPECT_EQ(entry.errorMessage,
                  "Der symbolische Link ist fehlgeschlagen; eine Wiederherstellung wurde versucht: "
                  "Der symbolische Link „" +
                      first + "“ konnte nicht angelegt werden: " +
                      (occupied ? "Datei existiert bereits" : "Kein Speicherplatz mehr auf dem Gerät") + outcome);
        if (occupied) {
            // Neither the link nor the return may overwrite what stands at the path, so the
            // newcomer survives and the old item stays in the trash.
            EXPECT_EQ(readWholeFile(first), "newcomer");
            EXPECT_EQ(readWholeFile(*entry.trashedPath), "same bytes\n");
        } else {
            EXPECT_EQ(readWholeFile(first), "same bytes\n");
            EXPECT_FALSE(exists(*entry.trashedPath));
        }
        // The run ended there: the second copy was not touched.
        EXPECT_EQ(readWholeFile(copyPath(action, 2)), "same bytes\n");
    }
}

TEST_F(CleanupExecutorTest, PermanentDeletionLeavesNoTrashPath) {
    const NextBestAction action = duplicateAction("gone", 3);
    const auto journal = CleanupExecutor::execute(action, prepared(action), kDelete, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    ASSERT_EQ(journal.entries.size(), 2u);
    for (const CleanupJournalEntry& entry : journal.entries) {
        EXPECT_FALSE(entry.trashedPath);
        EXPECT_FALSE(entry.symbolicLinkCreated);
        EXPECT_FALSE(exists(entry.originalPath));
    }
    // Deletion must not leave items in the trash on its way, so the folder is checked as well as
    // the entries.
    EXPECT_TRUE(folderNames(trashFiles()).empty());
}

TEST_F(CleanupExecutorTest, ALinkToAPathTheRunRemovesIsRefusedBeforeAnyDiskAccess) {
    // Built by hand because the refusal is meant to come from the paths in the plan alone; no file
    // is created for it. The current time keeps the age limit from refusing it first.
    PreparedCleanupPlan plan{.id = "plan-x",
                             .actionID = "reclaim-1",
                             .preparedAt = Timestamp::now(),
                             .verificationKind = CleanupVerificationKind::reclaimableDirectory,
                             .canonicalTargetID = "target-1",
                             .canonicalPath = home + "/caf\u00e9",
                             .verificationFingerprint = "location:" + home + "/caf\u00e9",
                             .operations = {}};
    NextBestAction action;
    action.id = "reclaim-1";
    action.verificationKind = ActionVerificationKind::reclaimableDirectory;
    struct Case {
        const char* name;
        std::string removed;
    };
    // A link would dangle if the run removed its target or a folder above it. The first two cases
    // need the comparison by canonical equivalence, the last two one by whole path components. The
    // root is an edge case: appending a slash to it gives a double slash, which no normal path
    // starts with.
    const std::vector<Case> cases = {
        {"the kept path itself", home + "/caf\u00e9"},
        {"the kept path written decomposed", home + "/cafe\u0301"},
        {"a folder holding the kept path", home},
        {"the root holding everything", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plan.operations = {PreparedCleanupOperation{
            .id = "operation-1", .originalPath = c.removed, .logicalBytes = 1, .affectedItems = 1}};
        try {
            CleanupExecutor::execute(action, plan, kLink, journals);
            ADD_FAILURE() << "ran";
        } catch (const CleanupExecutionError& error) {
            // Not planChanged: the plan may be in order, but linking does not suit it.
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::methodNotApplicable);
            EXPECT_EQ(error.description(), "Diese Ausführungsart ist für diesen Plan nicht möglich.");
        }
        EXPECT_FALSE(exists(journals));
    }

    // A sibling whose name merely begins with the removed folder's name is no reason to refuse.
    const NextBestAction files = duplicateAction("ab", 2);
    PreparedCleanupPlan filePlan = prepared(files);
    filePlan.canonicalPath = copyPath(files, 0);
    // Confirms that the removed item and the kept one are two files in one folder, so the link is
    // allowed and the run completes.
    ASSERT_EQ(filePlan.operations[0].originalPath, copyPath(files, 1));
    EXPECT_EQ(CleanupExecutor::execute(files, filePlan, kLink, journals).status, CleanupExecutionStatus::completed);
}

// A run killed while writing its journal leaves ".cleanup-….json.XXXXXX"; the next run's first
// write clears such leftovers, but not one a write may still be using, nor anything else.
TEST_F(CleanupExecutorTest, StrayJournalTemporaryFilesGoWhenTheFolderIsNextWritten) {
    // Each of the four files tests one condition. Only the first has both the name of a journal's
    // temporary file and an old modification time, and it alone must go.
    tree.mkdir("home/journals");
    const std::string stray = tree.write("home/journals/.cleanup-0b1c.json.Ab3dE9", "{\"half");
    // Keeps the modification time of its creation just now, so it could belong to a write still
    // under way in another process.
    const std::string fresh = tree.write("home/journals/.cleanup-0b1d.json.Zz9yX1", "{\"half");
    const std::string other = tree.write("home/journals/.settings.json.Ab3dE9", "keep");
    const std::string journal = tree.write("home/journals/cleanup-0b1e.json", "{}");
    // The settings file is made just as old as the stray one, so its name is the only thing that
    // protects it.
    tree.setModificationTime("home/journals/.cleanup-0b1c.json.Ab3dE9", 1'000'000'000);
    tree.setModificationTime("home/journals/.settings.json.Ab3dE9", 1'000'000'000);

    const NextBestAction action = duplicateAction("stray", 2);
    const auto run = CleanupExecutor::execute(action, prepared(action), kTrash, journals);
    EXPECT_EQ(run.status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(exists(stray));
    EXPECT_TRUE(exists(fresh));
    EXPECT_TRUE(exists(other));
    EXPECT_TRUE(exists(journal));
}

TEST_F(CleanupExecutorTest, AJournalFolderIsCreatedWithItsParentsOrReused) {
    const NextBestAction first = duplicateAction("one", 2);
    const NextBestAction second = duplicateAction("two", 2);
    // None of the three levels exists at first. The first run has to create them all, and the
    // second finds them in place and must accept that.
    const std::string nested = journals + "/a/b";
    const auto j1 = CleanupExecutor::execute(first, prepared(first), kTrash, nested);
    const auto j2 = CleanupExecutor::execute(second, prepared(second), kTrash, nested);
    std::vector<std::string> expected = {j1.id + ".json", j2.id + ".json"};
    // The ids are not known beforehand and need not sort in the order of the runs, so the expected
    // names are sorted for the comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(nested), expected);
    EXPECT_NE(j1.id, j2.id);
    EXPECT_TRUE(j1.id.starts_with("cleanup-"));
    // The prefix cleanup- takes 8 characters and the remaining part 36.
    EXPECT_EQ(j1.id.size(), 8u + 36u);
}

// The encoder is kept alive while the journal grows, and after each change its output must equal
// that of a fresh encodeJournal, byte for byte.
TEST(CleanupJournalEncoding, ReusedEntryTextsGiveTheBytesOfAFreshEncoding) {
    CleanupExecutionJournal journal{.id = "cleanup-1",
                                    .actionID = "review-\u00e9/\"x\"",
                                    .planID = "plan-2",
                                    .method = CleanupExecutionMethod::replaceWithSymbolicLink,
                                    .canonicalPath = "/home/a/b c/\u00e9t\u00e9",
                                    .startedAt = Timestamp{1700000000.75},
                                    .completedAt = std::nullopt,
                                    .status = CleanupExecutionStatus::started,
                                    .entries = {},
                                    .heldAside = std::nullopt};
    // Texts that could upset an encoder joining stored pieces: quotes and control characters,
    // bytes that are not valid UTF-8, and a path that looks like the empty entries list itself.
    // The fifth entry repeats the first one's path with other fields, so reuse keyed on the path
    // alone would show up.
    const std::vector<CleanupJournalEntry> entries = {
        {.id = "trash-1",
         .originalPath = "/a/b.txt",
         .trashedPath = "/t/files/b.txt",
         .symbolicLinkCreated = true,
         .errorMessage = std::nullopt,
         .keptOtherFileSystems = std::nullopt},
        {.id = "trash-2",
         .originalPath = "/a/\"entries\": []",
         .trashedPath = std::nullopt,
         .symbolicLinkCreated = false,
         .errorMessage = "remove '/a': Permission denied\n\ttab",
         .keptOtherFileSystems = std::nullopt},
        {.id = "trash-3",
         .originalPath = std::string("/a/bad\xff\xfe"),
         .trashedPath = "/t/\u00e4",
         .symbolicLinkCreated = false,
         .errorMessage = std::nullopt,
         .keptOtherFileSystems = std::nullopt},
        {.id = "operation-\u00fc",
         .originalPath = "/t/files/gr\u00fc\u00dfe \x7f [U+000A]",
         .trashedPath = std::nullopt,
         .symbolicLinkCreated = false,
         .errorMessage = "\u201E/t/files/x\u201C konnte nicht gel\u00f6scht werden: Zugriff verweigert",
         .keptOtherFileSystems = std::nullopt},
        {.id = "trash-5",
         .originalPath = "/a/b.txt",
         .trashedPath = std::nullopt,
         .symbolicLinkCreated = true,
         .errorMessage = "line\nbreak",
         .keptOtherFileSystems = std::nullopt},
    };
    // One object must serve all the calls below; a new one for each call would have nothing to
    // reuse.
    CleanupExecutor::JournalEncoding encoding;
    // The empty journal comes first, so going from an empty list to one entry is covered too.
    EXPECT_EQ(encoding.encode(journal), encodeJournal(journal));
    for (const CleanupJournalEntry& entry : entries) {
        journal.entries.push_back(entry);
        EXPECT_EQ(encoding.encode(journal), encodeJournal(journal));
    }
    // Added while the entries stay the same, so the encoder must notice a change outside the list
    // it reuses.
    journal.heldAside = HeldAsideItem{.id = "trash-4",
                                      .originalPath = "/a/c\xff",
                                      .heldAsidePath = "/a/.c\xff.0123",
                                      .device = 5,
                                      .inode = 7,
                                      .type = "file"};
    EXPECT_EQ(encoding.encode(journal), encodeJournal(journal));
    // Status and completion time change last, as at the end of a run. The part around the entries
    // has to be encoded anew even though no entry was added.
    journal.status = CleanupExecutionStatus::partialFailure;
    journal.completedAt = Timestamp{1700000100.2};
    EXPECT_EQ(encoding.encode(journal), encodeJournal(journal));
}

} // namespace

namespace {

TEST_F(CleanupExecutorTest, AJournalWriteFailingAfterAFailedLinkBecomesASecondEntry) {
    const NextBestAction action = duplicateAction("twice", 2);
    // Shared by reference between the two seams: the failing link switches it on and the next
    // write switches it off, which ties the write fault to the moment right after the link
    // failure.
    bool diskFull = false;
    CleanupExecutorSeams seams;
    seams.createSymlink = [&](const std::string&, const std::string& at) {
        diskFull = true; // the next journal write meets a full disk, the one after it does not
        throw PlatformError("symlink", at, EPERM);
    };
    // The return type is spelled out because the branches differ: -1 is an int, ::write gives
    // ssize_t. The flag is cleared before failing, so exactly one write is lost and the later ones
    // reach the disk.
    seams.fileOperations.write = [&](int fd, const void* bytes, std::size_t size) -> ssize_t {
        if (diskFull) {
            diskFull = false;
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, bytes, size);
    };
    const auto journal = CleanupExecutor::execute(action, prepared(action), kLink, journals, seams);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
    // One operation, two entries: the first tells of the link, the second of the journal write
    // that failed while noting it. Anyone counting entries must not take them for the number of
    // operations.
    ASSERT_EQ(journal.entries.size(), 2u);
    EXPECT_EQ(journal.entries[0].id, journal.entries[1].id);
    EXPECT_TRUE(journal.entries[0].errorMessage->starts_with("Der symbolische Link ist fehlgeschlagen"));
    EXPECT_TRUE(
        journal.entries[1].errorMessage->starts_with("Das Bereinigungsprotokoll konnte nicht geschrieben werden: "))
        << *journal.entries[1].errorMessage;
    EXPECT_NE(
        journal.entries[1].errorMessage->find("konnte nicht geschrieben werden: Kein Speicherplatz mehr auf dem Gerät"),
        std::string::npos)
        << *journal.entries[1].errorMessage;
    // This entry speaks of the journal and not of the item, so it names no place in the trash.
    EXPECT_FALSE(journal.entries[1].trashedPath);
    // The closing write works again and holds both entries, so the lost write leaves no gap in the
    // file.
    EXPECT_EQ(readWholeFile(journals + "/" + journal.id + ".json"), encodeJournal(journal));
    EXPECT_EQ(readWholeFile(copyPath(action, 1)), "same bytes\n"); // moved back
}

} // namespace

namespace {

// Bytes this process has read through read and pread so far (its threads included).
std::int64_t bytesReadSoFar() {
    // The rchar counter of /proc/self/io includes reads served from the page cache, so cached data
    // counts too. The label is 7 characters long and stoll stops at the line's end: from "rchar:
    // 1234" it gives 1234. The result is -1 if the file cannot be read or has no such counter.
    const std::string io = readWholeFile("/proc/self/io").value_or("");
    const auto at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// Two copies of an 8 GiB file holding 2 MiB of data: the proof and the deletion's second reading
// go by data extents, as the scan hashes such a file, so the holes are never read.
TEST_F(CleanupExecutorTest, ALargeSparsePairIsProvedAndDeletedWithoutReadingItsHoles) {
    // The optional keeps the mount in place until the test ends. Where mounting is not permitted,
    // the test runs on the tree's own file system.
    std::optional<TmpfsMount> memory;
    if (TmpfsMount::canMount()) {
        memory.emplace(home, "size=64m");
        // The new mount hides what was in home before, so the folder for the copies has to be made
        // again. It must happen before duplicateAction writes there.
        tree.mkdir("home/dup");
    }
    // 8 GiB is 8,589,934,592 bytes, too much for 32 bits, so the shift is done on a 64-bit value.
    constexpr std::int64_t kLogical = std::int64_t{8} << 30;
    NextBestAction action = duplicateAction("sparse", 2);
    const std::string bytes(1 << 20, 'q');
    for (int i = 0; i < 2; ++i) {
        const std::string path = copyPath(action, i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        // The second MiB of data starts at 4 GiB, leaving one hole between the two blocks and
        // another behind them. A reader that stopped at the first hole would miss this block.
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), kLogical / 2), static_cast<ssize_t>(bytes.size()));
        // Extends the file to its full length without writing, so each copy takes up about 2 MiB
        // and both fit into the 64 MiB mount.
        ASSERT_EQ(::ftruncate(fd, kLogical), 0);
        ::close(fd);
        // The action was made for the small files, so its sizes have to follow the rewritten ones.
        action.targets[static_cast<std::size_t>(i)].logicalBytes = kLogical;
    }
    // Read before the preparation, so the first proof counts towards the limit as well.
    const std::int64_t readBefore = bytesReadSoFar();
    const PreparedCleanupPlan plan = prepared(action, true);
    EXPECT_TRUE(plan.verificationFingerprint.starts_with("sha256:sparse:")) << plan.verificationFingerprint;
    const CleanupExecutionJournal journal = CleanupExecutor::execute(action, plan, kDelete, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(exists(copyPath(action, 1)));
    EXPECT_TRUE(exists(copyPath(action, 0)));
    // Two proofs and two readings before the deletion, 2 MiB each; every byte would be 32 GiB.
    EXPECT_LT(bytesReadSoFar() - readBefore, std::int64_t{64} << 20);
}

} // namespace
