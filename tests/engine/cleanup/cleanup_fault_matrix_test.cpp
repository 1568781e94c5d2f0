// Faults around an execution on real files: changed, swapped or special items, an unusable journal
// folder, a full disk and a crash after every step. Every case ends with each item the plan did not
// name as it was, and each named one in place, in the trash as journalled, or deleted as the method
// says.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/journal_path.h"
#include "support/file_checks.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using namespace quorvane::test;

using quorvane::test::exists;

namespace {

constexpr auto kMatrixTrash = CleanupExecutionMethod::moveToTrash;
constexpr auto kMatrixLink = CleanupExecutionMethod::replaceWithSymbolicLink;
constexpr auto kMatrixDelete = CleanupExecutionMethod::deletePermanently;

const std::string kMatrixPlanChangedText =
    "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.";

const std::string kGoneText = "Das Objekt liegt weder unter seinem Namen noch unter dem privaten Namen.";

bool inside(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

class CleanupFaultMatrix : public CleanupExecutionFixture {
protected:
    // Checks the tree against `before` once a run is over (or cut short): items the plan did not
    // name are unchanged and nothing new appeared beside them; a named item whose success the journal
    // records is in the trash (with a link in its place for the link method) or gone; every other
    // named item is in place, except at most `mayTakeUnlisted` taken by a run that ended before
    // writing it down. An entry that says its item is gone accounts for a missing one.
    void expectOutcome(const std::map<std::string, std::string>& before, const PreparedCleanupPlan& plan,
                       CleanupExecutionMethod method, const std::optional<CleanupExecutionJournal>& journal,
                       int mayTakeUnlisted = 1) {
        std::set<std::string> named;
        for (const auto& operation : plan.operations) {
            named.insert(operation.originalPath);
        }
        const auto isNamed = [&](const std::string& path) {
            for (const std::string& n : named) {
                if (inside(path, n)) {
                    return true;
                }
            }
            return false;
        };
        const auto ignored = [&](const std::string& path) { return inside(path, data) || inside(path, journals); };
        const auto now = treeState(tree.root());
        for (const auto& [path, state] : before) {
            if (!ignored(path) && !isNamed(path)) {
                EXPECT_EQ(now.count(path) ? now.at(path) : "<missing>", state) << path;
            }
        }
        for (const auto& [path, state] : now) {
            if (!ignored(path) && !isNamed(path)) {
                EXPECT_TRUE(before.count(path)) << "new item " << path;
            }
        }
        int takenUnlisted = 0;
        for (const auto& operation : plan.operations) {
            const std::string& path = operation.originalPath;
            const CleanupJournalEntry* done = nullptr;
            bool reportedGone = false;
            if (journal) {
                for (const auto& entry : journal->entries) {
                    if (entry.originalPath == path && !entry.errorMessage) {
                        done = &entry;
                    }
                    reportedGone = reportedGone || (entry.originalPath == path && entry.errorMessage &&
                                                    entry.errorMessage->find(kGoneText) != std::string::npos);
                }
            }
            const std::string was = before.count(path) ? before.at(path) : "<missing>";
            const std::string is = now.count(path) ? now.at(path) : "<missing>";
            if (!done) {
                if (reportedGone) {
                    EXPECT_EQ(is, "<missing>") << path;
                } else if (is != was) {
                    ++takenUnlisted;
                }
                continue;
            }
            if (method == kMatrixDelete) {
                EXPECT_EQ(is, "<missing>") << path;
                EXPECT_FALSE(done->trashedPath);
                continue;
            }
            // A link run's item is done only with its link in place, never when only moved.
            EXPECT_EQ(done->symbolicLinkCreated, method == kMatrixLink) << path;
            EXPECT_EQ(is, done->symbolicLinkCreated ? "link:" + plan.canonicalPath : "<missing>") << path;
            ASSERT_TRUE(done->trashedPath) << path;
            const auto trashed = treeState(*done->trashedPath);
            EXPECT_EQ(trashed.count(*done->trashedPath) ? trashed.at(*done->trashedPath) : "<missing>", was) << path;
        }
        EXPECT_LE(takenUnlisted, mayTakeUnlisted);
    }

    std::optional<CleanupExecutionJournal> journalIfAny() const {
        if (journalFiles().empty()) {
            return std::nullopt;
        }
        return onlyJournal();
    }
};

TEST_F(CleanupFaultMatrix, AFileChangedAfterConfirmationIsRefusedWhateverTheMethod) {
    // Same size, other bytes, the modification time put back: the scan's checks cannot see it, the
    // change time that the write and the restore moved does.
    for (const auto method : {kMatrixTrash, kMatrixLink, kMatrixDelete}) {
        SCOPED_TRACE(static_cast<int>(method));
        const NextBestAction action = duplicateAction("changed" + std::to_string(static_cast<int>(method)), 3);
        const PreparedCleanupPlan plan = prepared(action, method == kMatrixDelete);
        const std::string changed = copyPath(action, 2);
        struct stat was {};
        ASSERT_EQ(::lstat(changed.c_str(), &was), 0);
        tree.write(changed.substr(tree.root().size() + 1), "SAME BYTES\n");
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, changed.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        const auto before = treeState(tree.root());

        try {
            CleanupExecutor::execute(action, plan, method, journals);
            FAIL() << "ran over a changed file";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::planChanged);
        }
        EXPECT_FALSE(journalIfAny());
        EXPECT_EQ(treeState(tree.root()), before);
    }
}

TEST_F(CleanupFaultMatrix, EveryCopyChangedAlikeMakesTheConfirmedDigestStale) {
    const NextBestAction action = duplicateAction("alike", 3);
    const PreparedCleanupPlan plan = prepared(action, true);
    for (int i = 0; i < 3; ++i) {
        tree.write(copyPath(action, i).substr(tree.root().size() + 1), "SAME BYTES\n");
    }
    const auto before = treeState(tree.root());
    try {
        CleanupExecutor::execute(action, plan, kMatrixDelete, journals);
        FAIL() << "ran";
    } catch (const CleanupExecutionError& error) {
        EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::planChanged);
    }
    EXPECT_FALSE(journalIfAny());
    expectOutcome(before, plan, kMatrixDelete, std::nullopt);
}

