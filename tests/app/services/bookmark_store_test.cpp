/*
 * Checks how a chosen folder is saved as a bookmark in a settings store and found again. Saving
 * turns the path into a record under the store's key; restoring reads that record, compares it
 * with the folder on disk and gives back a path or nothing. The in-memory settings log their
 * writes, so tests clear the log after preparing a state and then see exactly what the step under
 * test wrote. One test uses a real settings file instead.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/services/bookmark_record.h"
#include "app/services/settings_store.h"
#include "engine/support/platform_error.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

using Write = MemorySettingsStore::Write;

struct StoreFixture {
    quorvane::test::TempTree tree;
    // Shared with the store below and therefore declared before it: members are initialised in
    // declaration order, and the store's initialiser reads this pointer.
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    SecurityScopedBookmarkStore store{settings, SecurityScopedBookmarkStore::kActiveRootKey};

    // Reads the raw value past the store, so a test can compare bytes without triggering a
    // restore.
    std::optional<std::string> stored() const { return settings->data(store.key); }
};

TEST(SecurityScopedBookmarkStore, NothingStoredRestoresNoneAndWritesNothing) {
    StoreFixture f;
    EXPECT_EQ(f.store.key, "securityScopedBookmark.activeRoot.v1");
    EXPECT_EQ(f.store.restorePath(), std::nullopt);
    EXPECT_TRUE(f.settings->writes().empty());
}

TEST(SecurityScopedBookmarkStore, SavedFolderRestoresWithoutAWrite) {
    StoreFixture f;
    const std::string root = f.tree.mkdir("root");
    f.store.save(root);
    EXPECT_EQ(f.settings->writes().size(), 1u);
    f.settings->clearWrites();
    EXPECT_EQ(f.store.restorePath(), root);
    EXPECT_TRUE(f.settings->writes().empty());
}

TEST(SecurityScopedBookmarkStore, UnusableValueRestoresNoneAndStaysByteIdentical) {
    StoreFixture f;
    const std::string root = f.tree.mkdir("gone");
    f.store.save(root);
    ASSERT_EQ(::rmdir(root.c_str()), 0);
    // The first value is a well-formed record whose folder has just been removed; the others were
    // not produced by save, and one is empty.
    const std::vector<std::string> values{*f.stored(), "garbage", "", "L3RtcA==:1:x"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        f.settings->setData(f.store.key, value);
        // Placing the value goes through the same settings object, so the log is emptied before
        // the restore is judged.
        f.settings->clearWrites();
        EXPECT_EQ(f.store.restorePath(), std::nullopt);
        EXPECT_TRUE(f.settings->writes().empty());
        EXPECT_EQ(f.stored(), value);
    }
}

TEST(SecurityScopedBookmarkStore, StaleFolderIsRefreshedAndReturned) {
    StoreFixture f;
    const std::string root = f.tree.mkdir("root");
    f.store.save(root);
    const std::string old = *f.stored();
    // Moved aside first, so the new folder cannot reuse the old inode.
    ASSERT_EQ(std::rename(root.c_str(), f.tree.path("root.old").c_str()), 0);
    // Same path, different directory: the record still names the path but describes the folder
    // that was moved away.
    f.tree.mkdir("root");
    f.settings->clearWrites();

    EXPECT_EQ(f.store.restorePath(), root);
    ASSERT_EQ(f.settings->writes().size(), 1u);
    EXPECT_NE(*f.stored(), old);
    // The refreshed value equals a record made from scratch for the new folder, so nothing of the
    // old one is carried over.
    EXPECT_EQ(*f.stored(), BookmarkRecord::create(root).data());
    f.settings->clearWrites();
    // The refresh has settled the mismatch, so a second restore finds a matching record and writes
    // nothing.
    EXPECT_EQ(f.store.restorePath(), root);
    EXPECT_TRUE(f.settings->writes().empty());
}

TEST(SecurityScopedBookmarkStore, SecondSaveReplacesTheFirst) {
    StoreFixture f;
    const std::string first = f.tree.mkdir("first");
    const std::string second = f.tree.mkdir("second");
    f.store.save(first);
    f.store.save(second);
    EXPECT_EQ(f.store.restorePath(), second);
    EXPECT_EQ(BookmarkRecord::fromData(*f.stored()).path, second);
}

TEST(SecurityScopedBookmarkStore, SavingAMissingPathThrowsAndStoresNothing) {
    StoreFixture f;
    const std::string kept = f.tree.mkdir("kept");
    f.store.save(kept);
    const std::string before = *f.stored();
    f.settings->clearWrites();
    try {
        f.store.save(f.tree.path("missing"));
        // Reached only if save did not throw; FAIL also returns from the test.
        FAIL() << "saved a missing path";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.path(), f.tree.path("missing"));
    }
    EXPECT_TRUE(f.settings->writes().empty());
    EXPECT_EQ(f.stored(), before);
}

TEST(SecurityScopedBookmarkStore, NonUtf8PathRoundTripsThroughARealSettingsFile) {
    quorvane::test::TempTree tree;
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so a conversion through Unicode text
    // on the way to the file could not give this name back unchanged.
    const std::string odd = tree.mkdir(std::string("Fotos \xff\xfe alt"));
    const std::string file = tree.path("settings.ini");
    {
        // Both the settings object and the store end with this block, so the restore below works
        // with a new settings object on the same file.
        const auto settings = std::make_shared<QSettingsStore>(file);
        SecurityScopedBookmarkStore{settings, SecurityScopedBookmarkStore::kActiveRootKey}.save(odd);
    }
    const auto reopened = std::make_shared<QSettingsStore>(file);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((SecurityScopedBookmarkStore{reopened, SecurityScopedBookmarkStore::kActiveRootKey}.restorePath()), odd);
}

TEST(SecurityScopedBookmarkStore, ForgottenRootRestoresNone) {
    StoreFixture f;
    f.store.save(f.tree.mkdir("root"));
    f.settings->remove(SecurityScopedBookmarkStore::kActiveRootKey);
    EXPECT_EQ(f.store.restorePath(), std::nullopt);
}

} // namespace
} // namespace quorvane::app
