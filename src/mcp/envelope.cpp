/*
 * Builds the answers of the tools: a payload becomes JSON, is framed with its request data and
 * warnings, and goes out both as text and as structured content. The payloadJson overloads let the
 * envelope template select the writer by payload type. The date encoding is passed down from the
 * top, so one envelope can be written in two date forms.
 */
#include "mcp/envelope.h"

#include "engine/support/uuid.h"
#include "mcp/plan_preview.h"

namespace quorvane::mcp {

Json payloadJson(const std::vector<ScopeRecord>& scopes, DateEncoding dates) {
    Json list = Json::array();
    for (const ScopeRecord& scope : scopes) {
        list.push_back(scope.toJson(dates));
    }
    return list;
}

// The encoding is accepted only so that the template can call each overload the same way.
Json payloadJson(const StructurePage& page, DateEncoding) { return page.toJson(); }

Json payloadJson(const AnalysisRecord& analysis, DateEncoding) { return analysis.toJson(); }

Json payloadJson(const HistoryComparison& comparison, DateEncoding dates) { return comparison.toJson(dates); }

Json payloadJson(const PreparedCleanupPlan& plan, DateEncoding dates) {
    // The date is set after the preview is built, so it takes the requested encoding whatever the
    // preview holds under that key.
    Json json = previewPlanJson(plan);
    json["preparedAt"] = encodeDate(plan.preparedAt, dates);
    return json;
}

std::string newRequestID() { return "req_" + randomUUID(); }

Json envelopeJson(const std::string& schemaVersion, const std::string& requestID, Timestamp generatedAt,
                  const std::optional<std::string>& scanID, Json data, const std::vector<std::string>& warnings,
                  DateEncoding dates) {
    Json json = Json::object();
    put(json, "schema_version", schemaVersion);
    put(json, "request_id", requestID);
    json["generated_at"] = encodeDate(generatedAt, dates);
    putOptional(json, "scan_id", scanID);
    json["data"] = std::move(data);
    put(json, "warnings", warnings);
    return json;
}

ToolResult toolResult(const Json& textForm, const Json& structuredForm) {
    // Json objects keep their keys sorted, so both forms come out in ascending key order.
    return ToolResult{
        .content = {ToolTextContent{dumpCompact(textForm)}},
        .structuredContent = parseJson(dumpCompact(structuredForm)),
        .isError = std::nullopt,
    };
}

} // namespace quorvane::mcp
