#pragma once

#include <string>
#include <vector>

namespace quorvane::mcp {

// The scan history the server reads: the argument after the first "--database" (taken literally; a
// "--database" that ends the list is ignored), else a non-empty QUORVANE_DB, else
// "scan-index.sqlite" in the engine's data folder. `arguments` starts with the program path;
// `environmentValue` is QUORVANE_DB's value or null when it is unset.
std::string databasePath(const std::vector<std::string>& arguments, const char* environmentValue);

// The same over the process's own arguments and environment.
std::string databasePath(int argc, const char* const* argv);

} // namespace quorvane::mcp
