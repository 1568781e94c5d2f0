// Another program acting between the executor's checks and its act: every change is either caught
// (the item back where it was, the run failed with the plan-changed text) or, where only a content
// read could tell and the method keeps the item (trash, link), the item lies in the trash with its
// .trashinfo. The kept copy always survives, and the journal says what happened.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cleanup_execution_fixture.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "support/file_checks.h"

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr auto kRaceTrash = CleanupExecutionMethod::moveToTrash;
constexpr auto kRaceLink = CleanupExecutionMethod::replaceWithSymbolicLink;
constexpr auto kRaceDelete = CleanupExecutionMethod::deletePermanently;

const std::string kRacePlanChangedText = "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.";

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string linkDestination(const std::string& path) {
    char destination[4096];
    const ssize_t n = ::readlink(path.c_str(), destination, sizeof destination);
    return n > 0 ? std::string(destination, static_cast<std::size_t>(n)) : std::string();
}

// Writes new bytes of the same length into the file itself, then puts its modification time back.
void editInPlaceKeepingTime(const std::string& path, const std::string& bytes) {
    struct stat was {};
    ASSERT_EQ(::lstat(path.c_str(), &was), 0);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What an editor does on save: a new file beside it, renamed over it.
void saveLikeAnEditor(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".swp";
    writeFile(temporary, bytes);
    ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0);
}

void exchange(const std::string& a, const std::string& b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << a << " " << b;
}

std::string methodName(CleanupExecutionMethod method) {
    return method == kRaceTrash ? "trash" : method == kRaceLink ? "link" : "delete";
}

class CleanupRaceTest : public CleanupExecutionFixture {
protected:
    // A journal whose one operation failed with the plan-changed text and left nothing in the trash.
    void expectCaught(const CleanupExecutionJournal& journal) {
        EXPECT_EQ(journal.status, CleanupExecutionStatus::failed);
        ASSERT_EQ(journal.entries.size(), 1u);
        EXPECT_EQ(journal.entries[0].errorMessage, kRacePlanChangedText);
        EXPECT_FALSE(journal.entries[0].trashedPath);
        EXPECT_FALSE(journal.entries[0].symbolicLinkCreated);
        const auto written = onlyJournal();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->entries, journal.entries);
        EXPECT_EQ(written->status, journal.status);
        EXPECT_TRUE(folderNames(trashFiles()).empty());
        EXPECT_TRUE(folderNames(data + "/Trash/info").empty());
    }

    // The trash holds the item of the journal's only entry, with its .trashinfo.
    void expectTrashedWithInfo(const CleanupExecutionJournal& journal, const std::string& bytes) {
        EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
        ASSERT_EQ(journal.entries.size(), 1u);
        ASSERT_TRUE(journal.entries[0].trashedPath);
        EXPECT_EQ(readWholeFile(*journal.entries[0].trashedPath), bytes);
        const std::string name(platform::lastPathComponent(*journal.entries[0].trashedPath));
        EXPECT_TRUE(exists(data + "/Trash/info/" + name + ".trashinfo"));
    }
};

