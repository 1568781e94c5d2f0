/*
 * Checks the analysis that groups files with identical content. Candidates are made from temporary
 * files or written by hand, and run() passes them to the analyzer with a depth, a worker count
 * and, where wanted, a cache, a volume and a progress handler. Files are matched by size first;
 * those above 512 KiB are then screened by sampled windows, and the exact depth goes on to hash
 * them whole. The quick depth stops after screening and reports such groups as probable. Read
 * counts, cache hits, row counts and recorded reports show which of these steps took place, beyond
 * the groups themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/duplicates/candidate_fixture.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/sha256.h"
#include "engine/support/sqlite.h"
#include "engine/support/unicode.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/temp_tree.h"

using namespace quorvane;
using Stage = DuplicateAnalysisStage;

namespace {

using test::candidateFor;

std::vector<DuplicateFileCandidate> candidatesFor(const std::vector<std::string>& paths) {
    std::vector<DuplicateFileCandidate> out;
    for (const auto& p : paths) {
        out.push_back(candidateFor(p));
    }
    return out;
}

// Keeps the order of the group, so comparing the result with a literal list also checks how
// members are sorted.
std::vector<std::string> memberPaths(const ExactDuplicateGroup& group) {
    std::vector<std::string> out;
    for (const auto& m : group.members) {
        out.push_back(m.path);
    }
    return out;
}

// One progress call, with the fields in the order of the handler's arguments. liveGroups and
// liveBytes are the running figures for groups found so far and the bytes their extra copies take.
struct Report {
    Stage stage;
    std::int64_t hashedFiles;
    std::int64_t stageFiles;
    std::int64_t bytes;
    std::string path;
    std::int64_t liveGroups;
    std::int64_t liveBytes;
};

// Collects progress reports from any thread.
struct Recorder {
    std::mutex lock;
    std::vector<Report> reports;
    // The returned handler holds a pointer to this recorder, so the recorder must outlive the run.
    // The lock is needed because worker threads may report at the same time.
    ExactDuplicateAnalyzer::ProgressHandler handler() {
        return [this](Stage s, std::int64_t f, std::int64_t n, std::int64_t b, const std::string& p, std::int64_t g,
                      std::int64_t r) {
            std::lock_guard guard(lock);
            reports.push_back({s, f, n, b, p, g, r});
        };
    }
    // Folds neighbouring reports of one stage into a single item, so the result is the sequence of
    // stages and not the number of reports. It reads without the lock and is meant for use after
    // the run has returned.
    std::vector<Stage> stages() {
        std::vector<Stage> out;
        for (const auto& r : reports) {
            if (out.empty() || out.back() != r.stage) {
                out.push_back(r.stage);
            }
        }
        return out;
    }
};

// Uses a token that is not cancelled. The defaults are the exact depth, two workers and no cache,
// so a plain call hashes from disk.
ExactDuplicateAnalysis run(const std::vector<DuplicateFileCandidate>& candidates,
                           DuplicateVerificationDepth depth = DuplicateVerificationDepth::exact,
                           std::int64_t workers = 2, ContentHashCache* cache = nullptr,
                           std::optional<std::string> volume = std::nullopt,
                           const ExactDuplicateAnalyzer::ProgressHandler& progress = {}) {
    NativeScanCancellation token;
    return ExactDuplicateAnalyzer::analyze(candidates, depth, workers, cache, volume, token, progress);
}

// Counts through a connection of its own, so it sees what has been stored in the database file and
// not what the cache object believes. The table name is joined into the SQL text; the tests pass
// fixed names.
std::int64_t cacheRows(const std::string& path, std::string_view table = "content_hashes") {
    std::string message;
    auto connection = SqliteConnection::open(path, message);
    auto statement = connection->prepare("SELECT COUNT(*) FROM " + std::string(table));
    statement->step();
    return statement->columnInt64(0);
}

// Gives the file the modification time the candidate was made with, after its bytes were changed.
void restoreTime(const DuplicateFileCandidate& candidate) {
    const std::int64_t ns = *candidate.modifiedAtNs;
    // Splits nanoseconds into seconds and the rest: 1500000002 becomes 1 s and 500000002 ns. The
    // first pair is the access time and the second the modification time, and both must be given.
    // Keeping the full precision matters because a difference of one nanosecond is a cache miss.
    const timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, candidate.path.c_str(), times, 0), 0);
}

// A body that returns normally gives false, so a missing cancellation fails the caller's
// EXPECT_TRUE.
bool fileAnalysisCancelled(const std::function<void()>& body) {
    try {
        body();
    } catch (const NativeScanError& error) {
        return error.kind() == NativeScanError::Kind::cancelled;
    }
    return false;
}

// 600 KiB with equal bytes at the three sample windows; `middle` sits at 150,000, outside them.
std::string sixHundredKiB(char middle) {
    // 600 KiB is 614400 bytes. Its windows of 65536 bytes start at 0, 274432 and 548864, so the
    // first ends at 65536 and byte 150000 falls in the gap before the second.
    std::string data(614400, 'x');
    data[150000] = middle;
    return data;
}

} // namespace

// Windows are spread evenly from the start to the last position where a full window fits. For
// 614400 that position is 548864 and the middle is 274432. For 10485760 it is 10420224, split into
// five steps of 2084044.8 and rounded down. A file no longer than one window has the single offset
// 0, and 65537 keeps just 0 and 1 since repeated offsets are not listed.
TEST(ExactDuplicateAnalyzer, SampleOffsets) {
    struct Case {
        std::int64_t size;
        std::vector<std::int64_t> offsets;
    };
    for (const Case& c : {Case{614400, {0, 274432, 548864}}, Case{1048576, {0, 491520, 983040}},
                          Case{10485760, {0, 2084044, 4168089, 6252134, 8336179, 10420224}}, Case{65536, {0}},
                          Case{1, {0}}, Case{65537, {0, 1}}}) {
        EXPECT_EQ(ExactDuplicateAnalyzer::sampleOffsets(c.size, 65536), c.offsets) << c.size;
    }
    // The number of windows grows with the size, 13 at 1 GiB and 16 at 8 GiB, and stays at 16 even
    // for 2^50 bytes, which bounds the cost of screening.
    EXPECT_EQ(ExactDuplicateAnalyzer::sampleOffsets(std::int64_t{1} << 30, 65536).size(), 13u);
    EXPECT_EQ(ExactDuplicateAnalyzer::sampleOffsets(std::int64_t{1} << 33, 65536).size(), 16u);
    EXPECT_EQ(ExactDuplicateAnalyzer::sampleOffsets(std::int64_t{1} << 50, 65536).size(), 16u);
    const auto big = ExactDuplicateAnalyzer::sampleOffsets(std::int64_t{1} << 33, 65536);
    // The last window ends exactly at the end of the file, so a change in the final bytes is seen.
    EXPECT_EQ(big.back(), (std::int64_t{1} << 33) - 65536);
}

TEST(ExactDuplicateAnalyzer, EmptyAndUnmatchedInputsReadNothing) {
    const auto empty = run({});
    EXPECT_TRUE(empty.groups.empty());
    // Counts are not negative, so a sum of zero shows in one check that all four are zero.
    EXPECT_EQ(empty.hashedFiles + empty.hashedBytes + empty.unreadableFiles + empty.hashCacheHits, 0);
    EXPECT_TRUE(empty.contentHashesByPath.empty());

    NativeScanCancellation cancelled;
    cancelled.cancel();
    EXPECT_TRUE(fileAnalysisCancelled([&] {
        // A cancelled token throws even when there are no candidates to look at.
        ExactDuplicateAnalyzer::analyze({}, DuplicateVerificationDepth::exact, 2, nullptr, std::nullopt, cancelled);
    }));

    // Sizes 0 and below never group; distinct sizes are never read (the paths do not even exist).
    std::vector<DuplicateFileCandidate> sizes;
    for (int i = 0; i < 4; ++i) {
        // The four entries of size 0 share a size, as do the four of size -5, and their identities
        // differ, so only the rule on sizes keeps them from being grouped.
        sizes.push_back({"/nowhere/zero" + std::to_string(i), 0, 0, "z" + std::to_string(i), std::nullopt});
        sizes.push_back({"/nowhere/neg" + std::to_string(i), -5, 0, "n" + std::to_string(i), std::nullopt});
        sizes.push_back({"/nowhere/size" + std::to_string(i), 100 + i, 0, "s" + std::to_string(i), std::nullopt});
    }
    const auto none = run(sizes);
    EXPECT_TRUE(none.groups.empty());
    // Opening any of these paths would raise the unreadable count, because none exists. A zero
    // here proves that no open was tried.
    EXPECT_EQ(none.hashedFiles + none.unreadableFiles, 0);
    EXPECT_TRUE(none.contentHashesByPath.empty());
}

TEST(ExactDuplicateAnalyzer, IdenticalSmallFilesFormOneVerifiedGroup) {
    test::TempTree tree;
    const std::string content(100, 'q');
    const auto b = tree.write("b", content);
    const auto a = tree.write("a", content);
    const auto other = tree.write("c", std::string(100, 'r'));
    // The input order is b, c, a, so the expected order a, b below comes from sorting. Although
    // the depth is quick, files of 100 bytes are hashed whole and the group counts as verified.
    const auto analysis = run(candidatesFor({b, other, a}), DuplicateVerificationDepth::quick);
    ASSERT_EQ(analysis.groups.size(), 1u);
    const auto& g = analysis.groups[0];
    const std::string digest = Sha256::hex(content);
    // Ids take the first 20 hex digits of the digest. The group's contentHash carries a "sha256:"
    // prefix, while contentHashesByPath holds the bare digits.
    EXPECT_EQ(g.id, "duplicate-" + digest.substr(0, 20));
    EXPECT_EQ(g.contentHash, "sha256:" + digest);
    EXPECT_EQ(g.logicalBytesPerCopy, 100);
    EXPECT_EQ(memberPaths(g), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(g.isByteVerified);
    EXPECT_EQ(g.logicalRedundantBytes(), 100);
    EXPECT_EQ(analysis.hashedFiles, 3);
    EXPECT_EQ(analysis.hashedBytes, 300);
    // The unmatched file's digest is reported too.
    EXPECT_EQ(analysis.contentHashesByPath.size(), 3u);
    EXPECT_EQ(analysis.contentHashesByPath.at(other), Sha256::hex(std::string(100, 'r')));
}

TEST(ExactDuplicateAnalyzer, HardLinksFoldToOneMember) {
    test::TempTree tree;
    const auto z = tree.write("z", "same content");
    const auto y = tree.hardlink("y", "z");
    const auto alone = run(candidatesFor({z, y}));
    // Two names of one file are one copy. After folding, the size has a single candidate left, so
    // nothing is read.
    EXPECT_TRUE(alone.groups.empty());
    EXPECT_EQ(alone.hashedFiles, 0);

    const auto third = tree.write("x/third", "same content");
    const auto analysis = run(candidatesFor({z, y, third}));
    ASSERT_EQ(analysis.groups.size(), 1u);
    // The name that sorts first stands for the linked file, here y and not z. The folded name z
    // gets no digest entry of its own, and the two hashed files are y and x/third.
    EXPECT_EQ(memberPaths(analysis.groups[0]), (std::vector<std::string>{third, y}));
    EXPECT_EQ(analysis.hashedFiles, 2);
    EXPECT_FALSE(analysis.contentHashesByPath.contains(z));
}

// The walk counts a hard-linked file's space at the first name it meets and 0 at the others; the
// member that stands for the file may be another name, and still carries the file's space, once.
TEST(ExactDuplicateAnalyzer, HardLinkedMemberCarriesTheSpaceCountedAtItsOtherName) {
    test::TempTree tree;
    const std::string content(100000, 'h');
    const auto z = tree.write("z", content);
    const auto y = tree.hardlink("y", "z");
    const auto third = tree.write("x/third", content);
    DuplicateFileCandidate counted = candidateFor(z);
    DuplicateFileCandidate further = candidateFor(y);
    further.allocatedBytes = 0; // as the walk describes the name it met second
    const DuplicateFileCandidate other = candidateFor(third);
    ASSERT_GT(counted.allocatedBytes, 0);

    // Both input orders are tried because the space has to move from z to y whether the counted
    // name or the empty one comes first.
    for (const auto& candidates : {std::vector{counted, further, other}, std::vector{further, counted, other}}) {
        const auto analysis = run(candidates);
        ASSERT_EQ(analysis.groups.size(), 1u);
        const ExactDuplicateGroup& group = analysis.groups[0];
        ASSERT_EQ(memberPaths(group), (std::vector<std::string>{third, y}));
        // The member shown is y, whose own candidate has 0 allocated bytes; the figure must come
        // from z. Taking y's own 0 would make the redundant space below vanish.
        EXPECT_EQ(group.members[1].allocatedBytes, counted.allocatedBytes);
        EXPECT_EQ(group.members[0].allocatedBytes, other.allocatedBytes);
        EXPECT_EQ(group.allocatedRedundantBytes(), std::min(counted.allocatedBytes, other.allocatedBytes));
    }
}

TEST(ExactDuplicateAnalyzer, HalfMebibyteIsTheLastSizeHashedWithoutScreening) {
    test::TempTree tree;
    struct Case {
        std::int64_t size;
        std::vector<Stage> quickStages;
        std::vector<Stage> exactStages;
    };
    // At 524288 bytes files go straight to full hashing at both depths. One byte more brings
    // screening, which is the whole work at quick and is followed by full hashing at exact.
    for (const Case& c : {Case{524288, {Stage::verifying}, {Stage::verifying}},
                          Case{524289, {Stage::screening}, {Stage::screening, Stage::verifying}}}) {
        const auto a = tree.writeRepeated("a" + std::to_string(c.size), 'm', c.size);
        const auto b = tree.writeRepeated("b" + std::to_string(c.size), 'm', c.size);
        for (auto depth : {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
            Recorder recorder;
            const auto analysis = run(candidatesFor({a, b}), depth, 2, nullptr, std::nullopt, recorder.handler());
            EXPECT_EQ(recorder.stages(), depth == DuplicateVerificationDepth::quick ? c.quickStages : c.exactStages)
                << c.size;
            ASSERT_EQ(analysis.groups.size(), 1u);
            // A probable group rests on samples alone. It is not byte verified and adds nothing to
            // hashedFiles, which counts files hashed whole.
            const bool probable = depth == DuplicateVerificationDepth::quick && c.size > 524288;
            EXPECT_EQ(analysis.groups[0].isByteVerified, !probable) << c.size;
            EXPECT_EQ(analysis.hashedFiles, probable ? 0 : 2);
        }
    }
}

TEST(ExactDuplicateAnalyzer, QuickReportsProbableGroupsThatExactDisproves) {
    test::TempTree tree;
    // The two files differ in byte 150000 only. No sample window covers it, so screening must take
    // them for a match.
    const auto one = tree.write("one", sixHundredKiB('1'));
    const auto two = tree.write("two", sixHundredKiB('2'));

    const auto quick = run(candidatesFor({two, one}), DuplicateVerificationDepth::quick);
    ASSERT_EQ(quick.groups.size(), 1u);
    EXPECT_TRUE(quick.groups[0].id.starts_with("probable-"));
    // "probable-" has 9 characters and is followed by 20 more. The different prefixes of id and
    // contentHash let a reader tell sampled groups from verified ones.
    EXPECT_EQ(quick.groups[0].id.size(), 29u);
    EXPECT_TRUE(quick.groups[0].contentHash.starts_with("sample:"));
    EXPECT_FALSE(quick.groups[0].isByteVerified);
    EXPECT_EQ(memberPaths(quick.groups[0]), (std::vector<std::string>{one, two}));
    EXPECT_TRUE(quick.contentHashesByPath.empty());
    EXPECT_EQ(quick.hashedFiles, 0);
    EXPECT_EQ(quick.logicalRedundantBytes(), 614400);

    // The exact depth reads both files after they passed screening, finds the differing byte and
    // drops the group, while still reporting both digests.
    const auto exact = run(candidatesFor({two, one}), DuplicateVerificationDepth::exact);
    EXPECT_TRUE(exact.groups.empty());
    EXPECT_EQ(exact.hashedFiles, 2);
    EXPECT_EQ(exact.contentHashesByPath.at(one), Sha256::hex(sixHundredKiB('1')));
    EXPECT_EQ(exact.contentHashesByPath.at(two), Sha256::hex(sixHundredKiB('2')));

    // A difference in the last byte lies inside the last sample: no probable group at all.
    std::string last = sixHundredKiB('1');
    last.back() = 'L';
    const auto three = tree.write("three", last);
    const auto screened = run(candidatesFor({one, three}), DuplicateVerificationDepth::quick);
    EXPECT_TRUE(screened.groups.empty());
    EXPECT_TRUE(screened.contentHashesByPath.empty());
}

// Screening signatures are cached beside the digests: a warm quick run reads none of the large files,
// while a changed time, another sample length or a damaged row makes it sample them again.
TEST(ExactDuplicateAnalyzer, QuickScreeningTakesSignaturesFromTheCache) {
    test::TempTree tree;
    const auto one = tree.write("one", sixHundredKiB('1'));
    const auto two = tree.write("two", sixHundredKiB('2'));
    const auto candidates = candidatesFor({one, two});
    const std::string cachePath = tree.path("c.sqlite");
    ContentHashCache cache(cachePath);

    const auto cold = run(candidates, DuplicateVerificationDepth::quick, 2, &cache, "vol");
    ASSERT_EQ(cold.groups.size(), 1u);
    // Signatures and whole-file digests live in separate tables. The quick run must write to the
    // first and leave the second empty, since a sampled signature must not pass for a full digest.
    EXPECT_EQ(cacheRows(cachePath, "content_samples"), 2);
    EXPECT_EQ(cacheRows(cachePath), 0);

    // The last byte lies in a sample window: read again, "two" would no longer match.
    std::string changed = sixHundredKiB('2');
    changed.back() = 'L';
    tree.write("two", changed);
    // Size and time are now what the cache row was stored under although the bytes have changed.
    // The warm run can match "two" only through that row, so equal groups show that the file was
    // not sampled again.
    restoreTime(candidates[1]);
    const auto warm = run(candidates, DuplicateVerificationDepth::quick, 2, &cache, "vol");
    EXPECT_EQ(warm.groups, cold.groups);
    EXPECT_EQ(warm.hashCacheHits, 0); // counts whole-file digests only, as before
    // Under another volume there are no rows, so the changed last byte is read and the pair no
    // longer matches.
    EXPECT_EQ(run(candidates, DuplicateVerificationDepth::quick, 2, &cache, "other").groups.size(), 0u);

    // One nanosecond is enough to make the row stale. "two" is then sampled again and its changed
    // last byte separates the files.
    std::vector<DuplicateFileCandidate> later = candidates;
    *later[1].modifiedAtNs += 1;
    EXPECT_TRUE(run(later, DuplicateVerificationDepth::quick, 2, &cache, "vol").groups.empty());

    // Rows of another sample length or without their prefix are misses.
    const std::string hex(64, 'a');
    // Both files get the same text in the cache while their real samples differ. If either form
    // were accepted as a signature, the run would report a group, so an empty result means that
    // both rows were passed over.
    for (const std::string& text : {"samples-4096:" + hex, hex}) {
        // Clears the valid signatures left by the earlier runs, so that the rows stored next are
        // the ones the run meets.
        cache.deleteAll();
        cache.storeBatch(
            {{one, 614400, *candidates[0].modifiedAtNs, text}, {two, 614400, *candidates[1].modifiedAtNs, text}}, "vol",
            ContentHashCache::Table::sampledSignatures);
        EXPECT_TRUE(run(candidates, DuplicateVerificationDepth::quick, 2, &cache, "vol").groups.empty()) << text;
    }
    cache.deleteAll();
    // deleteAll must empty the table of signatures as well as the table of digests.
    EXPECT_EQ(cacheRows(cachePath, "content_samples"), 0);
}

TEST(ExactDuplicateAnalyzer, UnreadableMembersAreCountedAndNeverBlock) {
    test::TempTree tree;
    const std::string content(200, 'u');
    const auto a = tree.write("a", content);
    const auto b = tree.write("b", content);
    // A FIFO and a vanished file among the candidates, presented with the group's size.
    const auto fifo = tree.fifo("c-pipe");
    auto candidates = candidatesFor({a, b});
    // The claimed size of 200 puts the FIFO and the missing path beside a and b; with another size
    // they would have no partner and would not be opened. Opening a FIFO without a writer can wait
    // forever, so the analyzer must refuse it without blocking.
    candidates.push_back({fifo, 200, 0, "fifo", 1});
    candidates.push_back({tree.path("gone"), 200, 0, "gone", 1});
    const auto analysis = run(candidates, DuplicateVerificationDepth::exact, 4);
    ASSERT_EQ(analysis.groups.size(), 1u);
    EXPECT_EQ(memberPaths(analysis.groups[0]), (std::vector<std::string>{a, b}));
    EXPECT_EQ(analysis.unreadableFiles, 2);
    EXPECT_FALSE(analysis.contentHashesByPath.contains(fifo));

    // A verified pair with one unreadable member: no group, the readable digest is still listed.
    const auto lone = run({candidateFor(a), {fifo, 200, 0, "fifo", 1}});
    // One readable file is not a duplicate of anything, even though the size matched two
    // candidates.
    EXPECT_TRUE(lone.groups.empty());
    EXPECT_EQ(lone.unreadableFiles, 1);
    EXPECT_EQ(lone.contentHashesByPath.at(a), Sha256::hex(content));

    // Unreadable while screening counts as well.
    const auto big = tree.writeRepeated("big", 'b', 700000);
    // At 700000 bytes the pair is above the screening limit, so the failure occurs while sampling
    // and must be counted there too.
    const auto screened = run({candidateFor(big), {fifo, 700000, 0, "fifo", 1}});
    EXPECT_EQ(screened.unreadableFiles, 1);
}

TEST(ExactDuplicateAnalyzer, WarmRerunTakesEveryDigestFromTheCache) {
    test::TempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        // The remainder by 3 makes three pairs out of six files. With the large pair that gives
        // the 4 groups and 8 digests expected below.
        paths.push_back(tree.write("small" + std::to_string(i), "content " + std::to_string(i % 3)));
    }
    paths.push_back(tree.writeRepeated("big1", 'B', 700000));
    paths.push_back(tree.writeRepeated("big2", 'B', 700000));
    const auto candidates = candidatesFor(paths);
    const std::string cachePath = tree.path("cache/content-hashes.sqlite");
    ContentHashCache cache(cachePath);

    const auto cold = run(candidates, DuplicateVerificationDepth::exact, 3, &cache, "vol");
    EXPECT_EQ(cold.hashedFiles, 8);
    EXPECT_EQ(cold.hashCacheHits, 0);
    EXPECT_EQ(cacheRows(cachePath), 8);

    const auto warm = run(candidates, DuplicateVerificationDepth::exact, 3, &cache, "vol");
    // The hits count whole-file digests, one for each of the 8 files. The two large files do not
    // add further hits for their cached screening signatures.
    EXPECT_EQ(warm.hashCacheHits, 8);
    EXPECT_EQ(warm.hashedFiles, 0);
    EXPECT_EQ(warm.hashedBytes, 0);
    EXPECT_EQ(warm.groups, cold.groups);
    EXPECT_EQ(warm.contentHashesByPath, cold.contentHashesByPath);
    EXPECT_EQ(warm.groups.size(), 4u);
    for (const auto& g : warm.groups) {
        EXPECT_TRUE(g.isByteVerified);
    }

    // Another volume misses; without a volume UUID, or without a time, the cache is not touched.
    EXPECT_EQ(run(candidates, DuplicateVerificationDepth::exact, 3, &cache, "other").hashCacheHits, 0);
    // Rows are kept apart by volume: the run under "other" hashes all 8 files again and adds 8
    // rows beside those of "vol".
    EXPECT_EQ(cacheRows(cachePath), 16);
    // An empty table is needed so that the final count of 0 can show that neither of the next two
    // runs wrote anything.
    cache.deleteAll();
    const auto noVolume = run(candidates, DuplicateVerificationDepth::exact, 3, &cache, std::nullopt);
    EXPECT_EQ(noVolume.hashedFiles, 8);
    auto timeless = candidates;
    for (auto& c : timeless) {
        // Without a time a row could not be checked for being out of date, so such candidates are
        // neither looked up nor stored.
        c.modifiedAtNs.reset();
    }
    EXPECT_EQ(run(timeless, DuplicateVerificationDepth::exact, 3, &cache, "vol").hashedFiles, 8);
    EXPECT_EQ(cacheRows(cachePath), 0);
}

TEST(ExactDuplicateAnalyzer, PartlyWarmCacheGivesTheDigestsOfAFullRun) {
    test::TempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        // The remainder by 7 keeps the texts at 6 bytes, so all 40 small files share one size and
        // are hashed. With the two large ones the reference run hashes 42.
        paths.push_back(tree.write("s/f" + std::to_string(i), "body " + std::to_string(i % 7)));
    }
    paths.push_back(tree.writeRepeated("big1", 'B', 700000));
    paths.push_back(tree.writeRepeated("big2", 'B', 700000));
    const auto candidates = candidatesFor(paths);
    const auto reference = run(candidates);

    // Rows for some files: right, stale (other time), damaged, or for the wrong file size.
    std::vector<ContentHashCache::Entry> rows;
    std::int64_t expectedHits = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        const std::string& digest = reference.contentHashesByPath.at(c.path);
        // Out of 42 candidates, indexes 0, 5 and so on up to 40 get a correct row, which makes 9
        // hits and leaves 33 files to hash. The wrong rows carry digests that are shared or
        // malformed, so accepting one would show up in the digests or in the groups.
        switch (i % 5) {
        case 0:
            rows.push_back({c.path, c.logicalBytes, *c.modifiedAtNs, digest});
            ++expectedHits;
            break;
        case 1:
            rows.push_back({c.path, c.logicalBytes, *c.modifiedAtNs + 1, std::string(64, 'f')});
            break;
        case 2:
            // The digits are right here, but the stored form must be bare hex; with the prefix the
            // row is treated as damaged and the file is hashed.
            rows.push_back({c.path, c.logicalBytes, *c.modifiedAtNs, "sha256:" + digest});
            break;
        case 3:
            rows.push_back({c.path, c.logicalBytes + 1, *c.modifiedAtNs, std::string(64, 'e')});
            break;
        default:
            break;
        }
    }
    for (const std::int64_t workers : {1, 3}) {
        // Each worker count gets its own database, because a run stores what it hashed and would
        // otherwise leave the next one fully warm.
        const std::string cachePath = tree.path("cache" + std::to_string(workers) + ".sqlite");
        ContentHashCache cache(cachePath);
        cache.storeBatch(rows, "vol");
        const auto analysis = run(candidates, DuplicateVerificationDepth::exact, workers, &cache, "vol");
        EXPECT_EQ(analysis.hashCacheHits, expectedHits) << workers;
        EXPECT_EQ(analysis.hashedFiles, reference.hashedFiles - expectedHits) << workers;
        EXPECT_EQ(analysis.contentHashesByPath, reference.contentHashesByPath) << workers;
        EXPECT_EQ(analysis.groups, reference.groups) << workers;
        // Every miss was hashed and stored, so a rerun answers every file from the cache.
        const auto again = run(candidates, DuplicateVerificationDepth::exact, workers, &cache, "vol");
        EXPECT_EQ(again.hashCacheHits, reference.hashedFiles) << workers;
        EXPECT_EQ(again.hashedFiles, 0) << workers;
        EXPECT_EQ(again.contentHashesByPath, reference.contentHashesByPath) << workers;
    }
}

TEST(ExactDuplicateAnalyzer, DamagedCacheRowIsAMissNotAMatch) {
    test::TempTree tree;
    const auto a = tree.write("a", "alpha");
    const auto b = tree.write("b", "omega");
    const auto candidates = candidatesFor({a, b});
    ContentHashCache cache(tree.path("c.sqlite"));
    // Both rows carry the same text under the right size and time. Taken as digests, they would
    // pair "alpha" with "omega"; both files must be hashed instead.
    cache.storeBatch({{a, 5, *candidates[0].modifiedAtNs, ""}, {b, 5, *candidates[1].modifiedAtNs, ""}}, "vol");
    const auto analysis = run(candidates, DuplicateVerificationDepth::exact, 2, &cache, "vol");
    EXPECT_TRUE(analysis.groups.empty());
    EXPECT_EQ(analysis.hashCacheHits, 0);
    EXPECT_EQ(analysis.hashedFiles, 2);
}

TEST(ExactDuplicateAnalyzer, CancellationThrowsAndStoresNothing) {
    test::TempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(tree.write("f" + std::to_string(i), "pair " + std::to_string(i / 2)));
    }
    // The large pair is above the limit, so a run passes through screening as well as verifying
    // and the loop below can cancel in either stage.
    paths.push_back(tree.writeRepeated("big1", 'B', 700000));
    paths.push_back(tree.writeRepeated("big2", 'B', 700000));
    const auto candidates = candidatesFor(paths);
    const std::string cachePath = tree.path("c.sqlite");
    ContentHashCache cache(cachePath);

    NativeScanCancellation before;
    before.cancel();
    EXPECT_TRUE(fileAnalysisCancelled([&] {
        ExactDuplicateAnalyzer::analyze(candidates, DuplicateVerificationDepth::exact, 2, &cache, "vol", before);
    }));

    for (const Stage cancelIn : {Stage::screening, Stage::verifying}) {
        NativeScanCancellation during;
        std::atomic<int> reportsAfterCancel{0};
        auto progress = [&](Stage stage, std::int64_t, std::int64_t, std::int64_t, const std::string&, std::int64_t,
                            std::int64_t) {
            // Tested before the cancel further down, so the report that triggers the cancel is not
            // counted. With one worker, any report after it would mean that work went on.
            if (during.isCancelled()) {
                ++reportsAfterCancel;
            }
            if (stage == cancelIn) {
                during.cancel();
            }
        };
        EXPECT_TRUE(fileAnalysisCancelled([&] {
            ExactDuplicateAnalyzer::analyze(candidates, DuplicateVerificationDepth::exact, 1, &cache, "vol", during,
                                            progress);
        }));
        EXPECT_EQ(reportsAfterCancel.load(), 0);
    }
    // Three cancelled runs share this cache, one of them cancelled before it began. None of them
    // may leave a digest behind, not even for files finished before the cancel.
    EXPECT_EQ(cacheRows(cachePath), 0);
}

// Answers the cache holds are taken before any file is hashed: reports still climb to the stage's
// file count, and a cancel among them ends the analysis at once.
TEST(ExactDuplicateAnalyzer, CachedAnswersReportProgressAndAnswerACancel) {
    test::TempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 70; ++i) {
        paths.push_back(tree.write("f" + std::to_string(i), "pair " + std::to_string(i / 2)));
    }
    const auto candidates = candidatesFor(paths);
    const std::string cachePath = tree.path("c.sqlite");
    ContentHashCache cache(cachePath);
    const auto cold = run(candidates, DuplicateVerificationDepth::exact, 2, &cache, "vol");
    ASSERT_EQ(cold.hashedFiles, 70);

    // Half warm: one file of each pair changed its time, so the first stage mixes answers and hashing.
    for (std::size_t i = 0; i < candidates.size(); i += 2) {
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, candidates[i].path.c_str(), times, 0), 0);
    }
    // The candidates are made again to pick up the new times; the earlier list still describes the
    // files as the cold run saw them.
    const auto halfWarmCandidates = candidatesFor(paths);
    const auto uncached = run(halfWarmCandidates, DuplicateVerificationDepth::exact, 2);
    for (const std::int64_t workers : {1, 3}) {
        Recorder recorder;
        const auto warm =
            run(halfWarmCandidates, DuplicateVerificationDepth::exact, workers, &cache, "vol", recorder.handler());
        EXPECT_EQ(warm.groups, uncached.groups) << workers;
        EXPECT_EQ(warm.contentHashesByPath, uncached.contentHashesByPath) << workers;
        // The first run stores what it hashed: the second finds every answer.
        EXPECT_EQ(warm.hashCacheHits, workers == 1 ? 35 : 70) << workers;
        ASSERT_FALSE(recorder.reports.empty());
        std::int64_t last = 0;
        for (const Report& r : recorder.reports) {
            // The count must rise strictly from one report to the next, with three workers as
            // well. Two threads handing over their reports in the wrong order would fail here.
            EXPECT_GT(r.hashedFiles, last) << workers;
            last = r.hashedFiles;
        }
        // The last report must reach the stage's total, counting cached answers together with
        // hashed files.
        EXPECT_EQ(recorder.reports.back().hashedFiles, recorder.reports.back().stageFiles) << workers;
    }
    const std::int64_t rows = cacheRows(cachePath);

    NativeScanCancellation during;
    std::atomic<int> reportsAfterCancel{0};
    auto progress = [&](Stage, std::int64_t, std::int64_t, std::int64_t, const std::string&, std::int64_t,
                        std::int64_t) {
        if (during.isCancelled()) {
            ++reportsAfterCancel;
        }
        // Cancels at the very first report. The check above it runs first, so that report is not
        // counted but any later one is.
        during.cancel();
    };
    EXPECT_TRUE(fileAnalysisCancelled([&] {
        ExactDuplicateAnalyzer::analyze(candidates, DuplicateVerificationDepth::exact, 2, &cache, "vol", during,
                                        progress);
    }));
    EXPECT_EQ(reportsAfterCancel.load(), 0);
    // Compared with the count taken before the run: a cancelled analysis must add no rows.
    EXPECT_EQ(cacheRows(cachePath), rows);
}

TEST(ExactDuplicateAnalyzer, NamesThatDifferOnlyInUnicodeFormStayTwoFiles) {
    test::TempTree tree;
    // The contents are all 13 bytes long, so the files share a size and are all hashed. If the two
    // spellings of the name were treated as one path, a digest would be missing or would belong to
    // the wrong file.
    const auto composed = tree.write("Caf\xC3\xA9", "first content");
    const auto decomposed = tree.write("Cafe\xCC\x81", "other content");
    const auto twin = tree.write("twin", "first content");
    const auto analysis = run(candidatesFor({composed, decomposed, twin}));
    ASSERT_EQ(analysis.contentHashesByPath.size(), 3u);
    EXPECT_EQ(analysis.contentHashesByPath.at(composed), Sha256::hex("first content"));
    EXPECT_EQ(analysis.contentHashesByPath.at(decomposed), Sha256::hex("other content"));
    ASSERT_EQ(analysis.groups.size(), 1u);
    EXPECT_EQ(memberPaths(analysis.groups[0]), (std::vector<std::string>{composed, twin}));
}

// Members are ordered by the NFC form of their whole path, whatever form their folders' names take and
// in whichever order the folders are met.
TEST(ExactDuplicateAnalyzer, MembersOrderByTheNFCOfTheirFolders) {
    test::TempTree tree;
    // The spellings are chosen so that byte order and NFC order differ. "Cafe" with the combining
    // accent sorts before "Cafz" by bytes, since e comes before z; in NFC the accented letter
    // starts with C3 and sorts after it.
    const std::vector<std::string> folders = {"Cafe\xCC\x81/a\xCC\x8A", "Caf\xC3\xA9/\xC3\xA5",       "Cafz", "Cafe",
                                              "Caf\xC3\xA9/b",          "Cafe\xCC\x81/b/\xE6\x97\xA5"};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        tree.mkdir(folders[i]);
        // The number in the file name keeps paths apart even where two folders have the same NFC
        // form, so the expected order has no ties.
        paths.push_back(tree.write(folders[i] + "/n" + std::to_string(i), "same"));
    }
    std::vector<std::string> expected = paths;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return unicode::nfc(a) < unicode::nfc(b); });
    // Forward and reversed input must give the same order, which shows that it does not depend on
    // the folder met first.
    for (const auto& order : {paths, std::vector<std::string>(paths.rbegin(), paths.rend())}) {
        const auto analysis = run(candidatesFor(order));
        ASSERT_EQ(analysis.groups.size(), 1u);
        EXPECT_EQ(memberPaths(analysis.groups[0]), expected);
    }
}

// Enough groups that they are made on several threads, and enough names that hard links are folded
// on several: the result equals the one made on one, members in NFC order across folders spelt
// either way, hard links folded (a link's name sorts before its file's, so it is the one kept).
TEST(ExactDuplicateAnalyzer, ManyGroupsMadeOnSeveralThreadsEqualThoseMadeOnOne) {
    test::TempTree tree;
    const std::vector<std::string> folders = {"Cafe\xCC\x81", "Caf\xC3\xA9x", "plain"};
    for (const auto& folder : folders) {
        tree.mkdir(folder);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        const std::string content = "content " + std::to_string(i);
        // Folders in turn, so that members of one group come in no single order.
        for (std::size_t f = 0; f < folders.size(); ++f) {
            // Shifts the starting folder by one for each content: number 0 starts with the first
            // folder, number 1 with the second, number 2 with "plain". Members therefore arrive
            // out of order in many groups.
            const std::string& folder = folders[(f + static_cast<std::size_t>(i)) % folders.size()];
            paths.push_back(tree.write(folder + "/n" + std::to_string(i), content));
        }
        if (i % 7 == 0) {
            // Adds a second name to every seventh file in "plain", such as link0 for n0. The link
            // is folded into its file, so each group below still has 3 members.
            paths.push_back(tree.hardlink("plain/link" + std::to_string(i), "plain/n" + std::to_string(i)));
        }
    }
    const auto candidates = candidatesFor(paths);
    const auto alone = run(candidates, DuplicateVerificationDepth::exact, 1);
    ASSERT_EQ(alone.groups.size(), 3000u);
    for (const auto& group : alone.groups) {
        const auto members = memberPaths(group);
        ASSERT_EQ(members.size(), 3u);
        EXPECT_TRUE(std::is_sorted(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
            return unicode::nfc(a) < unicode::nfc(b);
        }));
    }
    // Compares the entire analysis, counts and digests included, and not just the groups. The
    // order in which threads finish must leave no trace in the result.
    EXPECT_EQ(run(candidates, DuplicateVerificationDepth::exact, 4), alone);
}

// Candidates handed over give the analysis of candidates lent, at both depths: screened and
// verified groups, hard links folded, the members' texts whole.
TEST(ExactDuplicateAnalyzer, CandidatesHandedOverGiveTheSameAnalysis) {
    test::TempTree tree;
    std::vector<std::string> paths = {tree.write("big/one", sixHundredKiB('a')),
                                      tree.write("big/two", sixHundredKiB('a')), tree.write("small/one", "same"),
                                      tree.write("small/two", "same"), tree.write("odd", "different")};
    paths.push_back(tree.hardlink("big/link", "big/one"));
    const auto candidates = candidatesFor(paths);
    for (const auto depth : {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        const auto lent = run(candidates, depth);
        // The pairs are big/one with big/two and small/one with small/two. big/link folds with
        // big/one, and "different" has a size of its own.
        ASSERT_EQ(lent.groups.size(), 2u);
        NativeScanCancellation token;
        // The analyzer may take the texts out of a vector handed over by move. A copy is given
        // away so that the original candidates are intact for the next depth.
        std::vector<DuplicateFileCandidate> copy = candidates;
        const auto handed = ExactDuplicateAnalyzer::analyze(std::move(copy), depth, 2, nullptr, std::nullopt, token);
        EXPECT_EQ(handed, lent);
        for (const auto& group : handed.groups) {
            for (const auto& member : group.members) {
                // Equality with the lent result covers this too, but an empty path or identity
                // points directly at a member built from a string that had already been moved
                // from.
                EXPECT_FALSE(member.path.empty());
                EXPECT_FALSE(member.identityKey.empty());
            }
        }
    }
}

// Ranking goes by the bytes the extra copies take, not by file size: three files of 1000 bytes
// give 2 x 1000 = 2000 and come before the pairs of 1500. The two pairs tie at 1500, and the id
// decides between them.
TEST(ExactDuplicateAnalyzer, GroupsRankByRedundantBytesThenId) {
    test::TempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(tree.writeRepeated("k" + std::to_string(i), 'k', 1000));
    }
    for (int i = 0; i < 2; ++i) {
        paths.push_back(tree.writeRepeated("m" + std::to_string(i), 'm', 1500));
        paths.push_back(tree.writeRepeated("n" + std::to_string(i), 'n', 1500));
    }
    const auto analysis = run(candidatesFor(paths));
    ASSERT_EQ(analysis.groups.size(), 3u);
    EXPECT_EQ(analysis.groups[0].logicalRedundantBytes(), 2000);
    EXPECT_EQ(analysis.groups[1].logicalRedundantBytes(), 1500);
    EXPECT_LT(analysis.groups[1].id, analysis.groups[2].id);
}

TEST(ExactDuplicateAnalyzer, ProgressEvery32FilesAndOnEachNewPair) {
    test::TempTree tree;
    std::vector<std::string> paths;
    for (int i = 0; i < 70; ++i) {
        // Adding 1000 keeps all texts at 13 bytes, from "distinct 1000" to "distinct 1069". Equal
        // sizes force all 70 files to be hashed, and no two of them match.
        paths.push_back(tree.write("d" + std::to_string(i), "distinct " + std::to_string(i + 1000)));
    }
    {
        Recorder recorder;
        const auto analysis =
            run(candidatesFor(paths), DuplicateVerificationDepth::exact, 1, nullptr, std::nullopt, recorder.handler());
        EXPECT_EQ(analysis.hashedFiles, 70);
        std::vector<std::int64_t> counts;
        for (const auto& r : recorder.reports) {
            counts.push_back(r.hashedFiles);
            EXPECT_EQ(r.stageFiles, 70);
            EXPECT_EQ(r.liveGroups, 0);
        }
        // Reports fall on multiples of 32 and on the end of the stage. One worker makes the
        // sequence fixed, so it can be compared literally.
        EXPECT_EQ(counts, (std::vector<std::int64_t>{32, 64, 70}));
        EXPECT_EQ(recorder.reports.back().bytes, analysis.hashedBytes);
    }
    // A pair gets a report of its own with the live figures; workerLimit 0 still runs one worker.
    // (paths sort as d0, d0b, d1, ...: the pair completes with the second file.)
    paths.push_back(tree.write("d0b", "distinct 1000"));
    {
        Recorder recorder;
        const auto analysis =
            run(candidatesFor(paths), DuplicateVerificationDepth::exact, 0, nullptr, std::nullopt, recorder.handler());
        ASSERT_EQ(analysis.groups.size(), 1u);
        std::vector<std::int64_t> counts;
        for (const auto& r : recorder.reports) {
            counts.push_back(r.hashedFiles);
            // The first report is the one for the pair, after the second file, so the live figures
            // stand at one group and one spare copy of 13 bytes in all of them.
            EXPECT_EQ(r.liveGroups, 1);
            EXPECT_EQ(r.liveBytes, 13);
        }
        // The report at 2 is extra and does not shift the others: 32 and 64 follow as before, and
        // 71 is the new total.
        EXPECT_EQ(counts, (std::vector<std::int64_t>{2, 32, 64, 71}));
        EXPECT_EQ(recorder.reports[0].path, paths.back());
    }
    // When the last file of the stage fails, no report carries the full count.
    {
        Recorder recorder;
        auto candidates = candidatesFor({paths[0], paths[1]});
        // The missing path claims the size of the other two, so it is tried. Its name sorts after
        // d0 and d1, which makes it the last of the three.
        candidates.push_back({tree.path("missing"), candidates[0].logicalBytes, 0, "m", std::nullopt});
        candidates[1].logicalBytes = candidates[0].logicalBytes;
        run(candidates, DuplicateVerificationDepth::exact, 1, nullptr, std::nullopt, recorder.handler());
        for (const auto& r : recorder.reports) {
            // At most two of three files can be hashed, so a report equal to the total would claim
            // work that had failed.
            EXPECT_LT(r.hashedFiles, r.stageFiles);
        }
    }
}

namespace {

// The digests as reading every byte gives them: the sampled signature (each window's offset and
// length as 8 big-endian bytes, then its bytes) and the plain SHA-256.
std::string readBytes(const std::string& path) {
    std::string data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    ssize_t n;
    // A read may return fewer bytes than the buffer holds, so exactly n bytes are appended and the
    // loop goes on until the end of the file. If the file could not be opened, the loop is skipped
    // and the result is empty.
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

// Computes the screening signature from the complete bytes, independently of how the analyzer
// reads files. It shares only the window offsets and the window length with it, so shortcuts for
// holes in the analyzer cannot affect the expected value.
std::string readSignature(const std::string& path) {
    const std::string data = readBytes(path);
    const auto size = static_cast<std::int64_t>(data.size());
    Sha256 hasher;
    auto feed = [&](std::int64_t value) {
        std::uint8_t bytes[8];
        // Fills the array from the last byte to the first, taking the lowest 8 bits each time,
        // which gives big-endian order. 274432 is hex 43000 and becomes 00 00 00 00 00 04 30 00.
        for (int i = 7; i >= 0; --i) {
            bytes[i] = static_cast<std::uint8_t>(value & 0xff);
            value >>= 8;
        }
        hasher.update(bytes, 8);
    };
    for (const std::int64_t offset :
         ExactDuplicateAnalyzer::sampleOffsets(size, ExactDuplicateAnalyzer::sampleLengthBytes)) {
        // The window is cut short where fewer bytes remain, so a file smaller than one window
        // contributes its whole content and its true length.
        const std::int64_t length = std::min<std::int64_t>(size - offset, ExactDuplicateAnalyzer::sampleLengthBytes);
        feed(offset);
        feed(length);
        hasher.update(reinterpret_cast<const std::uint8_t*>(data.data() + offset), static_cast<std::size_t>(length));
    }
    return hasher.finishHex();
}

// A file of `size` bytes with holes everywhere but `runs` (offset, bytes).
std::string holeyFile(const std::string& path, std::int64_t size,
                      const std::vector<std::pair<std::int64_t, std::string>>& runs = {}) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    // Extending an empty file sets its size without writing data, and the unwritten stretch reads
    // as zeros. The runs are written afterwards with pwrite, which leaves the rest of the file
    // untouched.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    for (const auto& [offset, bytes] : runs) {
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
    return path;
}

} // namespace

// Holes are hashed as the zeros they read as, without reading them: every signature and digest is
// the one reading every byte gives, and a file of written zeros groups with its holey twins.
TEST(ExactDuplicateAnalyzer, FilesWithHolesGetTheDigestsOfTheirBytes) {
    test::TempTree tree;
    const std::int64_t kib = 1024;
    const std::string data(8 * kib, 'd');
    // Only holes, above and below the screening size; one of them also under a second name.
    const auto emptyA = holeyFile(tree.path("empty-a"), 600 * kib);
    const auto emptyB = holeyFile(tree.path("empty-b"), 600 * kib);
    const auto emptyLink = tree.hardlink("empty-link", "empty-b");
    // The same size as the hollow files but with its zeros really written. It must land in their
    // group, which holds only if skipping a hole yields the same digest as reading zeros.
    const auto zerosWritten = tree.writeRepeated("zeros-written", '\0', 600 * kib);
    const auto smallA = holeyFile(tree.path("small-a"), 300 * kib);
    const auto smallB = holeyFile(tree.path("small-b"), 300 * kib);
    // Data in the first sample window only, in an unsampled stretch, and at the very end.
    const auto headA = holeyFile(tree.path("head-a"), 3 * 1024 * kib, {{100, data}});
    const auto headB = holeyFile(tree.path("head-b"), 3 * 1024 * kib, {{100, data}});
    // The second run starts at 200 KiB, past the first window of 64 KiB. The file therefore has
    // the samples of the two heads but different bytes overall.
    const auto between = holeyFile(tree.path("between"), 3 * 1024 * kib, {{100, data}, {200 * kib, data}});
    // The ten bytes end exactly at the end of the file, so the last window has to cover both a
    // hole and the data after it.
    const auto tailA = holeyFile(tree.path("tail-a"), 3 * 1024 * kib, {{3 * 1024 * kib - 10, "0123456789"}});
    const auto tailB = holeyFile(tree.path("tail-b"), 3 * 1024 * kib, {{3 * 1024 * kib - 10, "0123456789"}});
    const std::vector<std::string> paths{emptyA, emptyB, emptyLink, zerosWritten, smallA, smallB,
                                         headA,  headB,  between,   tailA,        tailB};

    std::map<std::string, std::vector<std::string>> expectedQuick; // contentHash -> members, by reading bytes
    std::map<std::string, std::vector<std::string>> expectedExact;
    for (const std::string& path : paths) {
        if (path == emptyLink) {
            continue; // folded into empty-b, the name that sorts first
        }
        const std::string bytes = readBytes(path);
        const std::string full = "sha256:" + Sha256::hex(bytes);
        expectedExact[full].push_back(path);
        // Mirrors the choice the analyzer makes at the quick depth: above 524288 bytes the key is
        // the sampled signature, otherwise the full digest. The files of 300 KiB therefore have
        // the same key in both maps.
        expectedQuick[bytes.size() > 524288 ? "sample:" + readSignature(path) : full].push_back(path);
    }
    for (auto* expected : {&expectedQuick, &expectedExact}) {
        // A content found once forms no group. This removes "between" from the exact map, while in
        // the quick map it shares a key with the heads and stays.
        std::erase_if(*expected, [](const auto& e) { return e.second.size() < 2; });
        for (auto& [hash, members] : *expected) {
            // The names are plain ASCII, so byte order equals the NFC order in which the analyzer
            // lists its members.
            std::sort(members.begin(), members.end());
        }
    }
    ASSERT_EQ(expectedExact.size(), 4u); // the zeros of 600 KiB, of 300 KiB, the two heads, the two tails
    ASSERT_EQ(expectedQuick.size(), 4u); // at quick "between" joins the heads: it differs only between samples

    for (const auto depth : {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
        // Adds the depth to a failure message, since both depths run through the same assertions.
        SCOPED_TRACE(static_cast<int>(depth));
        const auto analysis = run(candidatesFor(paths), depth, 3);
        std::map<std::string, std::vector<std::string>> found;
        for (const auto& group : analysis.groups) {
            found[group.contentHash] = memberPaths(group);
        }
        // Comparing whole maps checks the keys as well as the members, so a group that is right
        // but carries a wrong digest or signature fails too.
        EXPECT_EQ(found, depth == DuplicateVerificationDepth::quick ? expectedQuick : expectedExact);
        EXPECT_EQ(analysis.unreadableFiles, 0);
    }
}