TEST_F(CleanupFaultMatrix, ASwappedInLinkOrFifoIsRefusedBeforeOrAtItsOperation) {
    struct Case {
        const char* name;
        bool fifo;
        bool afterPreparation; // swapped in once the journal was first written
        CleanupExecutionMethod method;
    };
    const std::vector<Case> cases = {
        {"link before", false, false, kMatrixDelete},     {"link after", false, true, kMatrixDelete},
        {"link after, trash", false, true, kMatrixTrash}, {"fifo before", true, false, kMatrixTrash},
        {"fifo after", true, true, kMatrixDelete},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NextBestAction action = duplicateAction("swap" + std::to_string(++n), 3);
        const PreparedCleanupPlan plan = prepared(action);
        const std::string victim = copyPath(action, 2);
        const auto swap = [&] {
            ASSERT_EQ(::unlink(victim.c_str()), 0);
            if (c.fifo) {
                ASSERT_EQ(::mkfifo(victim.c_str(), 0644), 0);
            } else {
                ASSERT_EQ(::symlink(copyPath(action, 0).c_str(), victim.c_str()), 0);
            }
        };
        const std::string folder = journals + "/" + std::to_string(n);
        std::map<std::string, std::string> before;
        if (!c.afterPreparation) {
            swap();
            before = treeState(tree.root());
            EXPECT_THROW(CleanupExecutor::execute(action, plan, c.method, folder), CleanupPlanPreparationError);
            expectOutcome(before, plan, c.method, std::nullopt);
            continue;
        }
        before = treeState(tree.root());
        CleanupExecutorSeams seams;
        seams.afterStep = [&](int step) {
            if (step == 1) {
                swap();
                before = treeState(tree.root());
            }
        };
        const auto journal = CleanupExecutor::execute(action, plan, c.method, folder, seams);
        EXPECT_EQ(journal.status, CleanupExecutionStatus::partialFailure);
        ASSERT_EQ(journal.entries.size(), 2u);
        EXPECT_EQ(journal.entries[1].errorMessage, kMatrixPlanChangedText);
        expectOutcome(before, plan, c.method, journal);
        EXPECT_EQ(readWholeFile(copyPath(action, 0)), "same bytes\n");
    }
}

