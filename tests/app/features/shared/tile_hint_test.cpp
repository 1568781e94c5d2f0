#include <gtest/gtest.h>

#include <string>

#include "app/features/shared/tile_hint.h"

namespace quorvane::app {
namespace {

ScanNode tileHintNode(std::string id, NodeKind kind) {
    ScanNode n;
    n.id = std::move(id);
    n.parentID = "root";
    n.kind = kind;
    n.fileCount = 827;
    return n;
}

TEST(TileHint, ARollUpSaysItCannotBeOpenedEveryOtherTileInvitesToItsSubTiles) {
    EXPECT_EQ(tileHint(tileHintNode("aggregate-1f", NodeKind::directory)), "Zusammengefasst – lässt sich nicht öffnen");
    for (const NodeKind kind : {NodeKind::directory, NodeKind::package, NodeKind::file, NodeKind::symlink}) {
        EXPECT_EQ(tileHint(tileHintNode("node-1f", kind)), "Unterkacheln mit der Maus prüfen");
    }
    // Only the prefix makes a roll-up, not a name that merely contains it.
    EXPECT_EQ(tileHint(tileHintNode("node-aggregate-1f", NodeKind::directory)), "Unterkacheln mit der Maus prüfen");
}

} // namespace
} // namespace quorvane::app
