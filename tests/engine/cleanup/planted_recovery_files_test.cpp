// Settling trusts only what a run of its own wrote: journals and records altered or planted in a real
// journal folder beside real trashes change nothing outside their own plan; an emptied trash's items
// are counted removed only from the files/ the run held; a journal without a record, or a record
// beside a finished journal, is closed without naming the kept copy and without losing an entry.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_record.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/trash_names.h"
#include "engine/support/unique_fd.h"
#include "support/file_checks.h"
#include "support/unprivileged_child.h"

namespace quorvane::test {
namespace {

namespace trash_names = platform::trash_names;

constexpr auto kPlantedEmptying = CleanupExecutionMethod::deletePermanently;

// Steps of an emptying: 1 the journal and its record, 2 the private folder named, then per item its
// move aside, its removal (with its .trashinfo) and its line. After step 4 the first item is removed
// and its line not yet written.
constexpr int kFirstRemovedNoLine = 4;

// A run cut short: where its trash, journal and record lie.
struct KilledRun {
    std::string trash;
    std::string folder; // the journal folder
    std::string journal;
    std::string record;
    std::string first; // the name in files/ of the plan's first item (a trash is listed in no set order)
    std::string second;
};

std::string textOf(const std::string& path) { return readWholeFile(path).value_or(""); }

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

CleanupExecutionJournal journalAt(const std::string& path) {
    return CleanupExecutionJournal::fromJson(Json::parse(textOf(path)));
}

void alterJournal(const KilledRun& run, const std::function<void(CleanupExecutionJournal&)>& change) {
    CleanupExecutionJournal journal = journalAt(run.journal);
    change(journal);
    writeText(run.journal, encodeJournal(journal));
}

// Where an emptying of the trash at `trash` holds its items: a private name of files/ beside it.
std::string privateBeside(const std::string& trash) {
    return trash + "/" + platform::privateName(std::string(trash_names::kFiles));
}

class PlantedRecoveryFiles : public CleanupExecutionFixture {
protected:
    // A web site's folder holding files/ and info/, which is no trash.
    std::string webFolder() {
        const std::string web = tree.mkdir("home/web");
        tree.mkdir("home/web/files");
        tree.mkdir("home/web/info");
        tree.write("home/web/files/b", "a web page\n");
        tree.write("home/web/info/a.trashinfo", "not a trash's record\n");
        return web;
    }

    // A trash of its own (the data folder `dataName`, this test's trash in use) holding a, b and c,
    // emptied by a run cut short after `step`.
    KilledRun killEmptying(const std::string& dataName, int step) {
        tree.mkdir(dataName + "/Trash/files");
        tree.mkdir(dataName + "/Trash/info");
        const std::string dataFolder = *platform::realPath(tree.path(dataName));
        ::setenv("XDG_DATA_HOME", dataFolder.c_str(), 1);
        KilledRun run{.trash = dataFolder + "/" + std::string(trash_names::kHomeTrash),
                      .folder = journals + "/" + dataName,
                      .journal = "",
                      .record = "",
                      .first = "",
                      .second = ""};
        for (const std::string name : {"a", "b", "c"}) {
            writeText(trash_names::itemPathIn(run.trash, name), name + " bytes\n");
            writeInfo(run.trash, name);
        }
        NextBestAction action;
        action.id = "reclaim-trash";
        action.verificationKind = ActionVerificationKind::reclaimableDirectory;
        action.targets = {ActionTarget{.id = "target-trash",
                                       .nodeID = std::nullopt,
                                       .pathHint = run.trash,
                                       .logicalBytes = 30,
                                       .affectedItems = 3}};
        EXPECT_EQ(runUntilCrash(action, prepared(action), kPlantedEmptying, run.folder, step), 0);
        for (const std::string& name : folderNames(run.folder)) {
            (name.ends_with(".record") ? run.record : run.journal) = run.folder + "/" + name;
        }
        std::istringstream lines(textOf(run.record));
        std::string line;
        for (std::string* name : {&run.first, &run.first, &run.second}) {
            std::getline(lines, line);
            if (line.starts_with("{\"plan\"")) {
                *name = platform::lastPathComponent(Json::parse(line)["plan"]["path"].get<std::string>());
            }
        }
        return run;
    }

    static void writeInfo(const std::string& trash, const std::string& name) {
        writeText(trash_names::recordPathIn(trash, name),
                  "[Trash Info]\nPath=/somewhere/" + name + "\nDeletionDate=2024-01-01T00:00:00\n");
    }