TEST_F(CleanupFaultMatrix, AJournalFolderThatCannotBeUsedStopsTheRunBeforeAnything) {
    const NextBestAction action = duplicateAction("nojournal", 3);
    const PreparedCleanupPlan plan = prepared(action);
    tree.write("home/journals", "a file where the folder should be");
    const auto before = treeState(tree.root());
    for (const std::string& folder : {journals, journals + "/below"}) {
        try {
            CleanupExecutor::execute(action, plan, kMatrixTrash, folder);
            ADD_FAILURE() << "ran";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::journalUnavailable);
            EXPECT_TRUE(error.description().starts_with("Das Bereinigungsprotokoll konnte nicht geschrieben werden: "))
                << error.description();
        }
    }
    expectOutcome(before, plan, kMatrixTrash, std::nullopt);
    EXPECT_EQ(treeState(tree.root()), before);
}

TEST_F(CleanupFaultMatrix, AnUnwritableJournalFolderStopsTheRunBeforeAnything) {
    const NextBestAction action = duplicateAction("readonly", 3);
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.mkdir("home/journals", 0500);
    ASSERT_EQ(::chown(journals.c_str(), kUnprivilegedID, kUnprivilegedID), 0);
    const auto before = treeState(tree.root());
    runAsUnprivilegedUser([&] {
        try {
            CleanupExecutor::execute(action, plan, kMatrixTrash, journals);
            ADD_FAILURE() << "ran";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::journalUnavailable);
            EXPECT_NE(error.description().find("Zugriff verweigert"), std::string::npos) << error.description();
        }
    });
    EXPECT_EQ(treeState(tree.root()), before);
}

TEST_F(CleanupFaultMatrix, AFullDiskWhileWritingTheJournalLeavesItsLastCompleteVersion) {
    // Three operations: writes are steps 1, 3, 5, 7 and 8 (the journal and its record, a line per
    // operation, the journal). The write seam fails from the step named on, so the next write is the
    // one that meets the full disk; settling then finds what the run did past its last line.
    struct Case {
        const char* name;
        int armedAfterStep; // 0: from the start
        std::size_t entriesSettled;
        bool fileExpected;
    };
    const std::vector<Case> cases = {{"write 1", 0, 0, false}, {"write 2", 1, 1, true}, {"write n + 2", 7, 3, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NextBestAction action = duplicateAction("full" + std::to_string(++n), 4);
        const PreparedCleanupPlan plan = prepared(action);
        const std::string folder = journals + "/" + std::to_string(n);
        const auto before = treeState(tree.root());
        bool full = c.armedAfterStep == 0;
        std::string lastVersion;
        CleanupExecutorSeams seams;
        seams.fileOperations.write = [&](int fd, const void* bytes, std::size_t size) -> ssize_t {
            if (full) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, bytes, size);
        };
        seams.afterStep = [&](int step) {
            if (const auto names = folderNames(folder); !names.empty()) {
                lastVersion = *readWholeFile(folder + "/" + names.front());
            }
            full = full || step == c.armedAfterStep;
        };
        try {
            CleanupExecutor::execute(action, plan, kMatrixTrash, folder, seams);
            ADD_FAILURE() << "the journal was written";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::journalUnavailable);
            EXPECT_NE(error.description().find("Kein Speicherplatz mehr auf dem Gerät"), std::string::npos)
                << error.description();
        }
        const auto names = folderNames(folder);
        if (!c.fileExpected) {
            EXPECT_TRUE(names.empty());
            expectOutcome(before, plan, kMatrixTrash, std::nullopt);
            continue;
        }
        ASSERT_EQ(names.size(), 2u); // the journal and its record, no temporary file left behind
        const auto bytes = readWholeFile(folder + "/" + names.front());
        EXPECT_EQ(bytes, lastVersion);
        EXPECT_EQ(CleanupExecutionJournal::fromJson(Json::parse(*bytes)).status, CleanupExecutionStatus::started);
        CleanupExecutor::settleInterruptedRuns(folder);
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{names.front()});
        const auto journal =
            CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + names.front())));
        EXPECT_NE(journal.status, CleanupExecutionStatus::started);
        const auto done = std::count_if(journal.entries.begin(), journal.entries.end(),
                                        [](const CleanupJournalEntry& entry) { return !entry.errorMessage; });
        EXPECT_EQ(static_cast<std::size_t>(done), c.entriesSettled);
        expectOutcome(before, plan, kMatrixTrash, journal, 0);
    }
}

