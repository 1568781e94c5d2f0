/*
 * Exercises the comparison of two folder trees on real temporary files, from path checks through
 * scanning and hashing to the finished groups. The helpers at the top run a comparison and collect
 * its progress texts, or turn a refusal into a value, and they rebuild the expected group ids and
 * paths independently. The tests then cover the steps behind a comparison one by one: scope
 * refusal, the candidate walk, errors, cancellation and scan options. Trees are written in full
 * before the comparison starts, and objects that declare mounts or set the environment stay alive
 * until it has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/compare/native_path_comparator.h"
#include "engine/compare/path_comparison_error.h"
#include "engine/compare/scope_path.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/trash.h"
#include "engine/support/cancellation.h"
#include "engine/support/sha256.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

// Compared as a whole vector, so the wording, the order and the number of reports are all fixed. A
// step that reports twice or is skipped fails the tests as surely as a changed text.
const std::vector<std::string> kProgressTexts = {
    "Linker Bereich wird gescannt",
    "Rechter Bereich wird gescannt",
    "Bereichsübergreifende Kandidaten werden gesucht",
    "Prüfsummen der bereichsübergreifenden Kandidaten werden gebildet",
};

struct Comparison {
    PathComparisonResult result;
    std::vector<std::string> progress;
};

// Meant for scopes that must compare successfully: nothing is caught here, so an exception leaves
// the helper and fails the calling test.
Comparison compareScopes(const std::string& left, const std::string& right) {
    NativeScanCancellation token;
    std::vector<std::string> progress;
    // The callback writes to the local vector by reference, so the vector may be moved into the
    // result only after compare has returned.
    PathComparisonResult result =
        NativePathComparator::compare(left, right, token, [&](const std::string& text) { progress.push_back(text); });
    return Comparison{std::move(result), std::move(progress)};
}

// The kind of PathComparisonError thrown, with the progress texts reported before it.
std::optional<PathComparisonError::Kind> refusal(const std::string& left, const std::string& right,
                                                 std::vector<std::string>* progress = nullptr) {
    NativeScanCancellation token;
    try {
        NativePathComparator::compare(left, right, token, [&](const std::string& text) {
            if (progress) {
                progress->push_back(text);
            }
        });
    } catch (const PathComparisonError& error) {
        // Only PathComparisonError becomes a value. A scan error passes through and fails the
        // test, so it can't be mistaken for a refusal.
        return error.kind();
    }
    // Reached only when compare ran to its end, so an empty optional means the scopes were
    // accepted.
    return std::nullopt;
}

// Recomputes the id from the contents alone: the prefix and the first 20 hex digits of the
// SHA-256, which are 80 of its 256 bits. Paths and sizes don't enter into it.
std::string groupID(const std::string& contents) {
    Sha256 hasher;
    hasher.update(contents.data(), contents.size());
    return "cross-duplicate-" + hasher.finishHex().substr(0, 20);
}

// Keeps the names in the order given. Callers must list them in the order the comparison reports,
// because the groups are compared with their path lists in sequence.
std::vector<std::string> under(const std::string& root, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* name : names) {
        out.push_back(root + "/" + name);
    }
    return out;
}

} // namespace

TEST(NativePathComparator, PathLiesInside) {
    struct Case {
        const char* path;
        const char* parent;
        bool inside;
    };
    // The pair /a/bc and /a/b is the one a bare prefix test would get wrong: the parent must end
    // at a separator. The root already ends in one, and so does a parent written with a trailing
    // slash, so those get cases of their own.
    const std::vector<Case> cases = {
        {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true}, {"/a/bc", "/a/b", false},
        {"/a/b", "/a/bc", false}, {"/a", "/a/b", false},    {"/a", "/", true},
        {"/", "/", true},         {"/a/b/", "/a/b/", true}, {"/a/b/c", "/a/b/", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathLiesInside(c.path, c.parent), c.inside) << c.path << " in " << c.parent;
    }
}

TEST(NativePathComparator, SameOrNestedScopesAreRefusedBeforeAnythingIsRead) {
    test::TempTree tree;
    const std::string a = tree.mkdir("a");
    // Must exist on disk, as cases below pass through it, among them a/./sub/.. which leads back
    // to a.
    tree.mkdir("a/sub");
    const std::string ab = tree.mkdir("ab");
    tree.symlink("link-to-a", "a");
    using K = PathComparisonError::Kind;
    struct Case {
        std::string left;
        std::string right;
        K expected;
    };
    // Different spellings of one folder, by slash, dot, parent step or link, must count as
    // identical, and nesting must be seen from either side. The cases with "/" would otherwise
    // start a scan of the whole file system.
    const std::vector<Case> cases = {
        {a, a, K::identicalScopes},
        {a, a + "/", K::identicalScopes},
        {a, a + "/.", K::identicalScopes},
        {a + "/./sub/..", a, K::identicalScopes},
        {tree.path("link-to-a"), a, K::identicalScopes},
        {a, a + "/sub", K::nestedScopes},
        {a + "/sub", a, K::nestedScopes},
        {tree.path("link-to-a") + "/sub", a, K::nestedScopes},
        {"/", a, K::nestedScopes},
        {ab, "/", K::nestedScopes},
    };
    for (const Case& c : cases) {
        std::vector<std::string> progress;
        EXPECT_EQ(refusal(c.left, c.right, &progress), c.expected) << c.left << " vs " << c.right;
        // The first progress text belongs to the left scan, so an empty list shows that the
        // refusal came before any scan was announced.
        EXPECT_TRUE(progress.empty()) << c.left << " vs " << c.right;
    }
    // Names that share a beginning are siblings, not nested.
    EXPECT_EQ(refusal(a, ab), std::nullopt);
    // Run in both orders because the nesting check has two directions, and a faulty prefix test
    // would show in only one of them.
    EXPECT_EQ(refusal(ab, a), std::nullopt);
}

TEST(NativePathComparator, FindsFilesPresentInBothScopesByContentAlone) {
    test::TempTree tree;
    const std::string left = tree.mkdir("left");
    const std::string right = tree.mkdir("right");
    // Each set of contents in this test has a size of its own, so a file matched by mistake
    // appears as an extra group whose size tells which rule failed.
    const std::string photo = test::patternedContents('p', 1000);
    const std::string big = test::patternedContents('b', 3000);
    const std::string small = test::patternedContents('s', 500);
    const std::string leftOnly = test::patternedContents('l', 4000);
    const std::string linked = test::patternedContents('h', 7000);
    // Renamed on the right; names play no part.
    tree.write("left/photo.jpg", photo);
    tree.write("right/deep/renamed.jpg", photo);
    // Two copies left, one right: one copy's bytes match. The left paths are listed by their
    // composed form: "f" (U+0066) before "é" (U+00E9), though the decomposed bytes "e\u0301" sort first.
    tree.write("left/big-f.bin", big);
    // The two escapes are the UTF-8 bytes of the combining accent U+0301. A hex escape takes in
    // every hex digit that follows, so the dot after it matters: a letter from a to f there would
    // become part of the escape.
    tree.write("left/big-e\xCC\x81.bin", big);
    tree.write("right/big.bin", big);
    // Two copies on each side: matched bytes 2 × 500 = 1000, a tie with the photo broken by id.
    tree.write("left/s1", small);
    tree.write("left/s2", small);
    tree.write("right/s1", small);
    tree.write("right/s2", small);
    // Same size, other bytes: never a match.
    tree.write("left/same-size.bin", test::patternedContents('x', 2500));
    tree.write("right/same-size.bin", test::patternedContents('y', 2500));
    // Copies within the left scope only: dropped.
    tree.write("left/dup1", leftOnly);
    tree.write("left/dup2", leftOnly);
    // Excluded on both sides: links, empty files, package contents, what lies in a trash.
    // This user's trash at the top of each side, each declared a mount's top.
    const std::string trashed = test::patternedContents('t', 6500);
    // Must outlive the comparison below, which is why it is a named local of the test. realPath is
    // dereferenced unchecked, so both folders have to exist by now.
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(left), *platform::realPath(right)});
    // Both sides get the same bytes at the same places, so each of these files would form a group
    // if its exclusion didn't hold. The thrown file, at 6500 bytes, would even come first.
    for (const char* side : {"left", "right"}) {
        const std::string s = side;
        tree.write(s + "/.Trash-" + std::to_string(::geteuid()) + "/files/thrown.bin", trashed);
        tree.write(s + "/empty", "");
        tree.write(s + "/Tool.app/Contents/payload", test::patternedContents('a', 5000));
        tree.write(s + "/Doc.bundle/payload", test::patternedContents('d', 5500));
    }
    // Both links lead to left/photo.jpg. Following them could add paths to the photo group, which
    // is expected to hold one path per side.
    tree.symlink("left/photo-link.jpg", "photo.jpg");
    tree.symlink("right/photo-link.jpg", "../left/photo.jpg");
    // Hidden files count as the scan counts them: a copy inside a hidden folder is found.
    const std::string hidden = test::patternedContents('e', 6000);
    tree.write("left/.hidden", hidden);
    tree.write("left/.folder/inside", hidden);
    tree.write("right/.config/copy", hidden);
    // One file reached from both scopes through a hard link is not a copy of itself.
    tree.write("left/linked.bin", linked);
    tree.hardlink("right/linked.bin", "left/linked.bin");

    const Comparison run = compareScopes(left, right);
    EXPECT_EQ(run.progress, kProgressTexts);

    const std::string idPhoto = groupID(photo);
    const std::string idSmall = groupID(small);
    // Ordered by matched bytes, largest first: 6000, 3000, then 1000 twice. The second field is
    // the size of one copy, not the matched total, so the small group says 500 though it matches
    // 1000.
    std::vector<CrossScopeDuplicateGroup> expected = {
        {groupID(hidden), 6000, under(left, {".folder/inside", ".hidden"}), under(right, {".config/copy"})},
        {groupID(big), 3000, under(left, {"big-f.bin", "big-e\xCC\x81.bin"}), under(right, {"big.bin"})},
        {idPhoto, 1000, under(left, {"photo.jpg"}), under(right, {"deep/renamed.jpg"})},
        {idSmall, 500, under(left, {"s1", "s2"}), under(right, {"s1", "s2"})},
    };
    // Which of the tied groups comes first depends on their digests, so the expected order is
    // worked out here, the smaller id first.
    if (idSmall < idPhoto) {
        std::swap(expected[2], expected[3]);
    }
    EXPECT_EQ(run.result.exactGroups, expected);
    // Per group, the size times the smaller number of copies: 6000 × 1, 3000 × 1, 1000 × 1 and 500
    // × 2, together 11000.
    EXPECT_EQ(run.result.exactMatchedBytes(), 6000 + 3000 + 1000 + 1000);
    EXPECT_EQ(expected[1].matchedBytes(), 3000);

    EXPECT_EQ(run.result.left.rootPath, left);
    EXPECT_EQ(run.result.right.rootPath, right);
    // Each side's totals are those of a scan of it, every regular file counted as find counts them,
    // hidden ones and those in a trash too.
    for (const auto& [scope, snapshot] : {std::pair{left, &run.result.left}, std::pair{right, &run.result.right}}) {
        std::int64_t regularFiles = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scope)) {
            // is_regular_file follows links, so a link to a file would be counted without the
            // second condition. The iterator itself doesn't descend into linked folders.
            regularFiles += entry.is_regular_file() && !entry.is_symlink() ? 1 : 0;
        }
        EXPECT_EQ(snapshot->totalFileCount, regularFiles) << scope;
    }
    // Right minus left: 11 regular files against 15 give −4, with empty files, package contents
    // and trash included.
    EXPECT_EQ(run.result.fileCountDelta(), run.result.right.totalFileCount - run.result.left.totalFileCount);
    EXPECT_EQ(run.result.allocatedDeltaBytes(),
              run.result.right.scannedAllocatedBytes - run.result.left.scannedAllocatedBytes);
    ASSERT_EQ(run.result.id.size(), std::string("comparison-").size() + 36);
    EXPECT_TRUE(run.result.id.starts_with("comparison-"));
    EXPECT_EQ(run.result.id, [&] {
        std::string lower = run.result.id;
        // Takes an unsigned char because tolower is undefined for negative values other than EOF,
        // which a plain char may hold.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower;
    }());
}

TEST(NativePathComparator, WithoutSharedSizesThereAreNoGroupsButEveryStepReports) {
    test::TempTree tree;
    const std::string left = tree.mkdir("left");
    const std::string right = tree.mkdir("right");
    tree.write("left/a", test::patternedContents('a', 100));
    // Large enough that the left side takes up more disk space than the single small file on the
    // right, which the strict comparison of allocated bytes below relies on.
    tree.write("left/b", test::patternedContents('b', 200000));
    tree.write("left/c", test::patternedContents('c', 300));
    // One byte longer than left/a, so no size occurs on both sides and no group can form.
    tree.write("right/a", test::patternedContents('a', 101));

    const Comparison run = compareScopes(left, right);
    EXPECT_EQ(run.progress, kProgressTexts);
    EXPECT_TRUE(run.result.exactGroups.empty());
    EXPECT_EQ(run.result.exactMatchedBytes(), 0);
    // One file on the right less three on the left.
    EXPECT_EQ(run.result.fileCountDelta(), -2);
    EXPECT_LT(run.result.allocatedDeltaBytes(), 0);
}

TEST(NativePathComparator, ScopeWalkKeepsRegularFilesOutsidePackagesAndTrashes) {
    test::TempTree tree;
    tree.write("scope/a", "aaa");
    tree.write("scope/sub/b", "bb");
    tree.hardlink("scope/sub/b-link", "scope/sub/b");
    tree.write("scope/empty", "");
    tree.write("scope/.hidden", "x");
    tree.write("scope/.dir/c", "x");
    // This user's trashes: one at the scope's top, declared a mount's top, and the home trash.
    tree.write("scope/.Trash-" + std::to_string(::geteuid()) + "/files/thrown", "thrown");
    tree.write("scope/.local/share/Trash/files/thrown", "thrown");
    const platform::ScopedTrashMountPoints mounts({"/", *platform::realPath(tree.path("scope"))});
    // Makes scope/.local/share/Trash the home trash, since that lies in the Trash folder below
    // XDG_DATA_HOME. It has to stay set until the walk is done.
    const test::ScopedEnv dataHome("XDG_DATA_HOME", tree.path("scope/.local/share"));
    // The upper-case ending shows that packages are recognised whatever the case, while the folder
    // ending in .txt next to it is walked like any other.
    tree.write("scope/Thing.APP/d", "x");
    tree.write("scope/notapackage.txt/e", "eeeee");
    tree.symlink("scope/link", "a");
    tree.symlink("scope/dirlink", "sub");
    // Opening a pipe for reading waits for a writer, so a walk that tried to read this one could
    // hang.
    tree.fifo("scope/pipe");

    NativeScanCancellation token;
    const std::string scope = tree.path("scope");
    std::vector<DuplicateFileCandidate> found = NativePathComparator::candidates(scope, token);
    // The walk's own order isn't part of the check. Sorting by path makes the indices below
    // dependable.
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.path < y.path; });

    // Rebuilds the key from device and file identifier, so it stays the same for every name of one
    // file. The path must exist, as the facts are dereferenced unchecked.
    const auto key = [](const std::string& path) {
        const auto facts = platform::itemFacts(path);
        return platform::volumeIdentifierText(facts->device) + ":" + platform::fileIdentifierText(*facts);
    };
    // Hidden files as the scan sees them; nothing of the trashes.
    ASSERT_EQ(found.size(), 6u);
    // Listed in byte order to match the sort: the dot comes before letters, and sub/b before the
    // longer sub/b-link.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {scope + "/.dir/c", 1}, {scope + "/.hidden", 1},   {scope + "/a", 3}, {scope + "/notapackage.txt/e", 5},
        {scope + "/sub/b", 2},  {scope + "/sub/b-link", 2}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].path, expected[i].first);
        EXPECT_EQ(found[i].logicalBytes, expected[i].second);
        EXPECT_EQ(found[i].identityKey, key(found[i].path));
        // The walk leaves the modification time unset.
        EXPECT_FALSE(found[i].modifiedAtNs.has_value());
        // Only a lower bound, because the space a small file takes depends on the file system and
        // may be zero.
        EXPECT_GE(found[i].allocatedBytes, 0);
    }
    // Hard links of one file share the key: the analysis counts them once.
    EXPECT_EQ(found[4].identityKey, found[5].identityKey);
    EXPECT_NE(found[2].identityKey, found[4].identityKey);
}

TEST(NativePathComparator, ScopeWalkRefusesWhatIsNoFolderAndStopsWhenCancelled) {
    test::TempTree tree;
    const std::string file = tree.write("file", "x");
    tree.write("dir/a", "x");
    NativeScanCancellation token;
    // A file and a missing path fail with the same kind, and the error carries the path exactly as
    // it was passed in.
    for (const std::string& path : {file, tree.path("missing")}) {
        try {
            NativePathComparator::candidates(path, token);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the other path is still tried.
            ADD_FAILURE() << path;
        } catch (const PathComparisonError& error) {
            EXPECT_EQ(error.kind(), PathComparisonError::Kind::unavailable);
            EXPECT_EQ(error.path(), path);
        }
    }
    // Cancelled last, because the loop above shares this token and needs it uncancelled to get the
    // other error.
    token.cancel();
    try {
        NativePathComparator::candidates(tree.path("dir"), token);
        ADD_FAILURE() << "not cancelled";
    } catch (const NativeScanError& error) {
        EXPECT_EQ(error.kind(), NativeScanError::Kind::cancelled);
    }
}

TEST(NativePathComparator, ScanErrorsAndCancellationEndTheComparison) {
    test::TempTree tree;
    const std::string left = tree.mkdir("left");
    tree.write("left/a", "x");
    const std::string right = tree.mkdir("right");
    NativeScanCancellation token;
    // Holds the token by reference, so the cancellation further down reaches the last call. It
    // also runs compare without a progress callback.
    const auto kindOf = [&](const std::string& l, const std::string& r) -> std::optional<NativeScanError::Kind> {
        try {
            NativePathComparator::compare(l, r, token);
        } catch (const NativeScanError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    // Here the missing folder surfaces as the scan's own error, unlike the candidate walk, which
    // reports such a path as unavailable. The bad scope is on the right first and then on the
    // left, so both sides are covered.
    EXPECT_EQ(kindOf(left, tree.path("missing")), NativeScanError::Kind::rootIsNotDirectory);
    EXPECT_EQ(kindOf(tree.path("left/a"), right), NativeScanError::Kind::rootIsNotDirectory);
    token.cancel();
    // Both scopes are valid folders, which leaves the cancelled token as the only cause of the
    // error.
    EXPECT_EQ(kindOf(left, right), NativeScanError::Kind::cancelled);
}

TEST(NativePathComparator, ScansUseTheWindowsScopeWithExactDepthAndNoCache) {
    // Starts from the shared test options and changes one field. The two are compared as whole
    // values, so any other difference fails too.
    NativeScanOptions window = test::scanOptions();
    window.includeHidden = true;
    EXPECT_EQ(NativePathComparator::scanOptions(), window);
}
