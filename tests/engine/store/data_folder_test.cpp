/*
 * Checks where the data folder lies and with which permissions its folders and database files are
 * made. The location test steers the process environment through scoped guards that undo
 * themselves, so the cases don't affect one another. The other tests work in a temporary tree and
 * compare the permission bits, file types and errors found on disk with what is expected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "engine/platform/data_folder.h"
#include "engine/platform/data_folder_error.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the setenv or unsetenv below may invalidate the
            // pointer getenv returned.
            m_old = old;
        }
        // Null removes the variable, which differs from setting it to an empty string.
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // a regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

} // namespace

TEST(DataFolder, FollowsXdgDataHomeElseHome) {
    const ScopedEnv home("HOME", "/home/someone");
    const struct {
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/data/xdg", "/data/xdg/Quorvane"},
        {"/data/xdg/", "/data/xdg/Quorvane"},
        {"relative/xdg", "/home/someone/.local/share/Quorvane"}, // only absolute values count
        {"", "/home/someone/.local/share/Quorvane"},
        {nullptr, "/home/someone/.local/share/Quorvane"},
    };
    for (const auto& c : cases) {
        // Ends with each iteration, putting the previous value back before the next case sets its
        // own.
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(platform::dataFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    const ScopedEnv xdg("XDG_DATA_HOME", "/x");
    EXPECT_EQ(platform::dataFolderFile("scan-index.sqlite"), "/x/Quorvane/scan-index.sqlite");
}

TEST(DataFolder, CreatesPrivateFoldersAndFiles) {
    test::TempTree tree;
    // The umask belongs to the whole process, so the old one is put back right after the call.
    const mode_t oldMask = ::umask(0); // a permissive umask must not widen the modes
    const std::string file = tree.path("share/Quorvane/content-hashes.sqlite");
    platform::preparePrivateDatabaseFile(file);
    ::umask(oldMask);
    EXPECT_EQ(modeOf(tree.path("share")), 0700u);
    EXPECT_EQ(modeOf(tree.path("share/Quorvane")), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // Existing folders and files are left as they are.
    tree.write("kept/file", "contents");
    tree.chmod("kept", 0755);
    tree.chmod("kept/file", 0644);
    platform::preparePrivateDatabaseFile(tree.path("kept/file"));
    EXPECT_EQ(modeOf(tree.path("kept")), 0755u);
    EXPECT_EQ(modeOf(tree.path("kept/file")), 0644u);

    tree.write("blocker", "x");
    try {
        platform::createPrivateFolders(tree.path("blocker/sub"));
        ADD_FAILURE() << "created a folder below a file";
    } catch (const DataFolderError& e) {
        // The error names the path in the way.
        EXPECT_EQ(e.path(), tree.path("blocker"));
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix and leaves the system's error text open.
        EXPECT_EQ(std::string(e.what()).rfind("mkdir '" + tree.path("blocker") + "': ", 0), 0u) << e.what();
    }
}

TEST(DataFolder, ADatabasePathThatIsNoRegularFileIsRefusedAndNothingIsCreated) {
    test::TempTree tree;
    const std::string fifo = tree.fifo("fifo");
    const std::string folder = tree.mkdir("folder");
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(platform::preparePrivateDatabaseFile(path), DataFolderError);
    }
    // A refused folder must not have gained a file inside it either.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // A missing file is still created, a regular one left alone.
    platform::preparePrivateDatabaseFile(tree.path("new/history.sqlite"));
    EXPECT_TRUE(std::filesystem::is_regular_file(tree.path("new/history.sqlite")));
    EXPECT_NO_THROW(platform::preparePrivateDatabaseFile(tree.path("new/history.sqlite")));
}