NextBestAction folderAction(const std::string& id, ActionVerificationKind kind, const std::vector<std::string>& hints) {
    NextBestAction action;
    action.id = id;
    action.title = "Ordner " + id;
    action.verificationKind = kind;
    for (std::size_t i = 0; i < hints.size(); ++i) {
        action.targets.push_back(ActionTarget{.id = id + "-t" + std::to_string(i),
                                              .nodeID = std::nullopt,
                                              .pathHint = hints[i],
                                              .logicalBytes = 10,
                                              .affectedItems = 3});
    }
    return action;
}

TEST_F(CleanupFaultMatrix, AFifoInsideACopiedFolderNeverHangsTheRun) {
    struct Case {
        const char* name;
        bool afterPreparation;
        CleanupExecutionMethod method;
    };
    // Once the run has begun, the tree is read again where it arrived (aside or in the trash) and
    // found changed: it goes back as a whole.
    const std::vector<Case> cases = {
        {"before", false, kMatrixDelete}, {"after, delete", true, kMatrixDelete}, {"after, trash", true, kMatrixTrash}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = "home/folders" + std::to_string(++n);
        for (const char* copy : {"/a", "/b"}) {
            tree.write(base + copy + "/x", "xx");
            tree.write(base + copy + "/sub/y", "yyy");
        }
        const NextBestAction action =
            folderAction("identical" + std::to_string(n), ActionVerificationKind::exactDirectory,
                         {"~/folders" + std::to_string(n) + "/a", "~/folders" + std::to_string(n) + "/b"});
        const PreparedCleanupPlan plan = prepared(action);
        ASSERT_EQ(plan.operations.size(), 1u);
        const std::string fifo = plan.operations[0].originalPath + "/sub/pipe";
        const std::string folder = journals + "/" + std::to_string(n);
        std::map<std::string, std::string> before;
        if (!c.afterPreparation) {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
            before = treeState(tree.root());
            EXPECT_THROW(CleanupExecutor::execute(action, plan, c.method, folder), CleanupPlanPreparationError);
            expectOutcome(before, plan, c.method, std::nullopt);
            continue;
        }
        CleanupExecutorSeams seams;
        seams.afterStep = [&](int step) {
            if (step == 1) {
                ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
                before = treeState(tree.root());
            }
        };
        const auto journal = CleanupExecutor::execute(action, plan, c.method, folder, seams);
        EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
        expectOutcome(before, plan, c.method, journal);
        // The changed copy is back in place as a whole, the FIFO with it.
        const auto now = treeState(plan.operations[0].originalPath);
        for (const auto& [path, state] : before) {
            if (inside(path, plan.operations[0].originalPath)) {
                EXPECT_EQ(now.count(path) ? now.at(path) : "<missing>", state) << path;
            }
        }
        EXPECT_EQ(now.count(fifo), 1u);
        EXPECT_EQ(journal.entries.at(0).errorMessage, kMatrixPlanChangedText);
    }
}

