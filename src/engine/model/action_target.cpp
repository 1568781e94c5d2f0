/*
 * Carries an action's target between JSON and memory, and gives it matching equality and hashing.
 * Four of the five fields are required on reading; the node ID alone may be absent, and the
 * writing, comparing and hashing code each treat it as optional too.
 */
#include "engine/model/action_target.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

ActionTarget ActionTarget::fromJson(const Json& json) {
    return ActionTarget{
        .id = required<std::string>(json, "id"),
        .nodeID = optional<std::string>(json, "nodeID"),
        .pathHint = required<std::string>(json, "pathHint"),
        .logicalBytes = required<std::int64_t>(json, "logicalBytes"),
        .affectedItems = required<std::int64_t>(json, "affectedItems"),
    };
}

Json ActionTarget::toJson() const {
    Json json = Json::object();
    put(json, "id", id);
    putOptional(json, "nodeID", nodeID);
    put(json, "pathHint", pathHint);
    put(json, "logicalBytes", logicalBytes);
    put(json, "affectedItems", affectedItems);
    return json;
}

// Two targets with the same id still differ when their path, size or item count differs, so this
// is not an identity check.
bool ActionTarget::operator==(const ActionTarget& other) const {
    using modeltext::equal;
    return equal(id, other.id) && equal(nodeID, other.nodeID) && equal(pathHint, other.pathHint) &&
           logicalBytes == other.logicalBytes && affectedItems == other.affectedItems;
}

} // namespace quorvane

std::size_t std::hash<quorvane::ActionTarget>::operator()(const quorvane::ActionTarget& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id));
    // The optional ID is hashed with the same text function as the required texts, to stay in step
    // with operator==.
    combineOptional(seed, value.nodeID, ofCanonicalText);
    combine(seed, ofCanonicalText(value.pathHint));
    combine(seed, std::hash<std::int64_t>{}(value.logicalBytes));
    combine(seed, std::hash<std::int64_t>{}(value.affectedItems));
    return seed;
}
