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

// An action the batch leaves out because its own preparation was refused; the other actions were
// prepared without it. JSON: "actionID", "reason" and "provedDifferent", all required.
struct LeftOutCleanupAction {
    std::string actionID;
    std::string reason; // German, one line, paths in their shown form (cleanupFailureText)
    // The full comparison found the group's copies different (notIdentical).
    bool provedDifferent = false;

    static LeftOutCleanupAction fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const LeftOutCleanupAction& other) const;
};

// Several actions prepared together and checked not to overlap, ready to execute as one batch.
// Made only by CleanupBatchPlanPreparer::prepare or by decoding its JSON form.
//
// JSON: the keys "id", "preparedAt" (ISO-8601, as plans write it) and "plans" (plan objects), all
// required when reading, and "leftOut" only when an action was left out (absent reads as none);
// unknown keys are ignored.
class PreparedCleanupBatch {
public:
    const std::string& id() const noexcept { return m_id; } // "batch-" + a new lower-case UUID
    // When the batch was completed: after its last plan and the overlap check.
    Timestamp preparedAt() const noexcept { return m_preparedAt; }
    const std::vector<PreparedCleanupPlan>& plans() const noexcept { return m_plans; } // in action order
    // The actions whose preparation was refused, in action order; they have no plan.
    const std::vector<LeftOutCleanupAction>& leftOut() const noexcept { return m_leftOut; }
    // The left-out entry of an action (ids compare by canonical equivalence), if any.
    const LeftOutCleanupAction* leftOutEntry(const std::string& actionID) const;

    // The operations of all plans together.
    std::int64_t operationCount() const noexcept;

    static PreparedCleanupBatch fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PreparedCleanupBatch& other) const;

private:
    friend class PreparedCleanupBatchMaker;
    PreparedCleanupBatch(std::string id, Timestamp preparedAt, std::vector<PreparedCleanupPlan> plans,
                         std::vector<LeftOutCleanupAction> leftOut = {})
        : m_id(std::move(id)), m_preparedAt(preparedAt), m_plans(std::move(plans)), m_leftOut(std::move(leftOut)) {}

    std::string m_id;
    Timestamp m_preparedAt;
    std::vector<PreparedCleanupPlan> m_plans;
    std::vector<LeftOutCleanupAction> m_leftOut;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::PreparedCleanupBatch> {
    std::size_t operator()(const quorvane::PreparedCleanupBatch& value) const;
};
