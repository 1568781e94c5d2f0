/*
 * Describes a fixed set of read-only storage tools as JSON and carries out calls to them. tools()
 * assembles each input schema from small property builders, wraps it with schema() and adds the
 * shared annotations through tool(). callTool() compares the requested name with the same
 * literals, hands the arguments to the service and turns exceptions into results; toolResultJson()
 * then writes such a result as JSON. Nothing is kept between calls, so the catalogue and the
 * dispatch agree only as long as their name strings do.
 */
#include "mcp/tool_catalog.h"

#include <cstdint>
#include <exception>

#include "engine/support/error.h"

namespace quorvane::mcp {

namespace {

Json stringProperty(const char* description = nullptr) {
    Json property = {{"type", "string"}};
    // Without a description the key is left out altogether, so the schema never holds a null
    // description.
    if (description != nullptr) {
        property["description"] = description;
    }
    return property;
}

// Both bounds are inclusive, so limitProperty(20) admits 1 to 20. The range is only declared here;
// callTool() does not compare an argument with it.
Json limitProperty(std::int64_t maximum) { return {{"type", "integer"}, {"minimum", 1}, {"maximum", maximum}}; }

Json includePathsProperty() { return {{"type", "boolean"}, {"default", false}}; }

Json scopeProperties() {
    return {{"scan_id", stringProperty("Opaque scan ID from storage_list_scopes")},
            {"root_path", stringProperty("Previously approved and scanned root path")}};
}

Json annotations() {
    return {{"title", "Read-only storage analysis"},
            {"readOnlyHint", true},
            {"destructiveHint", false},
            {"idempotentHint", true},
            {"openWorldHint", false}};
}

Json tool(const char* name, const char* title, const char* description, Json inputSchema) {
    return {{"name", name},
            {"title", title},
            {"description", description},
            {"inputSchema", std::move(inputSchema)},
            {"annotations", annotations()}};
}

// toolResultJson() writes such a result as a content array with one text item and "isError": true,
// without a structuredContent key.
ToolResult failed(std::string text) {
    return ToolResult{
        .content = {ToolTextContent{std::move(text)}}, .structuredContent = std::nullopt, .isError = true};
}

} // namespace

// Because additionalProperties is false, an argument missing from `properties` makes a call
// invalid under the schema. A new argument therefore has to be added to the tool's properties in
// tools() as well as read by the service.
Json schema(const Json& properties, const std::vector<std::string>& required) {
    Json result = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                   {"type", "object"},
                   {"properties", properties},
                   {"additionalProperties", false}};
    if (!required.empty()) {
        result["required"] = required;
    }
    return result;
}

Json tools() {
    Json scopes = Json::object();
    scopes["limit"] = limitProperty(100);
    scopes["include_paths"] = includePathsProperty();

    Json structure = scopeProperties();
    structure["parent_id"] = stringProperty("Parent node ID; defaults to root");
    structure["cursor"] = stringProperty();
    structure["limit"] = limitProperty(200);
    structure["include_paths"] = includePathsProperty();

    Json analysis = scopeProperties();
    analysis["limit"] = limitProperty(20);
    analysis["include_paths"] = includePathsProperty();

    Json preview = scopeProperties();
    preview["action_id"] = stringProperty();
    // Only an action that keeps one of its targets needs it; a cache or trash folder keeps nothing.
    preview["keeper_target_id"] =
        stringProperty("Target ID to keep; required for duplicate actions, not for a cache or trash folder");

    // The names here are repeated in callTool(). A tool added only to this array would be listed,
    // yet calling it would end in the unknown-tool answer.
    return Json::array({
        tool("storage_list_scopes", "List approved storage scopes",
             "Lists only roots already scanned and approved in the native app.", schema(scopes, {})),
        tool("storage_get_structure", "Get paginated storage structure",
             "Returns one level of a stored scan tree, ordered by allocated bytes. Paths are redacted by default.",
             schema(structure, {})),
        tool("storage_analyze_scope", "Analyze a storage scope",
             "Returns deterministic KPIs and ranked cleanup candidates without invoking AI.", schema(analysis, {})),
        tool("storage_compare_history", "Compare two scan times",
             "Compares the latest two stored scans for an approved root.", schema(scopeProperties(), {})),
        tool("storage_preview_cleanup", "Revalidate a cleanup plan",
             "Revalidates exact equality and returns a read-only cleanup preview. MCP never executes it.",
             schema(preview, {"action_id"})),
    });
}

ToolResult callTool(StorageMCPService& service, const std::string& name, const ToolArguments& arguments) {
    try {
        if (name == "storage_list_scopes") {
            // The only branch that unpacks its arguments here; the others pass them on whole. An
            // absent limit becomes 20, and an absent include_paths becomes false, the default that
            // includePathsProperty() declares.
            return service.listScopes(integerArgument(arguments, "limit").value_or(20),
                                      booleanArgument(arguments, "include_paths").value_or(false));
        }
        if (name == "storage_get_structure") {
            return service.structure(arguments);
        }
        if (name == "storage_analyze_scope") {
            return service.analyze(arguments);
        }
        if (name == "storage_compare_history") {
            return service.compareHistory(arguments);
        }
        if (name == "storage_preview_cleanup") {
            return service.previewCleanup(arguments);
        }
    } catch (const Error& error) {
        // This handler has to stay ahead of the std::exception one, so that an Error answers with
        // its description() even if it is a std::exception too.
        return failed(error.description());
    } catch (const std::exception& error) {
        return failed(error.what());
    }
    // Reached only when no name matched, since each branch and each handler returns.
    return failed("Unknown read-only storage tool: " + name);
}

Json toolResultJson(const ToolResult& result) {
    Json content = Json::array();
    for (const ToolTextContent& item : result.content) {
        content.push_back({{"type", "text"}, {"text", item.text}});
    }
    Json json = {{"content", std::move(content)}};
    if (result.structuredContent) {
        json["structuredContent"] = *result.structuredContent;
    }
    // Tests whether the flag is set, not its value: an isError holding false is still written as
    // false.
    if (result.isError) {
        json["isError"] = *result.isError;
    }
    return json;
}

} // namespace quorvane::mcp