// The mount is met only as the run removes: what stays is counted as kept, the run completes.
TEST_F(CleanupFaultMatrix, AMountInsideAFolderStaysWholeUnderPermanentDeletion) {
    tree.write("home/cache/junk/a", "a");
    tree.write("home/cache/junk/mnt/kept-elsewhere", "not ours");
    const NextBestAction action =
        folderAction("reclaim-junk", ActionVerificationKind::reclaimableDirectory, {"~/cache/junk"});
    const PreparedCleanupPlan plan = prepared(action);
    const std::string mounted = home + "/cache/junk/mnt";

    // A link in place of the folder would point at itself.
    EXPECT_THROW(CleanupExecutor::execute(action, plan, kMatrixLink, journals), CleanupExecutionError);

    CleanupExecutorSeams seams;
    seams.fileOperations.folderMount = otherMountWhere([&](const std::string& path) { return inside(path, mounted); });
    const auto journal = CleanupExecutor::execute(action, plan, kMatrixDelete, journals, seams);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_FALSE(journal.entries[0].errorMessage);
    EXPECT_EQ(journal.entries[0].keptOtherFileSystems, 1);
    EXPECT_EQ(readWholeFile(mounted + "/kept-elsewhere"), "not ours");
    EXPECT_FALSE(exists(home + "/cache/junk/a"));
    EXPECT_EQ(folderNames(home + "/cache/junk"), std::vector<std::string>{"mnt"});
}

// Cut short after any step and settled, the journal names each item the run removed, moved or
// linked, none more and none fewer, is finished, and its record is gone.
TEST_F(CleanupFaultMatrix, ACrashAfterAnyStepLeavesAJournalThatSettlesToExactlyTheDoneOperations) {
    int n = 0;
    for (const CleanupExecutionMethod method : {kMatrixTrash, kMatrixLink, kMatrixDelete}) {
        // Steps per operation: its disk step(s) and its line (a permanent deletion also names the
        // item before its rename); then the final write.
        const int perOperation = method == kMatrixTrash ? 2 : method == kMatrixLink ? 3 : 4;
        const int steps = 1 + 3 * perOperation + 1;
        for (int k = 1; k <= steps + 1; ++k) {
            SCOPED_TRACE(std::string(toWire(method)) + " crash after step " + std::to_string(k));
            const NextBestAction action = duplicateAction("crash" + std::to_string(++n), 4);
            const PreparedCleanupPlan plan = prepared(action);
            const std::string folder = journals + "/" + std::to_string(n);
            const auto before = treeState(tree.root());
            const int exitCode = runUntilCrash(action, plan, method, folder, k);
            ASSERT_EQ(exitCode, k <= steps ? 0 : 3);
            const bool finished = k >= steps;
            const auto names = folderNames(folder);
            ASSERT_EQ(names.size(), k > steps ? 1u : 2u); // the record goes right after the last write
            const auto read = [&] {
                return CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + names[0])));
            };
            const CleanupExecutionJournal cut = read();
            EXPECT_EQ(cut.status, finished ? CleanupExecutionStatus::completed : CleanupExecutionStatus::started);
            const auto report = CleanupExecutor::settleInterruptedRuns(folder);
            const CleanupExecutionJournal journal = read();
            EXPECT_TRUE(journal.completedAt);
            EXPECT_NE(journal.status, CleanupExecutionStatus::started);
            EXPECT_FALSE(journal.heldAside);
            EXPECT_EQ(folderNames(folder), std::vector<std::string>{names[0]});
            if (finished) {
                EXPECT_EQ(journal, cut);
                EXPECT_TRUE(report.empty());
            } else {
                ASSERT_FALSE(report.empty());
                const SettledItem& run = report.back();
                EXPECT_EQ(run.outcome, SettledItem::Outcome::interrupted);
                EXPECT_EQ(run.itemsPlanned, 3);
                EXPECT_TRUE(run.copies);
                std::int64_t done = 0;
                for (const auto& entry : journal.entries) {
                    done += entry.errorMessage ? 0 : 1;
                }
                EXPECT_EQ(run.itemsDone, done);
            }
            expectOutcome(before, plan, method, journal, 0);
        }
    }
}

