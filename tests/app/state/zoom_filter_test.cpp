/*
 * Checks how the treemap's view state derives zoom targets, the zoom trail, type filters, visible
 * nodes and related nodes from a snapshot. Most tests load a small hand-built tree, change one
 * input through the view state and compare identifiers in the order of the snapshot's nodes.
 * Zooming depends on node kinds and parent links, filters raise the revision, and the visible list
 * and the relation index are refilled when that revision has moved on. Nodes at the top have the
 * parent "root", which is not itself a node in the hand-built snapshots.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/state/normalized_extension.h"
#include "app_core_fixture.h"
#include "engine/scan/compact_children.h"

namespace quorvane::app {

// GoogleTest finds this through the namespace of its argument, so it has to stay in quorvane::app
// and outside the unnamed namespace below. A failed comparison then prints gif×2 instead of raw
// bytes.
inline void PrintTo(const TreemapViewState::ExtensionCount& value, std::ostream* out) {
    *out << value.ext << "×" << value.count;
}

namespace {

using test::WorkspaceFixture;

// Sizes, risk and group data keep the defaults of ScanNode; tests that need them set them
// afterwards. The parent is optional to match the field, though the callers here always pass one.
ScanNode zoomNode(std::string id, std::optional<std::string> parent, std::string name, NodeKind kind,
                  FileCategory category = FileCategory::other) {
    ScanNode result;
    result.id = std::move(id);
    result.parentID = std::move(parent);
    result.name = std::move(name);
    result.kind = kind;
    result.category = category;
    return result;
}

// The count of 3 fits the group g1 with its three members. Which nodes belong together follows
// from the group identifier they share.
DuplicateSummary duplicateOf(std::string group) {
    DuplicateSummary summary;
    summary.groupID = std::move(group);
    summary.copyCount = 3;
    return summary;
}

FolderMatchSummary folderMatchOf(std::string group) {
    FolderMatchSummary summary;
    summary.groupID = std::move(group);
    return summary;
}

// Daten/Fotos/2024/Sommer with a photo and a document, Daten/Musik with a photo and a link,
// Daten/Leer without photos, a file at the top, and the three capacity nodes. "d1", "p2" and
// "x1" are the copies of one duplicate group; Fotos and Musik are identical folders.
ScanSnapshot treeFixture() {
    // The order of the nodes is part of the fixture: positions are used further down, one test
    // keeps just the first five, and the expected lists follow this order.
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-tree";
    auto& n = snapshot.nodes;
    n.push_back(zoomNode("r", "root", "Daten", NodeKind::directory));
    n.push_back(zoomNode("a", "r", "Fotos", NodeKind::directory));
    n.push_back(zoomNode("a1", "a", "2024", NodeKind::directory));
    n.push_back(zoomNode("a2", "a1", "Sommer", NodeKind::directory));
    n.push_back(zoomNode("p1", "a2", "IMG_1.JPG", NodeKind::file, FileCategory::photos));
    n.push_back(zoomNode("d1", "a2", "notes.txt", NodeKind::file, FileCategory::documents));
    n.push_back(zoomNode("b", "r", "Musik", NodeKind::directory));
    n.push_back(zoomNode("p2", "b", "cover.png", NodeKind::file, FileCategory::photos));
    n.push_back(zoomNode("s1", "b", "link.gif", NodeKind::symlink));
    n.push_back(zoomNode("c", "r", "Leer", NodeKind::directory));
    n.push_back(zoomNode("x1", "c", "tool", NodeKind::file));
    n.push_back(zoomNode("top", "root", "readme.md", NodeKind::file, FileCategory::documents));
    n.push_back(zoomNode("free", "root", "Frei", NodeKind::capacityFree));
    n.push_back(zoomNode("purge", "root", "Bereinigbar", NodeKind::capacityPurgeable));
    n.push_back(zoomNode("rest", "root", "Nicht zugeordnet", NodeKind::capacityUnattributed));
    for (ScanNode& each : n) {
        if (each.id == "d1" || each.id == "p2" || each.id == "x1") each.duplicate = duplicateOf("g1");
        if (each.id == "a" || each.id == "b") each.folderMatch = folderMatchOf("f1");
        // Fotos belongs to a folder match and to a duplicate group of its own, so the relation
        // test can tell which of the two wins.
        if (each.id == "a") each.duplicate = duplicateOf("g-folder");
    }
    // Positions count from 0 in the order above: r is 0, d1 is 5, x1 is 10 and top is 11. A node
    // inserted earlier shifts them and moves these values to the wrong nodes.
    n[5].sizes.duplicateMemberBytes = 10;      // d1: copies only
    n[10].sizes.reclaimableExpectedBytes = 20; // x1
    n[11].risk = CleanupRisk::review;          // top
    return snapshot;
}

// Keeps the order, so comparing the result checks the sequence of the nodes as well as their
// membership.
std::vector<std::string> idsOf(const std::vector<ScanNode>& nodes) {
    std::vector<std::string> result;
    for (const ScanNode& each : nodes) result.push_back(each.id);
    return result;
}

using IDs = std::vector<std::string>;

// The rule behind the table is that the hover goes when the zoom root moves and stays when a step
// has no effect. Reset is the exception and clears the hover even if there was no zoom.
TEST(Zoom, TargetsAndStepsFollowTheNodeKinds) {
    enum class Op { in, out, reset };
    struct Case {
        const char* name;
        std::optional<std::string> zoomRoot;
        Op op;
        std::string argument;
        std::optional<std::string> expectedRoot;
        bool hoverKept;
    };
    // Zooming in on p1 ends at a2, the folder that holds it. The file top has no folder node above
    // it, so there is no target. Going out from r finds the parent "root" and therefore returns to
    // no zoom root, while "gone" names no node, so no parent can be found and nothing changes.
    const std::vector<Case> cases = {
        {"file in a folder zooms into the folder", std::nullopt, Op::in, "p1", "a2", false},
        {"folder zooms into itself", std::nullopt, Op::in, "a", "a", false},
        {"file at the top does nothing", std::nullopt, Op::in, "top", std::nullopt, true},
        {"free space does nothing", std::nullopt, Op::in, "free", std::nullopt, true},
        {"unknown identifier does nothing", "a", Op::in, "nope", "a", true},
        {"current zoom root keeps the hover", "a", Op::in, "a", "a", true},
        {"symlink zooms into its folder", std::nullopt, Op::in, "s1", "b", false},
        {"out at the top does nothing", std::nullopt, Op::out, "", std::nullopt, true},
        {"out from a top-level node returns to the top", "r", Op::out, "", std::nullopt, false},
        {"out goes one level up", "a2", Op::out, "", "a1", false},
        {"out from a vanished root does nothing", "gone", Op::out, "", "gone", true},
        {"reset clears the hover even at the top", std::nullopt, Op::reset, "", std::nullopt, false},
    };
    WorkspaceFixture fixture;
    // One model serves all the cases, so each round has to set both the zoom root and the hover
    // again.
    auto model = fixture.make(treeFixture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->viewState().setZoomRootID(c.zoomRoot);
        // Set after the zoom root, so every case starts with a hover and its absence at the end is
        // the work of the step under test.
        model->viewState().hoverModel().setHoveredNodeID("p2");
        switch (c.op) {
        case Op::in:
            model->viewState().zoomIn(c.argument);
            break;
        case Op::out:
            model->viewState().zoomOut();
            break;
        case Op::reset:
            model->viewState().resetZoom();
            break;
        }
        EXPECT_EQ(model->viewState().zoomRootID(), c.expectedRoot);
        EXPECT_EQ(model->viewState().hoverModel().hoveredNodeID().has_value(), c.hoverKept);
    }
    // No hovered node is valid input and gives no target, which spares callers a check of their
    // own.
    EXPECT_EQ(model->viewState().zoomableNodeID(std::nullopt), std::nullopt);
    EXPECT_EQ(model->viewState().zoomableNodeID("purge"), std::nullopt);
}

// A roll-up node resembles a folder but has no children left to show, so it must be refused as a
// zoom target. Running the real compaction, rather than building such a node by hand, ties the
// test to the shape the scanner produces.
TEST(Zoom, TargetsOverThePreviewSnapshotWithARollUpNode) {
    // The scanner's own compaction folds the smallest top-level items into a roll-up node.
    ScanSnapshot snapshot = ScanSnapshot::preview();
    snapshot.nodes = NativeFileScanner::compactChildren(snapshot.nodes, 12, NumberLocale::posix());
    const auto rollUp = std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(), [](const ScanNode& each) {
        return each.parentID == "root" && isRollUpNode(each);
    });
    // Must stop the test here: the lines below read through the iterator, which is not allowed at
    // the end of the list.
    ASSERT_NE(rollUp, snapshot.nodes.end());
    ASSERT_EQ(rollUp->kind, NodeKind::rollUp);
    // Zoom code therefore has to look at the kind in memory. Judged by its wire name, this node
    // would pass for a folder.
    ASSERT_EQ(toWire(rollUp->kind), "directory"); // read as a folder by whoever does not know it
    const std::string rollUpID = rollUp->id;
    // The compaction could also fold away nodes the table relies on. Failing here names the
    // missing one, where the table would report a wrong zoom target.
    for (const char* kept : {"xcode", "photos-library", "photos-database", "finalcut-render-file", "free-space"}) {
        ASSERT_TRUE(std::any_of(snapshot.nodes.begin(), snapshot.nodes.end(), [&](const ScanNode& each) {
            return each.id == kept;
        })) << kept;
    }

    struct Case {
        std::string id;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"xcode", "xcode"},                          // folder: itself
        {"photos-library", "photos-library"},        // package: itself
        {"photos-database", "photos-library"},       // file: its folder
        {"finalcut-render-file", "finalcut-render"}, // file deeper down
        {rollUpID, std::nullopt},                    // roll-up: its children were folded away
        {"free-space", std::nullopt},                // capacity node
    };
    WorkspaceFixture fixture;
    auto model = fixture.make(snapshot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(model->viewState().zoomableNodeID(c.id), c.expected);
    }
    // A refused target is tried twice, zoomed and not zoomed, to show that the present root is
    // left alone and is not reset either.
    model->viewState().setZoomRootID("xcode");
    model->viewState().zoomIn(rollUpID);
    EXPECT_EQ(model->viewState().zoomRootID(), "xcode");
    model->viewState().resetZoom();
    model->viewState().zoomIn(rollUpID);
    EXPECT_EQ(model->viewState().zoomRootID(), std::nullopt);
}

// The trail is built from parent links, which come from the snapshot and may be broken. It has to
// end at a missing parent as well as at a node it has already met.
TEST(Zoom, TrailNamesTheAncestorsTopFirstAndSurvivesACycle) {
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    EXPECT_TRUE(model->viewState().zoomTrail().empty());
    model->viewState().zoomIn("a2");
    // From a2 the parents are a1, a and r, and the parent of r is no node, so the trail ends
    // there. The names are listed the other way round, from Daten down to Sommer.
    EXPECT_EQ(model->viewState().zoomTrail(), (IDs{"Daten", "Fotos", "2024", "Sommer"}));
    EXPECT_EQ(model->viewState().zoomedNode()->name, "Sommer");

    // A snapshot without the zoom root: no zoomed node, no trail, the root itself stays.
    model->scanSession().setSnapshot(ScanSnapshot::empty());
    // The zoom root is a stored identifier, while the zoomed node and the trail are looked up
    // through it. A new snapshot can empty those two without touching the identifier.
    EXPECT_FALSE(model->viewState().zoomedNode().has_value());
    EXPECT_TRUE(model->viewState().zoomTrail().empty());
    EXPECT_EQ(model->viewState().zoomRootID(), "a2");

    ScanSnapshot looped = ScanSnapshot::empty();
    // Here x lies in y, y in z and z in x again, so no node is at the top. The walk from x
    // collects X, Y and Z, then comes back to x and has to stop, or it would never end.
    looped.nodes = {zoomNode("x", "y", "X", NodeKind::directory), zoomNode("y", "z", "Y", NodeKind::directory),
                    zoomNode("z", "x", "Z", NodeKind::directory)};
    model->scanSession().setSnapshot(looped);
    model->viewState().zoomIn("x");
    EXPECT_EQ(model->viewState().zoomTrail(), (IDs{"Z", "Y", "X"}));
}

// An empty result stands for an invalid extension. Outer white space and leading dots are dropped
// and letters are lowered, also beyond ASCII. A dot or a space inside, bytes that are not UTF-8,
// or 17 letters make the input invalid, while 16 letters still pass.
TEST(TypeFilter, NormalizedExtensionKeepsOnlyValidExtensions) {
    // Take care when adding escaped bytes: a hex escape in C++ swallows every hex digit that
    // follows it. The strings here work because the next character is h, i or p; a letter from a
    // to f would need a split literal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" .JPG ", "jpg"},
        {"..tar", "tar"},
        {"tar.gz", ""},
        {"c++", "c++"},
        {"my_ext-2", "my_ext-2"},
        {std::string(17, 'a'), ""},
        {std::string(16, 'a'), std::string(16, 'a')},
        {"", ""},
        {"...", ""},
        {" \n", ""},
        {"mp 3", ""},
        {"ÄÖÜ", "äöü"},
        {"\xE2\x80\x83hé\xCC\x81ic\n", "hé\xCC\x81ic"}, // em space, a combining mark
        {"j\xFFpg", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalizedExtension(input), expected) << "input: " << input;
    }
}

TEST(TypeFilter, AddingAListCountsOnlyNewExtensionsAndAlwaysRaisesTheRevision) {
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    const auto revision = model->viewState().revision();
    // Commas, semicolons and spaces all separate entries, and the double space before heic does
    // not count as an empty one.
    EXPECT_EQ(model->viewState().addExtensions("jpg, PNG;gif  heic"), 4);
    EXPECT_EQ(model->viewState().selectedExtensions(), (std::set<std::string>{"gif", "heic", "jpg", "png"}));
    EXPECT_EQ(model->viewState().revision(), revision + 1);
    // Nothing is new, so the result is 0, but the set is assigned again all the same and the
    // revision rises.
    EXPECT_EQ(model->viewState().addExtensions("jpg, PNG;gif  heic"), 0);
    EXPECT_EQ(model->viewState().revision(), revision + 2);
    // tar.gz is rejected and the newline separates as well, so just webp is added. This is the
    // third rise.
    EXPECT_EQ(model->viewState().addExtensions("tar.gz,\n.Webp"), 1);
    EXPECT_TRUE(model->viewState().hasTypeFilter());

    model->viewState().clearTypeFilter();
    EXPECT_FALSE(model->viewState().hasTypeFilter());
    // Clearing empties categories and extensions as two filter inputs, each with its own rise: 3 +
    // 2 = 5.
    EXPECT_EQ(model->viewState().revision(), revision + 5);
}

// Toggling normalizes first, so .Jpg removes the jpg it added before. An invalid extension makes
// no assignment, which differs from addExtensions, where the revision rises even if nothing was
// added.
TEST(TypeFilter, TogglesAddAndRemoveAndIgnoreInvalidExtensions) {
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    const auto revision = model->viewState().revision();
    model->viewState().toggleExtension(".Jpg");
    EXPECT_EQ(model->viewState().selectedExtensions(), (std::set<std::string>{"jpg"}));
    model->viewState().toggleExtension(".Jpg");
    EXPECT_TRUE(model->viewState().selectedExtensions().empty());
    model->viewState().toggleExtension("tar.gz");
    // Two rises for the two valid toggles; the rejected tar.gz adds none.
    EXPECT_EQ(model->viewState().revision(), revision + 2);

    model->viewState().toggleCategory(FileCategory::photos);
    EXPECT_EQ(model->viewState().selectedCategories(), (std::set<FileCategory>{FileCategory::photos}));
    model->viewState().toggleCategory(FileCategory::photos);
    EXPECT_TRUE(model->viewState().selectedCategories().empty());
    EXPECT_EQ(model->viewState().revision(), revision + 4);
}

TEST(TypeFilter, AvailableExtensionsCountFilesOnlyByCountThenName) {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    const std::vector<std::pair<std::string, NodeKind>> files = {
        {"a.PNG", NodeKind::file},      {"b.png", NodeKind::file},    {"c.gif", NodeKind::file},
        {"d.GIF", NodeKind::file},      {"e.txt", NodeKind::file},    {"Makefile", NodeKind::file},
        {".profile", NodeKind::file},   {"f.", NodeKind::file},       {"g.ninechars", NodeKind::file},
        {"h.eightchr", NodeKind::file}, {"i.txt", NodeKind::symlink}, {"j.txt", NodeKind::symlink},
        {"k.png", NodeKind::directory},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        snapshot.nodes.push_back(zoomNode("n" + std::to_string(i), "root", files[i].first, files[i].second));
    }
    WorkspaceFixture fixture;
    auto model = fixture.make(snapshot);
    using E = TreemapViewState::ExtensionCount;
    EXPECT_EQ(model->viewState().availableExtensions(),
              (std::vector<E>{{"gif", 2}, {"png", 2}, {"eightchr", 1}, {"txt", 1}}));

    // At most 24, the rarest dropped.
    ScanSnapshot many = ScanSnapshot::empty();
    // Extension e0 gets one file, e1 two, and so on up to e29 with 30. Keeping 24 of 30 drops e0
    // to e5, which leaves e6 with its 7 files as the last entry.
    for (int i = 0; i < 30; ++i) {
        for (int copy = 0; copy <= i; ++copy) {
            many.nodes.push_back(zoomNode("m" + std::to_string(i) + "-" + std::to_string(copy), "root",
                                          "f.e" + std::to_string(i), NodeKind::file));
        }
    }
    // The same model is used again, so the list must follow the new snapshot and not the earlier
    // one.
    model->scanSession().setSnapshot(many);
    const auto list = model->viewState().availableExtensions();
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list.front(), (E{"e29", 30}));
    EXPECT_EQ(list.back(), (E{"e6", 7}));
}

// A match is useless to the treemap without the folders above it, so these stay although they do
// not match themselves. For photos, p1 brings a2, a1, a and r, and p2 brings b. The free space is
// kept by its own switch, while the other two capacity nodes are dropped by the filter.
TEST(VisibleNodes, TypeFilterKeepsEveryAncestorChainAndTheFreeSpace) {
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    model->viewState().toggleCategory(FileCategory::photos);
    EXPECT_EQ(idsOf(model->viewState().visibleNodes()), (IDs{"r", "a", "a1", "a2", "p1", "b", "p2", "free"}));

    // By extension the link counts too; a file without an extension never matches.
    model->viewState().clearTypeFilter();
    // The link s1 is matched by its name, link.gif, although availableExtensions counts no links.
    // Filtering and counting follow different rules here.
    model->viewState().addExtensions("gif txt");
    EXPECT_EQ(idsOf(model->viewState().visibleNodes()), (IDs{"r", "a", "a1", "a2", "d1", "b", "s1", "free"}));

    model->viewState().setShowsFreeSpace(false);
    EXPECT_EQ(idsOf(model->viewState().visibleNodes()), (IDs{"r", "a", "a1", "a2", "d1", "b", "s1"}));
}

TEST(VisibleNodes, FilterModesAndFreeSpace) {
    struct Case {
        TreemapFilterMode mode;
        bool showsFreeSpace;
        IDs expected;
    };
    // With no filter, the visible list is the whole snapshot in its own order, capacity nodes
    // included.
    const IDs everything = {"r",  "a", "a1", "a2",  "p1",   "d1",    "b",   "p2",
                            "s1", "c", "x1", "top", "free", "purge", "rest"};
    IDs withoutFree = everything;
    // Hiding free space removes this one node; purge and rest are not covered by the switch.
    std::erase(withoutFree, "free");
    // Folders appear as ancestors of matches here too: d1 brings a2, a1, a and r, x1 brings c, and
    // p2 adds b in the duplicates case. The review case needs no folder, as top lies directly
    // under the root.
    const std::vector<Case> cases = {
        {TreemapFilterMode::none, true, everything},
        {TreemapFilterMode::none, false, withoutFree},
        // d1 has only duplicate-member bytes, x1 only expected reclaimable bytes.
        {TreemapFilterMode::reclaimable, true, {"r", "a", "a1", "a2", "d1", "c", "x1", "free"}},
        {TreemapFilterMode::duplicates, false, {"r", "a", "a1", "a2", "d1", "b", "p2", "c", "x1"}},
        {TreemapFilterMode::review, true, {"top", "free"}},
    };
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.mode)) + (c.showsFreeSpace ? " with free space" : ""));
        // Both inputs are assigned in every round because the model is shared; a row must not
        // depend on the row before it.
        model->viewState().setFilterMode(c.mode);
        model->viewState().setShowsFreeSpace(c.showsFreeSpace);
        EXPECT_EQ(idsOf(model->viewState().visibleNodes()), c.expected);
    }
}

TEST(VisibleNodes, CacheIsFilledOncePerRevision) {
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    model->viewState().toggleCategory(FileCategory::photos);
    // The address of the buffer identifies one computed result. It is compared and never read
    // through, since the memory may be gone once the list has been recomputed.
    const ScanNode* first = model->viewState().visibleNodes().data();
    // A recomputation builds its result while the cached one is alive, so a new buffer means one.
    EXPECT_EQ(model->viewState().visibleNodes().data(), first);
    // A relation mode leaves the revision alone, so the cached list has to survive it.
    model->viewState().setRelationMode(TreemapRelationMode::all); // not an input of the cache
    EXPECT_EQ(model->viewState().visibleNodes().data(), first);

    ScanSnapshot smaller = treeFixture();
    // Keeps r, a, a1, a2 and p1. The photo filter is still on and p1 matches it, so all five stay
    // visible, while the free space has gone with the snapshot.
    smaller.nodes.resize(5);
    model->scanSession().setSnapshot(smaller);
    EXPECT_NE(model->viewState().visibleNodes().data(), first);
    EXPECT_EQ(idsOf(model->viewState().visibleNodes()), (IDs{"r", "a", "a1", "a2", "p1"}));
    // The index carries the revision it was built for. Equality with the present one shows that it
    // was rebuilt for the new snapshot.
    EXPECT_EQ(model->viewState().relationIndex().revision, model->viewState().revision());
    EXPECT_EQ(model->viewState().relationIndex().nodesByID.size(), 5u);
}

// The result is the whole group, with the hovered node in it. A node without a group of the wanted
// kind gives an empty set, and so do an unknown identifier and no hover.
TEST(Relations, HoveredNodeShowsItsGroupByMode) {
    struct Case {
        std::optional<std::string> hovered;
        TreemapRelationMode mode;
        std::set<std::string> expected;
    };
    const std::set<std::string> copies = {"d1", "p2", "x1"};
    const std::set<std::string> folders = {"a", "b"};
    // Under duplicates, a gives just itself, because it is the one node in g-folder. Under all it
    // gives a and b, since the folder match is preferred over that group.
    const std::vector<Case> cases = {
        {"p2", TreemapRelationMode::duplicates, copies},
        {"p2", TreemapRelationMode::all, copies},
        {"p2", TreemapRelationMode::exactFolders, {}},
        {"p2", TreemapRelationMode::none, {}},
        // Under all a folder match wins over the folder's duplicate group.
        {"a", TreemapRelationMode::all, folders},
        {"a", TreemapRelationMode::exactFolders, folders},
        {"a", TreemapRelationMode::duplicates, {"a"}},
        {"top", TreemapRelationMode::all, {}},
        {"nope", TreemapRelationMode::all, {}},
        {std::nullopt, TreemapRelationMode::all, {}},
    };
    WorkspaceFixture fixture;
    auto model = fixture.make(treeFixture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hovered.value_or("(none)") + " " + std::string(rawValue(c.mode)));
        model->viewState().hoverModel().setHoveredNodeID(c.hovered);
        model->viewState().setRelationMode(c.mode);
        EXPECT_EQ(model->viewState().relatedNodeIDs(), c.expected);
    }
    // Read before the snapshot changes below. Afterwards the index is fetched again, because a new
    // snapshot raises the revision and leads to a rebuild.
    const auto& index = model->viewState().relationIndex();
    EXPECT_EQ(index.duplicateGroups.at("g1"), copies);
    EXPECT_EQ(index.folderGroups.at("f1"), folders);

    // A repeated identifier keeps its last node.
    ScanSnapshot repeated = ScanSnapshot::empty();
    // Two nodes share one identifier and differ in name, so the name shows which one was kept. The
    // later one replaces the earlier, leaving a single entry and not an error.
    repeated.nodes = {zoomNode("n", "root", "erster", NodeKind::file),
                      zoomNode("n", "root", "zweiter", NodeKind::file)};
    model->scanSession().setSnapshot(repeated);
    EXPECT_EQ(model->viewState().relationIndex().nodesByID.at("n")->name, "zweiter");
    EXPECT_EQ(model->viewState().relationIndex().nodesByID.size(), 1u);
}

} // namespace
} // namespace quorvane::app
