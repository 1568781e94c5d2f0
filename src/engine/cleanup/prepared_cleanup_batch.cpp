#include "engine/cleanup/prepared_cleanup_batch.h"

#include "engine/model/model_hash.h"
#include "engine/model/text_equality.h"

namespace quorvane {

std::int64_t PreparedCleanupBatch::operationCount() const noexcept {
    std::int64_t count = 0;
    for (const PreparedCleanupPlan& plan : m_plans) {
        count += static_cast<std::int64_t>(plan.operations.size());
    }
    return count;
}

PreparedCleanupBatch PreparedCleanupBatch::fromJson(const Json& json) {
    return PreparedCleanupBatch(required<std::string>(json, "id"), required<Timestamp>(json, "preparedAt"),
                                required<std::vector<PreparedCleanupPlan>>(json, "plans"));
}

Json PreparedCleanupBatch::toJson() const {
    Json json = Json::object();
    put(json, "id", m_id);
    put(json, "preparedAt", m_preparedAt);
    put(json, "plans", m_plans);
    return json;
}

bool PreparedCleanupBatch::operator==(const PreparedCleanupBatch& other) const {
    return modeltext::equal(m_id, other.m_id) && m_preparedAt == other.m_preparedAt && m_plans == other.m_plans;
}

} // namespace quorvane

std::size_t std::hash<quorvane::PreparedCleanupBatch>::operator()(const quorvane::PreparedCleanupBatch& value) const {
    using namespace quorvane::modelhash;
    std::size_t seed = 0;
    combine(seed, ofCanonicalText(value.id()));
    combine(seed, ofTimestamp(value.preparedAt()));
    combineList(seed, value.plans(), std::hash<quorvane::PreparedCleanupPlan>{});
    return seed;
}
