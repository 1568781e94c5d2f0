#include "mcp/preview_target_guard.h"

#include <optional>
#include <string>
#include <string_view>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"

namespace quorvane::mcp {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool holdsReplacementCharacter(std::string_view text) { return text.find(kReplacementCharacter) != text.npos; }

std::optional<std::string> resolved(std::string_view pathHint) {
    const std::string standardised = platform::lexicallyNormalized(CleanupPlanPreparer::expandedPath(pathHint));
    if (standardised.empty()) {
        return std::nullopt;
    }
    return platform::realPath(standardised);
}

bool isWithin(const std::string& path, const std::string& root) {
    if (root == "/") {
        return path.starts_with('/');
    }
    return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

[[noreturn]] void refuse(const ActionTarget& target) {
    throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::pathUnavailable, target.pathHint);
}

} // namespace

void refuseTargetsOutsideScannedRoot(const ScanSnapshot& snapshot, const NextBestAction& action) {
    if (action.targets.empty()) {
        return;
    }
    // Text checks first: they touch no file.
    const bool rootUnsure = holdsReplacementCharacter(snapshot.rootPath);
    for (const ActionTarget& target : action.targets) {
        if (rootUnsure || holdsReplacementCharacter(target.pathHint)) {
            refuse(target);
        }
    }
    const std::optional<std::string> root = snapshot.rootPath.empty() ? std::nullopt : resolved(snapshot.rootPath);
    for (const ActionTarget& target : action.targets) {
        const std::optional<std::string> path = resolved(target.pathHint);
        if (!root || !path || !isWithin(*path, *root)) {
            refuse(target);
        }
    }
}

} // namespace quorvane::mcp
