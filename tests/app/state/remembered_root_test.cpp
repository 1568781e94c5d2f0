/*
 * Checks how a remembered folder gets from one start of the app to the next. A BookmarkRecord
 * stores the path together with what stat reports, and resolveBookmark compares that with the
 * folder now at the path. A new model takes its root from the stored data, starts access to it and
 * stops that access when it is destroyed; a stale record is renewed, while an unusable one gives
 * no root and stays stored as it is. The model tests use a fake access object that logs its calls,
 * and the last test checks the real one against folder permissions.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

#include "app_core_fixture.h"
#include "engine/support/platform_error.h"
#include "support/unprivileged_child.h"

namespace quorvane::app {
namespace {

using test::WorkspaceFixture;

constexpr const char* kRememberedBookmarkKey = "securityScopedBookmark.activeRoot.v1";

// Replaces the folder by a new one at the same path. The old one is moved aside first, so the new
// folder cannot reuse its inode.
void recreateFolder(quorvane::test::TempTree& tree, const std::string& name) {
    // A failed assertion leaves only this helper, not the calling test. The caller therefore
    // checks itself that the old bookmark has become stale.
    ASSERT_EQ(std::rename(tree.path(name).c_str(), tree.path(name + ".old").c_str()), 0);
    tree.mkdir(name);
}

TEST(BookmarkRecord, CreationStatsThePathAndRoundTripsExactBytes) {
    quorvane::test::TempTree tree;
    // The name is chosen to be hard to store: 0xff is not valid UTF-8, and the colon is also the
    // separator inside the record. The hex escape ends before "m", which is not a hex digit.
    const std::string odd = tree.mkdir(std::string("na\xffme:with/colon"));
    const BookmarkRecord record = BookmarkRecord::create(odd);
    EXPECT_EQ(record.path, odd);
    EXPECT_NE(record.inode, 0u);
    // The path has to come back byte for byte, so it cannot be stored as plain text between the
    // colons.
    EXPECT_EQ(BookmarkRecord::fromData(record.data()), record);
    const BookmarkResolution resolved = resolveBookmark(record.data());
    EXPECT_EQ(resolved.path, odd);
    EXPECT_FALSE(resolved.isStale);

    try {
        BookmarkRecord::create(tree.path("missing"));
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        // Creation fails with the error number from stat, so a bookmark for a missing folder is
        // never produced.
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_NE(std::string(error.what()).find("stat '" + tree.path("missing") + "'"), std::string::npos);
    }
}

TEST(BookmarkRecord, UndecodableDataIsRefused) {
    // A record is an encoded path and two numbers, separated by colons. The cases break one part
    // at a time: too few fields, a field that is no number, a negative number, characters outside
    // the path's encoding, an empty path and a relative one.
    const std::vector<std::string> cases{"",        "garbage", "L3RtcA==:1", "L3RtcA==:1:x", "L3RtcA==:-1:2",
                                         "!!!:1:2", ":1:2",    "dG1w:1:2" /* "tmp", not absolute */};
    for (const std::string& data : cases) {
        SCOPED_TRACE(data);
        try {
            BookmarkRecord::fromData(data);
            FAIL() << "decoded";
        } catch (const BookmarkError& error) {
            EXPECT_EQ(error.kind(), BookmarkError::Kind::undecodable);
        }
    }
}

TEST(RememberedRoot, ValidBookmarkIsRememberedWithAccessHeldUntilDestruction) {
    WorkspaceFixture fixture;
    const std::string root = fixture.tree.mkdir("root");
    const std::string data = BookmarkRecord::create(root).data();
    fixture.settings->setData(kRememberedBookmarkKey, data);
    // Forgets the write made by the test itself, so that the log holds only what the model writes.
    fixture.settings->clearWrites();
    {
        // The inner block ends the model's life before the checks below, because access is given
        // back on destruction.
        const auto model = fixture.make();
        EXPECT_EQ(model->scanSession().activeRootPath(), root);
        EXPECT_EQ(model->scope().persistentSecurityScopePath(), root);
        EXPECT_EQ(fixture.access->started, std::vector<std::string>{root});
        EXPECT_TRUE(fixture.access->stopped.empty());
        EXPECT_TRUE(model->scanSession().isAwaitingFirstScan());
    }
    EXPECT_EQ(fixture.access->stopped, std::vector<std::string>{root});
    // A bookmark that still matches its folder is not written again.
    EXPECT_TRUE(fixture.settings->writes().empty());
    EXPECT_EQ(fixture.settings->data(kRememberedBookmarkKey), data);
}

