#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Several actions prepared together and checked not to overlap, ready to execute as one batch.
// Made only by CleanupBatchPlanPreparer::prepare or by decoding its JSON form.
//
// JSON: exactly the keys "id", "preparedAt" (ISO-8601, as plans write it) and "plans" (plan
// objects), all required when reading; unknown keys are ignored.
class PreparedCleanupBatch {
public:
    const std::string& id() const noexcept { return m_id; } // "batch-" + a new lower-case UUID
    // When the batch was completed: after its last plan and the overlap check.
    Timestamp preparedAt() const noexcept { return m_preparedAt; }
    const std::vector<PreparedCleanupPlan>& plans() const noexcept { return m_plans; } // in action order

    // The operations of all plans together.
    std::int64_t operationCount() const noexcept;

    static PreparedCleanupBatch fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PreparedCleanupBatch& other) const;

private:
    friend class PreparedCleanupBatchMaker;
    PreparedCleanupBatch(std::string id, Timestamp preparedAt, std::vector<PreparedCleanupPlan> plans)
        : m_id(std::move(id)), m_preparedAt(preparedAt), m_plans(std::move(plans)) {}

    std::string m_id;
    Timestamp m_preparedAt;
    std::vector<PreparedCleanupPlan> m_plans;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::PreparedCleanupBatch> {
    std::size_t operator()(const quorvane::PreparedCleanupBatch& value) const;
};
