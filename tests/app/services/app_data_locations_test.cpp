/*
 * Checks where the app's data folder and the files in it are placed for different environments,
 * and that computing these places creates nothing on disk. EnvironmentValue guards put
 * XDG_DATA_HOME and HOME into a chosen state, the locations are computed while the guards live,
 * and the guards' destructors put the old environment back. The environment belongs to the whole
 * process, so each guard must outlive the calls that depend on it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "app/services/app_data_locations.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

// Sets (or, given none, unsets) an environment variable for the length of a scope.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::optional<std::string>& value) : m_name(name) {
        // Copied into a string at once, because a later setenv or unsetenv may invalidate the
        // pointer getenv returned. A variable that was not set leaves m_old empty, which makes the
        // destructor unset it again.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvironmentValue() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer guard's value.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Kept as a bare pointer, so the name must outlive the guard; the string literals passed here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Uses lstat, so a symbolic link counts as existing even when its target does not.
bool exists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

TEST(AppDataLocations, DataFolderFollowsXdgDataHomeOnlyWhenAbsolute) {
    quorvane::test::TempTree tree;
    const std::string home = tree.mkdir("home");
    const EnvironmentValue homeValue("HOME", home);
    struct Case {
        const char* name;
        std::optional<std::string> xdgDataHome;
        std::string folder;
    };
    const Case cases[] = {
        {"set", tree.path("xdg"), tree.path("xdg") + "/Quorvane"},
        {"set with a trailing slash", tree.path("xdg") + "/", tree.path("xdg") + "/Quorvane"},
        {"unset", std::nullopt, home + "/.local/share/Quorvane"},
        {"empty", std::string(), home + "/.local/share/Quorvane"},
        {"relative", std::string("relative/share"), home + "/.local/share/Quorvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroyed at the end of each pass, so no case sees the value of the one before.
        const EnvironmentValue dataHome("XDG_DATA_HOME", c.xdgDataHome);
        const AppDataLocations locations = AppDataLocations::current();
        EXPECT_EQ(locations.applicationSupportDirectory, c.folder);
        // The two databases lie side by side with the journal folder.
        EXPECT_EQ(locations.scanDatabasePath, c.folder + "/scan-index.sqlite");
        EXPECT_EQ(locations.contentHashCachePath, c.folder + "/content-hashes.sqlite");
        EXPECT_EQ(locations.cleanupJournalDirectory, c.folder + "/Cleanup Journals");
    }
    // Naming the places made nothing.
    EXPECT_FALSE(exists(tree.path("xdg")));
    EXPECT_FALSE(exists(home + "/.local"));
}

TEST(AppDataLocations, StandardIsComputedOnceAndCreatesNothing) {
    quorvane::test::TempTree tree;
    const AppDataLocations* first = nullptr;
    {
        const EnvironmentValue dataHome("XDG_DATA_HOME", tree.path("first"));
        first = &AppDataLocations::standard();
    }
    const EnvironmentValue dataHome("XDG_DATA_HOME", tree.path("second"));
    // The variable now names another folder, so the equal address shows that the change led to no
    // second object. No path is spelled out, so the test also holds if something in the process
    // called standard() earlier.
    EXPECT_EQ(&AppDataLocations::standard(), first);
    EXPECT_EQ(AppDataLocations::standard().scanDatabasePath, first->scanDatabasePath);
    EXPECT_FALSE(exists(tree.path("first")));
    EXPECT_FALSE(exists(tree.path("second")));
}

} // namespace
} // namespace quorvane::app