TEST(RememberedRoot, RecreatedFolderIsStaleRenewedAndFreshNextTime) {
    WorkspaceFixture fixture;
    const std::string root = fixture.tree.mkdir("root");
    const std::string oldData = BookmarkRecord::create(root).data();
    fixture.settings->setData(kRememberedBookmarkKey, oldData);
    recreateFolder(fixture.tree, "root");
    // Makes sure that the folder really was replaced; with the same inode the record would count
    // as fresh and the test would check nothing.
    ASSERT_TRUE(resolveBookmark(oldData).isStale);
    fixture.settings->clearWrites();

    {
        const auto model = fixture.make();
        // A stale bookmark still gives its root, because a folder exists at the stored path; only
        // the record has to be brought up to date.
        EXPECT_EQ(model->scanSession().activeRootPath(), root);
        EXPECT_EQ(model->scope().persistentSecurityScopePath(), root);
    }
    const auto writes = fixture.settings->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].key, kRememberedBookmarkKey);
    const auto renewed = fixture.settings->data(kRememberedBookmarkKey);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_NE(*renewed, oldData);
    // The renewed record describes the folder that is there now, so the second model below finds
    // it fresh and writes nothing.
    EXPECT_EQ(*renewed, BookmarkRecord::create(root).data());

    fixture.settings->clearWrites();
    const auto again = fixture.make();
    EXPECT_EQ(again->scanSession().activeRootPath(), root);
    EXPECT_TRUE(fixture.settings->writes().empty());
}

TEST(RememberedRoot, UnusableBookmarkGivesNoRootAndKeepsTheData) {
    struct Case {
        const char* name;
        // A function instead of a fixed string, since a record can only be made from a folder in
        // the tree of the fixture that runs the case.
        std::function<std::string(quorvane::test::TempTree&)> data;
    };
    const std::vector<Case> cases{
        {"folder gone",
         [](quorvane::test::TempTree& tree) {
             const std::string data = BookmarkRecord::create(tree.mkdir("gone")).data();
             // Leaves a well-formed record whose folder is gone, as opposed to the second case,
             // where the data itself cannot be read.
             quorvane::test::removeTree(tree.path("gone"));
             return data;
         }},
        {"undecodable", [](quorvane::test::TempTree&) { return std::string("not a bookmark"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture fixture;
        const std::string data = c.data(fixture.tree);
        fixture.settings->setData(kRememberedBookmarkKey, data);
        fixture.settings->clearWrites();
        const auto model = fixture.make();
        EXPECT_EQ(model->scanSession().activeRootPath(), std::nullopt);
        EXPECT_EQ(model->scope().persistentSecurityScopePath(), std::nullopt);
        // The model starts quietly: no notice, no request for access and no write. As the data is
        // kept, the same record can still be resolved later if its folder is back.
        EXPECT_EQ(model->scope().scopeNoticeMessage(), std::nullopt);
        EXPECT_TRUE(fixture.access->started.empty());
        EXPECT_TRUE(fixture.settings->writes().empty());
        EXPECT_EQ(fixture.settings->data(kRememberedBookmarkKey), data);
    }
}

TEST(RememberedRoot, RefusedAccessKeepsTheRootWithoutHoldingAccess) {
    WorkspaceFixture fixture;
    const std::string root = fixture.tree.mkdir("root");
    fixture.settings->setData(kRememberedBookmarkKey, BookmarkRecord::create(root).data());
    // The fake logs the request but denies it.
    fixture.access->refuse = true;
    {
        const auto model = fixture.make();
        // A refusal costs the model only the held access; the root itself stays active.
        EXPECT_EQ(model->scanSession().activeRootPath(), root);
        EXPECT_EQ(model->scope().persistentSecurityScopePath(), std::nullopt);
        EXPECT_EQ(fixture.access->started, std::vector<std::string>{root});
    }
    // Access that was never granted must not be given back: a stop belongs only to a start that
    // succeeded.
    EXPECT_TRUE(fixture.access->stopped.empty());
}

TEST(FileSystemScopeAccess, GrantsReadableFoldersOnly) {
    quorvane::test::TempTree tree;
    const std::string open = tree.mkdir("open");
    // Mode 0700 leaves the folder open to its owner and closed to every other ordinary user.
    const std::string closed = tree.mkdir("closed", 0700);
    FileSystemScopeAccess access;
    EXPECT_TRUE(access.start(open));
    EXPECT_FALSE(access.start(tree.path("missing")));
    access.stop(open);
    // Root passes every permission check: an ordinary user meets the closed folder.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    // Both folders are tried again with a new access object, so the only difference between the
    // two answers is the folder's mode.
    quorvane::test::runAsUnprivilegedUser([&] {
        FileSystemScopeAccess childAccess;
        EXPECT_TRUE(childAccess.start(open));
        EXPECT_FALSE(childAccess.start(closed));
    });
}

} // namespace
} // namespace quorvane::app