// Two copies of a file: c0 kept, c1 removed.
TEST_F(CleanupRaceTest, AFileChangedBetweenCheckAndActIsNeverRemovedUnseen) {
    enum class Expect { caught, trashedAsChanged };
    struct Case {
        const char* name;
        std::function<void(const std::string& copy, const std::string& kept, const std::string& unrelated)> change;
        // What lies at the copy's path afterwards when the change was caught.
        std::string bytesAtCopy;
        // Under trash and link, where only reading the bytes could tell.
        Expect underTrash;
    };
    const std::vector<Case> cases = {
        {"edited in place, time put back",
         [](const std::string& copy, const std::string&, const std::string&) {
             editInPlaceKeepingTime(copy, "EDITED BYTES");
         },
         "EDITED BYTES", Expect::trashedAsChanged},
        {"saved over by an editor",
         [](const std::string& copy, const std::string&, const std::string&) { saveLikeAnEditor(copy, "saved anew"); },
         "saved anew", Expect::caught},
        {"exchanged with an unrelated file",
         [](const std::string& copy, const std::string&, const std::string& unrelated) { exchange(copy, unrelated); },
         "unrelated data", Expect::caught},
        {"kept copy removed",
         [](const std::string&, const std::string& kept, const std::string&) { ASSERT_EQ(::unlink(kept.c_str()), 0); },
         "same content", Expect::caught},
        {"kept copy edited, time put back",
         [](const std::string&, const std::string& kept, const std::string&) {
             editInPlaceKeepingTime(kept, "KEPT CHANGED");
         },
         "same content", Expect::caught},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const auto method : {kRaceTrash, kRaceLink, kRaceDelete}) {
            SCOPED_TRACE(std::string(c.name) + ", " + methodName(method));
            const std::string id = "race" + std::to_string(++n);
            const NextBestAction action = duplicateAction(id, 2, "same content");
            const std::string kept = copyPath(action, 0);
            const std::string copy = copyPath(action, 1);
            const std::string unrelated = tree.write("home/unrelated-" + id, "unrelated data");
            const PreparedCleanupPlan plan = prepared(action, method == kRaceDelete);
            CleanupExecutorSeams seams;
            seams.beforeAct = [&](const std::string& path) {
                EXPECT_EQ(path, copy);
                c.change(copy, kept, unrelated);
            };
            std::filesystem::remove_all(journals);
            std::filesystem::remove_all(data + "/Trash");

            const auto journal = CleanupExecutor::execute(action, plan, method, journals, seams);

            const bool caught = method == kRaceDelete || c.underTrash == Expect::caught;
            if (caught) {
                expectCaught(journal);
                EXPECT_EQ(readWholeFile(copy), c.bytesAtCopy);
            } else {
                expectTrashedWithInfo(journal, c.bytesAtCopy);
                if (method == kRaceLink) {
                    EXPECT_EQ(linkDestination(copy), kept);
                } else {
                    EXPECT_FALSE(exists(copy));
                }
            }
            // The kept copy, and every byte of the unrelated file, are where they were or back.
            if (std::string(c.name) == "kept copy removed") {
                EXPECT_FALSE(exists(kept));
            } else if (std::string(c.name) == "kept copy edited, time put back") {
                EXPECT_EQ(readWholeFile(kept), "KEPT CHANGED");
            } else {
                EXPECT_EQ(readWholeFile(kept), "same content");
            }
            if (std::string(c.name) == "exchanged with an unrelated file") {
                EXPECT_EQ(readWholeFile(unrelated), "same content");
            } else {
                EXPECT_EQ(readWholeFile(unrelated), "unrelated data");
            }
        }
    }
}

// Identical folders a (kept) and b, and a reclaimable folder: swapped for another folder, or a file
// inside changed, at the last moment.
TEST_F(CleanupRaceTest, AFolderChangedBetweenCheckAndActIsNeverRemovedUnseen) {
    for (const auto method : {kRaceTrash, kRaceDelete}) {
        SCOPED_TRACE(methodName(method));
        std::filesystem::remove_all(journals);
        std::filesystem::remove_all(data + "/Trash");
        const std::string m = methodName(method);

        // A reclaimable folder swapped for another real folder: never removed, by either method.
        tree.write("home/cache-" + m + "/entry", "cache entry");
        NextBestAction reclaimable;
        reclaimable.id = "cache-" + m;
        reclaimable.title = "Cache";
        reclaimable.verificationKind = ActionVerificationKind::reclaimableDirectory;
        reclaimable.targets.push_back(ActionTarget{
            .id = "r", .nodeID = std::nullopt, .pathHint = "~/cache-" + m, .logicalBytes = 11, .affectedItems = 2});
        const PreparedCleanupPlan cachePlan = prepared(reclaimable);
        const std::string cache = home + "/cache-" + m;
        CleanupExecutorSeams swap;
        swap.beforeAct = [&](const std::string&) {
            ASSERT_EQ(::rename(cache.c_str(), (cache + ".moved").c_str()), 0);
            tree.write("home/cache-" + m + "/precious", "another folder's data");
        };
        const auto swapped = CleanupExecutor::execute(reclaimable, cachePlan, method, journals, swap);
        expectCaught(swapped);
        EXPECT_EQ(readWholeFile(cache + "/precious"), "another folder's data");
        EXPECT_EQ(readWholeFile(cache + ".moved/entry"), "cache entry");

        // An identical folder whose file changes: caught where it arrived (aside or in the trash),
        // by reading the moved tree again, and put back.
        std::filesystem::remove_all(journals);
        tree.write("home/twins-" + m + "/a/sub/f", "twin bytes");
        tree.write("home/twins-" + m + "/b/sub/f", "twin bytes");
        NextBestAction twins;
        twins.id = "twins-" + m;
        twins.title = "Ordner";
        twins.verificationKind = ActionVerificationKind::exactDirectory;
        for (const char* name : {"a", "b"}) {
            twins.targets.push_back(ActionTarget{.id = name,
                                                 .nodeID = std::nullopt,
                                                 .pathHint = "~/twins-" + m + "/" + name,
                                                 .logicalBytes = 10,
                                                 .affectedItems = 3});
        }
        const PreparedCleanupPlan twinPlan = prepared(twins);
        const std::string changed = home + "/twins-" + m + "/b/sub/f";
        CleanupExecutorSeams edit;
        edit.beforeAct = [&](const std::string&) { editInPlaceKeepingTime(changed, "TWIN BYTES"); };
        const auto edited = CleanupExecutor::execute(twins, twinPlan, method, journals, edit);
        EXPECT_EQ(readWholeFile(home + "/twins-" + m + "/a/sub/f"), "twin bytes");
        expectCaught(edited);
        EXPECT_EQ(readWholeFile(changed), "TWIN BYTES");
    }
}

