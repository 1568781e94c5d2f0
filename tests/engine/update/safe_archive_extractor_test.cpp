#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/update/safe_archive_extractor.h"
#include "engine/update/update_error.h"
#include "support/temp_tree.h"
#include "support/update_fixtures.h"

using namespace quorvane;
using quorvane::test::ZipEntry;

namespace {

using Type = ZipEntry::Type;

bool extractorTestExists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

std::string extractorTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t extractorTestMode(const std::string& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode;
}

} // namespace

TEST(SafeArchiveExtractor, UnpacksFilesFoldersAndInnerLinksWithPlainModes) {
    quorvane::test::TempTree tree;
    const std::string archive = tree.path("release.zip");
    quorvane::test::writeZip(archive,
                             {
                                 {.path = "Quorvane/", .type = Type::folder, .mode = 0700},
                                 {.path = "Quorvane/bin/quorvane", .content = "#!/bin/sh\n", .mode = 0700},
                                 {.path = "Quorvane/share/readme.txt", .content = "hello", .mode = 0666},
                                 {.path = "Quorvane/bin/qv", .type = Type::symlink, .target = "quorvane", .mode = 0777},
                                 {.path = "Quorvane/docs", .type = Type::symlink, .target = "../Quorvane/share"},
                                 {.path = "Quorvane/pipe", .type = Type::fifo},
                             });
    const std::string target = tree.path("unpacked");
    SafeArchiveExtractor().extract(archive, target);
    EXPECT_EQ(extractorTestRead(target + "/Quorvane/share/readme.txt"), "hello");
    EXPECT_EQ(extractorTestMode(target + "/Quorvane/bin/quorvane") & 07777, 0755u);
    EXPECT_EQ(extractorTestMode(target + "/Quorvane/share/readme.txt") & 07777, 0644u);
    EXPECT_EQ(extractorTestMode(target + "/Quorvane") & 07777, 0755u);
    EXPECT_TRUE(S_ISLNK(extractorTestMode(target + "/Quorvane/bin/qv")));
    EXPECT_EQ(extractorTestRead(target + "/Quorvane/docs/readme.txt"), "hello");
    // The ZIP reader knows files, folders and links only: a FIFO's mode becomes a plain empty file.
    EXPECT_TRUE(S_ISREG(extractorTestMode(target + "/Quorvane/pipe")));
}

// Each hostile archive is refused as a whole: nothing lands outside, and no target is left.
TEST(SafeArchiveExtractor, RefusesHostileArchivesAndLeavesNoTarget) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
    };
    const ZipEntry plain{.path = "Quorvane/bin/quorvane", .content = "ok", .mode = 0755};
    const std::vector<Case> cases{
        {"parent", {plain, {.path = "../canary.txt", .content = "evil"}}},
        {"absolute", {plain, {.path = "/etc/quorvane-evil", .content = "evil"}}},
        {"parent inside", {plain, {.path = "a/../../canary.txt", .content = "evil"}}},
        {"dot component", {plain, {.path = "a/./b", .content = "evil"}}},
        {"empty component", {plain, {.path = "a//b", .content = "evil"}}},
        {"link to /etc", {plain, {.path = "Quorvane/etc", .type = Type::symlink, .target = "/etc"}}},
        {"link climbing out", {plain, {.path = "Quorvane/up", .type = Type::symlink, .target = "../../x"}}},
        {"link, then a file through it",
         {{.path = "out", .type = Type::symlink, .target = "a/.."}, {.path = "out/x", .content = "evil"}}},
        {"setuid", {plain, {.path = "Quorvane/bin/root", .content = "x", .mode = 04755}}},
        {"setgid folder", {plain, {.path = "Quorvane/g/", .type = Type::folder, .mode = 02755}}},
        {"3 GiB of zeros", {plain, {.path = "Quorvane/zeros", .declaredSize = std::int64_t{3} << 30}}},
        {"a path above 4096 bytes", {plain, {.path = std::string(4097, 'p'), .content = "x"}}},
        {"not a ZIP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorvane::test::TempTree tree;
        const std::string work = tree.path("work");
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
        const std::string canary = tree.path("canary.txt");
        std::ofstream(canary) << "canary";
        const std::string archive = tree.path("release.zip");
        if (c.entries.empty()) {
            std::ofstream(archive) << "PK but nothing";
        } else {
            quorvane::test::writeZip(archive, c.entries);
        }
        const std::string target = work + "/unpacked";
        try {
            SafeArchiveExtractor().extract(archive, target);
            ADD_FAILURE() << "accepted";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), UpdateError::Kind::unpackFailed);
        }
        EXPECT_FALSE(extractorTestExists(target));
        EXPECT_EQ(extractorTestRead(canary), "canary");
        EXPECT_FALSE(extractorTestExists(work + "/canary.txt"));
        EXPECT_FALSE(extractorTestExists("/etc/quorvane-evil"));
    }
}

TEST(SafeArchiveExtractor, LimitsEntriesAndBytes) {
    quorvane::test::TempTree tree;
    const std::string archive = tree.path("release.zip");
    quorvane::test::writeZip(
        archive, {{.path = "a", .content = std::string(600, 'a')}, {.path = "b", .content = std::string(600, 'b')}});
    for (const SafeArchiveExtractor::Limits& limits :
         {SafeArchiveExtractor::Limits{.maximumEntries = 1}, SafeArchiveExtractor::Limits{.maximumBytes = 1000}}) {
        EXPECT_THROW(SafeArchiveExtractor(limits).extract(archive, tree.path("out")), UpdateError);
        EXPECT_FALSE(extractorTestExists(tree.path("out")));
    }
    SafeArchiveExtractor(SafeArchiveExtractor::Limits{.maximumEntries = 2, .maximumBytes = 1200})
        .extract(archive, tree.path("out"));
    EXPECT_EQ(extractorTestRead(tree.path("out/b")), std::string(600, 'b'));
}
