/*
 * Runs the folder diff on small real trees and checks its entries, their order, the
 * recommendations, the limit and the ways it can end early. A diff reads the left folder, then the
 * right one, then decides a status for each relative path, and announces each step through the
 * progress callback. Tests use that callback to act at an exact point, such as swapping files,
 * pausing or cancelling, and pass their own chunk reader to count reads or make them fail. Tests
 * about permissions run the diff as an unprivileged user, since root can read files whatever their
 * mode.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/compare/folder_diff_analyzer.h"
#include "engine/compare/path_comparison_error.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/file_checks.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

using namespace quorvane;

namespace {

using Status = FolderDiffEntry::Status;
using Rec = FolderDiffEntry::Recommendation;
using Verdict = FileIntegrityVerdict;

// 4 * 1024 * 1024 bytes. File sizes and failure offsets below are multiples of this plus a
// remainder, so they only hit the intended read while the analyzer compares in chunks of the same
// size.
constexpr std::int64_t kChunk = 4194304;

// What one run returns, together with the progress texts in the order they were reported.
struct Diff {
    FolderDiffResult result;
    std::vector<std::string> progress;
};

// Each call gets a fresh token that nobody cancels, so this helper suits tests that expect a
// finished diff. Exceptions from compare pass through to the caller.
Diff diff(const std::string& left, const std::string& right, bool includeIdentical, bool probeIntegrity = true) {
    NativeScanCancellation token;
    std::vector<std::string> progress;
    FolderDiffResult result = FolderDiffAnalyzer::compare(left, right, includeIdentical, probeIntegrity, token,
                                                          [&](const std::string& t) { progress.push_back(t); });
    return Diff{std::move(result), std::move(progress)};
}

// Keeps the order of the entries, so comparing the list with an expected one checks the sorting as
// well as the statuses.
std::vector<std::pair<std::string, Status>> pathsAndStatuses(const FolderDiffResult& result) {
    std::vector<std::pair<std::string, Status>> out;
    for (const FolderDiffEntry& e : result.entries) {
        out.emplace_back(e.relativePath, e.status);
    }
    return out;
}

// The pointer leads into the result's own entries and is valid only as long as that result lives
// unchanged. A path without an entry gives nullptr.
const FolderDiffEntry* entryAt(const FolderDiffResult& result, std::string_view relativePath) {
    for (const FolderDiffEntry& e : result.entries) {
        if (e.relativePath == relativePath) {
            return &e;
        }
    }
    return nullptr;
}

// Bytes are appended one at a time, so a zero byte is kept instead of ending the string as it
// would in a C literal.
std::string byteString(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// A tree with a left and a right folder.
struct Pair {
    // Must stay the first member: members are initialised in the order they are declared, and both
    // folder paths are made by calling the tree.
    test::TempTree tree;
    std::string left = tree.mkdir("left");
    std::string right = tree.mkdir("right");
};

} // namespace

// One tree holds every status along with the items that must give no entry, so a single expected
// list checks classification, filtering and order together.
TEST(FolderDiffAnalyzer, ClassifiesEveryPathInByteOrder) {
    Pair p;
    p.tree.write("left/same.txt", "same");
    p.tree.write("right/same.txt", "same");
    p.tree.write("left/B-only-left.txt", "left alone");
    p.tree.write("right/r-only.txt", "right alone");
    p.tree.write("left/sub/content.txt", "abc");
    p.tree.write("right/sub/content.txt", "abd");
    p.tree.write("left/size.txt", "short");
    p.tree.write("right/size.txt", "much longer");
    p.tree.write("left/empty", "");
    p.tree.write("right/empty", "");
    // Links, folders, FIFOs and what lies in a trash give no entries; hidden items and package
    // contents do.
    p.tree.write("left/.hidden", "1");
    p.tree.write("right/.hidden", "22");
    p.tree.write("left/.dir/inner.txt", "1");
    // This user's trashes: one at the left folder's top, declared a mount's top, and the home trash
    // in the right one.
    const std::string volumeTrash = ".Trash-" + std::to_string(::geteuid());
    // The folder name carries the effective user id, because only this user's trash on a volume is
    // meant here.
    p.tree.write("left/" + volumeTrash + "/files/thrown.txt", "thrown");
    p.tree.write("right/.local/share/Trash/files/other.txt", "other");
    // The override is scoped and has to outlive both diffs below, as does the environment variable
    // after it. Without them the two trash folders would be ordinary folders, and thrown.txt and
    // other.txt would show up as one-sided files.
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(p.left)});
    const test::ScopedEnv dataHome("XDG_DATA_HOME", p.right + "/.local/share");
    p.tree.symlink("left/link.txt", "same.txt");
    p.tree.mkdir("right/only-a-folder");
    p.tree.fifo("left/pipe");
    p.tree.fifo("right/pipe");
    p.tree.write("left/Tool.app/Contents/info.txt", "inside a package");

    const Diff all = diff(p.left, p.right, true);
    EXPECT_EQ(all.progress, (std::vector<std::string>{"Linker Ordner wird gelesen", "Rechter Ordner wird gelesen",
                                                      "Unterschiede werden bestimmt"}));
    // Sorted by byte value, not alphabetically for a reader: "." (0x2E) comes before capitals
    // (0x42 for B), and those come before small letters (0x65 for e).
    const std::vector<std::pair<std::string, Status>> expected = {
        {".dir/inner.txt", Status::onlyLeft},  {".hidden", Status::modified},
        {"B-only-left.txt", Status::onlyLeft}, {"Tool.app/Contents/info.txt", Status::onlyLeft},
        {"empty", Status::identical},          {"r-only.txt", Status::onlyRight},
        {"same.txt", Status::identical},       {"size.txt", Status::modified},
        {"sub/content.txt", Status::modified},
    };
    EXPECT_EQ(pathsAndStatuses(all.result), expected);
    EXPECT_EQ(all.result.leftRoot, p.left);
    EXPECT_EQ(all.result.rightRoot, p.right);
    EXPECT_FALSE(all.result.wasTruncated);

    const FolderDiffEntry& onlyLeft = *entryAt(all.result, "B-only-left.txt");
    // An id is "diff-", the status, a hyphen and the relative path, so it changes when the status
    // of the same path changes.
    EXPECT_EQ(onlyLeft.id, "diff-onlyLeft-B-only-left.txt");
    EXPECT_EQ(onlyLeft.leftBytes, 10);
    EXPECT_EQ(onlyLeft.rightBytes, std::nullopt);
    EXPECT_TRUE(onlyLeft.leftModifiedAt.has_value());
    EXPECT_EQ(onlyLeft.rightModifiedAt, std::nullopt);
    // A .txt file is of no type the probe knows, hence unknown. That differs from nullopt, which
    // means no verdict was asked for or there is no file on that side.
    EXPECT_EQ(onlyLeft.leftIntegrity, Verdict::unknown);
    EXPECT_EQ(onlyLeft.rightIntegrity, std::nullopt);
    // The missing right side counts as zero: 0 - 10 = -10.
    EXPECT_EQ(onlyLeft.byteDelta(), -10);

    const FolderDiffEntry& onlyRight = *entryAt(all.result, "r-only.txt");
    EXPECT_EQ(onlyRight.id, "diff-onlyRight-r-only.txt");
    EXPECT_EQ(onlyRight.leftBytes, std::nullopt);
    EXPECT_EQ(onlyRight.rightBytes, 11);
    EXPECT_EQ(onlyRight.leftIntegrity, std::nullopt);
    EXPECT_EQ(onlyRight.rightIntegrity, Verdict::unknown);

    // Identical entries are never probed.
    const FolderDiffEntry& same = *entryAt(all.result, "same.txt");
    EXPECT_EQ(same.id, "diff-identical-same.txt");
    EXPECT_EQ(same.leftBytes, 4);
    EXPECT_EQ(same.rightBytes, 4);
    EXPECT_EQ(same.leftIntegrity, std::nullopt);
    EXPECT_EQ(same.rightIntegrity, std::nullopt);
    for (const FolderDiffEntry* e : {&onlyLeft, &onlyRight, &same}) {
        EXPECT_EQ(e->recommendation, Rec::undecided);
        EXPECT_EQ(e->recommendationReason, "");
    }
    // "much longer" has 11 bytes and "short" has 5, and right minus left gives 6.
    EXPECT_EQ(entryAt(all.result, "size.txt")->byteDelta(), 6);

    // Without identical entries: the rest in the same order.
    const Diff differing = diff(p.left, p.right, false);
    std::vector<std::pair<std::string, Status>> withoutIdentical;
    // The second expectation is derived from the first, so it also shows that leaving out
    // identical entries does not reorder the rest.
    for (const auto& item : expected) {
        if (item.second != Status::identical) {
            withoutIdentical.push_back(item);
        }
    }
    EXPECT_EQ(pathsAndStatuses(differing.result), withoutIdentical);
    // Statuses without entries have no key at all, so identical is missing here rather than mapped
    // to zero.
    EXPECT_EQ(differing.result.counts(),
              (std::map<Status, std::int64_t>{{Status::onlyLeft, 3}, {Status::onlyRight, 1}, {Status::modified, 3}}));
    const std::vector<FolderDiffEntry> onlyLefts = differing.result.entriesWith(Status::onlyLeft);
    ASSERT_EQ(onlyLefts.size(), 3u);
    EXPECT_EQ(onlyLefts[0].relativePath, ".dir/inner.txt");
    EXPECT_EQ(onlyLefts[1].relativePath, "B-only-left.txt");
    EXPECT_EQ(onlyLefts[2].relativePath, "Tool.app/Contents/info.txt");
    EXPECT_TRUE(differing.result.entriesWith(Status::identical).empty());
}

// Leaving out an identical pair is not truncation: the list is empty, yet the flag stays false.
TEST(FolderDiffAnalyzer, ADiffWithoutDifferencesHasNoCounts) {
    Pair p;
    p.tree.write("left/a", "x");
    p.tree.write("right/a", "x");
    const Diff d = diff(p.left, p.right, false);
    EXPECT_TRUE(d.result.entries.empty());
    EXPECT_TRUE(d.result.counts().empty());
    EXPECT_FALSE(d.result.wasTruncated);
}

TEST(FolderDiffAnalyzer, ContentsAreComparedInWholeChunksToTheLastByte) {
    Pair p;
    // Two full chunks and 1024 bytes more. The late.bin copies have equal sizes and differ only in
    // the very last byte, so the difference is found only if the short third chunk is read and
    // compared too.
    std::string big(static_cast<std::size_t>(2 * kChunk + 1024), 'q');
    p.tree.write("left/equal.bin", big);
    p.tree.write("right/equal.bin", big);
    p.tree.write("left/late.bin", big);
    big.back() = 'r';
    p.tree.write("right/late.bin", big);
    const Diff d = diff(p.left, p.right, true, false);
    EXPECT_EQ(pathsAndStatuses(d.result), (std::vector<std::pair<std::string, Status>>{
                                              {"equal.bin", Status::identical}, {"late.bin", Status::modified}}));
}

TEST(FolderDiffAnalyzer, EmptyFilesAreEqualWithoutBeingOpened) {
    Pair p;
    p.tree.write("left/empty", "");
    p.tree.write("right/empty", "");
    p.tree.write("left/locked", "same");
    p.tree.write("right/locked", "same");
    // With mode 0 none of the four files can be opened. The empty pair can then be identical only
    // because both sizes are zero, while the locked pair, equal in size and content, needs a read
    // that fails.
    for (const char* path : {"left/empty", "right/empty", "left/locked", "right/locked"}) {
        p.tree.chmod(path, 0);
    }
    // The empty path is the tree's own top folder. The other user needs search permission there to
    // reach anything below it.
    p.tree.chmod("", 0755);
    test::runAsUnprivilegedUser([&] {
        const Diff d = diff(p.left, p.right, true, false);
        // A copy that cannot be opened is never taken for identical.
        EXPECT_EQ(pathsAndStatuses(d.result), (std::vector<std::pair<std::string, Status>>{
                                                  {"empty", Status::identical}, {"locked", Status::modified}}));
    });
}

// Writes all cases into one pair of folders, runs a single diff over them and checks each entry by
// name.
TEST(FolderDiffAnalyzer, RecommendationRules) {
    Pair p;
    // A fixed base time, so the age differences are exact and do not depend on when the test runs.
    const double t = 1700000000;
    const std::string jpeg = byteString({0xFF, 0xD8, 0xFF, 0xE0}) + std::string(100, '\0') + byteString({0xFF, 0xD9});
    const std::string pdf = "%PDF-1.4\n" + std::string(50, ' ') + "\n%%EOF\n";
    struct Case {
        const char* name;
        // nullopt means that no file is written on this side; the time beside it is then unused.
        std::optional<std::string> left;
        double leftTime;
        std::optional<std::string> right;
        double rightTime;
        Rec recommendation;
        const char* reason;
        std::optional<Verdict> leftVerdict;
        std::optional<Verdict> rightVerdict;
    };
    // The time limit is tested on both sides: 61 seconds make a copy newer, 60 do not. Size is
    // looked at only after that. 1063 against 1000 bytes is 63 more and too few; 1064 is 64 more
    // and 6.4 %, so it counts. 100900 against 100000 is 900 bytes more but only 0.9 %, so it is
    // undecided; 101100 is 1.1 % more and wins.
    const std::vector<Case> cases = {
        // A damaged copy loses against an undamaged one, whatever the dates.
        {"dmg-left.jpg", "not a jpeg", t + 1000, jpeg, t, Rec::keepRight, "Die linke Datei ist strukturell beschädigt.",
         Verdict::damaged, Verdict::intact},
        {"dmg-right.pdf", pdf, t, "not a pdf", t + 1000, Rec::keepLeft, "Die rechte Datei ist strukturell beschädigt.",
         Verdict::intact, Verdict::damaged},
        // Both damaged: the dates decide.
        {"both-dmg.jpg", "xx1", t, "xx22", t + 61, Rec::keepRight, "Die rechte Datei ist neuer.", Verdict::damaged,
         Verdict::damaged},
        {"newer-right.txt", "one", t, "two", t + 61, Rec::keepRight, "Die rechte Datei ist neuer.", Verdict::unknown,
         Verdict::unknown},
        {"newer-left.txt", "one", t + 120, "twotwo", t, Rec::keepLeft, "Die linke Datei ist neuer.", Verdict::unknown,
         Verdict::unknown},
        // Sixty seconds apart count as the same time: the clearly larger copy wins.
        {"sixty.txt", "a", t, std::string(200, 'b'), t + 60, Rec::keepRight,
         "Gleicher Zeitstempel, rechts ist umfangreicher.", Verdict::unknown, Verdict::unknown},
        {"sixty-back.txt", std::string(300, 'a'), t + 60, "b", t, Rec::keepLeft,
         "Gleicher Zeitstempel, links ist umfangreicher.", Verdict::unknown, Verdict::unknown},
        // Clearly larger is at least 64 bytes and more than 1 % more: a byte, 63 bytes or 0.9 % are
        // no reason.
        {"one-byte.txt", std::string(10000, 'a'), t, std::string(10001, 'b'), t, Rec::undecided,
         "Kein belastbares Unterscheidungsmerkmal.", Verdict::unknown, Verdict::unknown},
        {"one-byte-back.txt", "ab", t, "b", t, Rec::undecided, "Kein belastbares Unterscheidungsmerkmal.",
         Verdict::unknown, Verdict::unknown},
        {"sixty-three.txt", std::string(1000, 'a'), t, std::string(1063, 'b'), t, Rec::undecided,
         "Kein belastbares Unterscheidungsmerkmal.", Verdict::unknown, Verdict::unknown},
        {"sixty-four.txt", std::string(1000, 'a'), t, std::string(1064, 'b'), t, Rec::keepRight,
         "Gleicher Zeitstempel, rechts ist umfangreicher.", Verdict::unknown, Verdict::unknown},
        {"share.txt", std::string(100900, 'a'), t, std::string(100000, 'b'), t, Rec::undecided,
         "Kein belastbares Unterscheidungsmerkmal.", Verdict::unknown, Verdict::unknown},
        {"share-back.txt", std::string(101100, 'a'), t, std::string(100000, 'b'), t, Rec::keepLeft,
         "Gleicher Zeitstempel, links ist umfangreicher.", Verdict::unknown, Verdict::unknown},
        {"tie.txt", "abc", t + 30, "abd", t, Rec::undecided, "Kein belastbares Unterscheidungsmerkmal.",
         Verdict::unknown, Verdict::unknown},
        // A lone copy gets no recommendation, even when damaged.
        {"lone.jpg", "junk", t, std::nullopt, 0, Rec::undecided, "", Verdict::damaged, std::nullopt},
        {"lone-right.pdf", std::nullopt, 0, "junk", t, Rec::undecided, "", std::nullopt, Verdict::damaged},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        if (c.left) {
            p.tree.write("left/" + name, *c.left);
            // Set after writing, because the write itself would put the current time on the file.
            p.tree.setModificationTime("left/" + name, c.leftTime);
        }
        if (c.right) {
            p.tree.write("right/" + name, *c.right);
            p.tree.setModificationTime("right/" + name, c.rightTime);
        }
    }
    const Diff d = diff(p.left, p.right, false, true);
    // Every case differs or is one-sided, so each one must give an entry even though identical
    // ones are left out. Stopping here avoids a row of follow-up failures.
    ASSERT_EQ(d.result.entries.size(), cases.size());
    for (const Case& c : cases) {
        const FolderDiffEntry* e = entryAt(d.result, c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->recommendation, c.recommendation) << c.name;
        EXPECT_EQ(e->recommendationReason, c.reason) << c.name;
        EXPECT_EQ(e->leftIntegrity, c.leftVerdict) << c.name;
        EXPECT_EQ(e->rightIntegrity, c.rightVerdict) << c.name;
        if (c.left) {
            // The time has to come back exactly as it was set, without being rounded or shifted.
            EXPECT_EQ(e->leftModifiedAt, Timestamp{c.leftTime}) << c.name;
        }
    }

    // Without probing, no verdicts: the damaged left copy is simply the newer one.
    const Diff unprobed = diff(p.left, p.right, false, false);
    // With probing on, this same pair gave keepRight. Without verdicts only the dates remain, and
    // the left copy is 1000 seconds newer, so the advice turns round.
    const FolderDiffEntry* e = entryAt(unprobed.result, "dmg-left.jpg");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->leftIntegrity, std::nullopt);
    EXPECT_EQ(e->rightIntegrity, std::nullopt);
    EXPECT_EQ(e->recommendation, Rec::keepLeft);
    EXPECT_EQ(e->recommendationReason, "Die linke Datei ist neuer.");
}

// Uses one tree for three diffs and adds files in between, so the order of the blocks matters.
TEST(FolderDiffAnalyzer, EntryLimitAndTruncation) {
    Pair p;
    const std::size_t limit = FolderDiffResult::maximumEntries;
    char name[32];
    for (std::size_t i = 0; i < limit; ++i) {
        // The number is padded with zeros so that byte order equals number order: f00009 sorts
        // before f00010, and with 20000 files the last name is f19999.
        std::snprintf(name, sizeof name, "left/f%05zu", i);
        p.tree.write(name, "");
    }
    // An identical path before them takes no place in the list.
    p.tree.write("left/0same", "s");
    p.tree.write("right/0same", "s");
    {
        // There are limit + 1 paths, but 0same is identical and left out before it is counted. The
        // list is exactly full and nothing is missing from it.
        const Diff d = diff(p.left, p.right, false, false);
        EXPECT_EQ(d.result.entries.size(), limit);
        EXPECT_FALSE(d.result.wasTruncated);
        EXPECT_EQ(d.result.entries.back().relativePath, "f19999");
    }
    // One more path after a full list truncates, identical or not.
    p.tree.write("left/zsame", "s");
    p.tree.write("right/zsame", "s");
    {
        // zsame sorts after every f name, so it is met when the list is already full. The flag is
        // set although this diff would have left the identical pair out anyway.
        const Diff d = diff(p.left, p.right, false, false);
        EXPECT_EQ(d.result.entries.size(), limit);
        EXPECT_TRUE(d.result.wasTruncated);
    }
    {
        // With identical entries included, 0same takes the first place and pushes f19999 out, so
        // the list ends at f19998.
        const Diff d = diff(p.left, p.right, true, false);
        EXPECT_EQ(d.result.entries.size(), limit);
        EXPECT_TRUE(d.result.wasTruncated);
        EXPECT_EQ(d.result.entries.front().relativePath, "0same");
        EXPECT_EQ(d.result.entries.back().relativePath, "f19998");
    }
}

// The same visible name can be stored as different bytes. Exact bytes are matched first; only a
// path left without a partner may pair with one in another normal form.
TEST(FolderDiffAnalyzer, NamesInOtherNormalFormsPairOnlyWhenTheExactNameIsMissing) {
    Pair p;
    const std::string composed = "caf\xC3\xA9.txt";    // é as U+00E9
    const std::string decomposed = "cafe\xCC\x81.txt"; // e + U+0301
    const std::string folderNFC = "n\xC3\xA4me";       // ä
    const std::string folderNFD = "na\xCC\x88me";      // a + U+0308
    // Both sides hold both forms: two paths, each compared with its own bytes.
    p.tree.write("left/" + composed, "one");
    // The two decomposed copies have equal size but other content than each other and than the
    // composed ones. Pairing across the forms would turn the identical result for the composed
    // name into modified.
    p.tree.write("left/" + decomposed, "two");
    p.tree.write("right/" + composed, "one");
    p.tree.write("right/" + decomposed, "2wo");
    // One form per side: one path, under the left name.
    p.tree.write("left/" + folderNFC + "/x.txt", "same");
    p.tree.write("right/" + folderNFD + "/x.txt", "same");
    // Left holds both, right one: the exact name pairs, the other stays alone.
    p.tree.write("left/\xC3\xB6.txt", "o");
    // This name has an exact partner on the right. The composed one beside it must not take that
    // partner, although it comes to the same text.
    p.tree.write("left/o\xCC\x88.txt", "o");
    p.tree.write("right/o\xCC\x88.txt", "o");

    const Diff d = diff(p.left, p.right, true, false);
    const std::vector<std::pair<std::string, Status>> expected = {
        {decomposed, Status::modified}, // "e" sorts before the lead byte of "é"
        {composed, Status::identical},        {folderNFC + "/x.txt", Status::identical},
        {"o\xCC\x88.txt", Status::identical}, {"\xC3\xB6.txt", Status::onlyLeft},
    };
    EXPECT_EQ(pathsAndStatuses(d.result), expected);
}

TEST(FolderDiffAnalyzer, AFailedReadNeverMakesAPairIdentical) {
    Pair p;
    // Just over one chunk, so a comparison needs a second read, at offset kChunk. That is where
    // most of the failures are placed.
    const std::string big(static_cast<std::size_t>(kChunk + 4096), 'z');
    p.tree.write("left/big.bin", big);
    p.tree.write("right/big.bin", big);
    NativeScanCancellation token;
    // Only the reader changes between runs; the empty braces pass no progress callback.
    const auto run = [&](const FolderDiffAnalyzer::ChunkReader& reader) {
        return FolderDiffAnalyzer::compare(p.left, p.right, true, false, token, {}, reader);
    };
    // Builds a reader that returns -1 from the given offset on, for paths containing the given
    // text, and reads normally otherwise. "/" is part of every absolute path, so it makes both
    // sides fail.
    const auto failingFrom = [](std::int64_t offset, std::string_view side) {
        return [offset, side](const std::string& path, std::int64_t at, RegularFileReader& file,
                              std::span<std::uint8_t> buffer) -> std::int64_t {
            if (at >= offset && path.find(side) != std::string::npos) {
                return -1;
            }
            return file.read(buffer.data(), buffer.size());
        };
    };
    // Both copies fail at the same offset, past the first chunk: the read error is no end of file.
    EXPECT_EQ(run(failingFrom(kChunk, "/")).entries[0].status, Status::modified);
    // Failing at offset 0 means not a single byte was compared, and equal sizes alone must not be
    // enough for identical.
    EXPECT_EQ(run(failingFrom(0, "/")).entries[0].status, Status::modified);
    EXPECT_EQ(run(failingFrom(kChunk, "/right/")).entries[0].status, Status::modified);
    EXPECT_EQ(run(failingFrom(kChunk, "/left/")).entries[0].status, Status::modified);
    // The offset lies beyond the end of the file, so the failure is not reached. This shows that
    // the files do match and that the earlier results come from the failed reads.
    EXPECT_EQ(run(failingFrom(kChunk * 4, "/")).entries[0].status, Status::identical);
}

TEST(FolderDiffAnalyzer, ContentComparisonStopsAtTheFirstDifferentChunk) {
    Pair p;
    std::string big(static_cast<std::size_t>(3 * kChunk), 'm');
    p.tree.write("left/big.bin", big);
    // The sizes stay equal, so the difference can only be found by reading, and it lies within the
    // first chunk.
    big[10] = 'n';
    p.tree.write("right/big.bin", big);
    NativeScanCancellation token;
    std::vector<std::int64_t> offsets;
    const auto counting = [&](const std::string&, std::int64_t at, RegularFileReader& file,
                              std::span<std::uint8_t> buffer) -> std::int64_t {
        offsets.push_back(at);
        return file.read(buffer.data(), buffer.size());
    };
    const FolderDiffResult result = FolderDiffAnalyzer::compare(p.left, p.right, false, false, token, {}, counting);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].status, Status::modified);
    // One read at offset 0 for each side. The remaining two chunks of both files are left unread.
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 0}));
}

// A FIFO with no writer would block an ordinary open forever; a hang here ends in the test timeout.
TEST(FolderDiffAnalyzer, AFifoSwappedInForAnIndexedFileIsNeverWaitedOn) {
    Pair p;
    p.tree.write("left/swapped.mp4", "contents");
    p.tree.write("right/swapped.mp4", "contents");
    NativeScanCancellation token;
    // The callback runs between reading the folders and comparing contents. By then both files are
    // indexed as regular with 8 bytes each, so only the open itself can notice the swap.
    const auto swapInFifos = [&](const std::string& text) {
        if (text == "Unterschiede werden bestimmt") {
            for (const char* path : {"left/swapped.mp4", "right/swapped.mp4"}) {
                ASSERT_EQ(::unlink(p.tree.path(path).c_str()), 0);
                p.tree.fifo(path);
            }
        }
    };
    const FolderDiffResult result = FolderDiffAnalyzer::compare(p.left, p.right, true, true, token, swapInFifos);
    ASSERT_EQ(result.entries.size(), 1u);
    const FolderDiffEntry& e = result.entries[0];
    // Equal indexed sizes do not make the pair identical when the contents cannot be read, and the
    // probe answers unknown for something that is no regular file.
    EXPECT_EQ(e.status, Status::modified);
    EXPECT_EQ(e.leftIntegrity, Verdict::unknown);
    EXPECT_EQ(e.rightIntegrity, Verdict::unknown);
}

TEST(FolderDiffAnalyzer, TheSameFolderTwiceIsRefusedButNestedFoldersAreDiffed) {
    test::TempTree tree;
    const std::string a = tree.mkdir("a");
    tree.write("a/g", "g");
    tree.write("a/sub/f", "f");
    tree.symlink("link", "a");
    // Five spellings of one folder: the same text, a trailing slash, a dot component, a way down
    // and back up, and a symbolic link. Comparing the path strings alone would catch only the
    // first.
    for (const std::string& other : {a, a + "/", a + "/.", a + "/sub/..", tree.path("link")}) {
        NativeScanCancellation token;
        std::vector<std::string> progress;
        try {
            FolderDiffAnalyzer::compare(a, other, true, true, token,
                                        [&](const std::string& t) { progress.push_back(t); });
            ADD_FAILURE() << other;
        } catch (const PathComparisonError& error) {
            EXPECT_EQ(error.kind(), PathComparisonError::Kind::identicalScopes) << other;
        }
        // The refusal comes before the first progress text, so before any folder is read.
        EXPECT_TRUE(progress.empty());
    }
    // Each file of the subfolder is found twice, under each of its two relative paths.
    const Diff d = diff(a, a + "/sub", true);
    EXPECT_EQ(pathsAndStatuses(d.result),
              (std::vector<std::pair<std::string, Status>>{
                  {"f", Status::onlyRight}, {"g", Status::onlyLeft}, {"sub/f", Status::onlyLeft}}));
}

TEST(FolderDiffAnalyzer, AFolderWhoseWalkCannotStartIsUnavailable) {
    Pair p;
    const std::string file = p.tree.write("file", "x");
    const std::string missing = p.tree.path("missing");
    NativeScanCancellation token;
    // Returns the path named by the error, or nullopt if compare ends normally, so a missing
    // refusal fails the comparison with the expected path.
    const auto refusedPath = [&](const std::string& l, const std::string& r) -> std::optional<std::string> {
        try {
            FolderDiffAnalyzer::compare(l, r, true, true, token);
        } catch (const PathComparisonError& error) {
            EXPECT_EQ(error.kind(), PathComparisonError::Kind::unavailable);
            return error.path();
        }
        return std::nullopt;
    };
    EXPECT_EQ(refusedPath(missing, p.right), missing);
    EXPECT_EQ(refusedPath(p.left, file), file);
    // The reported path is the cleaned one, without the trailing slash and dot component.
    EXPECT_EQ(refusedPath(p.left, missing + "/./"), missing);
}

TEST(FolderDiffAnalyzer, RelativePath) {
    struct Case {
        const char* path;
        const char* root;
        std::optional<std::string> expected;
    };
    // A leading /private is ignored on either side, so both spellings of the temporary folder
    // match. The root must end at a slash: /tmp/xy is not below /tmp/x. The root itself has no
    // relative path, with or without a final slash, and an empty root only drops the leading
    // slash.
    const std::vector<Case> cases = {
        {"/private/tmp/x/a", "/tmp/x", "a"},
        {"/tmp/x/a", "/private/tmp/x", "a"},
        {"/tmp/x/sub/b", "/tmp/x", "sub/b"},
        {"/tmp/xy/a", "/tmp/x", std::nullopt},
        {"/tmp/x", "/tmp/x", std::nullopt},
        {"/tmp/x/", "/tmp/x", std::nullopt},
        {"/a/b", "", "a/b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderDiffAnalyzer::relativePath(c.path, c.root), c.expected) << c.path << " under " << c.root;
    }
}

TEST(FolderDiffAnalyzer, CancellationEndsTheDiffWithoutAResult) {
    Pair p;
    p.tree.write("left/a", "1");
    p.tree.write("right/a", "2");
    // Cancels from inside the callback when the given step is announced. True means compare threw
    // the cancelled error; finishing normally or failing for another reason gives false.
    const auto cancelledAt = [&](const std::string& step) -> bool {
        NativeScanCancellation token;
        try {
            FolderDiffAnalyzer::compare(p.left, p.right, true, true, token, [&](const std::string& t) {
                if (t == step) {
                    token.cancel();
                }
            });
        } catch (const NativeScanError& error) {
            return error.kind() == NativeScanError::Kind::cancelled;
        }
        return false;
    };
    EXPECT_TRUE(cancelledAt("Linker Ordner wird gelesen"));
    EXPECT_TRUE(cancelledAt("Rechter Ordner wird gelesen"));
    // Even in the last step, with only one small pair left to compare, the diff must throw instead
    // of returning what it has.
    EXPECT_TRUE(cancelledAt("Unterschiede werden bestimmt"));
}

TEST(FolderDiffPause, APausedDiffComparesNothingUntilResumedOrCancelled) {
    Pair p;
    p.tree.write("left/a", "1");
    p.tree.write("right/a", "2");
    for (const bool cancelWhilePaused : {false, true}) {
        NativeScanCancellation token;
        std::atomic<int> reads{0};
        // Starts at -1 so that a helper thread that took no sample cannot be mistaken for zero
        // reads.
        std::atomic<int> readsWhilePaused{-1};
        const auto counting = [&](const std::string&, std::int64_t, RegularFileReader& file,
                                  std::span<std::uint8_t> buffer) -> std::int64_t {
            ++reads;
            return file.read(buffer.data(), buffer.size());
        };
        // Declared after the token and the counters, so it is destroyed, and thereby joined,
        // before the objects its thread uses.
        std::jthread other;
        const auto pauseBeforeComparing = [&](const std::string& t) {
            if (t != "Unterschiede werden bestimmt") {
                return;
            }
            // Paused on the diff's own thread before the helper starts. The other way round,
            // resume could come before pause and the diff would wait for good.
            token.pause();
            other = std::jthread([&] {
                // Gives a diff that ignores the pause time to read something. The count is taken
                // before resuming or cancelling, so later reads cannot get into it.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                readsWhilePaused = reads.load();
                if (cancelWhilePaused) {
                    token.cancel();
                } else {
                    token.resume();
                }
            });
        };
        bool cancelled = false;
        try {
            FolderDiffAnalyzer::compare(p.left, p.right, false, false, token, pauseBeforeComparing, counting);
        } catch (const NativeScanError& error) {
            cancelled = error.kind() == NativeScanError::Kind::cancelled;
        }
        other.join();
        EXPECT_EQ(readsWhilePaused.load(), 0);
        EXPECT_EQ(cancelled, cancelWhilePaused);
        // After resuming, the one-byte files need one read per side and differ at once, so there
        // are 2 reads. A diff cancelled while paused ends without reading at all.
        EXPECT_EQ(reads.load(), cancelWhilePaused ? 0 : 2);
    }
}

// Normal forms are compared for each path component on its own. A file name that is not valid
// UTF-8 has to match byte for byte, but it does not stop the folder above it from pairing in
// another form.
TEST(FolderDiffAnalyzer, AnUndecodableNameKeepsItsFolderFromPairingByNoOtherComponent) {
    Pair p;
    const std::string folderNFC = "caf\xC3\xA9";  // é as U+00E9
    const std::string folderNFD = "cafe\xCC\x81"; // e + U+0301
    // The byte 0xFF occurs in no valid UTF-8 text, and neither do 0xFE and 0xFD below.
    const std::string undecodable = "bad\xFF.txt";
    p.tree.write("left/" + folderNFC + "/" + undecodable, "same");
    p.tree.write("right/" + folderNFD + "/" + undecodable, "same");
    p.tree.write("left/" + folderNFC + "/ok.txt", "same");
    p.tree.write("right/" + folderNFD + "/ok.txt", "same");
    // An undecodable name differs from its other bytes: no pair.
    p.tree.write("left/" + folderNFC + "/x\xFE.txt", "one");
    p.tree.write("right/" + folderNFD + "/x\xFD.txt", "one");

    const Diff d = diff(p.left, p.right, true, false);
    // Pairs are listed under the left folder name. The lone right file keeps its own decomposed
    // folder name and so sorts first.
    const std::vector<std::pair<std::string, Status>> expected = {
        {folderNFD + "/x\xFD.txt", Status::onlyRight}, // "e" sorts before the lead byte of "é"
        {folderNFC + "/" + undecodable, Status::identical},
        {folderNFC + "/ok.txt", Status::identical},
        {folderNFC + "/x\xFE.txt", Status::onlyLeft},
    };
    EXPECT_EQ(pathsAndStatuses(d.result), expected);
    EXPECT_EQ(d.result.unreadableFolderCount, 0);
}

// If one side's folder cannot be read, whether a file is missing there is unknown. Calling it
// one-sided would be a false claim, so paths below such a folder give no entry.
TEST(FolderDiffAnalyzer, NothingBelowAnUnreadableFolderIsClaimedOneSided) {
    Pair p;
    p.tree.write("left/locked/a.txt", "a");
    p.tree.write("left/locked/deeper/b.txt", "b");
    p.tree.write("right/locked/a.txt", "a");
    p.tree.write("right/locked/only-right.txt", "r");
    // Shares its first letters with the locked folder but lies beside it. A plain prefix test
    // without the slash would drop it by mistake.
    p.tree.write("left/lockedness.txt", "not below the folder");
    p.tree.write("right/open/c.txt", "c");
    p.tree.write("left/closed/d.txt", "d");
    // Empty but readable on the right, while the left folder of that name is closed. The
    // unreadable side may be either one.
    p.tree.mkdir("right/closed");
    p.tree.chmod("right/locked", 0);
    p.tree.chmod("left/closed", 0);
    p.tree.chmod("", 0755);
    test::runAsUnprivilegedUser([&] {
        const Diff d = diff(p.left, p.right, true, false);
        // Readable folders keep their statuses; a folder empty but readable is no excuse.
        EXPECT_EQ(pathsAndStatuses(d.result), (std::vector<std::pair<std::string, Status>>{
                                                  {"lockedness.txt", Status::onlyLeft},
                                                  {"open/c.txt", Status::onlyRight},
                                              }));
        // right/locked and left/closed. Folders that are merely below or opposite them, such as
        // left/locked/deeper, do not add to the count.
        EXPECT_EQ(d.result.unreadableFolderCount, 2);
    });
    // Gives the folders their access back before the tree goes out of scope, since an ordinary
    // user can neither list nor empty a folder with mode 0.
    p.tree.chmod("right/locked", 0755);
    p.tree.chmod("left/closed", 0755);
}

// A count of zero is left out of the JSON and a missing key reads as zero, so both directions
// agree and JSON without the key still decodes.
TEST(FolderDiffResultJson, TheUnreadableFolderCountIsWrittenOnlyWhenSet) {
    FolderDiffResult result;
    result.leftRoot = "/l";
    result.rightRoot = "/r";
    EXPECT_FALSE(result.toJson().contains("unreadableFolderCount"));
    EXPECT_EQ(FolderDiffResult::fromJson(result.toJson()).unreadableFolderCount, 0);
    result.unreadableFolderCount = 3;
    EXPECT_EQ(FolderDiffResult::fromJson(result.toJson()).unreadableFolderCount, 3);
}
