/*
 * Checks how overlay mounts are read from mount table text and how a file is placed against them.
 * The parsing test uses a fixed table, while the placement test asks about a real file in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/platform/overlay_layers.h"
#include "support/temp_tree.h"

using namespace quorvane::platform;

TEST(OverlayMounts, ParsesUpperFolderRootAndEscapesAndSkipsOtherTypes) {
    // Octal escapes stand for single bytes: \040 is a space and \054 a comma, which unescaped
    // would end the upperdir option. Five lines give three mounts, as the ext4 and the broken line
    // drop out.
    const char* text = "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       "88 27 0:60 / /var/lib/c\\040one rw - overlay overlay "
                       "rw,lowerdir=/l1:/l2,upperdir=/up\\054per,workdir=/work\n"
                       "89 27 0:60 /sub /bound rw shared:3 - overlay overlay rw,lowerdir=/l1,upperdir=/u,workdir=/w\n"
                       "90 27 0:61 / /ro ro - overlay overlay ro,lowerdir=/a:/b\n"
                       "broken overlay line\n";
    const auto mounts = parseOverlayMounts(text);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0], (OverlayMount{88, "/", "/var/lib/c one", "/up,per"}));
    EXPECT_EQ(mounts[1], (OverlayMount{89, "/sub", "/bound", "/u"}));
    EXPECT_EQ(mounts[2], (OverlayMount{90, "/", "/ro", ""}));
}

TEST(OverlayLayers, OffAnOverlayNothingIsLowerLayer) {
    quorvane::test::TempTree tree;
    tree.write("file", "x");
    const int fd = ::open(tree.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OverlayLayers({}).placement(fd, "file"), OverlayPlacement::notOverlay);
    EXPECT_FALSE(isOnlyInLowerLayer(fd, "file"));
    EXPECT_FALSE(isOnlyInLowerLayer(tree.path("file")));
    ::close(fd);
}
