#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"
#include "mcp/analysis_record.h"
#include "mcp/history_comparison.h"
#include "mcp/record_date.h"
#include "mcp/scope_record.h"
#include "mcp/structure_page.h"
#include "mcp/tool_result.h"

namespace quorvane::mcp {

inline constexpr const char* kSchemaVersion = "1.0.0";
inline constexpr const char* kRedactedPathsWarning =
    "Paths are redacted by default. Set include_paths only when needed.";
inline constexpr const char* kEstimatedSavingsWarning = "Savings remain estimates until immediate local revalidation.";
inline constexpr const char* kReadOnlyPreviewWarning =
    "Read-only preview. MCP cannot execute, delete, move or create links.";

// The frame around every successful tool answer.
template <class Payload>
struct Envelope {
    std::string schemaVersion = kSchemaVersion;
    std::string requestID;
    Timestamp generatedAt;
    std::optional<std::string> scanID;
    Payload data;
    std::vector<std::string> warnings;

    // A new request identifier ("req_" + a random UUID) and the current time.
    static Envelope make(std::optional<std::string> scanID, Payload data, std::vector<std::string> warnings);
};

// The payloads in JSON; dates in the given form. Throw JsonError when a value cannot be written.
Json payloadJson(const std::vector<ScopeRecord>& scopes, DateEncoding dates);
Json payloadJson(const StructurePage& page, DateEncoding dates);
Json payloadJson(const AnalysisRecord& analysis, DateEncoding dates);
Json payloadJson(const HistoryComparison& comparison, DateEncoding dates);
// The plan with its own keys, its paths in full; a trash's emptying lists its items (previewPlanJson).
Json payloadJson(const PreparedCleanupPlan& plan, DateEncoding dates);

std::string newRequestID();

// The envelope's keys around a payload already in JSON.
Json envelopeJson(const std::string& schemaVersion, const std::string& requestID, Timestamp generatedAt,
                  const std::optional<std::string>& scanID, Json data, const std::vector<std::string>& warnings,
                  DateEncoding dates);

// The text item holds the compact JSON with sorted keys and ISO-8601 dates, invalid UTF-8 replaced;
// the structured content is the same envelope with dates as seconds since 2001, read back from its
// own text so both carry exactly the same strings.
ToolResult toolResult(const Json& textForm, const Json& structuredForm);

template <class Payload>
Envelope<Payload> Envelope<Payload>::make(std::optional<std::string> scanID, Payload data,
                                          std::vector<std::string> warnings) {
    return Envelope{
        .schemaVersion = kSchemaVersion,
        .requestID = newRequestID(),
        .generatedAt = Timestamp::now(),
        .scanID = std::move(scanID),
        .data = std::move(data),
        .warnings = std::move(warnings),
    };
}

// Throws JsonError when either form cannot be written (a date outside the writable range, a
// number that is not finite).
template <class Payload>
ToolResult toolResult(const Envelope<Payload>& envelope) {
    const auto form = [&](DateEncoding dates) {
        return envelopeJson(envelope.schemaVersion, envelope.requestID, envelope.generatedAt, envelope.scanID,
                            payloadJson(envelope.data, dates), envelope.warnings, dates);
    };
    return toolResult(form(DateEncoding::iso8601), form(DateEncoding::referenceSeconds));
}

} // namespace quorvane::mcp
