/*
 * Checks how file sizes, dates and categories roll up into per-folder totals, and how such a total
 * becomes a scan node. Totals live in a table keyed by folder path, and a file is credited to the
 * aggregates found on the way from its parent folder up to the scan root. Two routes do this: one
 * looks ancestors up in the table by path, the other keeps a stack of open folders during a
 * pre-order walk and passes sums up as folders are left. One test feeds both routes the same walk
 * and demands equal tables. Duplicate bytes are added afterwards, by folder.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/scan/directory_aggregate.h"
#include "engine/vocabulary/scan_identity.h"

using namespace quorvane;
using namespace quorvane::NativeFileScanner;

namespace {

const Timestamp kNow{1'800'000'000};

DirectoryAggregate aggregateFolder(std::string path, std::string parent, std::int64_t depth,
                                   NodeKind kind = NodeKind::directory) {
    DirectoryAggregate a;
    // The name must be cut out before the next line moves path away. It is the text after the last
    // slash, so "/r/a" gives "a".
    a.name = path.substr(path.rfind('/') + 1);
    a.path = std::move(path);
    a.parentPath = std::move(parent);
    a.depth = depth;
    a.kind = kind;
    return a;
}

// Root /r with aggregates down to depth 4: /r/a (0) … /r/a/b/c/d/e (4).
DirectoryAggregateTable chainTable() {
    DirectoryAggregateTable t;
    t.emplace("/r", DirectoryAggregate::root("/r", std::nullopt));
    std::string parent = "/r";
    std::int64_t depth = 0;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        std::string p = parent + "/" + name;
        // Depth counts from 0 for the root's direct children, so "/r/a" is stored with 0 and
        // "/r/a/b/c/d/e" with 4.
        t.emplace(p, aggregateFolder(p, parent, depth++));
        parent = p;
    }
    return t;
}

} // namespace

TEST(DirectoryAggregate, AddUpdatesEveryAncestorWithAnAggregate) {
    DirectoryAggregateTable t = chainTable();
    // A file at depth 5 (in /r/a/b/c/d/e) and one at depth 6 in a folder without an aggregate.
    add(10, 4096, FileCategory::photos, 1, Timestamp{kNow.secondsSince1970 - 5}, kNow, "/r/a/b/c/d/e", "/r", t);
    add(1, 512, FileCategory::video, 1, std::nullopt, kNow, "/r/a/b/c/d/e/f", "/r", t);
    for (const auto& [path, a] : t) {
        // Both files lie at or below "/r/a/b/c/d/e", so the whole chain holds the same sums: 10 +
        // 1 logical and 4096 + 512 allocated bytes. The undated second file must not disturb the
        // newest date.
        EXPECT_EQ(a.logicalBytes, 11) << path;
        EXPECT_EQ(a.allocatedBytes, 4608) << path;
        EXPECT_EQ(a.fileCount, 2) << path;
        EXPECT_EQ(a.categoryBytes[FileCategory::photos], 4096) << path;
        EXPECT_EQ(a.categoryBytes[FileCategory::video], 512) << path;
        EXPECT_EQ(a.newestFileModifiedAt, Timestamp{kNow.secondsSince1970 - 5}) << path;
    }
    // A file directly in the root reaches only the root.
    add(7, 7, FileCategory::other, 1, std::nullopt, kNow, "/r", "/r", t);
    EXPECT_EQ(t.at("/r").logicalBytes, 18);
    EXPECT_EQ(t.at("/r/a").logicalBytes, 11);

    // A parent outside the root changes nothing, even one that only shares the root's text.
    const DirectoryAggregateTable before = t;
    add(99, 99, FileCategory::other, 1, std::nullopt, kNow, "/x/a", "/r", t);
    // "/rx" begins with the characters of "/r" but is a sibling, so a plain prefix comparison
    // without a check for the slash would wrongly count it.
    add(99, 99, FileCategory::other, 1, std::nullopt, kNow, "/rx", "/r", t);
    EXPECT_EQ(t, before);

    // Duplicate bytes of a folder count for itself and its ancestors, not for folders below it, so
    // "/r/a/b/c" stays at 0.
    addDuplicateBytes({{"/r/a/b", 5}}, "/r", t);
    EXPECT_EQ(t.at("/r").duplicateMemberBytes, 5);
    EXPECT_EQ(t.at("/r/a").duplicateMemberBytes, 5);
    EXPECT_EQ(t.at("/r/a/b").duplicateMemberBytes, 5);
    EXPECT_EQ(t.at("/r/a/b/c").duplicateMemberBytes, 0);

    // Many folders at once: each aggregate gets the bytes of every folder at or below it, through
    // folders that have no aggregate of their own; folders outside the root give nothing; sums
    // stop at the largest value.
    const std::string huge = "/r/a/b/c/huge";
    addDuplicateBytes({{"/r/a/b/c", 7},
                       {"/r/a/b/c/deep/er", 11}, // no aggregate for it or its parent
                       {"/r/a", 2},
                       {"/r", 1},
                       {"/rx", 100},
                       {"/x/r", 100},
                       {huge, std::numeric_limits<std::int64_t>::max()}},
                      "/r", t);
    // The huge folder has no aggregate, so its bytes land on "/r/a/b/c", where adding 7 and 11
    // would overflow. The clamped value must stay clamped on the way up, although more bytes join
    // at "/r/a" and "/r".
    EXPECT_EQ(t.at("/r/a/b/c").duplicateMemberBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(t.at("/r/a/b").duplicateMemberBytes, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(t.at("/r").duplicateMemberBytes, std::numeric_limits<std::int64_t>::max());
    // Back to zero, since earlier calls left their bytes here and the exact sums below need a
    // clean start. The folders further down were never credited.
    t.at("/r/a/b/c").duplicateMemberBytes = 0;
    t.at("/r/a/b").duplicateMemberBytes = 0;
    t.at("/r/a").duplicateMemberBytes = 0;
    t.at("/r").duplicateMemberBytes = 0;
    addDuplicateBytes({{"/r/a/b/c", 7}, {"/r/a/b/c/deep/er", 11}, {"/r/a", 2}, {"/r", 1}, {"/rx", 100}}, "/r", t);
    // 7 of its own plus 11 from "deep/er" make 18. "/r/a/b" adds nothing, "/r/a" adds 2 for 20 and
    // "/r" adds 1 for 21; "/rx" is left out.
    EXPECT_EQ(t.at("/r/a/b/c").duplicateMemberBytes, 18);
    EXPECT_EQ(t.at("/r/a/b").duplicateMemberBytes, 18);
    EXPECT_EQ(t.at("/r/a").duplicateMemberBytes, 20);
    EXPECT_EQ(t.at("/r").duplicateMemberBytes, 21);
    EXPECT_EQ(t.at("/r/a/b/c/d").duplicateMemberBytes, 0);
}

TEST(DirectoryAggregate, AggregatedFolderStopsAtTheLevelsBelowTheRoot) {
    struct Case {
        std::string_view folder;
        std::string_view root;
        std::int64_t levels;
        std::string_view expected;
    };
    // Levels count path components kept below the root: with 2, "/r/a/b/c/d" is cut to "/r/a/b",
    // and with 0 the root itself remains. Shorter paths stay whole, and so do folders outside the
    // root. The root "/" already ends in the separator, so its first component must be found
    // without expecting another one.
    for (const Case& c :
         {Case{"/r/a/b/c/d", "/r", 2, "/r/a/b"}, Case{"/r/a/b", "/r", 2, "/r/a/b"}, Case{"/r/a", "/r", 2, "/r/a"},
          Case{"/r", "/r", 2, "/r"}, Case{"/r/a/b", "/r", 0, "/r"}, Case{"/rx/a/b/c", "/r", 1, "/rx/a/b/c"},
          Case{"/x/r/a/b", "/r", 1, "/x/r/a/b"}, Case{"/a/b/c", "/", 1, "/a"}, Case{"/a/b/c", "/", 0, "/"},
          Case{"/", "/", 3, "/"}, Case{"/data/r/a/b", "/data/r", 1, "/data/r/a"}}) {
        EXPECT_EQ(aggregatedFolder(c.folder, c.root, c.levels), c.expected) << c.folder << " " << c.root;
    }

    // Bytes summed at the level a folder is cut to reach the same aggregates as from the folder.
    DirectoryAggregateTable whole;
    whole.emplace("/r", DirectoryAggregate::root("/r", std::nullopt));
    whole.emplace("/r/a", aggregateFolder("/r/a", "/r", 0));
    whole.emplace("/r/a/b", aggregateFolder("/r/a/b", "/r/a", 1));
    // Copied while the sums are still zero, so both tables start equal.
    DirectoryAggregateTable cut = whole;
    addDuplicateBytes({{"/r/a/b/c/d", 5}, {"/r/a/b/e", 3}, {"/r/a", 2}}, "/r", whole);
    // 5 and 3 both belong to "/r/a/b" after the cut, hence the single entry of 8.
    addDuplicateBytes({{aggregatedFolder("/r/a/b/c/d", "/r", 2), 8}, {"/r/a", 2}}, "/r", cut);
    EXPECT_EQ(cut, whole);
    EXPECT_EQ(whole.at("/r").duplicateMemberBytes, 10);
}

TEST(DirectoryAggregate, RootSlash) {
    DirectoryAggregateTable t;
    t.emplace("/", DirectoryAggregate::root("/", std::nullopt));
    t.emplace("/Applications", aggregateFolder("/Applications", "/", 0));
    add(3, 4, FileCategory::applications, 1, std::nullopt, kNow, "/Applications", "/", t);
    add(1, 1, FileCategory::other, 1, std::nullopt, kNow, "/", "/", t);
    add(1, 1, FileCategory::other, 1, std::nullopt, kNow, "/usr/lib", "/", t);
    EXPECT_EQ(t.at("/Applications").logicalBytes, 3);
    // "/usr/lib" has no aggregate on its way up except the root, which therefore holds 3 + 1 + 1.
    EXPECT_EQ(t.at("/").logicalBytes, 5);
    EXPECT_EQ(t.at("/").name, "/");
    EXPECT_EQ(DirectoryAggregate::root("/data/photos", std::nullopt).name, "photos");
}

TEST(DirectoryAggregate, LinksAndColdFiles) {
    DirectoryAggregateTable t = chainTable();
    const double day = 86400;
    // A link: sizes and category bytes, no count, no date, never cold.
    add(5, 0, FileCategory::other, 0, std::nullopt, kNow, "/r/a", "/r", t);
    EXPECT_EQ(t.at("/r/a").fileCount, 0);
    EXPECT_EQ(t.at("/r/a").logicalBytes, 5);
    // The link brings 0 allocated bytes, yet its category must gain an entry: an entry with zero
    // bytes differs from no entry when the dominant category is chosen.
    EXPECT_TRUE(t.at("/r/a").categoryBytes.contains(FileCategory::other));
    EXPECT_FALSE(t.at("/r/a").newestFileModifiedAt);
    // Exactly 730 days old is not cold; one second more is.
    add(1, 100, FileCategory::other, 1, Timestamp{kNow.secondsSince1970 - 730 * day}, kNow, "/r/a", "/r", t);
    EXPECT_EQ(t.at("/r/a").coldBytes, 0);
    add(1, 200, FileCategory::other, 1, Timestamp{kNow.secondsSince1970 - 730 * day - 1}, kNow, "/r/a", "/r", t);
    // Cold bytes count the allocated size, 200, and not the logical size of 1.
    EXPECT_EQ(t.at("/r/a").coldBytes, 200);
    EXPECT_EQ(t.at("/r").coldBytes, 200);
    // The newest date stays the newest.
    EXPECT_EQ(t.at("/r/a").newestFileModifiedAt, Timestamp{kNow.secondsSince1970 - 730 * day});
}

TEST(DirectoryAggregate, StackOfAncestorsMatchesTheTableChain) {
    // One pre-order walk fed both ways must leave equal tables.
    // Sums pass up a folder's chain when the walk leaves it: categories, dates and cold bytes too.
    struct Item {
        const char* path;
        // Counted as for aggregates: 0 is an item directly in the root, whether file or folder.
        std::int64_t depth;
        bool folder;
        std::int64_t bytes;
        FileCategory category = FileCategory::other;
        std::optional<double> ageDays = std::nullopt;
    };
    using C = FileCategory;
    const Item walk[] = {
        {"/r/a", 0, true, 0},
        {"/r/a/b", 1, true, 0},
        {"/r/a/b/f1", 2, false, 10, C::photos, 800},
        {"/r/a/b/c", 2, true, 0},
        {"/r/a/b/c/d", 3, true, 0},
        {"/r/a/b/c/d/f2", 4, false, 20, C::video, 3},
        {"/r/a/b/c/d/e0", 4, false, 0, C::archives},
        {"/r/a/f3", 1, false, 30, C::photos, 1000},
        {"/r/g", 0, true, 0},
        {"/r/g/f4", 1, false, 40, C::documents, 1},
        {"/r/f5", 0, false, 50},
        {"/r/h", 0, true, 0},
        {"/r/h/i", 1, true, 0},
        {"/r/h/i/f6", 2, false, 60, C::video, 2000},
        {"/r/h/f7", 1, false, std::numeric_limits<std::int64_t>::max(), C::other, 5},
    };
    // Folders at depth 0 and 1 get aggregates. "/r/a/b/c" and "/r/a/b/c/d" get none, so f2 must be
    // credited to "/r/a/b", the nearest folder that has one.
    const std::int64_t visualDepth = 1;
    DirectoryAggregateTable byTable, byStack;
    byTable.emplace("/r", DirectoryAggregate::root("/r", std::nullopt));
    byStack.emplace("/r", DirectoryAggregate::root("/r", std::nullopt));
    AncestorAggregates ancestors(byStack.at("/r"));
    for (const Item& item : walk) {
        const std::string path = item.path;
        const std::string parent = path.substr(0, path.rfind('/'));
        // Must run for each item, before anything is entered or added, because the depth is what
        // tells the stack which folders the walk has left. At "/r/a/f3", depth 1, "/r/a/b" is
        // closed and "/r/a" is current again. The result is null when the direct parent has no
        // aggregate, as for f2.
        DirectoryAggregate* parentAggregate = ancestors.parentOf(item.depth);
        EXPECT_EQ(parentAggregate != nullptr, byTable.contains(parent)) << path;
        if (item.folder) {
            if (item.depth <= visualDepth && byTable.contains(parent)) {
                byTable.emplace(path, aggregateFolder(path, parent, item.depth));
                auto [it, inserted] = byStack.emplace(path, aggregateFolder(path, parent, item.depth));
                // The stack gets the element inside byStack and not a copy, since the sums have to
                // end up in that table.
                ancestors.enter(it->second);
            }
            continue;
        }
        const std::optional<Timestamp> modified =
            item.ageDays ? std::optional(Timestamp{kNow.secondsSince1970 - *item.ageDays * 86400}) : std::nullopt;
        add(item.bytes, item.bytes, item.category, 1, modified, kNow, parent, "/r", byTable);
        // No path is passed here: the bytes go to the folder the stack currently stands at, which
        // the parentOf call above has settled.
        ancestors.add(item.bytes, item.bytes, item.category, 1, modified, kNow);
    }
    // The walk ends inside "/r/h", so folders are still open and their sums have not gone up yet.
    // Without this call the comparison would see incomplete ancestors.
    ancestors.finish();
    EXPECT_EQ(byTable, byStack);
    // A sum that passes 2^63 clamps however it is folded.
    EXPECT_EQ(byStack.at("/r").logicalBytes, std::numeric_limits<std::int64_t>::max());
    // 10 + 20 + 0 + 30 bytes. Of these, f1 at 800 days and f3 at 1000 days are past the cold
    // limit, giving 10 + 30 = 40.
    EXPECT_EQ(byStack.at("/r/a").logicalBytes, 60);
    EXPECT_EQ(byStack.at("/r/a").coldBytes, 40);
    // The archive file has zero bytes, so this checks that passing sums up also carries empty
    // category entries from "/r/a/b" to "/r/a".
    EXPECT_TRUE(byStack.at("/r/a").categoryBytes.contains(FileCategory::archives));
    EXPECT_EQ(byStack.at("/r/a/b").logicalBytes, 30);
    EXPECT_EQ(byStack.at("/r/h/i").logicalBytes, 60);
    EXPECT_FALSE(byStack.contains("/r/a/b/c"));
}

TEST(DirectoryAggregate, DominantCategory) {
    DirectoryAggregate a = aggregateFolder("/data/mixed", "/data", 0);
    // The member add touches this one aggregate only, and the caller decides whether the file is
    // cold (last argument). Logical sizes are 0 here, so the allocated bytes settle which category
    // dominates.
    a.add(0, 10, FileCategory::photos, 1, std::nullopt, false);
    a.add(0, 10, FileCategory::video, 1, std::nullopt, false);
    EXPECT_EQ(dominantCategory(a), FileCategory::photos);

    DirectoryAggregate b = aggregateFolder("/data/docs", "/data", 0);
    b.add(0, 10, FileCategory::documents, 1, std::nullopt, false);
    b.add(0, 10, FileCategory::archives, 1, std::nullopt, false);
    // At 10 against 10 archives win although documents were added first, so the order of adding
    // does not break ties. One more byte, 11 against 10, turns the result.
    EXPECT_EQ(dominantCategory(b), FileCategory::archives);
    b.add(0, 1, FileCategory::documents, 1, std::nullopt, false);
    EXPECT_EQ(dominantCategory(b), FileCategory::documents);

    // Present with zero bytes still beats an empty map.
    DirectoryAggregate zero = aggregateFolder("/data/x.zip", "/data", 0);
    // The path ends in ".zip", which would give archives if the path were asked; the zero-byte
    // video entry prevents that.
    zero.add(0, 0, FileCategory::video, 1, std::nullopt, false);
    EXPECT_EQ(dominantCategory(zero), FileCategory::video);

    // Without files the folder's own path and kind decide.
    EXPECT_EQ(dominantCategory(aggregateFolder("/home/me/Photos.zip", "/home/me", 0)), FileCategory::archives);
    EXPECT_EQ(dominantCategory(aggregateFolder("/home/me/plain", "/home/me", 0)), FileCategory::other);
    EXPECT_EQ(dominantCategory(aggregateFolder("/Apps/Tool.app", "/Apps", 0, NodeKind::package)),
              FileCategory::applications);
}

TEST(DirectoryAggregate, FolderNode) {
    DirectoryAggregate top = aggregateFolder("/data/top", "/data", 0);
    // The folder's own date differs from its file's date of 2000 so that the check below can tell
    // which one reaches the node.
    top.modifiedAt = Timestamp{1000};
    top.add(10, 4096, FileCategory::photos, 1, Timestamp{2000}, false);
    top.duplicateMemberBytes = 10;
    const DirectoryFingerprint fp{"v1", FingerprintStatus::verified, std::string("s"), std::string("e"), 100};
    const ScanNode n = top.node(fp, std::nullopt, "volume-abc");
    EXPECT_EQ(n.id, "node-" + stableID("/data/top"));
    // A folder directly below the scan root names its parent with the fixed ID "root", while
    // deeper folders use the hashed parent path, as checked further down. The root node itself has
    // no parent ID.
    EXPECT_EQ(n.parentID, std::optional<std::string>("root"));
    EXPECT_EQ(n.volumeID, "volume-abc");
    EXPECT_EQ(n.name, "top");
    EXPECT_EQ(n.kind, NodeKind::directory);
    EXPECT_EQ(n.category, FileCategory::photos);
    EXPECT_EQ(n.fileCount, 1);
    EXPECT_EQ(n.modifiedAt, Timestamp{1000});
    EXPECT_EQ(n.sizes, (NodeSizes{10, 4096, 10, 0}));
    EXPECT_EQ(n.risk, CleanupRisk::review);
    EXPECT_EQ(n.directoryFingerprint, fp);
    EXPECT_FALSE(n.folderMatch);
    EXPECT_FALSE(n.duplicate);

    const ScanNode deeper =
        aggregateFolder("/data/top/Caches/x", "/data/top/Caches", 2).node(std::nullopt, std::nullopt, "v");
    EXPECT_EQ(deeper.parentID, "node-" + stableID("/data/top/Caches"));
    // The folder "x" is rated by where it lies, below "Caches", and not by its own name.
    EXPECT_EQ(deeper.risk, CleanupRisk::nearZero);
    EXPECT_FALSE(DirectoryAggregate::root("/data", std::nullopt).node(std::nullopt, std::nullopt, "v").parentID);
}
