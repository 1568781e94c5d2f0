/*
 * Picks the database path from the arguments, the environment or a default, in that order. The
 * argc/argv overload only gathers the process's input for the other one.
 */
#include "mcp/database_location.h"

#include <algorithm>
#include <cstdlib>

#include "engine/platform/data_folder.h"

namespace quorvane::mcp {

std::string databasePath(const std::vector<std::string>& arguments, const char* environmentValue) {
    const auto flag = std::find(arguments.begin(), arguments.end(), "--database");
    // The first test must come first, as advancing past end() is undefined. A trailing
    // "--database" falls through to the environment value.
    if (flag != arguments.end() && std::next(flag) != arguments.end()) {
        return *std::next(flag);
    }
    if (environmentValue != nullptr && environmentValue[0] != '\0') {
        return environmentValue;
    }
    return platform::dataFolderFile("scan-index.sqlite");
}

std::string databasePath(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return databasePath(arguments, std::getenv("QUORVANE_DB"));
}

} // namespace quorvane::mcp
