#include <gtest/gtest.h>

#include <string>

#include "app/features/shared/tile_hint.h"
#include "engine/support/json.h"

namespace quorvane::app {
namespace {

const NumberLocale kGerman{",", "."};

ScanNode tileHintNode(std::string id, NodeKind kind) {
    ScanNode n;
    n.id = std::move(id);
    n.parentID = "root";
    n.kind = kind;
    n.fileCount = 827;
    return n;
}

TEST(TileHint, ARollUpSaysItCannotBeOpenedEveryOtherTileInvitesToItsSubTiles) {
    EXPECT_EQ(tileHint(tileHintNode("aggregate-1f", NodeKind::rollUp)), "Zusammengefasst – lässt sich nicht öffnen");
    for (const NodeKind kind : {NodeKind::directory, NodeKind::package, NodeKind::file, NodeKind::symlink}) {
        EXPECT_EQ(tileHint(tileHintNode("node-1f", kind)), "Unterkacheln mit der Maus prüfen");
    }
    // Only the prefix makes a roll-up, not a name that merely contains it.
    EXPECT_EQ(tileHint(tileHintNode("node-aggregate-1f", NodeKind::directory)), "Unterkacheln mit der Maus prüfen");
}

// A roll-up stands for no one path: its place says what it folds, from its file count; every other
// node shows its path.
TEST(TileHint, ARollUpsPlaceIsMadeFromItsCountsEveryOtherNodesIsItsPath) {
    struct Case {
        NodeKind kind;
        std::int64_t files;
        std::string pathHint;
        std::string expected;
    };
    const Case cases[] = {
        {NodeKind::rollUp, 12'345, "", "12.345 Dateien, für die Darstellung zusammengefasst"},
        {NodeKind::rollUp, 1, "", "1 Datei, für die Darstellung zusammengefasst"},
        {NodeKind::rollUp, 0, "", "Für die Darstellung zusammengefasst"},
        // A hint stored with the roll-up is not what it shows.
        {NodeKind::rollUp, 3, "~/Downloads", "3 Dateien, für die Darstellung zusammengefasst"},
        {NodeKind::directory, 12'345, "~/Musik", "~/Musik"},
        {NodeKind::file, 1, "~/a\u202Eb.txt", "~/a[U+202E]b.txt"},
    };
    for (const Case& c : cases) {
        ScanNode node = tileHintNode(c.kind == NodeKind::rollUp ? "aggregate-1f" : "node-1f", c.kind);
        node.fileCount = c.files;
        node.pathHint = c.pathHint;
        EXPECT_EQ(placeText(node, kGerman), c.expected) << c.pathHint;
    }
}

// A roll-up stored by an older scan (a folder with the prefix and a fixed sentence for its path)
// reads as a roll-up and shows the sentence the application makes.
TEST(TileHint, AStoredRollUpShowsTheSentenceMadeFromItsCounts) {
    const Json stored = parseJson(R"({"id":"aggregate-9c","parentID":"root","volumeID":"volume-local",
        "name":"48 kleinere Elemente","pathHint":"Für die Darstellung zusammengefasst","kind":"directory",
        "category":"other","fileCount":48,"sizes":{"logicalBytes":10,"allocatedBytes":12,
        "duplicateMemberBytes":0,"reclaimableExpectedBytes":0},"risk":"review"})");
    const ScanNode node = ScanNode::fromJson(stored);
    ASSERT_TRUE(isRollUpNode(node));
    EXPECT_EQ(placeText(node, kGerman), "48 Dateien, für die Darstellung zusammengefasst");
    EXPECT_EQ(tileHint(node), "Zusammengefasst – lässt sich nicht öffnen");
}

} // namespace
} // namespace quorvane::app