// Between confirmation and run a reclaimable folder is replaced by another real folder: the path
// and kind still agree, the identity does not, and nothing is touched.
TEST_F(CleanupRaceTest, AReclaimableFolderReplacedAfterConfirmationIsRefused) {
    tree.write("home/cache/entry", "cache entry");
    NextBestAction action;
    action.id = "cache";
    action.title = "Cache";
    action.verificationKind = ActionVerificationKind::reclaimableDirectory;
    action.targets.push_back(
        ActionTarget{.id = "r", .nodeID = std::nullopt, .pathHint = "~/cache", .logicalBytes = 11, .affectedItems = 2});
    const PreparedCleanupPlan plan = prepared(action);
    ASSERT_EQ(::rename((home + "/cache").c_str(), (home + "/cache.old").c_str()), 0);
    tree.write("home/cache/precious", "another folder's data");
    for (const auto method : {kRaceTrash, kRaceDelete}) {
        try {
            CleanupExecutor::execute(action, plan, method, journals);
            FAIL() << "ran";
        } catch (const CleanupExecutionError& error) {
            EXPECT_EQ(error.kind(), CleanupExecutionError::Kind::planChanged);
        }
    }
    EXPECT_EQ(readWholeFile(home + "/cache/precious"), "another folder's data");
    EXPECT_EQ(readWholeFile(home + "/cache.old/entry"), "cache entry");
    EXPECT_TRUE(journalFiles().empty());
}

// A kept copy that goes between two operations of one plan stops the run before the last copy.
TEST_F(CleanupRaceTest, TheLastCopyIsNeverRemoved) {
    for (const auto method : {kRaceTrash, kRaceLink, kRaceDelete}) {
        SCOPED_TRACE(methodName(method));
        std::filesystem::remove_all(journals);
        std::filesystem::remove_all(data + "/Trash");
        const NextBestAction action = duplicateAction("last-" + methodName(method), 3, "only copy");
        const PreparedCleanupPlan plan = prepared(action, method == kRaceDelete);
        const std::string kept = copyPath(action, 0);
        int operations = 0;
        CleanupExecutorSeams seams;
        seams.beforeAct = [&](const std::string&) {
            if (++operations == 2) {
                ASSERT_EQ(::unlink(kept.c_str()), 0);
            }
        };
        const auto journal = CleanupExecutor::execute(action, plan, method, journals, seams);
        EXPECT_EQ(journal.status, CleanupExecutionStatus::partialFailure);
        ASSERT_EQ(journal.entries.size(), 2u);
        EXPECT_EQ(journal.entries[1].errorMessage, kRacePlanChangedText);
        EXPECT_EQ(readWholeFile(journal.entries[1].originalPath), "only copy");
    }
}

// A name that is not UTF-8: the journal file names the trashed item byte for byte.
TEST_F(CleanupRaceTest, TheJournalNamesANonUTF8ItemExactly) {
    const NextBestAction action = duplicateAction("bad\xFF\xFE", 2, "bytes");
    const PreparedCleanupPlan plan = prepared(action);
    const auto journal = CleanupExecutor::execute(action, plan, kRaceTrash, journals);
    ASSERT_EQ(journal.status, CleanupExecutionStatus::completed);
    const std::string file = journals + "/" + journal.id + ".json";
    const std::string text = readWholeFile(file).value_or("");
    EXPECT_NE(text.find("trashedPathBytes"), std::string::npos) << text;
    EXPECT_NE(text.find("%FF%FE"), std::string::npos) << text;

    const auto decoded = CleanupExecutionJournal::fromJson(Json::parse(text));
    ASSERT_EQ(decoded.entries.size(), 1u);
    EXPECT_EQ(decoded.entries[0].originalPath, copyPath(action, 1));
    ASSERT_TRUE(decoded.entries[0].trashedPath);
    EXPECT_EQ(*decoded.entries[0].trashedPath, trashFiles() + "/bad\xFF\xFE-c1");
    EXPECT_EQ(readWholeFile(*decoded.entries[0].trashedPath), "bytes");
    EXPECT_FALSE(exists(copyPath(action, 1)));
}

} // namespace

