/*
 * Works out what a cleanup run will do to an action's files, and from that which execution methods
 * a sheet may offer. Before a plan exists the effect is judged from the action; once one is
 * prepared, its own effect and its acceptsMethod() narrow the same choice. If nothing is left, the
 * plan's refusal of the first method becomes the reason to show.
 */
#include "app/features/cleanup/trash_emptying.h"

#include <algorithm>

#include "app/features/cleanup/cleanup_text.h"
#include "engine/cleanup/trashed_copies.h"

namespace quorvane::app {

CleanupRunEffect expectedRunEffect(const NextBestAction& action, const platform::KnownTrashes& trashes) {
    using Kind = CleanupRunEffect::Kind;
    // Every verification kind but reclaimableDirectory counts as copies leaving, so a new kind
    // ends up here unless it gets a case of its own.
    if (action.verificationKind != ActionVerificationKind::reclaimableDirectory) return {.kind = Kind::copiesLeave};
    if (TrashedCopies::emptiesTrash(action, trashes)) return {.kind = Kind::trashEmptied};
    return {.kind = Kind::folderLeaves};
}

CleanupRunEffect expectedRunEffect(const NextBestAction& action) {
    return expectedRunEffect(action, platform::KnownTrashes::current());
}

std::vector<CleanupExecutionMethod> offeredMethods(const CleanupRunEffect& effect,
                                                   const std::vector<CleanupExecutionMethod>& choices,
                                                   const PreparedCleanupPlan* plan) {
    std::vector<CleanupExecutionMethod> offered =
        effect.kind == CleanupRunEffect::Kind::trashEmptied
            ? std::vector<CleanupExecutionMethod>{CleanupExecutionMethod::deletePermanently}
            : choices;
    // Erasing keeps the order of the rest, so the first entry stays the preferred one.
    if (plan) std::erase_if(offered, [plan](CleanupExecutionMethod method) { return !plan->acceptsMethod(method); });
    return offered;
}

std::optional<std::string> noMethodReason(const PreparedCleanupPlan& plan,
                                          const std::vector<CleanupExecutionMethod>& choices) {
    const std::vector<CleanupExecutionMethod> offered = offeredMethods(plan.runEffect(), choices, &plan);
    if (!offered.empty()) return std::nullopt;
    // Asked again without the plan, the list still holds the methods the plan turned down. Empty
    // `choices` with no trash to empty leave nothing to ask about, so no reason is given.
    const std::vector<CleanupExecutionMethod> asked = offeredMethods(plan.runEffect(), choices, nullptr);
    return asked.empty() ? std::nullopt : plan.methodRefusal(asked.front());
}

std::optional<std::string> trashEmptiedInPartNote(const CleanupRunEffect& effect) {
    if (effect.kind != CleanupRunEffect::Kind::trashEmptied || !effect.inPart) return std::nullopt;
    return groupedCountText("cleanup.trash.emptied_in_part", static_cast<std::int64_t>(effect.trashItems),
                            "Nur %@ Element dieses Papierkorbs wird diesmal geleert; was darüber hinaus darin liegt, "
                            "bleibt für ein weiteres Leeren.",
                            "Nur die ersten %@ Elemente dieses Papierkorbs werden diesmal geleert; was darüber hinaus "
                            "darin liegt, bleibt für ein weiteres Leeren.");
}

} // namespace quorvane::app