TEST_F(CleanupFaultMatrix, TheNextRunPutsBackAnItemCutShortUnderItsPrivateNameBeforeItLooksForIt) {
    const NextBestAction action = duplicateAction("again", 3, "the copy\n");
    const std::string folder = journals + "/again";
    ASSERT_EQ(runUntilCrash(action, prepared(action), kMatrixDelete, folder, 3), 0); // right after the rename
    ASSERT_FALSE(exists(copyPath(action, 1)));
    const std::string first = folderNames(folder).at(0);

    // Its copy is missing now, so only a run that first settles the journal can prepare the plan.
    const PreparedCleanupPlan plan = [&] {
        const auto report = CleanupExecutor::settleInterruptedRuns(folder);
        EXPECT_EQ(report.size(), 2u);
        EXPECT_EQ(report.at(0), (SettledItem{.journalID = first.substr(0, first.size() - 5),
                                             .originalPath = copyPath(action, 1),
                                             .heldAsidePath = report.empty() ? "" : report[0].heldAsidePath,
                                             .outcome = SettledItem::Outcome::restored}));
        EXPECT_EQ(report.at(1).outcome, SettledItem::Outcome::interrupted);
        EXPECT_EQ(report.at(1).itemsDone, 0);
        EXPECT_EQ(report.at(1).itemsPlanned, 2);
        return prepared(action);
    }();
    const auto settled = CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + first)));
    EXPECT_EQ(settled.status, CleanupExecutionStatus::failed);
    EXPECT_FALSE(settled.heldAside);
    EXPECT_EQ(readWholeFile(copyPath(action, 1)), "the copy\n");
    EXPECT_EQ(CleanupExecutor::execute(action, plan, kMatrixDelete, folder).status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(exists(copyPath(action, 1)));
    EXPECT_EQ(folderNames(home + "/dup"), std::vector<std::string>{"again-c0"});
}

TEST_F(CleanupFaultMatrix, ExecuteSettlesAJournalCutShortBeforeItsRepreparation) {
    const NextBestAction action = duplicateAction("settle", 2, "the copy\n");
    const PreparedCleanupPlan plan = prepared(action);
    const std::string folder = journals + "/settle";
    ASSERT_EQ(runUntilCrash(action, plan, kMatrixDelete, folder, 3), 0);
    ASSERT_FALSE(exists(copyPath(action, 1)));
    // The confirmed plan, run again: the copy is back before the re-preparation looks for it, but
    // moved and back it is no longer as confirmed, so the plan must be confirmed afresh.
    EXPECT_THROW(CleanupExecutor::execute(action, plan, kMatrixDelete, folder), CleanupExecutionError);
    EXPECT_EQ(readWholeFile(copyPath(action, 1)), "the copy\n");
    const auto names = folderNames(folder);
    ASSERT_EQ(names.size(), 1u);
    const auto settled = CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + names[0])));
    EXPECT_EQ(settled.status, CleanupExecutionStatus::failed);
    EXPECT_EQ(folderNames(home + "/dup"), (std::vector<std::string>{"settle-c0", "settle-c1"}));
}

TEST_F(CleanupFaultMatrix, AnItemCutShortUnderItsPrivateNameStaysThereWhenItsNameWasTaken) {
    const NextBestAction action = duplicateAction("taken", 2, "the copy\n");
    const PreparedCleanupPlan plan = prepared(action);
    const std::string folder = journals + "/taken";
    ASSERT_EQ(runUntilCrash(action, plan, kMatrixDelete, folder, 3), 0); // right after the rename
    const std::string path = copyPath(action, 1);
    ASSERT_FALSE(exists(path));
    tree.write("home/dup/taken-c1", "someone else's file\n");
    const auto names = folderNames(folder);
    ASSERT_EQ(names.size(), 2u); // the journal and its record, which names the item held aside
    const auto read = [&] {
        return CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + names[0])));
    };
    const std::string record = *readWholeFile(folder + "/" + names[1]);
    const auto held = HeldAsideItem::fromJson(Json::parse(record.substr(record.rfind("{\"heldAside\"")))["heldAside"]);
    EXPECT_EQ(held.originalPath, path);

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[1].outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(report[0].outcome, SettledItem::Outcome::heldAside);
    EXPECT_EQ(report[0].originalPath, path);
    EXPECT_EQ(report[0].heldAsidePath, held.heldAsidePath);
    const CleanupExecutionJournal journal = read();
    EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
    EXPECT_TRUE(journal.completedAt);
    EXPECT_EQ(journal.heldAside, held);
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_NE(journal.entries[0].errorMessage.value_or("").find(held.heldAsidePath), std::string::npos);
    EXPECT_EQ(readWholeFile(held.heldAsidePath), "the copy\n");
    EXPECT_EQ(readWholeFile(path), "someone else's file\n");
    // A finished journal is not settled again, nor reported again.
    EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(folder).empty());
    EXPECT_EQ(read(), journal);
}