// Three identical folder trees, the first kept. After the second has moved, a file in the third is
// edited at its size with its time put back: only reading the third where it arrived can tell, and
// it goes back under its name; the journal ends with that refusal.
TEST_F(CleanupRaceTest, AFolderTreeChangedDuringTheRunIsPutBackWhereverItArrived) {
    for (const auto method : {kRaceTrash, kRaceLink, kRaceDelete}) {
        SCOPED_TRACE(methodName(method));
        std::filesystem::remove_all(journals);
        std::filesystem::remove_all(data + "/Trash");
        const std::string m = methodName(method);
        NextBestAction trees;
        trees.id = "trees-" + m;
        trees.title = "Ordner";
        trees.verificationKind = ActionVerificationKind::exactDirectory;
        for (const char* name : {"a", "b", "c"}) {
            tree.write("home/trees-" + m + "/" + name + "/sub/f", "tree bytes");
            tree.write("home/trees-" + m + "/" + name + "/g", "other bytes");
            trees.targets.push_back(ActionTarget{.id = name,
                                                 .nodeID = std::nullopt,
                                                 .pathHint = "~/trees-" + m + "/" + name,
                                                 .logicalBytes = 21,
                                                 .affectedItems = 4});
        }
        const PreparedCleanupPlan plan = prepared(trees);
        const std::string root = home + "/trees-" + m;
        const std::string changed = root + "/c/sub/f";
        int moves = 0;
        CleanupExecutorSeams seams;
        seams.afterMove = [&](const std::string&) {
            if (++moves == 1) editInPlaceKeepingTime(changed, "TREE BYTES");
        };

        const auto journal = CleanupExecutor::execute(trees, plan, method, journals, seams);

        EXPECT_EQ(journal.status, CleanupExecutionStatus::partialFailure);
        ASSERT_EQ(journal.entries.size(), 2u);
        EXPECT_FALSE(journal.entries[0].errorMessage);
        EXPECT_EQ(journal.entries[1].originalPath, root + "/c");
        EXPECT_EQ(journal.entries[1].errorMessage, kRacePlanChangedText);
        EXPECT_FALSE(journal.entries[1].trashedPath);
        EXPECT_EQ(readWholeFile(changed), "TREE BYTES");
        EXPECT_EQ(readWholeFile(root + "/c/g"), "other bytes");
        EXPECT_EQ(readWholeFile(root + "/a/sub/f"), "tree bytes");
        // Only the second tree went: one item in the trash (none for a permanent deletion).
        EXPECT_EQ(folderNames(trashFiles()).size(), method == kRaceDelete ? 0u : 1u);
        EXPECT_EQ(onlyJournal()->status, CleanupExecutionStatus::partialFailure);
    }
}

