// Settling the journals of runs cut short: what is read from the journal folder, and which item is
// ever moved back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_record.h"
#include "engine/platform/item_identity.h"
#include "support/bind_mount.h"
#include "support/cut_short_journal.h"
#include "support/file_checks.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

namespace quorvane::test {
namespace {

struct stat factsOf(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    return facts;
}

using test::cutShortJournal;

// What settling said of held items and journals, without the line each run it closed adds.
std::vector<SettledItem> heldItems(std::vector<SettledItem> report) {
    std::erase_if(report, [](const SettledItem& item) { return item.outcome == SettledItem::Outcome::interrupted; });
    return report;
}

// A tree's state without the file in which settling remembers the journals it refused.
std::map<std::string, std::string> withoutRefusedFiles(std::map<std::string, std::string> state) {
    std::erase_if(state, [](const auto& item) { return item.first.ends_with("/refused-journals"); });
    return state;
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

        const std::vector<SettledItem> report = heldItems(CleanupExecutor::settleInterruptedRuns(journals));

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
            EXPECT_TRUE(heldItems(CleanupExecutor::settleInterruptedRuns(journals)).empty());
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
        // A private name takes 13 characters of a UUID, never more.
        {"a private name with a longer random part",
         [this] { return tree.write("home/dup/.victim.0123abcd-4567-89ab", "n\n"); }},
        // One character longer, its last 13 in a UUID's form: refused for its length alone.
        {"a private name one character longer",
         [this] { return tree.write("home/dup/.victim.a0123abcd-4567", "n\n"); }},
        {"a private name with a whole UUID",
         [this] { return tree.write("home/dup/.victim.0123abcd-4567-4def-89ab-0123456789ab", "n\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.mkdir("home/dup");
        const std::string original = home + "/dup/victim"; // free, as after a cut-short run
        const std::string aside = c.aside();
        const CleanupExecutionJournal journal = cutShortJournal(original, aside, factsOf(aside));
        const std::string path = writeJournal(journal);
        const auto journalBytes = readWholeFile(path);
        const auto before = withoutRefusedFiles(treeState(home));

        const auto report = heldItems(CleanupExecutor::settleInterruptedRuns(journals));

        EXPECT_EQ(report, (std::vector<SettledItem>{{.journalID = journal.id,
                                                     .originalPath = original,
                                                     .heldAsidePath = aside,
                                                     .outcome = SettledItem::Outcome::leftAlone}}));
        EXPECT_EQ(withoutRefusedFiles(treeState(home)), before);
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

        const auto report = heldItems(CleanupExecutor::settleInterruptedRuns(journals));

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
        EXPECT_TRUE(heldItems(CleanupExecutor::settleInterruptedRuns(journals)).empty());
        removeTree(home + "/dup");
        removeTree(home + "/kept");
        std::remove(path.c_str());
    }
}

// A link in the journal folder named as the journal it leads to, so that followed its name and the
// journal's id would agree, is not followed: the journal behind it is not read, its item not moved,
// and nothing is said of it.
TEST_F(CleanupSettling, ALinkNamedAsTheJournalItLeadsToIsNotFollowed) {
    tree.mkdir("home/elsewhere");
    const std::string original = tree.write("home/elsewhere/linked", "linked\n");
    const std::string aside = home + "/elsewhere/" + platform::privateName("linked");
    ASSERT_EQ(std::rename(original.c_str(), aside.c_str()), 0);
    const CleanupExecutionJournal journal = cutShortJournal(original, aside, factsOf(aside));
    const std::string behind = writeJournal(journal, home + "/elsewhere");
    tree.symlink("home/journals/" + journalFileName(journal), behind);
    const auto before = withoutRefusedFiles(treeState(home));

    EXPECT_TRUE(heldItems(CleanupExecutor::settleInterruptedRuns(journals)).empty());
    EXPECT_EQ(withoutRefusedFiles(treeState(home)), before);
}

// A file named like a journal whose text has a structure no journal has is left as it is and named,
// and no document is built from it: a journal cut short that carries one such member is not settled
// (its item stays under the private name), while a journal beside it is.
TEST_F(CleanupSettling, AJournalWithAStructureNoJournalHasIsLeftAloneAndNamed) {
    const auto withMember = [](const std::string& member, const std::string& journalText) {
        return "{" + member + "," + journalText.substr(1);
    };
    std::string zeros = "{\"entries\":[";
    for (int i = 0; i < 500'000; ++i) {
        zeros += "0,";
    }
    zeros += "0]}";
    struct Case {
        const char* what;
        std::function<std::string(const std::string& journalText)> text; // written under the journal's name
    };
    const std::vector<Case> cases{
        {"a megabyte of brackets", [](const std::string&) { return std::string(std::size_t{1} << 20, '['); }},
        {"a member of 100,000 nested arrays",
         [&](const std::string& text) {
             return withMember("\"deep\":" + std::string(100'000, '[') + std::string(100'000, ']'), text);
         }},
        {"a member nested one level deeper than allowed",
         [&](const std::string& text) { return withMember("\"deep\":[[[[]]]]", text); }},
        {"half a million zeros", [&](const std::string&) { return zeros; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string victim;
        std::string victimAside;
        const std::string misshapen = holdAside("victim", victim, victimAside);
        const std::string text = c.text(*readWholeFile(misshapen));
        std::ofstream(misshapen, std::ios::binary | std::ios::trunc) << text;
        std::string real;
        std::string realAside;
        const std::string realJournal = holdAside("real", real, realAside);
        const auto stem = [&](const std::string& path) {
            return path.substr(journals.size() + 1, path.size() - journals.size() - 6);
        };

        const std::vector<SettledItem> report = heldItems(CleanupExecutor::settleInterruptedRuns(journals));

        std::vector<SettledItem> expected{{.journalID = stem(realJournal),
                                           .originalPath = real,
                                           .heldAsidePath = realAside,
                                           .outcome = SettledItem::Outcome::restored},
                                          {.journalID = stem(misshapen),
                                           .originalPath = "",
                                           .heldAsidePath = "",
                                           .outcome = SettledItem::Outcome::leftAlone}};
        std::sort(expected.begin(), expected.end(),
                  [](const SettledItem& a, const SettledItem& b) { return a.journalID < b.journalID; });
        EXPECT_EQ(report, expected);
        EXPECT_EQ(readWholeFile(misshapen), text);
        EXPECT_EQ(readWholeFile(victimAside), "the copy of victim\n");
        EXPECT_EQ(readWholeFile(real), "the copy of real\n");
        // Named once: at the next start the file, still there and unchanged, is passed over; once
        // it changes it is named again.
        EXPECT_TRUE(CleanupExecutor::settleInterruptedRuns(journals).empty());
        std::ofstream(misshapen, std::ios::app) << " ";
        EXPECT_EQ(heldItems(CleanupExecutor::settleInterruptedRuns(journals)),
                  (std::vector<SettledItem>{{.journalID = stem(misshapen),
                                             .originalPath = "",
                                             .heldAsidePath = "",
                                             .outcome = SettledItem::Outcome::leftAlone}}));
        removeTree(journals);
        removeTree(home + "/dup");
        tree.mkdir("home/journals");
    }
}

// The bytes this process has read so far, all files together; absent where the kernel does not say.
std::optional<long long> bytesReadByProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
}

// Files planted in the journal folder that a journal's structure alone once let through (a journal
// of 16 one-letter members an object, padded with spaces to the 64 MiB a journal may take), JSON
// with a journal's keys and other values, a journal the decoder refuses, text that is no JSON: each
// is left as it is and named, and each is read no further than the bytes that show it is no
// journal. A journal of another run under a file name not its own is named with what it records,
// and nothing it records is moved.
TEST_F(CleanupSettling, PlantedFilesAreRefusedWhereTheyShowItAndEachIsNamed) {
    constexpr std::size_t kPadded = std::size_t{64} << 20;
    {
        std::ofstream padded(journals + "/cleanup-padded.json", std::ios::binary);
        std::string head = "{\"entries\":[{";
        for (char member = 'a'; member < 'a' + 16; ++member) {
            head += std::string(member == 'a' ? "" : ",") + "\"" + member + "\":0";
        }
        head += "}";
        padded << head;
        const std::string spaces(std::size_t{1} << 20, ' ');
        for (std::size_t left = kPadded - head.size() - 2; left > 0; left -= std::min(left, spaces.size())) {
            padded.write(spaces.data(), static_cast<std::streamsize>(std::min(left, spaces.size())));
        }
        padded << "]}";
    }
    std::ofstream(journals + "/cleanup-nope.json") << R"({"entries":"nope","status":42})";
    std::ofstream(journals + "/cleanup-not-json.json") << "{ not json";
    tree.mkdir("home/dup");
    std::string original;
    std::string aside;
    const std::string own = holdAside("victim", original, aside);
    std::string text = *readWholeFile(own);
    std::remove(own.c_str());
    // Its method no decoder knows: the shape passes, the document is refused.
    std::string refused = text;
    refused.replace(refused.find("delete_permanently"), 18, "shred");
    std::ofstream(journals + "/cleanup-refused.json") << refused;
    // The same run's journal under a name not its own ("cleanup-another.json").
    std::ofstream(journals + "/cleanup-another.json") << text;
    const auto before = treeState(home + "/dup");
    const auto readBefore = bytesReadByProcess();

    const std::vector<SettledItem> report = heldItems(CleanupExecutor::settleInterruptedRuns(journals));

    const auto readAfter = bytesReadByProcess();
    const auto leftAlone = [](std::string id, std::string from = "", std::string at = "") {
        return SettledItem{.journalID = std::move(id),
                           .originalPath = std::move(from),
                           .heldAsidePath = std::move(at),
                           .outcome = SettledItem::Outcome::leftAlone};
    };
    EXPECT_EQ(report, (std::vector<SettledItem>{leftAlone("cleanup-another", original, aside),
                                                leftAlone("cleanup-nope"), leftAlone("cleanup-not-json"),
                                                leftAlone("cleanup-padded"), leftAlone("cleanup-refused")}));
    EXPECT_EQ(treeState(home + "/dup"), before);
    EXPECT_EQ(readWholeFile(journals + "/cleanup-refused.json"), refused);
    EXPECT_EQ(std::filesystem::file_size(journals + "/cleanup-padded.json"), kPadded);
    if (readBefore && readAfter) {
        // The 64 MiB read no further than its first piece; the rest are small.
        EXPECT_LT(*readAfter - *readBefore, 4ll << 20);
    }
}

// A journal the user may not read (mode 000, or root's 0600 after a run under sudo) may hold an item
// aside all the same: it is named as closed to the user, not skipped. A FIFO with such rights is no
// journal and is not named; a journal the user may read is settled beside them.
TEST_F(CleanupSettling, AJournalClosedByItsRightsIsNamedNotSkipped) {
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
        for (const std::string& folder : {home, home + "/dup", journals}) {
            ASSERT_EQ(::chown(folder.c_str(), kUnprivilegedID, kUnprivilegedID), 0) << folder;
        }
    }
    std::string original;
    std::string aside;
    const std::string readable = holdAside("readable", original, aside);
    if (root) {
        ASSERT_EQ(::chown(aside.c_str(), kUnprivilegedID, kUnprivilegedID), 0);
    }
    std::vector<SettledItem> expected{
        {.journalID = readable.substr(journals.size() + 1, readable.size() - journals.size() - 6),
         .originalPath = original,
         .heldAsidePath = aside,
         .outcome = SettledItem::Outcome::restored}};
    const auto closed = [&](const std::string& stem, unsigned mode, bool ownedByTheUser) {
        const std::string path = tree.write("home/journals/" + stem + ".json", "{}");
        if (root && ownedByTheUser) {
            ASSERT_EQ(::chown(path.c_str(), kUnprivilegedID, kUnprivilegedID), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        expected.push_back(SettledItem{
            .journalID = stem, .originalPath = "", .heldAsidePath = "", .outcome = SettledItem::Outcome::notPermitted});
    };
    closed("cleanup-mode-000", 0000, true);
    if (root) {
        closed("cleanup-roots-0600", 0600, false);
    }
    tree.fifo("home/journals/cleanup-fifo-000.json");
    ASSERT_EQ(::chmod((journals + "/cleanup-fifo-000.json").c_str(), 0000), 0);
    std::sort(expected.begin(), expected.end(),
              [](const SettledItem& a, const SettledItem& b) { return a.journalID < b.journalID; });

    runAsUnprivilegedUser([&] { EXPECT_EQ(heldItems(CleanupExecutor::settleInterruptedRuns(journals)), expected); });

    EXPECT_EQ(readWholeFile(original), "the copy of readable\n");
    for (const char* name : {"cleanup-mode-000.json", "cleanup-roots-0600.json"}) {
        struct stat facts {};
        if (::lstat((journals + "/" + name).c_str(), &facts) == 0) {
            EXPECT_EQ(facts.st_mode & 07777, std::string_view(name).find("000") != std::string_view::npos ? 0u : 0600u);
            EXPECT_EQ(facts.st_size, 2);
        }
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
    const auto before = withoutRefusedFiles(treeState(home));

    EXPECT_TRUE(heldItems(CleanupExecutor::settleInterruptedRuns(journals)).empty());
    EXPECT_EQ(withoutRefusedFiles(treeState(home)), before);

    const NextBestAction action = duplicateAction("run", 2);
    const PreparedCleanupPlan plan = prepared(action);
    const auto beforeRun = withoutRefusedFiles(treeState(home));
    try {
        CleanupExecutor::execute(action, plan, CleanupExecutionMethod::moveToTrash, journals);
        ADD_FAILURE() << "ran with its journal folder behind a link";
    } catch (const CleanupExecutionError& error) {
        EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::journalUnavailable);
    }
    EXPECT_EQ(withoutRefusedFiles(treeState(home)), beforeRun);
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

class CleanupSettlingThreads : public CleanupSettling {};

// The application settles at start-up on a worker of its own, so a cleanup can be asked for while it
// settles. The run waits for that settling to end before it does anything, its own settling and
// its plan's preparation included: here the settling is held after putting back its first item, and
// the run, asked for meanwhile, acts only once it is let go.
TEST_F(CleanupSettlingThreads, ARunWaitsForASettlingUnderWayOnAnotherThread) {
    const NextBestAction action = duplicateAction("waits", 2);
    const PreparedCleanupPlan plan = prepared(action);
    std::string first;
    std::string firstAside;
    holdAside("first", first, firstAside);
    std::string second;
    std::string secondAside;
    holdAside("second", second, secondAside);

    std::mutex mutex;
    std::condition_variable changed;
    bool settlingHeld = false;
    bool runWaiting = false;
    bool released = false;
    bool actedBeforeRelease = false;
    const auto set = [&](bool& flag) {
        {
            const std::lock_guard lock(mutex);
            flag = true;
        }
        changed.notify_all();
    };
    // The deadline only bounds a hang.
    const auto waitFor = [&](const bool& flag) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return flag; });
    };

    CleanupExecutorSeams holding;
    // Asked once per journal settled, after its item is back: the first one holds.
    holding.now = [&] {
        bool holdHere = false;
        {
            const std::lock_guard lock(mutex);
            holdHere = !settlingHeld;
        }
        if (holdHere) {
            set(settlingHeld);
            waitFor(released);
        }
        return Timestamp::now();
    };
    std::vector<SettledItem> settled;
    std::jthread settling([&] { settled = CleanupExecutor::settleInterruptedRuns(journals, holding); });
    const bool held = waitFor(settlingHeld);
    EXPECT_TRUE(held);

    CleanupExecutorSeams waiting;
    waiting.beforeWaitingForSettling = [&] { set(runWaiting); };
    waiting.beforeAct = [&](const std::string&) {
        const std::lock_guard lock(mutex);
        actedBeforeRelease = actedBeforeRelease || !released;
    };
    std::optional<CleanupExecutionJournal> ran;
    std::string error;
    std::jthread run([&] {
        try {
            ran = CleanupExecutor::execute(action, plan, CleanupExecutionMethod::moveToTrash, journals, waiting);
        } catch (const std::exception& thrown) {
            error = thrown.what();
        }
    });
    EXPECT_TRUE(waitFor(runWaiting));
    // While the settling is held one item is back, the other still aside, and the run has done
    // nothing.
    EXPECT_NE(exists(firstAside), exists(secondAside));
    EXPECT_TRUE(exists(copyPath(action, 1)));
    set(released);
    run.join();
    settling.join();

    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(ran->status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(actedBeforeRelease);
    EXPECT_FALSE(exists(copyPath(action, 1)));
    settled = heldItems(settled);
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[0].outcome, SettledItem::Outcome::restored);
    EXPECT_EQ(settled[1].outcome, SettledItem::Outcome::restored);
    EXPECT_EQ(readWholeFile(first), "the copy of first\n");
    EXPECT_EQ(readWholeFile(second), "the copy of second\n");
}

} // namespace
// A journal an older version left started, its entries in the file itself and no record beside it,
// is closed as it stands: its entries kept, an entry saying the run stopped, an end time; the run is
// said without a total. A record beside a started journal that a run never writes leaves both alone.
TEST_F(CleanupSettling, AnOlderStartedJournalIsClosedAndAForeignRecordLeavesItsJournalAlone) {
    CleanupExecutionJournal older{.id = newCleanupJournalID(),
                                  .actionID = "dups",
                                  .planID = "plan-1",
                                  .method = CleanupExecutionMethod::moveToTrash,
                                  .canonicalPath = home + "/dup/kept",
                                  .startedAt = Timestamp{1'700'000'000},
                                  .completedAt = std::nullopt,
                                  .status = CleanupExecutionStatus::started,
                                  .entries = {},
                                  .heldAside = std::nullopt};
    for (int i = 0; i < 74; ++i) {
        older.entries.push_back(CleanupJournalEntry{.id = "trash-" + std::to_string(i),
                                                    .originalPath = home + "/dup/copy-" + std::to_string(i),
                                                    .trashedPath = data + "/Trash/files/copy-" + std::to_string(i),
                                                    .symbolicLinkCreated = false,
                                                    .errorMessage = std::nullopt,
                                                    .keptOtherFileSystems = std::nullopt});
    }
    const std::string olderPath = writeJournal(older);
    CleanupExecutionJournal planted = older;
    planted.id = newCleanupJournalID();
    planted.entries.clear();
    const std::string plantedPath = writeJournal(planted);
    // A record naming another journal, then a line no run writes.
    std::ofstream(journals + "/" + planted.id + ".record")
        << R"({"record":"cleanup-other","planned":1,"items":"copies"})"
        << "\n";
    const auto plantedBefore = readWholeFile(plantedPath);

    const auto report = CleanupExecutor::settleInterruptedRuns(journals);
    ASSERT_EQ(report.size(), 2u);
    const SettledItem& run = report[older.id < planted.id ? 0 : 1];
    const SettledItem& left = report[older.id < planted.id ? 1 : 0];
    EXPECT_EQ(run.outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(run.itemsDone, 74);
    EXPECT_FALSE(run.itemsPlanned);
    EXPECT_EQ(left.outcome, SettledItem::Outcome::leftAlone);
    EXPECT_EQ(left.journalID, planted.id);

    const auto closed = CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(olderPath)));
    EXPECT_EQ(closed.status, CleanupExecutionStatus::partialFailure);
    EXPECT_TRUE(closed.completedAt);
    ASSERT_EQ(closed.entries.size(), 75u);
    EXPECT_TRUE(std::equal(older.entries.begin(), older.entries.end(), closed.entries.begin()));
    EXPECT_EQ(closed.entries.back().errorMessage, "Die Ausführung wurde unterbrochen.");
    EXPECT_EQ(readWholeFile(plantedPath), plantedBefore);
    EXPECT_TRUE(exists(journals + "/" + planted.id + ".record"));
}

// A run cut short right after it moved a copy into the trash of the copy's own file system, a
// ".Trash/<uid>" inside the sticky ".Trash" at the mount's top, before its line: settling looks for
// the copy there too and counts it done.
TEST_F(CleanupSettling, ACopyMovedIntoItsMountsSharedTrashFolderIsFoundDone) {
    if (!TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    tree.mkdir("home/vol");
    const TmpfsMount volume(home + "/vol");
    const std::string uid = std::to_string(::geteuid());
    tree.mkdir("home/vol/.Trash/" + uid);
    tree.chmod("home/vol/.Trash", 01777);
    const NextBestAction action = duplicateAction("far", 3, "same bytes\n", "vol");
    const std::string folder = journals + "/far";
    // Step 1 writes the journal, step 2 moves the first copy; its line would be step 3.
    ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 2), 0);
    ASSERT_FALSE(exists(copyPath(action, 1)));
    const std::string sharedTrash = home + "/vol/.Trash/" + uid;
    ASSERT_EQ(folderNames(sharedTrash + "/files").size(), 1u);

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(report[0].itemsDone, 1);
    const auto journal =
        CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + folderNames(folder).at(0))));
    ASSERT_FALSE(journal.entries.empty());
    EXPECT_EQ(journal.entries[0].originalPath, copyPath(action, 1));
    ASSERT_TRUE(journal.entries[0].trashedPath);
    EXPECT_TRUE(journal.entries[0].trashedPath->starts_with(sharedTrash + "/files/"))
        << *journal.entries[0].trashedPath;
}