    // The whole tree but the file in which settling remembers what it refused.
    std::map<std::string, std::string> stateOfAll() const {
        auto state = treeState(tree.path(""));
        std::erase_if(state, [](const auto& item) { return item.first.ends_with("/refused-journals"); });
        return state;
    }
};

} // namespace

// A journal or record of an emptying altered to name anything but its own trash's files/ (an item
// elsewhere or below a name, another trash, a folder that is no trash, a hold that is not the private
// folder beside that files/, a method no emptying runs) is folded nowhere: nothing in the whole tree
// changes (the run's private folder and every .trashinfo stay), and it is named once.
TEST_F(PlantedRecoveryFiles, AnAlteredEmptyingChangesNothingAndIsNamedOnce) {
    struct Case {
        const char* what;
        std::function<void(const KilledRun&)> alter;
    };
    const std::string web = webFolder();
    tree.write("home/Documents/c", "a letter\n");
    const std::vector<Case> cases{
        {"a plan line naming an item outside the trash's files/",
         [&](const KilledRun& run) {
             writeText(run.record,
                       replaced(textOf(run.record), trash_names::itemPathIn(run.trash, "c"), home + "/Documents/c"));
         }},
        {"a plan line naming an item below a name in files/",
         [&](const KilledRun& run) {
             writeText(run.record, replaced(textOf(run.record), trash_names::itemPathIn(run.trash, "c"),
                                            trash_names::itemPathIn(run.trash, "sub/c")));
         }},
        {"the journal naming another folder as its trash",
         [&](const KilledRun& run) {
             alterJournal(run, [&](CleanupExecutionJournal& journal) { journal.canonicalPath = web; });
         }},
        {"journal and record naming a folder that is no trash",
         [&](const KilledRun& run) {
             struct stat files {};
             ASSERT_EQ(::stat((web + "/files").c_str(), &files), 0);
             std::string record = replaced(textOf(run.record), run.trash, web);
             const std::string head = record.substr(0, record.find('\n'));
             Json parsed = Json::parse(head);
             parsed["files"] = Json{{"device", static_cast<std::int64_t>(files.st_dev)},
                                    {"inode", static_cast<std::int64_t>(files.st_ino)}};
             writeText(run.record, parsed.dump() + record.substr(head.size()));
             alterJournal(run, [&](CleanupExecutionJournal& journal) {
                 journal.canonicalPath = web;
                 journal.heldAside->originalPath = web + "/files";
                 journal.heldAside->heldAsidePath = privateBeside(web);
             });
         }},
        {"a hold of the trash's contents in the record",
         [&](const KilledRun& run) {
             std::ofstream(run.record, std::ios::app) << cleanuprecord::heldAsideLine(
                 HeldAsideItem{.id = "operation-target-trash",
                               .originalPath = trash_names::itemPathIn(run.trash, run.first),
                               .heldAsidePath = run.trash + "/" + platform::privateName(run.first),
                               .device = 1,
                               .inode = 1,
                               .type = "contents"});
         }},
        {"the journal's hold beside another files/",
         [&](const KilledRun& run) {
             alterJournal(run, [&](CleanupExecutionJournal& journal) {
                 journal.heldAside->originalPath = web + "/files";
                 journal.heldAside->heldAsidePath = privateBeside(web);
             });
         }},
        {"a method no emptying runs",
         [&](const KilledRun& run) {
             alterJournal(
                 run, [](CleanupExecutionJournal& journal) { journal.method = CleanupExecutionMethod::moveToTrash; });
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KilledRun run = killEmptying("data" + std::to_string(index++), kFirstRemovedNoLine);
        ASSERT_FALSE(run.record.empty());
        writeInfo(run.trash, run.first); // a record of the item the run removed, left for settling to remove
        c.alter(run);
        const auto before = stateOfAll();

        const auto report = CleanupExecutor::settleInterruptedRuns(run.folder);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].outcome, SettledItem::Outcome::leftAlone);
        EXPECT_EQ(stateOfAll(), before);
        EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(run.folder).empty()); // named once
        EXPECT_EQ(stateOfAll(), before);
    }
}