// What arrived in the trash (or aside) is changed before it is checked: a tree edited inside, a
// file grown or given another time. Each goes back under its name, and the run fails.
TEST_F(CleanupRaceTest, AnItemChangedAfterItsMoveIsPutBack) {
    struct Case {
        const char* name;
        bool folder;
        std::function<void(const std::string& moved)> change;
    };
    const std::vector<Case> cases = {
        {"tree edited at its size, time put back", true,
         [](const std::string& moved) { editInPlaceKeepingTime(moved + "/sub/f", "TWIN BYTES"); }},
        {"tree given a new file", true, [](const std::string& moved) { writeFile(moved + "/sub/new", "x"); }},
        {"file grown", false,
         [](const std::string& moved) { std::ofstream(moved, std::ios::binary | std::ios::app) << "more"; }},
        {"file given another time", false,
         [](const std::string& moved) {
             const struct timespec times[2] = {{.tv_sec = 1000, .tv_nsec = 0}, {.tv_sec = 1000, .tv_nsec = 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, moved.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const auto method : {kRaceTrash, kRaceLink, kRaceDelete}) {
            SCOPED_TRACE(std::string(c.name) + ", " + methodName(method));
            std::filesystem::remove_all(journals);
            std::filesystem::remove_all(data + "/Trash");
            const std::string id = "moved" + std::to_string(++n);
            NextBestAction action;
            std::string removed;
            if (c.folder) {
                action.id = id;
                action.title = "Ordner";
                action.verificationKind = ActionVerificationKind::exactDirectory;
                for (const char* name : {"a", "b"}) {
                    tree.write("home/" + id + "/" + name + "/sub/f", "twin bytes");
                    action.targets.push_back(ActionTarget{.id = name,
                                                          .nodeID = std::nullopt,
                                                          .pathHint = "~/" + id + "/" + name,
                                                          .logicalBytes = 10,
                                                          .affectedItems = 3});
                }
                removed = home + "/" + id + "/b";
            } else {
                action = duplicateAction(id, 2, "same content");
                removed = copyPath(action, 1);
            }
            const auto before = treeState(home + "/" + (c.folder ? id : "dup"));
            const PreparedCleanupPlan plan = prepared(action, method == kRaceDelete && !c.folder);
            CleanupExecutorSeams seams;
            std::string movedTo;
            seams.afterMove = [&](const std::string& moved) {
                movedTo = moved;
                c.change(moved);
            };

            const auto journal = CleanupExecutor::execute(action, plan, method, journals, seams);

            EXPECT_FALSE(movedTo.empty());
            expectCaught(journal);
            EXPECT_TRUE(exists(removed));
            EXPECT_FALSE(exists(movedTo));
            // Back as it was but for the change itself.
            EXPECT_EQ(treeState(home + "/" + (c.folder ? id : "dup")).size(),
                      before.size() + (std::string(c.name) == "tree given a new file" ? 1u : 0u));
        }
    }
}

// A tree grown after confirmation is refused before anything moves.
TEST_F(CleanupRaceTest, AFolderTreeGrownAfterConfirmationIsRefusedBeforeItMoves) {
    NextBestAction action;
    action.id = "grown";
    action.title = "Ordner";
    action.verificationKind = ActionVerificationKind::exactDirectory;
    for (const char* name : {"a", "b"}) {
        tree.write(std::string("home/grown/") + name + "/f", "twin bytes");
        action.targets.push_back(ActionTarget{.id = name,
                                              .nodeID = std::nullopt,
                                              .pathHint = std::string("~/grown/") + name,
                                              .logicalBytes = 10,
                                              .affectedItems = 2});
    }
    const PreparedCleanupPlan plan = prepared(action);
    tree.write("home/grown/b/added", "new");
    for (const auto method : {kRaceTrash, kRaceLink, kRaceDelete}) {
        SCOPED_TRACE(methodName(method));
        EXPECT_ANY_THROW(CleanupExecutor::execute(action, plan, method, journals));
        EXPECT_EQ(readWholeFile(home + "/grown/b/added"), "new");
        EXPECT_TRUE(folderNames(trashFiles()).empty());
    }
}

// Copies that matched only by size and sampled reads are proved by their bytes before anything of
// them moves, whatever the method: a copy differing in one byte stops the run with the proof's error.
TEST_F(CleanupRaceTest, SampledCopiesAreProvedBeforeAnyMethodMovesThem) {
    int n = 0;
    for (const auto method : {kRaceTrash, kRaceLink, kRaceDelete}) {
        SCOPED_TRACE(methodName(method));
        std::filesystem::remove_all(journals);
        const std::string id = "sampled" + std::to_string(++n);
        const NextBestAction action =
            duplicateAction(id, 3, std::string(4096, 'a'), "dup", ActionVerificationKind::probableFile);
        std::string differing(4096, 'a');
        differing[2500] = 'b';
        writeFile(copyPath(action, 2), differing);
        const PreparedCleanupPlan plan = prepared(action, false);
        ASSERT_TRUE(plan.verificationFingerprint.starts_with("scan-sampled:"));

        EXPECT_THROW(CleanupExecutor::execute(action, plan, method, journals), CleanupPlanPreparationError);

        EXPECT_EQ(readWholeFile(copyPath(action, 1)), std::string(4096, 'a'));
        EXPECT_EQ(readWholeFile(copyPath(action, 2)), differing);
        EXPECT_TRUE(journalFiles().empty());
    }
    // Identical sampled copies are proved and then moved.
    const NextBestAction same =
        duplicateAction("sampled-same", 2, std::string(4096, 'a'), "dup", ActionVerificationKind::probableFile);
    const auto journal = CleanupExecutor::execute(same, prepared(same, false), kRaceTrash, journals);
    EXPECT_EQ(journal.status, CleanupExecutionStatus::completed);
    EXPECT_FALSE(exists(copyPath(same, 1)));
}
