#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/action_plan_step.h"
#include "engine/model/action_target.h"
#include "engine/model/action_verification_kind.h"
#include "engine/model/cleanup_risk.h"
#include "engine/model/savings_basis.h"
#include "engine/support/json.h"

namespace quorvane {

// One suggested action: a cleanup proposal or an advisory. Texts compare by canonical
// equivalence; steps and targets compare in order.
struct NextBestAction {
    std::string id;
    std::string title;
    std::string summary;
    std::string method;
    CleanupRisk risk = CleanupRisk::nearZero;
    std::int64_t savingsLowerBoundBytes = 0;
    std::int64_t savingsExpectedBytes = 0;
    std::int64_t savingsUpperBoundBytes = 0;
    SavingsBasis savingsBasis = SavingsBasis::physicalEstimate;
    std::int64_t affectedItems = 0;
    std::string systemImage;
    std::vector<ActionPlanStep> steps;
    std::vector<ActionTarget> targets;
    std::optional<ActionVerificationKind> verificationKind;
    // What the items it removes take beyond the expected savings, held by hard links outside them:
    // removing frees none of it. JSON "savingsKeptByLinksBytes", written only when above 0.
    std::int64_t keptByLinksBytes = 0;
    // What they take beyond the expected savings in blocks shared with another file (a clone, a
    // snapshot): removing frees none of it either. JSON "savingsKeptBySharedBlocksBytes", written
    // only when above 0.
    std::int64_t keptBySharedBlocksBytes = 0;

    static NextBestAction fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const NextBestAction& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::NextBestAction> {
    std::size_t operator()(const quorvane::NextBestAction& value) const;
};
