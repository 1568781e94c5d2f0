/*
 * Checks the analysis that groups folders holding the same tree of names, kinds and bytes. Entries
 * come either from a real temporary tree through walk() or from item() and folder() with made-up
 * paths, and then go through analyze(). Hash and total tests instead build a FolderTree and a
 * FolderTreeState and call the hashing functions directly. The analysis first matches folders by
 * structure without reading files, then reads content to turn candidates into verified groups,
 * which is why read counts are asserted beside the groups. Tests that change the disk after the
 * walk depend on the entries having been collected first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/duplicates/canonical_hasher.h"
#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/folder_tree_hashing.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/support/sha256.h"
#include "engine/support/sqlite.h"
#include "engine/vocabulary/native_scan_error.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;
namespace EDA = ExactDirectoryAnalyzer;

namespace {

// Derives name and parent from the path text, without touching the disk. "/r/a/f" gives the name
// "f" and the parent "/r/a". For "/r" the slash is at index 0, so the parent keeps its default and
// the entry is a top one. With no slash, npos + 1 wraps to 0 and the whole text becomes the name.
DirectoryFingerprintEntry item(std::string path, NodeKind kind, std::int64_t bytes = 0) {
    const auto slash = path.rfind('/');
    DirectoryFingerprintEntry e;
    e.name = path.substr(slash + 1);
    if (slash != 0 && slash != std::string::npos) {
        e.parentPath = path.substr(0, slash);
    }
    // The move comes last because the name and the parent are cut from path above; moved earlier,
    // both would be cut from a string whose text is gone.
    e.path = std::move(path);
    e.kind = kind;
    e.logicalBytes = bytes;
    return e;
}

DirectoryFingerprintEntry folder(std::string path) { return item(std::move(path), NodeKind::directory); }

// The entries the scan hands over for a real tree, hidden items included.
std::vector<DirectoryFingerprintEntry> walk(const std::string& root) {
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    NativeScanCancellation token;
    const DuplicateInputs inputs = NativeFileScanner::collectDuplicateInputs(root, options, token);
    EXPECT_TRUE(inputs.hasEntries());
    return inputs.buildEntries();
}

// The token is new for each call and is not cancelled here, so tests of cancellation call
// EDA::analyze themselves. The defaults mean no known hashes, no cache and no volume, which makes
// every content hash a run needs come from reading a file.
ExactDirectoryAnalysis analyze(const std::vector<DirectoryFingerprintEntry>& entries,
                               const std::unordered_map<std::string, std::string>& initial = {},
                               ContentHashCache* cache = nullptr, std::optional<std::string> volume = std::nullopt,
                               const EDA::ProgressHandler& progress = {}) {
    NativeScanCancellation token;
    return EDA::analyze(entries, initial, cache, volume, token, progress);
}

// Tree and state are built anew on each call, so two hashes compared in a test are computed
// separately and cannot agree merely through a shared memo in the state.
std::string structureOf(const std::vector<DirectoryFingerprintEntry>& entries, std::string_view path) {
    EDA::FolderTree tree(entries);
    EDA::FolderTreeState state(tree);
    return EDA::structureHash(tree, tree.find(path), state);
}

// Puts the given digests into the state before hashing. They take the place of disk reads, so
// paths such as /r/abc need no real file, and neither cache nor volume is passed.
std::string exactOf(const std::vector<DirectoryFingerprintEntry>& entries, std::string_view path,
                    const std::unordered_map<std::string, std::string>& contents) {
    EDA::FolderTree tree(entries);
    EDA::FolderTreeState state(tree);
    state.contentHashByPath = contents;
    NativeScanCancellation token;
    return EDA::exactHash(tree, tree.find(path), state, nullptr, std::nullopt, token, {});
}

// Returns true only for a NativeScanError of the cancelled kind. A body that finishes, or one that
// throws another kind of NativeScanError, gives false; exceptions of other types pass through and
// fail the test.
bool throwsCancelled(const std::function<void()>& body) {
    try {
        body();
    } catch (const NativeScanError& error) {
        return error.kind() == NativeScanError::Kind::cancelled;
    }
    return false;
}

} // namespace

// A field is hashed as its length in 8 big-endian bytes followed by its text, which keeps
// neighbouring fields from running into each other.
TEST(CanonicalFolderHashing, FieldsAreLengthPrefixed) {
    CanonicalHasher abc;
    abc.add("abc");
    // The 11 bytes are 8 of length and 3 of text. The explicit count is needed because the literal
    // starts with NUL, where a plain C string would end. The literal is split after \x03 because
    // a, b and c are hex digits and would be taken into the escape.
    EXPECT_EQ(abc.finish(), Sha256::hex(std::string("\0\0\0\0\0\0\0\x03"
                                                    "abc",
                                                    11)));
    CanonicalHasher empty;
    empty.add("");
    EXPECT_EQ(empty.finish(), Sha256::hex(std::string(8, '\0')));
    // Without length prefixes both hashers would see the same bytes "abc". With them, one sees 2,
    // ab, 1, c and the other 1, a, 2, bc.
    CanonicalHasher x, y;
    x.add("ab");
    x.add("c");
    y.add("a");
    y.add("bc");
    EXPECT_NE(x.finish(), y.finish());
}

// The literal digests pin the byte layout of the hashes. Comparing two computed hashes would still
// pass after a change of field order or encoding, since both sides would change together; these
// literals would not.
TEST(CanonicalFolderHashing, KnownVectors) {
    const std::vector<DirectoryFingerprintEntry> emptyDir{folder("/r")};
    EXPECT_EQ(structureOf(emptyDir, "/r"), "8ecab9e6d5a0bfc105b282fb528feaaf21f34ad1bc258d8059775fc67436b23e");
    // The kind of the root counts although its name does not: an empty package and an empty
    // directory must hash differently.
    EXPECT_NE(structureOf({item("/r", NodeKind::package)}, "/r"), structureOf(emptyDir, "/r"));
    {
        EDA::FolderTree tree(emptyDir);
        EDA::FolderTreeState state(tree);
        // Index 0 is the sole entry. The totals cover what lies below a folder and leave out the
        // folder itself, so an empty one gives zeros.
        EXPECT_EQ(EDA::metrics(tree, 0, state), (TreeMetrics{0, 0, 0}));
    }

    const std::vector<DirectoryFingerprintEntry> abc{folder("/r"), item("/r/abc", NodeKind::file, 3)};
    const std::unordered_map<std::string, std::string> contents{{"/r/abc", Sha256::hex("abc")}};
    EXPECT_EQ(structureOf(abc, "/r"), "55f31dfe2d438917de9db67c76899bca1281bd0e6843a45e2d8cbfdc828af3f1");
    EXPECT_EQ(exactOf(abc, "/r", contents), "ded729dc21633861291a3ba3a4f572f4962061360a6a3102b6cc59ee35c0045d");

    // The root's own name and place do not count.
    const std::vector<DirectoryFingerprintEntry> moved{folder("/elsewhere/other"),
                                                       item("/elsewhere/other/abc", NodeKind::file, 3)};
    EXPECT_EQ(structureOf(moved, "/elsewhere/other"), structureOf(abc, "/r"));
    EXPECT_EQ(exactOf(moved, "/elsewhere/other", {{"/elsewhere/other/abc", Sha256::hex("abc")}}),
              exactOf(abc, "/r", contents));
    // A renamed item below changes both hashes.
    const std::vector<DirectoryFingerprintEntry> renamed{folder("/r"), item("/r/abd", NodeKind::file, 3)};
    EXPECT_NE(structureOf(renamed, "/r"), structureOf(abc, "/r"));
    // Both sides use the digest of the same text "abc", so the changed file name alone has to make
    // the exact hashes differ.
    EXPECT_NE(exactOf(renamed, "/r", {{"/r/abd", Sha256::hex("abc")}}), exactOf(abc, "/r", contents));
}

TEST(CanonicalFolderHashing, ComposedAndDecomposedNamesHashAlikeAndLinksWithoutTarget) {
    // Both names show as é: one is the single code point C3 A9, the other an e followed by the
    // combining accent CC 81. Their hashes agree only if names are normalised before they are
    // hashed.
    std::vector<DirectoryFingerprintEntry> nfc{folder("/r"), item("/r/\xC3\xA9", NodeKind::file, 1)};
    std::vector<DirectoryFingerprintEntry> nfd{folder("/r"), item("/r/e\xCC\x81", NodeKind::file, 1)};
    EXPECT_EQ(structureOf(nfc, "/r"), structureOf(nfd, "/r"));

    auto link = item("/r/l", NodeKind::symlink);
    std::vector<DirectoryFingerprintEntry> noTarget{folder("/r"), link};
    link.symlinkTarget = "";
    // The vectors hold copies of link, so setting the target here does not reach back into
    // noTarget. A missing target and an empty one must hash alike, while the target "x" below must
    // change the hash.
    std::vector<DirectoryFingerprintEntry> emptyTarget{folder("/r"), link};
    EXPECT_EQ(structureOf(noTarget, "/r"), structureOf(emptyTarget, "/r"));
    link.symlinkTarget = "x";
    EXPECT_NE(structureOf({folder("/r"), link}, "/r"), structureOf(emptyTarget, "/r"));
}

TEST(IdenticalFolderTrees, TwoCopiesFormOneMaximalVerifiedGroup) {
    test::TempTree tree;
    tree.write("r/a/f", "0123456789");
    tree.write("r/b/f", "0123456789");
    const auto analysis = analyze(walk(tree.path("r")));
    ASSERT_EQ(analysis.groups.size(), 1u);
    const auto& g = analysis.groups[0];
    // Group members are expected in path order, so the literal order of a before b is part of the
    // check.
    EXPECT_EQ(g.paths, (std::vector<std::string>{tree.path("r/a"), tree.path("r/b")}));
    EXPECT_EQ(g.logicalBytesPerRoot, 10);
    EXPECT_EQ(g.filesPerRoot, 1);
    EXPECT_TRUE(g.isMaximal);
    EXPECT_EQ(g.id.size(), 27u);
    // The id joins the 7 characters of "folder-" with 20 characters of the tree hash taken from
    // index 7 on, which gives the 27 checked above.
    EXPECT_EQ(g.id, "folder-" + g.exactTreeHash.substr(7, 20));
    EXPECT_EQ(analysis.hashedFiles, 2);
    EXPECT_EQ(analysis.hashedBytes, 20);
    EXPECT_EQ(analysis.unreadableFiles, 0);
    // Two fingerprints for three folders: r has no partner of the same structure and gets none.
    ASSERT_EQ(analysis.fingerprintsByPath.size(), 2u);
    for (const auto& path : g.paths) {
        const auto& fp = analysis.fingerprintsByPath.at(path);
        EXPECT_EQ(fp.status, FingerprintStatus::verified);
        EXPECT_EQ(fp.schema, "directory-merkle-v1");
        EXPECT_EQ(fp.structureHash, g.structureHash);
        EXPECT_EQ(fp.exactTreeHash, g.exactTreeHash);
        EXPECT_EQ(fp.coveragePercent, 100.0);
    }
}

// Each root carries the space the walk counted below it: a tree whose files are hard links to
// another's occupies nothing of its own, and removing either frees nothing while the other stays.
TEST(IdenticalFolderTrees, RootsCarryTheSpaceTheWalkCountedBelowThem) {
    test::TempTree tree;
    const std::string content(100000, 'c');
    tree.write("r/a/data", content);
    tree.hardlink("r/b/data", "r/a/data");
    tree.write("r/c/data", content);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("r/a/data").c_str(), &st), 0);
    // st_blocks counts units of 512 bytes, whatever block size the file system itself uses.
    const std::int64_t linked = st.st_blocks * 512;
    ASSERT_EQ(::stat(tree.path("r/c/data").c_str(), &st), 0);
    const std::int64_t copied = st.st_blocks * 512;
    // With no allocated space the checks below would hold trivially, as every figure would be
    // zero.
    ASSERT_GT(linked, 0);

    const auto analysis = analyze(walk(tree.path("r")));
    ASSERT_EQ(analysis.groups.size(), 1u);
    const ExactDirectoryGroup& g = analysis.groups[0];
    ASSERT_EQ(g.paths, (std::vector<std::string>{tree.path("r/a"), tree.path("r/b"), tree.path("r/c")}));
    ASSERT_EQ(g.allocatedBytesPerPath.size(), 3u);
    // The walk meets the two names of the linked file in directory order: one of a and b holds its space.
    EXPECT_EQ(g.allocatedBytesPerPath[0] + g.allocatedBytesPerPath[1], linked);
    EXPECT_TRUE(g.allocatedBytesPerPath[0] == 0 || g.allocatedBytesPerPath[1] == 0);
    EXPECT_EQ(g.allocatedBytesPerPath[2], copied);
    EXPECT_EQ(g.logicalBytesPerRoot, 100000);
    // The roots hold linked, 0 and copied bytes in some order. Their sum less the largest root is
    // the smaller of the two figures, which is what is expected here; less the smallest root,
    // which is 0, it is the whole linked + copied expected on the next line.
    EXPECT_EQ(g.allocatedRedundantBytes(), std::min(linked, copied));
    EXPECT_EQ(g.allocatedRedundantUpperBytes(), linked + copied);
}

TEST(IdenticalFolderTrees, NearMissesGiveCandidatesOrNothing) {
    test::TempTree tree;
    tree.write("content/a/f", "0123456789");
    tree.write("content/b/f", "abcdefghij");
    const auto content = analyze(walk(tree.path("content")));
    EXPECT_TRUE(content.groups.empty());
    // Same file name and same 10 bytes of length make a and b structural matches, so both files
    // must be read before the contents can tell them apart.
    EXPECT_EQ(content.hashedFiles, 2);
    const auto& a = content.fingerprintsByPath.at(tree.path("content/a"));
    EXPECT_EQ(a.status, FingerprintStatus::structuralCandidate);
    EXPECT_EQ(a.structureHash, content.fingerprintsByPath.at(tree.path("content/b")).structureHash);
    EXPECT_EQ(a.exactTreeHash, std::nullopt);

    // These pairs fail before any read: "names" differs by f against g, "sizes" by 10 bytes
    // against 9. The two folders in "empty" do have equal structure, yet a folder with nothing in
    // it gets neither a group nor a fingerprint.
    tree.write("names/a/f", "0123456789");
    tree.write("names/b/g", "0123456789");
    tree.write("sizes/a/f", "0123456789");
    tree.write("sizes/b/f", "012345678");
    tree.mkdir("empty/a");
    tree.mkdir("empty/b");
    for (const char* root : {"names", "sizes", "empty"}) {
        const auto analysis = analyze(walk(tree.path(root)));
        EXPECT_TRUE(analysis.groups.empty()) << root;
        EXPECT_TRUE(analysis.fingerprintsByPath.empty()) << root;
        EXPECT_EQ(analysis.hashedFiles, 0) << root;
    }

    // Folders holding only an empty folder of one name match without reading anything.
    tree.mkdir("hollow/a/x");
    tree.mkdir("hollow/b/x");
    const auto hollow = analyze(walk(tree.path("hollow")));
    // One group, not two: a and b match through the folder x they hold, while the two x folders
    // are themselves empty and form no group.
    ASSERT_EQ(hollow.groups.size(), 1u);
    EXPECT_EQ(hollow.groups[0].logicalBytesPerRoot, 0);
    EXPECT_EQ(hollow.hashedFiles, 0);

    // A folder and a package with the same content stay apart.
    const std::vector<DirectoryFingerprintEntry> kinds{folder("/r"), folder("/r/a"), item("/r/a/f", NodeKind::file, 1),
                                                       item("/r/b", NodeKind::package),
                                                       item("/r/b/f", NodeKind::file, 1)};
    // The seeded digests are equal and the trees below have the same shape, so the kinds of /r/a
    // and /r/b are the one thing left to keep them apart.
    EXPECT_TRUE(analyze(kinds, {{"/r/a/f", std::string(64, '1')}, {"/r/b/f", std::string(64, '1')}}).groups.empty());
}

// Copies nested in copies give a group at each level. The pair of x folders lies wholly inside the
// pair a and b, so it is listed but not maximal.
TEST(IdenticalFolderTrees, NestedCopiesOnlyTheOuterIsMaximal) {
    test::TempTree tree;
    tree.write("r/a/x/f", "nested");
    tree.write("r/b/x/f", "nested");
    const auto analysis = analyze(walk(tree.path("r")));
    ASSERT_EQ(analysis.groups.size(), 2u);
    EXPECT_EQ(analysis.groups[0].paths, (std::vector<std::string>{tree.path("r/a"), tree.path("r/b")}));
    EXPECT_TRUE(analysis.groups[0].isMaximal);
    EXPECT_EQ(analysis.groups[1].paths, (std::vector<std::string>{tree.path("r/a/x"), tree.path("r/b/x")}));
    EXPECT_FALSE(analysis.groups[1].isMaximal);
    ASSERT_EQ(analysis.maximalGroups().size(), 1u);
    EXPECT_EQ(analysis.hashedFiles, 2); // the inner trees' work is shared

    // Groups are tested only against maximal groups ranked before them.
    const std::string h(64, '7');
    std::vector<DirectoryFingerprintEntry> entries;
    for (const char* y : {"/m/y", "/p/q/y", "/z/q/y"}) {
        // The copies of y under /p/q and /z/q need their parent folder as an entry; substr(0, 4)
        // cuts "/p/q" out of "/p/q/y". /m/y gets no parent entry and stands as a top folder.
        if (std::string(y) != "/m/y") {
            entries.push_back(folder(std::string(y).substr(0, 4)));
        }
        entries.push_back(folder(y));
        entries.push_back(item(std::string(y) + "/f", NodeKind::file, 5));
    }
    std::unordered_map<std::string, std::string> known{{"/m/y/f", h}, {"/p/q/y/f", h}, {"/z/q/y/f", h}};
    const auto ranked = analyze(entries, known);
    ASSERT_EQ(ranked.groups.size(), 2u);
    // The three y folders rank first, so the q pair is not yet there to be tested against. The q
    // folders contain two of the y folders rather than lying inside them, so the second group is
    // maximal as well.
    EXPECT_EQ(ranked.groups[0].paths, (std::vector<std::string>{"/m/y", "/p/q/y", "/z/q/y"}));
    EXPECT_EQ(ranked.groups[1].paths, (std::vector<std::string>{"/p/q", "/z/q"}));
    EXPECT_TRUE(ranked.groups[0].isMaximal);
    EXPECT_TRUE(ranked.groups[1].isMaximal);
}

TEST(IdenticalFolderTrees, UnreadableCopyLeavesTheOtherTwo) {
    test::TempTree tree;
    tree.write("r/a/f", "same bytes");
    tree.write("r/b/f", "same bytes");
    tree.write("r/c/f", "same bytes");
    // The entries must be taken before the swap: they still describe r/c/f as a regular file of
    // the same size, so r/c stays a structural match and its content is asked for.
    auto entries = walk(tree.path("r"));
    // The third copy's file turns into a FIFO after the walk: reading it must fail, never block.
    ::unlink(tree.path("r/c/f").c_str());
    tree.fifo("r/c/f");
    const auto analysis = analyze(entries);
    ASSERT_EQ(analysis.groups.size(), 1u);
    EXPECT_EQ(analysis.groups[0].paths, (std::vector<std::string>{tree.path("r/a"), tree.path("r/b")}));
    EXPECT_EQ(analysis.unreadableFiles, 1);
    // The folder whose file failed keeps its structural match but gets no verified state, and the
    // other two still form a group.
    EXPECT_EQ(analysis.fingerprintsByPath.at(tree.path("r/c")).status, FingerprintStatus::structuralCandidate);
}

// Progress arrives after every 32nd file read from disk. With 32 files in each folder that is at
// 32 and 64; once the digests for r/a are handed in, 32 reads remain and there is one call.
TEST(IdenticalFolderTrees, ProgressEvery32ndDiskReadAndKnownHashesAreNotRead) {
    test::TempTree tree;
    for (int i = 0; i < 32; ++i) {
        const std::string text = "file number " + std::to_string(i + 100);
        tree.write("r/a/f" + std::to_string(i), text);
        tree.write("r/b/f" + std::to_string(i), text);
    }
    const auto entries = walk(tree.path("r"));
    std::vector<std::int64_t> calls;
    auto progress = [&](std::int64_t files, std::int64_t, const std::string&) { calls.push_back(files); };
    const auto cold = analyze(entries, {}, nullptr, std::nullopt, progress);
    EXPECT_EQ(calls, (std::vector<std::int64_t>{32, 64}));
    EXPECT_EQ(cold.hashedFiles, 64);
    ASSERT_EQ(cold.groups.size(), 1u);

    // Hashes of /r/a handed in: only /r/b is read. A known path is never opened, even if it is gone.
    std::unordered_map<std::string, std::string> known;
    for (int i = 0; i < 32; ++i) {
        // The digest must come from exactly the text written above, including the offset of 100;
        // otherwise the seeded side would no longer match the files read from r/b.
        known[tree.path("r/a/f" + std::to_string(i))] = Sha256::hex("file number " + std::to_string(i + 100));
    }
    ::unlink(tree.path("r/a/f0").c_str());
    calls.clear();
    const auto seeded = analyze(entries, known, nullptr, std::nullopt, progress);
    EXPECT_EQ(calls, (std::vector<std::int64_t>{32}));
    EXPECT_EQ(seeded.hashedFiles, 32);
    // Files named f0 to f31 are hashed in both runs from different sources, and the resulting
    // groups, ids included, must not show which source was used.
    EXPECT_EQ(seeded.groups, cold.groups);
}

// Both names belong to one file, so a digest known under r/a/f also answers for r/b/f and nothing
// has to be read.
TEST(IdenticalFolderTrees, HardLinkTwinOfAKnownFileIsNotRead) {
    test::TempTree tree;
    tree.write("r/a/f", "linked");
    tree.hardlink("r/b/f", "r/a/f");
    const auto entries = walk(tree.path("r"));
    const auto analysis = analyze(entries, {{tree.path("r/a/f"), Sha256::hex("linked")}});
    EXPECT_EQ(analysis.hashedFiles, 0);
    ASSERT_EQ(analysis.groups.size(), 1u);
    // Without the seed, the two links are read once.
    EXPECT_EQ(analyze(entries).hashedFiles, 1);
}

TEST(IdenticalFolderTrees, CacheIsReadAndWrittenOnlyWithAVolume) {
    test::TempTree tree;
    tree.write("r/a/f", "cached");
    tree.write("r/b/f", "cached");
    tree.write("r/a/g", "more");
    tree.write("r/b/g", "more");
    const auto entries = walk(tree.path("r"));
    ContentHashCache cache(tree.path("db/c.sqlite"));

    // A cache without a volume is left alone: the lookup below, under the size 6 of "cached",
    // finds no row. The first run with a volume reads all four files and stores them, and the
    // second reads none.
    EXPECT_EQ(analyze(entries, {}, &cache, std::nullopt).hashedFiles, 4);
    EXPECT_EQ(cache.lookup("vol", tree.path("r/a/f"), 6, *nanosecondsSince1970(*entries[2].modifiedAt)), std::nullopt);
    const auto cold = analyze(entries, {}, &cache, "vol");
    EXPECT_EQ(cold.hashedFiles, 4);
    const auto warm = analyze(entries, {}, &cache, "vol");
    EXPECT_EQ(warm.hashedFiles, 0);
    EXPECT_EQ(warm.groups, cold.groups);
}

TEST(IdenticalFolderTrees, CancellationOnlyWhenContentIsNeeded) {
    test::TempTree tree;
    tree.write("r/a/f", "x");
    tree.write("r/b/f", "x");
    ContentHashCache cache(tree.path("c.sqlite"));
    NativeScanCancellation cancelled;
    cancelled.cancel();
    // The two files match by name and size, so their content is needed and the token is looked at.
    EXPECT_TRUE(throwsCancelled([&] { EDA::analyze(walk(tree.path("r")), {}, &cache, "vol", cancelled); }));
    EXPECT_EQ(cache.lookup("vol", tree.path("r/a/f"), 1, 0), std::nullopt);
    tree.write("s/a/f", "x");
    tree.write("s/b/g", "x");
    // Here f and g differ by name, no candidates arise and no content is wanted, so even a token
    // that is already cancelled causes no exception.
    EXPECT_NO_THROW(EDA::analyze(walk(tree.path("s")), {}, &cache, "vol", cancelled));

    // Cancelled while reading: nothing reaches the cache.
    for (int i = 0; i < 40; ++i) {
        tree.write("t/a/f" + std::to_string(i), std::to_string(i));
        tree.write("t/b/f" + std::to_string(i), std::to_string(i));
    }
    NativeScanCancellation during;
    EXPECT_TRUE(throwsCancelled([&] {
        // There are 80 files to read, so the report at the 32nd read cancels with work left.
        // Digests finished by then must be dropped, which the row count of 0 below confirms.
        EDA::analyze(walk(tree.path("t")), {}, &cache, "vol", during,
                     [&](std::int64_t, std::int64_t, const std::string&) { during.cancel(); });
    }));
    std::string message;
    auto connection = SqliteConnection::open(tree.path("c.sqlite"), message);
    auto count = connection->prepare("SELECT COUNT(*) FROM content_hashes");
    count->step();
    EXPECT_EQ(count->columnInt64(0), 0);
}

// The two names hash alike, and both files are 6 bytes long, so the folders become candidates for
// each other. Results must still be keyed by the exact path bytes, or one folder would overwrite
// the other and its content would be lost.
TEST(IdenticalFolderTrees, NamesThatDifferOnlyInUnicodeFormStayTwoFolders) {
    test::TempTree tree;
    tree.write("r/Caf\xC3\xA9/f", "first!");
    tree.write("r/Cafe\xCC\x81/f", "other!");
    const auto analysis = analyze(walk(tree.path("r")));
    EXPECT_TRUE(analysis.groups.empty());
    EXPECT_EQ(analysis.hashedFiles, 2);
    EXPECT_EQ(analysis.fingerprintsByPath.size(), 2u);
    EXPECT_TRUE(analysis.fingerprintsByPath.contains(tree.path("r/Caf\xC3\xA9")));
    EXPECT_TRUE(analysis.fingerprintsByPath.contains(tree.path("r/Cafe\xCC\x81")));
}

// Parent paths come from the entries and may be malformed or very deep. Folders on a cycle must be
// left out without an endless loop, and a walk that used one stack frame per folder could exhaust
// the stack on the long chains.
TEST(IdenticalFolderTrees, ParentCyclesAndDeepChainsDoNotCrash) {
    const std::string h(64, '3');
    std::vector<DirectoryFingerprintEntry> entries;
    // Two folders naming each other as parent, one naming itself, each holding a file.
    for (const auto& [path, parent] :
         std::vector<std::pair<std::string, std::string>>{{"/c1", "/c2"}, {"/c2", "/c1"}, {"/s", "/s"}, {"/t", "/t"}}) {
        auto f = folder(path);
        // This replaces the parent item() derived. /c1 and /c2 now point at each other, and /s and
        // /t at themselves, so none of them can be reached from a top folder.
        f.parentPath = parent;
        entries.push_back(f);
        entries.push_back(item(path + "/f", NodeKind::file, 4));
    }
    // Two identical chains 50,000 folders deep (linked by parent paths) with a file at the bottom.
    constexpr int depth = 50000;
    for (const char* chain : {"/u", "/v"}) {
        entries.push_back(folder(std::string(chain) + "0"));
        for (int i = 1; i < depth; ++i) {
            auto f = folder(std::string(chain) + std::to_string(i));
            f.parentPath = std::string(chain) + std::to_string(i - 1);
            // Names below the root count in the hashes. The paths /u1 and /v1 would give different
            // names, so both chains use "d" here and "f" for the file; the differing names of the
            // roots /u0 and /v0 do not matter.
            f.name = "d";
            entries.push_back(f);
        }
        auto file = item(std::string(chain) + "-file", NodeKind::file, 4);
        file.parentPath = std::string(chain) + std::to_string(depth - 1);
        file.name = "f";
        entries.push_back(file);
    }
    // None of these files exist, so their digests are seeded. The cyclic folders share the same
    // digest too, which means that equal content does not keep them out of the result; their
    // parent links do.
    std::unordered_map<std::string, std::string> known{{"/u-file", h}, {"/v-file", h}, {"/c1/f", h},
                                                       {"/c2/f", h},   {"/s/f", h},    {"/t/f", h}};
    const auto analysis = analyze(entries, known);
    for (const char* cyclic : {"/c1", "/c2", "/s", "/t"}) {
        EXPECT_FALSE(analysis.fingerprintsByPath.contains(cyclic)) << cyclic;
    }
    ASSERT_FALSE(analysis.groups.empty());
    // The outermost pair must come first and be maximal, although the folders below it match each
    // other as well.
    EXPECT_EQ(analysis.groups[0].paths, (std::vector<std::string>{"/u0", "/v0"}));
    EXPECT_TRUE(analysis.groups[0].isMaximal);
}

TEST(CanonicalFolderHashing, TotalsCountFilesLinksAndFoldersButNothingBelowAVolume) {
    std::vector<DirectoryFingerprintEntry> entries{
        folder("/r"),
        item("/r/f", NodeKind::file, 5),
        item("/r/l", NodeKind::symlink, 99),
        folder("/r/sub"),
        item("/r/sub/g", NodeKind::file, 3),
        item("/r/vol", NodeKind::volume),
        item("/r/vol/hidden", NodeKind::file, 1000),
        item("/r/free", NodeKind::capacityFree, 7),
    };
    // Space counts for files and links, as the walk counted it; never below a volume.
    entries[1].allocatedBytes = 4096;
    entries[2].allocatedBytes = 10;
    entries[4].allocatedBytes = 8192;
    entries[6].allocatedBytes = 1 << 20;
    entries[7].allocatedBytes = 7;
    EDA::FolderTree tree(entries);
    EDA::FolderTreeState state(tree);
    // Bytes are 5 + 3, as the link's 99 does not count; files are f and g; the four items are f,
    // l, sub and g. The volume, what it holds and the free-capacity entry add nothing, so the
    // space is that of f, l and g.
    EXPECT_EQ(EDA::metrics(tree, tree.find("/r"), state), (TreeMetrics{8, 2, 4, 4096 + 10 + 8192}));
    EXPECT_EQ(EDA::metrics(tree, tree.find("/r/sub"), state), (TreeMetrics{3, 1, 1, 8192}));
    EXPECT_EQ(EDA::metrics(tree, tree.find("/r/vol"), state), (TreeMetrics{0, 0, 0}));
    // What lies below a volume entry changes no hash above it.
    auto without = entries;
    // Index 6 is /r/vol/hidden. It is large in both size and space, so including it would show in
    // the totals as well as in the hash.
    without.erase(without.begin() + 6);
    EXPECT_EQ(structureOf(entries, "/r"), structureOf(without, "/r"));
}

TEST(IdenticalFolderTrees, TimesOutsideTheNanosecondRangeHashWithoutTheCache) {
    test::TempTree tree;
    tree.write("r/a/f", "far future");
    tree.write("r/b/f", "far future");
    auto entries = walk(tree.path("r"));
    for (auto& e : entries) {
        // In nanoseconds this time lies far beyond a 64-bit integer, so it cannot serve as a cache
        // key. The files must still be read and grouped, and no row may be written under a wrapped
        // or clamped time.
        e.modifiedAt = Timestamp{1e300};
    }
    ContentHashCache cache(tree.path("c.sqlite"));
    const auto analysis = analyze(entries, {}, &cache, "vol");
    EXPECT_EQ(analysis.groups.size(), 1u);
    EXPECT_EQ(analysis.hashedFiles, 2);
    std::string message;
    auto connection = SqliteConnection::open(tree.path("c.sqlite"), message);
    auto count = connection->prepare("SELECT COUNT(*) FROM content_hashes");
    count->step();
    EXPECT_EQ(count->columnInt64(0), 0);
}