// After a kill, an item gone from the emptied trash's files/ is counted removed (and its .trashinfo
// goes) only when files/ is the folder the run held: not when files/ was replaced meanwhile, and not
// for an item that stands in files/ again.
TEST_F(PlantedRecoveryFiles, AnItemGoneFromFilesIsTheRunsOnlyFromTheFolderItHeld) {
    struct Case {
        const char* what;
        std::function<void(const KilledRun&)> change;
        std::int64_t done;
        bool infoStays;
    };
    const std::vector<Case> cases{
        {"files/ as the run held it", [](const KilledRun&) {}, 1, false},
        {"files/ replaced meanwhile, holding the other items",
         [](const KilledRun& run) {
             const std::string files = trash_names::filesFolderOf(run.trash);
             ASSERT_EQ(std::rename(files.c_str(), (run.trash + "/files-before").c_str()), 0);
             ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
             for (const std::string& name : folderNames(run.trash + "/files-before")) {
                 ASSERT_EQ(std::rename((run.trash + "/files-before/" + name).c_str(),
                                       trash_names::itemPathIn(run.trash, name).c_str()),
                           0);
             }
         },
         0, true},
        {"an item under the name in the same files/ again",
         [](const KilledRun& run) { writeText(trash_names::itemPathIn(run.trash, run.first), "put back\n"); }, 0, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KilledRun run = killEmptying("data" + std::to_string(index++), kFirstRemovedNoLine);
        ASSERT_FALSE(run.record.empty());
        // The record's last lines lost, as to a power cut: nothing says the first item went.
        const std::string record = textOf(run.record);
        ASSERT_EQ(record.find("\"entry\""), std::string::npos);
        writeInfo(run.trash, run.first);
        c.change(run);

        const auto report = CleanupExecutor::settleInterruptedRuns(run.folder);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].outcome, SettledItem::Outcome::interrupted);
        EXPECT_EQ(report[0].itemsDone, c.done);
        EXPECT_EQ(exists(trash_names::recordPathIn(run.trash, run.first)), c.infoStays);
        EXPECT_TRUE(exists(trash_names::recordPathIn(run.trash, run.second)));
        EXPECT_TRUE(exists(trash_names::itemPathIn(run.trash, run.second)));
        const CleanupExecutionJournal journal = journalAt(run.journal);
        EXPECT_NE(journal.status, CleanupExecutionStatus::started);
        EXPECT_FALSE(exists(run.record));
        // The entry saying where the run stopped names the trash's files/ (what it held is back there),
        // never an item it did not remove.
        ASSERT_FALSE(journal.entries.empty());
        EXPECT_EQ(journal.entries.back().originalPath, trash_names::filesFolderOf(run.trash));
        EXPECT_TRUE(journal.entries.back().errorMessage);
    }
}

// A journal an older version left started, without a record: the entry saying where it stopped
// names the first item it removed, or, with none, the folder it worked in; never the kept copy its
// canonical path names.
TEST_F(PlantedRecoveryFiles, AJournalWithoutARecordIsClosedWithoutNamingTheKeptCopy) {
    const std::string kept = home + "/dup/kept";
    for (const int removed : {2, 0}) {
        SCOPED_TRACE(std::to_string(removed) + " entries");
        CleanupExecutionJournal older{.id = newCleanupJournalID(),
                                      .actionID = "dups",
                                      .planID = "plan-1",
                                      .method = CleanupExecutionMethod::moveToTrash,
                                      .canonicalPath = kept,
                                      .startedAt = Timestamp{1'700'000'000},
                                      .completedAt = std::nullopt,
                                      .status = CleanupExecutionStatus::started,
                                      .entries = {},
                                      .heldAside = std::nullopt};
        for (int i = 0; i < removed; ++i) {
            older.entries.push_back(CleanupJournalEntry{.id = "trash-" + std::to_string(i),
                                                        .originalPath = home + "/dup/copy-" + std::to_string(i),
                                                        .trashedPath = trashFiles() + "/copy-" + std::to_string(i),
                                                        .symbolicLinkCreated = false,
                                                        .errorMessage = std::nullopt,
                                                        .keptOtherFileSystems = std::nullopt});
        }
        const std::string folder = journals + "/older-" + std::to_string(removed);
        tree.mkdir("home/journals/older-" + std::to_string(removed));
        writeText(folder + "/" + journalFileName(older), encodeJournal(older));

        const auto report = CleanupExecutor::settleInterruptedRuns(folder);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].itemsDone, removed);
        const CleanupExecutionJournal closed = journalAt(folder + "/" + journalFileName(older));
        ASSERT_EQ(closed.entries.size(), static_cast<std::size_t>(removed) + 1);
        const CleanupJournalEntry& stopped = closed.entries.back();
        EXPECT_EQ(stopped.errorMessage, "Die Ausführung wurde unterbrochen.");
        EXPECT_NE(stopped.originalPath, kept);
        EXPECT_EQ(stopped.originalPath, removed > 0 ? older.entries.front().originalPath : home + "/dup");
    }
}

