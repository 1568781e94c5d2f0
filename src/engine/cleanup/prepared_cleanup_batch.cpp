/*
 * Converts a prepared batch and its left-out actions to JSON and back, and defines their lookup,
 * equality and hash. Reading and writing mirror each other: an empty left-out list is not written,
 * and a missing one is read as empty, so both forms give the same batch. Equality and hash cover
 * the same fields and must change together.
 */
#include "engine/cleanup/prepared_cleanup_batch.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

LeftOutCleanupAction LeftOutCleanupAction::fromJson(const Json& json) {
    return LeftOutCleanupAction{.actionID = required<std::string>(json, "actionID"),
                                .reason = required<std::string>(json, "reason"),
                                .provedDifferent = required<bool>(json, "provedDifferent")};
}

Json LeftOutCleanupAction::toJson() const {
    Json json = Json::object();
    put(json, "actionID", actionID);
    put(json, "reason", reason);
    put(json, "provedDifferent", provedDifferent);
    return json;
}

// The id is compared by the rule leftOutEntry searches with, while the reason must match byte for
// byte.
bool LeftOutCleanupAction::operator==(const LeftOutCleanupAction& other) const {
    return modeltext::equal(actionID, other.actionID) && reason == other.reason &&
           provedDifferent == other.provedDifferent;
}

// Linear search in list order, so the first of several matching entries wins. The pointer refers
// into m_leftOut and is valid only as long as that list's elements stay in place; null means no
// entry matches.
const LeftOutCleanupAction* PreparedCleanupBatch::leftOutEntry(const std::string& actionID) const {
    for (const LeftOutCleanupAction& entry : m_leftOut) {
        if (modeltext::equal(entry.actionID, actionID)) {
            return &entry;
        }
    }
    return nullptr;
}

// Left-out actions do not count: plans with 3 and 2 operations give 5, whatever m_leftOut holds.
std::int64_t PreparedCleanupBatch::operationCount() const noexcept {
    std::int64_t count = 0;
    for (const PreparedCleanupPlan& plan : m_plans) {
        count += static_cast<std::int64_t>(plan.operations.size());
    }
    return count;
}

PreparedCleanupBatch PreparedCleanupBatch::fromJson(const Json& json) {
    return PreparedCleanupBatch(
        required<std::string>(json, "id"), required<Timestamp>(json, "preparedAt"),
        required<std::vector<PreparedCleanupPlan>>(json, "plans"),
        optional<std::vector<LeftOutCleanupAction>>(json, "leftOut").value_or(std::vector<LeftOutCleanupAction>{}));
}

Json PreparedCleanupBatch::toJson() const {
    Json json = Json::object();
    put(json, "id", m_id);
    put(json, "preparedAt", m_preparedAt);
    put(json, "plans", m_plans);
    // Written only when needed, so a batch without left-out actions keeps its earlier form.
    if (!m_leftOut.empty()) {
        put(json, "leftOut", m_leftOut);
    }
    return json;
}

bool PreparedCleanupBatch::operator==(const PreparedCleanupBatch& other) const {
    return modeltext::equal(m_id, other.m_id) && m_preparedAt == other.m_preparedAt && m_plans == other.m_plans &&
           m_leftOut == other.m_leftOut;
}

} // namespace quorvane

// Ids go through ofCanonicalText because equality compares them with modeltext::equal, not by
// bytes; equal batches must hash alike.
std::size_t std::hash<quorvane::PreparedCleanupBatch>::operator()(const quorvane::PreparedCleanupBatch& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id()));
    combine(seed, ofTimestamp(value.preparedAt()));
    combineList(seed, value.plans(), std::hash<quorvane::PreparedCleanupPlan>{});
    // Hashes just the fields LeftOutCleanupAction compares; one hashed but not compared could give
    // equal batches different hashes.
    combineList(seed, value.leftOut(), [](const quorvane::LeftOutCleanupAction& entry) {
        std::size_t inner = 0;
        combine(inner, ofCanonicalText(entry.actionID));
        combine(inner, ofText(entry.reason));
        combine(inner, static_cast<std::size_t>(entry.provedDifferent));
        return inner;
    });
    return seed;
}
