/*
 * Builds the targets of actions from a path and formats counts for display; the shorter pathTarget
 * looks up the home folder and hands over to the longer one.
 */
#include "engine/scan/action_parts.h"

#include "engine/platform/home_folder.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

ActionTarget pathTarget(std::string_view path, std::string_view nodePrefix, std::int64_t logicalBytes,
                        std::int64_t affectedItems) {
    return pathTarget(path, nodePrefix, logicalBytes, affectedItems, platform::homeFolder());
}

ActionTarget pathTarget(std::string_view path, std::string_view nodePrefix, std::int64_t logicalBytes,
                        std::int64_t affectedItems, std::string_view home) {
    // Computed once, so the target id and the node id end in the same value.
    const std::string id = stableID(path);
    return ActionTarget{"target-" + id, std::string(nodePrefix) + id, pathHint(path, home), logicalBytes,
                        affectedItems};
}

std::string countText(std::int64_t count, const NumberLocale& locale) { return locale.integer(count, true); }

} // namespace quorvane::NativeFileScanner
