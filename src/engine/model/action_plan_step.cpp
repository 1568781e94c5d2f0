/*
 * Converts a plan step to and from JSON and defines when two steps are equal and how they hash.
 * Reading and writing use the same four keys, so a key changed on one side must change on the
 * other.
 */
#include "engine/model/action_plan_step.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

ActionPlanStep ActionPlanStep::fromJson(const Json& json) {
    return ActionPlanStep{
        .id = required<std::string>(json, "id"),
        .title = required<std::string>(json, "title"),
        .detail = required<std::string>(json, "detail"),
        .isSafetyGate = required<bool>(json, "isSafetyGate"),
    };
}

Json ActionPlanStep::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    put(json, "title", title);
    put(json, "detail", detail);
    put(json, "isSafetyGate", isSafetyGate);
    return json;
}

// The flag is compared directly, the three texts through the model's text comparison.
bool ActionPlanStep::operator==(const ActionPlanStep& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(title, other.title) && equal(detail, other.detail) &&
           isSafetyGate == other.isSafetyGate;
}

} // namespace quorvane

// Steps that compare equal must hash equally, so the texts go through ofCanonicalText instead of a
// plain string hash.
std::size_t std::hash<quorvane::ActionPlanStep>::operator()(const quorvane::ActionPlanStep& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    combine(seed, ofCanonicalText(value.title));
    combine(seed, ofCanonicalText(value.detail));
    combine(seed, value.isSafetyGate ? 1u : 0u);
    return seed;
}
