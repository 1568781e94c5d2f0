/*
 * Pins how databasePath chooses the database file. A table of argument lists and environment
 * values is run through it, and each result must equal the expected path. A usable --database
 * argument beats the environment value, which beats the file in the data folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/data_folder.h"
#include "mcp/database_location.h"

using namespace quorvane;
using namespace quorvane::mcp;

namespace {

TEST(DatabaseLocation, ArgumentThenEnvironmentThenDataFolder) {
    const std::string fallback = platform::dataFolderFile("scan-index.sqlite");
    struct Case {
        std::vector<std::string> arguments;
        const char* environment;
        std::string expected;
    };
    // The element after the first --database is taken as it stands, even if empty or shaped like a
    // flag, so an empty argument beats /env.sqlite and yields an empty path. A flag with nothing
    // after it is ignored, and an empty environment value counts as unset.
    const std::vector<Case> cases = {
        {{"quorvane-mcp"}, nullptr, fallback},
        {{"quorvane-mcp", "--database", "/a.sqlite"}, nullptr, "/a.sqlite"},
        {{"quorvane-mcp", "--database", "/a.sqlite", "--database", "/b.sqlite"}, nullptr, "/a.sqlite"},
        {{"quorvane-mcp", "--database"}, nullptr, fallback},
        {{"quorvane-mcp", "--database"}, "/env.sqlite", "/env.sqlite"},
        {{"quorvane-mcp", "--database", ""}, "/env.sqlite", ""},
        {{"quorvane-mcp", "--database", "relative/h.sqlite"}, nullptr, "relative/h.sqlite"},
        {{"quorvane-mcp", "--database", "--database"}, nullptr, "--database"},
        {{"quorvane-mcp", "--Database", "/a.sqlite"}, nullptr, fallback},
        {{"quorvane-mcp"}, "", fallback},
        {{"quorvane-mcp"}, "/env.sqlite", "/env.sqlite"},
        {{"quorvane-mcp", "--database", "/arg.sqlite"}, "/env.sqlite", "/arg.sqlite"},
        {{"--database", "/program-path-counts.sqlite"}, nullptr, "/program-path-counts.sqlite"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) {
            shown += "[" + a + "]";
        }
        EXPECT_EQ(databasePath(c.arguments, c.environment), c.expected)
            << shown << " env " << (c.environment ? c.environment : "(unset)");
    }
}

} // namespace
