// Settling the journals of runs cut short: what is read from the journal folder, and which item is
// ever moved back.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/platform/item_identity.h"

namespace quorvane::test {
namespace {

struct stat factsOf(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts;
}

// The journal a permanent deletion leaves when the process ends while the item `facts` describes
// (once at `original`) is held at `aside`: started, no entries, the record naming it.
CleanupExecutionJournal cutShortJournal(const std::string& original, const std::string& aside,
                                        const struct stat& facts) {
    return CleanupExecutionJournal{.id = newCleanupJournalID(),
                                   .actionID = "dups",
                                   .planID = "plan-1",
                                   .method = CleanupExecutionMethod::deletePermanently,
                                   .canonicalPath = original + "-kept",
                                   .startedAt = Timestamp{1'700'000'000},
                                   .completedAt = std::nullopt,
                                   .status = CleanupExecutionStatus::started,
                                   .entries = {},
                                   .heldAside = HeldAsideItem{.id = "delete-t1",
                                                              .originalPath = original,
                                                              .heldAsidePath = aside,
                                                              .device = static_cast<std::int64_t>(facts.st_dev),
                                                              .inode = static_cast<std::int64_t>(facts.st_ino),
                                                              .type = "file"}};
}

class CleanupSettling : public CleanupExecutionFixture {
protected:
    void SetUp() override {
        CleanupExecutionFixture::SetUp();
        tree.mkdir("home/journals");
    }

    std::string writeJournal(const CleanupExecutionJournal& journal, const std::string& folder = "") const {
        const std::string path = (folder.empty() ? journals : folder) + "/" + journalFileName(journal);
        std::ofstream(path, std::ios::binary) << encodeJournal(journal);
        return path;
    }

    // "home/dup/<name>" renamed to a private name of its own, as a cut-short deletion leaves it; a
    // journal naming it is written. Returns the journal's path.
    std::string holdAside(const std::string& name, std::string& original, std::string& aside) {
        original = tree.write("home/dup/" + name, "the copy of " + name + "\n");
        aside = home + "/dup/" + platform::privateName(name);
        EXPECT_EQ(std::rename(original.c_str(), aside.c_str()), 0);
        return writeJournal(cutShortJournal(original, aside, factsOf(aside)));
    }
};

// Beside a journal cut short, entries named like journals that are no small regular files: settling
// returns (a FIFO opened to be read would wait for a writer for ever), reads none of them, still
// settles the real one, and reports only a regular file too large to read, once.
TEST_F(CleanupSettling, EntriesNamedLikeJournalsThatAreNoSmallRegularFilesAreNotRead) {
    struct Case {
        const char* what;
        std::function<void()> plant; // puts "cleanup-planted.json" into the folder
        bool reported;
    };
    const std::vector<Case> cases{
        {"a FIFO", [this] { tree.fifo("home/journals/cleanup-planted.json"); }, false},
        {"a 1 GiB sparse file", [this] { tree.sparse("home/journals/cleanup-planted.json", std::int64_t{1} << 30); },
         true},
        {"a link to a journal cut short elsewhere",
         [this] {
             const std::string original = tree.write("home/elsewhere/linked", "linked\n");
             const std::string aside = home + "/elsewhere/" + platform::privateName("linked");
             ASSERT_EQ(std::rename(original.c_str(), aside.c_str()), 0);
             const std::string journal =
                 writeJournal(cutShortJournal(original, aside, factsOf(aside)), home + "/elsewhere");
             tree.symlink("home/journals/cleanup-planted.json", journal);
         },
         false},
        {"a folder", [this] { tree.mkdir("home/journals/cleanup-planted.json"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.mkdir("home/dup");
        c.plant();
        std::string original;
        std::string aside;
        const std::string real = holdAside("real", original, aside);
        const auto before = treeState(home + "/elsewhere");

        const std::vector<SettledItem> report = CleanupExecutor::settleInterruptedRuns(journals);

        // In the order of the file names: a lower-case UUID sorts before "planted".
        std::vector<SettledItem> expected{
            {.journalID = real.substr(journals.size() + 1, real.size() - journals.size() - 6),
             .originalPath = original,
             .heldAsidePath = aside,
             .outcome = SettledItem::Outcome::restored}};
        if (c.reported) {
            expected.push_back(SettledItem{.journalID = "cleanup-planted",
                                           .originalPath = "",
                                           .heldAsidePath = "",
                                           .outcome = SettledItem::Outcome::leftAlone});
        }
        EXPECT_EQ(report, expected);
        EXPECT_EQ(readWholeFile(original), "the copy of real\n");
        // Only the real journal changed; nothing reached through the link moved.
        EXPECT_EQ(treeState(home + "/elsewhere"), before);
        EXPECT_EQ(folderNames(home + "/dup"), std::vector<std::string>{"real"});
        struct stat planted {};
        EXPECT_EQ(::lstat((journals + "/cleanup-planted.json").c_str(), &planted), 0);
        removeTree(journals);
        removeTree(home + "/dup");
        removeTree(home + "/elsewhere");
        tree.mkdir("home/journals");
    }
}

// A finished journal is never settled again, whatever its head shows: here its first 16 KiB are the
// readable and exact forms of a long path that is not UTF-8, and its item still lies under the
// private name with its own name free, so settling it again would move the item and add an entry.
TEST_F(CleanupSettling, AFinishedJournalIsSettledZeroTimesEvenWhenItsEndLiesPastItsHead) {
    struct Case {
        const char* what;
        std::optional<Timestamp> completedAt;
        CleanupExecutionStatus status;
    };
    for (const Case& c : std::vector<Case>{
             {"with an end time", Timestamp{1'700'000'100}, CleanupExecutionStatus::failed},
             {"with an end time and still started", Timestamp{1'700'000'100}, CleanupExecutionStatus::started},
             {"with a final status but no end time", std::nullopt, CleanupExecutionStatus::partialFailure},
         }) {
        SCOPED_TRACE(c.what);
        const std::string original = tree.write("home/dup/held", "held for good\n");
        const std::string aside = home + "/dup/" + platform::privateName("held");
        ASSERT_EQ(std::rename(original.c_str(), aside.c_str()), 0);
        CleanupExecutionJournal journal = cutShortJournal(original, aside, factsOf(aside));
        journal.canonicalPath = home + "/" + std::string(20'000, '\xff');
        journal.completedAt = c.completedAt;
        journal.status = c.status;
        const std::string path = writeJournal(journal);
        const std::optional<std::string> bytes = readWholeFile(path);
        ASSERT_EQ(bytes->find("completedAt") != std::string::npos, c.completedAt.has_value());
        if (c.completedAt) {
            ASSERT_GT(bytes->find("completedAt"), std::size_t{16384});
        }

        for (int call = 0; call < 2; ++call) {
            EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());
        }
        EXPECT_EQ(readWholeFile(path), bytes);
        EXPECT_EQ(readWholeFile(aside), "held for good\n");
        EXPECT_FALSE(exists(original));
        removeTree(home + "/dup");
        std::remove(path.c_str());
    }
}

// Settling puts back only what a run leaves: the recorded item under a private name of its own name
// in its own folder. A journal naming another item's device and inode under any other name moves
// nothing, is left as it is and is reported.
TEST_F(CleanupSettling, ARecordNamingNoPrivateNameOfTheItemsOwnNameMovesNothing) {
    struct Case {
        const char* what;
        std::function<std::string()> aside; // where the record says the item lies
    };
    const std::vector<Case> cases{
        {"an ordinary file next to it", [this] { return tree.write("home/dup/neighbour", "n\n"); }},
        {"a private name of another name",
         [this] { return tree.write("home/dup/" + platform::privateName("neighbour"), "n\n"); }},
        {"a private name of its name in another folder",
         [this] { return tree.write("home/other/" + platform::privateName("victim"), "n\n"); }},
        {"a private name with a random part not from a UUID",
         [this] { return tree.write("home/dup/.victim.0123456789abc", "n\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.mkdir("home/dup");
        const std::string original = home + "/dup/victim"; // free, as after a cut-short run
        const std::string aside = c.aside();
        const CleanupExecutionJournal journal = cutShortJournal(original, aside, factsOf(aside));
        const std::string path = writeJournal(journal);
        const auto journalBytes = readWholeFile(path);
        const auto before = treeState(home);

        const auto report = CleanupExecutor::settleInterruptedRuns(journals);

        EXPECT_EQ(report, (std::vector<SettledItem>{{.journalID = journal.id,
                                                     .originalPath = original,
                                                     .heldAsidePath = aside,
                                                     .outcome = SettledItem::Outcome::leftAlone}}));
        EXPECT_EQ(treeState(home), before);
        EXPECT_EQ(readWholeFile(path), journalBytes);
        removeTree(home + "/dup");
        removeTree(home + "/other");
        std::remove(path.c_str());
    }
}

// What lies under the two names decides, by device and inode: a new file made at the original name
// after the run removed the item is not the item (reported gone, not put back), nor is another file
// under the private name. The item is kept elsewhere rather than removed, so its inode number is not
// given to the new file.
TEST_F(CleanupSettling, OnlyTheRecordedItemIsPutBack) {
    struct Case {
        const char* what;
        bool itemAside;                          // the item still under its private name
        bool otherAside;                         // another file under the private name
        bool newAtOriginal;                      // a new file made at the original name
        std::optional<std::string> recordedType; // the type the journal records (absent in older journals)
        SettledItem::Outcome outcome;
        std::map<std::string, std::string> after; // name in home/dup -> contents
    };
    const std::string itemBytes = "file:the item\n";
    const std::vector<Case> cases{
        {"the item aside, its name free",
         true,
         false,
         false,
         "file",
         SettledItem::Outcome::restored,
         {{"victim", itemBytes}}},
        {"an older journal without the type",
         true,
         false,
         false,
         std::nullopt,
         SettledItem::Outcome::restored,
         {{"victim", itemBytes}}},
        {"the journal records another type",
         true,
         false,
         false,
         "folder",
         SettledItem::Outcome::gone,
         {{"aside", itemBytes}}},
        {"removed, a new file at its name",
         false,
         false,
         true,
         "file",
         SettledItem::Outcome::gone,
         {{"victim", "file:new\n"}}},
        {"another file under the private name",
         false,
         true,
         false,
         "file",
         SettledItem::Outcome::gone,
         {{"aside", "file:other\n"}}},
        {"the item aside, a new file at its name",
         true,
         false,
         true,
         "file",
         SettledItem::Outcome::heldAside,
         {{"aside", itemBytes}, {"victim", "file:new\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = tree.write("home/dup/victim", "the item\n");
        const std::string asideName = platform::privateName("victim");
        const std::string aside = home + "/dup/" + asideName;
        const struct stat item = factsOf(original);
        CleanupExecutionJournal journal = cutShortJournal(original, aside, item);
        journal.heldAside->type = c.recordedType;
        ASSERT_EQ(std::rename(original.c_str(), aside.c_str()), 0);
        if (!c.itemAside) {
            tree.mkdir("home/kept");
            ASSERT_EQ(std::rename(aside.c_str(), (home + "/kept/item").c_str()), 0);
        }
        if (c.otherAside) {
            tree.write("home/dup/" + asideName, "other\n");
        }
        if (c.newAtOriginal) {
            tree.write("home/dup/victim", "new\n");
        }
        const std::string path = writeJournal(journal);

        const auto report = CleanupExecutor::settleInterruptedRuns(journals);

        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].outcome, c.outcome);
        std::map<std::string, std::string> after;
        for (const auto& [where, what] : treeState(home + "/dup")) {
            if (where != home + "/dup") {
                const std::string name = where.substr(home.size() + 5);
                after[name == asideName ? "aside" : name] = what;
            }
        }
        EXPECT_EQ(after, c.after);
        const auto settled = CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(path)));
        EXPECT_NE(settled.status, CleanupExecutionStatus::started);
        EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());
        removeTree(home + "/dup");
        removeTree(home + "/kept");
        std::remove(path.c_str());
    }
}

// A link in the journal folder's place is not followed: the journal behind it is not read, its
// item not moved; a run refuses to write its journal through it, before anything moves.
TEST_F(CleanupSettling, ALinkAsTheJournalFolderIsNotFollowed) {
    tree.mkdir("home/real-journals");
    std::string original;
    std::string aside;
    const std::string journal = holdAside("linked", original, aside);
    const std::string behind = home + "/real-journals/" + journal.substr(journals.size() + 1);
    ASSERT_EQ(std::rename(journal.c_str(), behind.c_str()), 0);
    removeTree(journals);
    tree.symlink("home/journals", home + "/real-journals");
    const auto journalBytes = readWholeFile(behind);
    const auto before = treeState(home);

    EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());
    EXPECT_EQ(treeState(home), before);

    const NextBestAction action = duplicateAction("run", 2);
    const PreparedCleanupPlan plan = prepared(action);
    const auto beforeRun = treeState(home);
    try {
        CleanupExecutor::execute(action, plan, CleanupExecutionMethod::moveToTrash, journals);
        ADD_FAILURE() << "ran with its journal folder behind a link";
    } catch (const CleanupExecutionError& error) {
        EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::journalUnavailable);
    }
    EXPECT_EQ(treeState(home), beforeRun);
    EXPECT_EQ(readWholeFile(behind), journalBytes);
}

// A run settles its journal folder first: a FIFO named like a journal there neither stops it nor is
// touched.
TEST_F(CleanupSettling, ARunIsNotStoppedByAFIFONamedLikeAJournal) {
    tree.fifo("home/journals/cleanup-fifo.json");
    const NextBestAction action = duplicateAction("fifo", 2);
    const CleanupExecutionJournal journal =
        CleanupExecutor::execute(action, prepared(action), CleanupExecutionMethod::moveToTrash, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(exists(copyPath(action, 1)));
    EXPECT_EQ(treeState(journals)[journals + "/cleanup-fifo.json"], "fifo");
    // A lower-case UUID sorts before "fifo".
    EXPECT_EQ(journalFiles(), (std::vector<std::string>{journalFileName(journal), "cleanup-fifo.json"}));
}

} // namespace
} // namespace quorvane::test