// A folder bind-mounted inside its own file system is a mount top of its own: the move puts a copy
// into the trash at that top, and settling looks where the move looked, not at the file system's top.
TEST_F(CleanupSettling, ACopyMovedIntoTheTrashAtABindMountsTopIsFoundDone) {
    if (!TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    tree.mkdir("home/vol");
    const TmpfsMount volume(home + "/vol");
    tree.mkdir("home/vol/source");
    tree.mkdir("home/vol/bound");
    const test::BindMount bound(home + "/vol/source", home + "/vol/bound");
    const NextBestAction action = duplicateAction("bound", 3, "same bytes\n", "vol/bound");
    const std::string folder = journals + "/bound";
    // Step 1 writes the journal, step 2 moves the first copy; its line would be step 3.
    ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 2), 0);
    ASSERT_FALSE(exists(copyPath(action, 1)));
    const std::string boundTrash = home + "/vol/bound/.Trash-" + std::to_string(::geteuid());
    ASSERT_EQ(folderNames(boundTrash + "/files").size(), 1u);

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(report[0].itemsDone, 1);
    const auto journal =
        CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + folderNames(folder).at(0))));
    ASSERT_FALSE(journal.entries.empty());
    ASSERT_TRUE(journal.entries[0].trashedPath);
    EXPECT_TRUE(journal.entries[0].trashedPath->starts_with(boundTrash + "/files/")) << *journal.entries[0].trashedPath;
}

