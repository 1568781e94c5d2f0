#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/platform/package_directory.h"
#include "engine/platform/processor_count.h"
#include "support/temp_tree.h"

using namespace quorvane;

TEST(PackageDirectory, FolderWithBundleExtension) {
    test::TempTree tree;
    tree.mkdir("Tool.app/Contents");
    tree.mkdir("Lib.FRAMEWORK");
    tree.mkdir("plain.d");
    tree.mkdir(".app");
    tree.write("file.app", "not a folder");
    tree.symlink("link.app", "Tool.app");
    EXPECT_TRUE(platform::isPackageDirectory(tree.path("Tool.app")));
    EXPECT_TRUE(platform::isPackageDirectory(tree.path("Lib.FRAMEWORK")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("plain.d")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path(".app")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("file.app")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("link.app")));
    EXPECT_FALSE(platform::isPackageDirectory(tree.path("missing.app")));
    EXPECT_TRUE(platform::hasPackageExtension("Photos Library.photoslibrary"));
    EXPECT_FALSE(platform::hasPackageExtension("app"));
}

TEST(ProcessorCount, WithinTheOnlineProcessors) {
    const std::int64_t n = platform::activeProcessorCount();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, ::sysconf(_SC_NPROCESSORS_CONF));
}
