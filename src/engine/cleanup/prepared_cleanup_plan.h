#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_verification_kind.h"
#include "engine/cleanup/prepared_cleanup_operation.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// One next-best action checked on disk again just before anything is removed: what stays, what
// goes, how the sameness was proved and when. The only thing the executor accepts.
//
// JSON: exactly the eight keys below, all required when reading (unknown keys are ignored);
// `preparedAt` as ISO-8601 text in UTC, whole seconds, "Z"; keys come out sorted. Texts compare by
// canonical equivalence, the operations element by element in order, `preparedAt` exactly.
struct PreparedCleanupPlan {
    std::string id; // "plan-" + a new lower-case UUID
    std::string actionID;
    Timestamp preparedAt;
    CleanupVerificationKind verificationKind = CleanupVerificationKind::exactFile;
    std::string canonicalTargetID;       // the keeper's target id (the folder's, for a reclaimable folder)
    std::string canonicalPath;           // the kept item's resolved path (the folder removed, for a reclaimable folder)
    std::string verificationFingerprint; // "scan-verified:…", "scan-sampled:…", "sha256:…" or "location:…"
    std::vector<PreparedCleanupOperation> operations; // in the order the executor processes them

    static PreparedCleanupPlan fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PreparedCleanupPlan& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::PreparedCleanupPlan> {
    std::size_t operator()(const quorvane::PreparedCleanupPlan& value) const;
};