// A record whose lines are not all ones a run writes is refused whole, also when well-formed lines
// follow the one that is not: neither it nor its journal is touched, and nothing past it is folded.
TEST_F(CleanupSettling, ARecordWithAMalformedLineIsRefusedWholeWhateverFollowsIt) {
    const NextBestAction action = duplicateAction("cut", 4);
    const std::string folder = journals + "/cut";
    // After step 3 the first copy is in the trash and its line written.
    ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 3), 0);
    const auto names = folderNames(folder);
    ASSERT_EQ(names.size(), 2u);
    const std::string journalPath = folder + "/" + names[0];
    const std::string recordPath = folder + "/" + names[1];
    ASSERT_TRUE(recordPath.ends_with(".record"));
    const std::string written = *readWholeFile(recordPath);
    const std::string lastLine = written.substr(written.rfind('\n', written.size() - 2) + 1);
    // A line no run writes, then the last fact again, well formed.
    std::ofstream(recordPath, std::ios::app) << "{\"entry\":\n" << lastLine;
    const auto journalBefore = readWholeFile(journalPath);
    const auto recordBefore = readWholeFile(recordPath);

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].outcome, SettledItem::Outcome::leftAlone);
    EXPECT_EQ(readWholeFile(journalPath), journalBefore);
    EXPECT_EQ(readWholeFile(recordPath), recordBefore);
}

