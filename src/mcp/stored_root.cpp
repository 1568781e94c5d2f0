#include "mcp/stored_root.h"

#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"

namespace quorvane::mcp {

std::string comparableRoot(std::string_view path) {
    std::string expanded(path);
    if (path == "~" || path.starts_with("~/")) {
        expanded = platform::homeFolder() + std::string(path.substr(1));
    }
    if (auto real = expanded.empty() ? std::nullopt : platform::realPath(expanded)) {
        return std::move(*real);
    }
    return expanded;
}

std::vector<std::string> storedSpellingsOf(const std::string& given, const std::vector<std::string>& storedRoots) {
    const std::string wanted = comparableRoot(given);
    std::vector<std::string> spellings;
    for (const std::string& stored : storedRoots) {
        if (stored == given || (!wanted.empty() && comparableRoot(stored) == wanted)) {
            spellings.push_back(stored);
        }
    }
    return spellings;
}

} // namespace quorvane::mcp
