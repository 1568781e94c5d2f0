#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/support/json.h"

namespace quorvane {

// One step of an action's plan. Texts compare by canonical equivalence.
struct ActionPlanStep {
    std::string id;
    std::string title;
    std::string detail;
    bool isSafetyGate = false;

    static ActionPlanStep fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ActionPlanStep& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::ActionPlanStep> {
    std::size_t operator()(const quorvane::ActionPlanStep& value) const;
};