// A batch of 200 copies in ten plans, moved to the trash or deleted by a child killed with SIGKILL
// right after step k of the run: each copy is in place with its bytes, in the trash with its
// .trashinfo, or deleted as its journal says (after the next run's settling, which puts back a copy
// the kill left under a private name), and each journal parses and lists only operations that were
// done, or ends with the one the kill cut short. The home folder is a tmpfs where the test may mount
// one, so some 230 runs do not wait on the disk's flushes; the trash is then the one at the top of
// that file system.
// Its own suite: it starts no threads, and the child runs need not run under ThreadSanitizer.
class CleanupBatchCrash : public CleanupFaultMatrix, public ::testing::WithParamInterface<CleanupExecutionMethod> {};

TEST_P(CleanupBatchCrash, ASigkillAtAnyStepOfATwoHundredFileBatchLosesNothing) {
    const CleanupExecutionMethod method = GetParam();
    std::optional<TmpfsMount> fast;
    std::string trash = data + "/Trash";
    std::string trashTop = "/";
    if (TmpfsMount::canMount()) {
        fast.emplace(home, "size=256m");
        tree.mkdir("home/dup");
        trash = home + "/.Trash-" + std::to_string(::geteuid());
        trashTop = home;
    }
    constexpr int kPlans = 10;
    constexpr int kCopiesRemoved = 20;
    // Per plan: the first write, per copy a move and a write (a permanent deletion: a write naming
    // the private name, the rename, the removal and a write), the final write.
    const int perCopy = method == kMatrixDelete ? 4 : 2;
    const int perPlan = 1 + perCopy * kCopiesRemoved + 1;
    const int steps = kPlans * perPlan;
    // Under AddressSanitizer each child costs seconds: every nineteenth step there (trash) or every
    // 47th (permanent deletion, twice the steps), still every kind of step at shifting places in the
    // plans. Elsewhere every step of the first plan, then every fifth (trash) or 23rd (permanent
    // deletion) at shifting places in the later plans, so a loaded machine finishes well within the
    // test's time limit.
#if defined(__SANITIZE_ADDRESS__)
    const auto next = [&](int k) { return k + (method == kMatrixDelete ? 47 : 19); };
#else
    const auto next = [&](int k) { return k < perPlan ? k + 1 : k + (method == kMatrixDelete ? 23 : 5); };
#endif
    for (int k = 1; k <= steps; k = next(k)) {
        SCOPED_TRACE("killed after step " + std::to_string(k));
        std::vector<NextBestAction> actions;
        std::map<std::string, std::string> keepers;
        for (int p = 0; p < kPlans; ++p) {
            const std::string id = "k" + std::to_string(k) + "p" + std::to_string(p);
            actions.push_back(duplicateAction(id, kCopiesRemoved + 1, "copy of " + id + "\n"));
            keepers[id] = actions.back().targets[0].id;
        }
        const PreparedCleanupBatch batch = CleanupBatchPlanPreparer::prepare(actions, keepers, false, false, {});
        const std::string folder = journals + "/" + std::to_string(k);
        std::map<std::string, CleanupExecutionMethod> methods;
        for (const auto& action : actions) {
            methods[action.id] = method;
        }

        const pid_t child = ::fork();
        if (child == 0) {
            int done = 0;
            CleanupExecutorSeams seams;
            seams.afterStep = [&](int) {
                if (++done == k) {
                    ::kill(::getpid(), SIGKILL);
                }
            };
            try {
                CleanupBatchExecutor::execute(actions, batch, methods, folder, {}, seams);
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        CleanupExecutor::settleInterruptedRuns(folder);

        std::set<std::string> done;
        std::set<std::string> reportedGone;
        for (const std::string& name : folderNames(folder)) {
            ASSERT_TRUE(name.starts_with("cleanup-") && name.ends_with(".json")) << name;
            const auto journal = CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + name)));
            EXPECT_FALSE(journal.heldAside);
            for (std::size_t i = 0; i < journal.entries.size(); ++i) {
                const CleanupJournalEntry& entry = journal.entries[i];
                if (entry.errorMessage) {
                    // Only the operation the kill cut short, settled afterwards.
                    EXPECT_EQ(i + 1, journal.entries.size());
                    if (entry.errorMessage->find(kGoneText) != std::string::npos) {
                        reportedGone.insert(entry.originalPath);
                    } else {
                        EXPECT_TRUE(exists(entry.originalPath)) << entry.originalPath;
                    }
                    continue;
                }
                EXPECT_EQ(entry.trashedPath.has_value(), method != kMatrixDelete);
                EXPECT_FALSE(exists(entry.originalPath)) << entry.originalPath;
                done.insert(entry.originalPath);
            }
        }
        std::map<std::string, std::string> trashedFrom; // original path -> trashed file
        for (const std::string& name : folderNames(trash + "/info")) {
            const std::string info = *readWholeFile(trash + "/info/" + name);
            const auto start = info.find("Path=") + 5;
            const std::string trashed = trash + "/files/" + name.substr(0, name.size() - 10);
            EXPECT_TRUE(exists(trashed)) << trashed;
            // A top folder's trash records paths relative to that folder.
            std::string original = journalpath::percentDecoded(info.substr(start, info.find('\n', start) - start));
            if (!original.starts_with("/")) {
                original = trashTop + "/" + original;
            }
            trashedFrom[original] = trashed;
        }
        for (const auto& action : actions) {
            for (int i = 0; i < kCopiesRemoved + 1; ++i) {
                const std::string path = copyPath(action, i);
                const std::string bytes = "copy of " + action.id + "\n";
                if (exists(path)) {
                    EXPECT_EQ(readWholeFile(path), bytes) << path;
                    EXPECT_FALSE(done.count(path)) << path;
                } else if (method == kMatrixDelete) {
                    EXPECT_TRUE(done.count(path) || reportedGone.count(path)) << "lost " << path;
                    EXPECT_NE(i, 0) << "the kept copy went";
                } else {
                    ASSERT_TRUE(trashedFrom.count(path)) << "lost " << path;
                    EXPECT_EQ(readWholeFile(trashedFrom[path]), bytes) << path;
                    EXPECT_NE(i, 0) << "the kept copy went";
                    // None fewer: each copy in the trash is named by its journal.
                    EXPECT_TRUE(done.count(path)) << "unnamed " << path;
                }
            }
        }
        // Nothing else beside the copies: no item left under a private name.
        for (const std::string& name : folderNames(home + "/dup")) {
            EXPECT_FALSE(name.starts_with(".")) << name;
        }
        // Nothing of this round stays for the next one.
        std::filesystem::remove_all(trash);
        std::filesystem::remove_all(folder);
        for (const std::string& name : folderNames(home + "/dup")) {
            std::filesystem::remove_all(home + "/dup/" + name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, CleanupBatchCrash, ::testing::Values(kMatrixTrash, kMatrixDelete),
                         [](const auto& param) {
                             return std::string(param.param == kMatrixTrash ? "Trash" : "Delete");
                         });

} // namespace

namespace {

TEST_F(CleanupFaultMatrix, ALinkRunCutShortBetweenTheMoveAndTheLinkIsNeverCountedAsLinked) {
    const NextBestAction action = duplicateAction("halflink", 3, "the copy\n");
    const std::string folder = journals + "/halflink";
    // Step 1 writes the journal and its record, step 2 moves the first copy into the trash.
    ASSERT_EQ(runUntilCrash(action, prepared(action), kMatrixLink, folder, 2), 0);
    ASSERT_FALSE(exists(copyPath(action, 1)));

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back().outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(report.back().itemsDone, 0);
    const std::string name = folderNames(folder).at(0);
    const auto journal = CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + name)));
    EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
    for (const CleanupJournalEntry& entry : journal.entries) {
        EXPECT_FALSE(entry.symbolicLinkCreated) << entry.originalPath;
        EXPECT_TRUE(entry.errorMessage) << entry.originalPath;
    }
    // Back under its name, with its bytes: neither lost nor replaced by a link.
    EXPECT_EQ(readWholeFile(copyPath(action, 1)), "the copy\n");
}

} // namespace