// An item still at its place is never counted done, even where a trash holds another name of it (a
// hard link thrown away before): settling stops at it, and the run's journal names it interrupted.
TEST_F(CleanupSettling, AnItemStillInPlaceIsNotCountedDoneThoughATrashHoldsALinkToIt) {
    const NextBestAction action = duplicateAction("stay", 3);
    const std::string folder = journals + "/stay";
    // Cut short right after the journal was written: nothing moved yet.
    ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 1), 0);
    const std::string first = copyPath(action, 1);
    ASSERT_TRUE(exists(first));
    tree.mkdir("data/Trash/files");
    tree.write("data/Trash/info/earlier.trashinfo", "[Trash Info]\nPath=" + home + "/earlier\n");
    ASSERT_EQ(::link(first.c_str(), (trashFiles() + "/earlier").c_str()), 0);

    const auto report = CleanupExecutor::settleInterruptedRuns(folder);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].outcome, SettledItem::Outcome::interrupted);
    EXPECT_EQ(report[0].itemsDone, 0);
    EXPECT_EQ(readWholeFile(first), "same bytes\n");
    const auto journal =
        CleanupExecutionJournal::fromJson(Json::parse(*readWholeFile(folder + "/" + folderNames(folder).at(0))));
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].originalPath, first);
    EXPECT_TRUE(journal.entries[0].errorMessage);
}

} // namespace quorvane::test