// A record beside a finished journal: the run ended between its journal's last write and removing
// the record (the journal holds every entry: it stays as it is), or an older version finished the
// journal without the record (the entries only the record held go in before the one that ended the
// run). Either way the record then goes.
TEST_F(PlantedRecoveryFiles, ARecordBesideAFinishedJournalGivesItTheEntriesOnlyItHeld) {
    for (const bool olderVersion : {false, true}) {
        SCOPED_TRACE(olderVersion ? "finished by an older version" : "finished with every entry");
        const std::string name = olderVersion ? "older" : "whole";
        const NextBestAction action = duplicateAction(name, 4);
        const std::string folder = journals + "/" + name;
        // Step 1 the journal and its record, then per copy its move and its line: two copies on record.
        ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 5), 0);
        const auto names = folderNames(folder);
        ASSERT_EQ(names.size(), 2u);
        const std::string journalPath = folder + "/" + names[0];
        const std::string recordPath = folder + "/" + names[1];
        CleanupExecutionJournal journal = journalAt(journalPath);
        const cleanuprecord::ReadRecord record = [&] {
            const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            return cleanuprecord::readRecord(fd.get(), journal.id);
        }();
        ASSERT_EQ(record.entries.size(), 2u);
        const CleanupJournalEntry ended{.id = "operation-" + name + "-t3",
                                        .originalPath = copyPath(action, 3),
                                        .trashedPath = std::nullopt,
                                        .symbolicLinkCreated = false,
                                        .errorMessage = std::string("Die Ausführung wurde unterbrochen."),
                                        .keptOtherFileSystems = std::nullopt};
        journal.entries = olderVersion ? std::vector<CleanupJournalEntry>{ended} : record.entries;
        journal.status = finalStatus(journal.entries);
        journal.completedAt = Timestamp{1'700'000'100};
        writeText(journalPath, encodeJournal(journal));
        const std::string written = textOf(journalPath);

        EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(folder).empty());

        EXPECT_FALSE(exists(recordPath));
        const CleanupExecutionJournal after = journalAt(journalPath);
        if (!olderVersion) {
            EXPECT_EQ(textOf(journalPath), written);
            continue;
        }
        ASSERT_EQ(after.entries.size(), 3u);
        EXPECT_EQ(after.entries[0], record.entries[0]);
        EXPECT_EQ(after.entries[1], record.entries[1]);
        EXPECT_EQ(after.entries[2], ended);
        EXPECT_EQ(after.status, CleanupExecutionStatus::partialFailure);
        EXPECT_EQ(after.completedAt, journal.completedAt);
    }
}

// A record a read fails on (its rights, here) leaves its journal alone and says so, but is not
// remembered among the files refused: once it can be read, the run is settled.
TEST_F(PlantedRecoveryFiles, ARecordThatCouldNotBeReadIsNotRememberedAsRefused) {
    const NextBestAction action = duplicateAction("rights", 3);
    const std::string folder = journals + "/rights";
    // Step 1 the journal and its record, 2 the first copy moved, 3 its line.
    ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 3), 0);
    const auto names = folderNames(folder);
    ASSERT_EQ(names.size(), 2u);
    const std::string journalPath = folder + "/" + names[0];
    const std::string recordPath = folder + "/" + names[1];
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), kUnprivilegedID, kUnprivilegedID), 0);
    }
    ASSERT_EQ(::chmod(journalPath.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(recordPath.c_str(), 0000), 0);
    const std::string journalBefore = textOf(journalPath);

    runAsUnprivilegedUser([&] {
        const auto report = CleanupExecutor::settleInterruptedRuns(folder);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].outcome, SettledItem::Outcome::leftAlone);
    });
    EXPECT_EQ(textOf(journalPath), journalBefore);
    ASSERT_EQ(::chmod(recordPath.c_str(), 0644), 0);

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(report[0].itemsDone, 1);
    EXPECT_NE(journalAt(journalPath).status, CleanupExecutionStatus::started);
    EXPECT_FALSE(exists(recordPath));
}

} // namespace quorvane::test
