/*
 * Reduces a suggested action to a flat record and writes that record as JSON. The paths of its
 * targets are included only on request, while the other fields are filled either way.
 */
#include "mcp/action_record.h"

namespace quorvane::mcp {

ActionRecord ActionRecord::from(const NextBestAction& action, bool includePaths) {
    std::optional<std::vector<std::string>> paths;
    if (includePaths) {
        // Creating the list before the loop makes an action without targets yield an empty list,
        // which stays distinct from the absent list of a caller who did not ask for paths.
        paths.emplace();
        paths->reserve(action.targets.size());
        for (const ActionTarget& target : action.targets) {
            paths->push_back(target.pathHint);
        }
    }
    // targetCount is taken from the action and not from the collected paths, so it is correct when
    // those are left out.
    return ActionRecord{
        .actionID = action.id,
        .title = action.title,
        .method = action.method,
        .risk = action.risk,
        .expectedBytes = action.savingsExpectedBytes,
        .savingsBasis = action.savingsBasis,
        .affectedItems = action.affectedItems,
        .targetCount = static_cast<std::int64_t>(action.targets.size()),
        .targetPaths = std::move(paths),
    };
}

Json ActionRecord::toJson() const {
    Json json = Json::object();
    put(json, "action_id", actionID);
    put(json, "title", title);
    put(json, "method", method);
    put(json, "risk", risk);
    put(json, "expected_bytes", expectedBytes);
    put(json, "savings_basis", savingsBasis);
    put(json, "affected_items", affectedItems);
    put(json, "target_count", targetCount);
    putOptional(json, "target_paths", targetPaths);
    return json;
}

} // namespace quorvane::mcp