// A journal planted in the journal folder whose "contents" hold names a live folder: only an
// emptying's private folder beside a trash's files/ is ever such a hold, so nothing is moved or
// removed, whatever device and inode it gives.
TEST_F(CleanupSettling, APlantedContentsHoldNamingALiveFolderChangesNothing) {
    struct Case {
        const char* what;
        std::string original;
        std::string aside;
    };
    tree.write("home/Documents/letter.txt", "Sehr geehrte Damen und Herren\n");
    tree.write("home/Documents/notes/a.txt", "a\n");
    tree.mkdir("home/Sibling");
    const std::string documents = home + "/Documents";
    const std::vector<Case> cases{
        {"the live folder as the private folder", home + "/Sibling", documents},
        {"a private name of the live folder", documents, home + "/" + platform::privateName("Documents")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.aside != documents) {
            ASSERT_EQ(std::rename(documents.c_str(), c.aside.c_str()), 0);
            tree.mkdir("home/Documents");
        }
        struct stat facts {};
        ASSERT_EQ(::stat(c.aside.c_str(), &facts), 0);
        CleanupExecutionJournal journal = cutShortJournal(c.original, c.aside, facts);
        journal.heldAside->type = "contents";
        const std::string planted = writeJournal(journal);
        auto before = treeState(home);
        before.erase(journals);
        std::erase_if(before, [&](const auto& item) { return item.first.starts_with(journals + "/"); });

        CleanupExecutor::settleInterruptedRuns(journals);

        auto after = treeState(home);
        std::erase_if(
            after, [&](const auto& item) { return item.first == journals || item.first.starts_with(journals + "/"); });
        EXPECT_EQ(after, before);
        EXPECT_TRUE(exists(planted)); // left as it is, for the user to see
        ASSERT_EQ(std::remove(planted.c_str()), 0);
        if (c.aside != documents) {
            ASSERT_EQ(::rmdir(documents.c_str()), 0);
            ASSERT_EQ(std::rename(c.aside.c_str(), documents.c_str()), 0);
        }
    }
}

// A record is folded only when each fact names the next item of its own plan, by id and path: a
// line naming anything else (outside the plan, another item's path, out of order) leaves the
// record, its journal and every item as they are, and is named once.
TEST_F(CleanupSettling, ARecordLineNotNamingTheNextItemOfItsPlanChangesNothing) {
    const std::string liveAside = platform::privateName("live");
    struct Case {
        const char* what;
        std::function<std::string(const Json& first, const Json& second)> line;
    };
    const auto entry = [](const std::string& id, const std::string& path, std::optional<std::string> trashed) {
        return cleanuprecord::entryLine(CleanupJournalEntry{.id = id,
                                                            .originalPath = path,
                                                            .trashedPath = std::move(trashed),
                                                            .symbolicLinkCreated = false,
                                                            .errorMessage = std::nullopt,
                                                            .keptOtherFileSystems = std::nullopt});
    };
    const std::vector<Case> cases{
        {"an entry outside the plan, its item in a trash",
         [&](const Json&, const Json&) {
             return entry("elsewhere", home + "/outside", trashFiles() + "/kept-in-trash");
         }},
        {"the first item's id with another path",
         [&](const Json& first, const Json&) {
             return entry(first["id"].get<std::string>(), home + "/outside", trashFiles() + "/kept-in-trash");
         }},
        {"the second item before the first",
         [&](const Json&, const Json& second) {
             return entry(second["id"].get<std::string>(), second["path"].get<std::string>(), std::nullopt);
         }},
        {"a held item outside the plan, named like a private name",
         [&](const Json&, const Json&) {
             struct stat facts {};
             EXPECT_EQ(::stat((home + "/" + liveAside).c_str(), &facts), 0);
             return cleanuprecord::heldAsideLine(HeldAsideItem{.id = "elsewhere",
                                                               .originalPath = home + "/live",
                                                               .heldAsidePath = home + "/" + liveAside,
                                                               .device = static_cast<std::int64_t>(facts.st_dev),
                                                               .inode = static_cast<std::int64_t>(facts.st_ino),
                                                               .type = "file"});
         }},
    };
    tree.write("data/Trash/files/kept-in-trash", "thrown away earlier\n");
    tree.write("data/Trash/info/kept-in-trash.trashinfo", "[Trash Info]\nPath=" + home + "/outside\n");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NextBestAction action = duplicateAction("plant" + std::to_string(index), 3);
        tree.write("home/" + liveAside, "a live file\n");
        const std::string folder = journals + "/plant" + std::to_string(index++);
        // Cut short right after the journal and the record's plan were written: nothing moved yet.
        ASSERT_EQ(runUntilCrash(action, prepared(action), CleanupExecutionMethod::moveToTrash, folder, 1), 0);
        const auto names = folderNames(folder);
        ASSERT_EQ(names.size(), 2u);
        const std::string recordPath = folder + "/" + names[1];
        std::istringstream lines(*readWholeFile(recordPath));
        std::string head;
        std::string first;
        std::string second;
        std::getline(lines, head);
        std::getline(lines, first);
        std::getline(lines, second);
        std::ofstream(recordPath, std::ios::app) << c.line(Json::parse(first)["plan"], Json::parse(second)["plan"]);
        auto before = treeState(tree.path(""));
        std::erase_if(before, [&](const auto& item) { return item.first.ends_with("/refused-journals"); });

        const auto report = CleanupExecutor::settleInterruptedRuns(folder);
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].outcome, SettledItem::Outcome::leftAlone);
        auto after = treeState(tree.path(""));
        std::erase_if(after, [&](const auto& item) { return item.first.ends_with("/refused-journals"); });
        EXPECT_EQ(after, before);
        EXPECT_TRUE(heldItems(CleanupExecutor::settleInterruptedRuns(folder)).empty()); // named once
    }
}
