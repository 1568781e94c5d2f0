/*
 * Pins the tool list's outward form: the JSON that tools() returns, what callTool() answers to a
 * wrong name, an unmatched request and a wrongly typed argument, and how toolResultJson() writes a
 * result. The expected tools are built from small shared schema fragments and compared as whole
 * JSON values, so an extra, missing or reworded key fails as surely as a wrong one. The call test
 * runs over a history file in a temporary tree into which it puts no scan, which is why its
 * answers are an error and an empty list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mcp/tool_catalog.h"
#include "mcp_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

// These fragments are shared by several expected tools, so a changed word here changes the
// expectation for each tool that uses it.
const Json kScanID = {{"type", "string"}, {"description", "Opaque scan ID from storage_list_scopes"}};
const Json kRootPath = {{"type", "string"}, {"description", "Previously approved and scanned root path"}};
const Json kIncludePaths = {{"type", "boolean"}, {"default", false}};
const Json kPlainString = {{"type", "string"}};

// Both bounds are inclusive in JSON Schema: limitUpTo(20) admits 1 and 20 but neither 0 nor 21.
Json limitUpTo(int maximum) { return {{"type", "integer"}, {"minimum", 1}, {"maximum", maximum}}; }

TEST(ToolCatalog, ListsTheFiveToolsInOrderWithTheirExactSchemas) {
    // Holds only what differs between tools; the loop below adds the schema frame and the
    // annotations they share.
    struct Expected {
        const char* name;
        const char* title;
        const char* description;
        Json properties;
        // Without a value the schema must have no "required" key at all, not an empty array.
        std::optional<Json> required;
    };
    const std::vector<Expected> expected = {
        {"storage_list_scopes",
         "List approved storage scopes",
         "Lists only roots already scanned and approved in the native app.",
         {{"limit", limitUpTo(100)}, {"include_paths", kIncludePaths}},
         std::nullopt},
        {"storage_get_structure",
         "Get paginated storage structure",
         "Returns one level of a stored scan tree, ordered by allocated bytes. Paths are redacted by default.",
         {{"scan_id", kScanID},
          {"root_path", kRootPath},
          {"parent_id", {{"type", "string"}, {"description", "Parent node ID; defaults to root"}}},
          {"cursor", kPlainString},
          {"limit", limitUpTo(200)},
          {"include_paths", kIncludePaths}},
         std::nullopt},
        {"storage_analyze_scope",
         "Analyze a storage scope",
         "Returns deterministic KPIs and ranked cleanup candidates without invoking AI.",
         {{"scan_id", kScanID}, {"root_path", kRootPath}, {"limit", limitUpTo(20)}, {"include_paths", kIncludePaths}},
         std::nullopt},
        {"storage_compare_history",
         "Compare two scan times",
         "Compares the latest two stored scans for an approved root.",
         {{"scan_id", kScanID}, {"root_path", kRootPath}},
         std::nullopt},
        {"storage_preview_cleanup",
         "Revalidate a cleanup plan",
         "Revalidates exact equality and returns a read-only cleanup preview. MCP never executes it.",
         {{"scan_id", kScanID},
          {"root_path", kRootPath},
          {"action_id", kPlainString},
          {"keeper_target_id",
           {{"type", "string"},
            {"description", "Target ID to keep; required for duplicate actions, not for a cache or trash folder"}}}},
         Json::array({"action_id"})},
    };
    // One object, title included, is expected unchanged on every tool.
    const Json annotations = {{"title", "Read-only storage analysis"},
                              {"readOnlyHint", true},
                              {"destructiveHint", false},
                              {"idempotentHint", true},
                              {"openWorldHint", false}};
    const Json listed = tools();
    // Must be an ASSERT: the loop indexes `listed` by the expected count, so a shorter list has to
    // end the test first.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        Json schemaValue = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                            {"type", "object"},
                            {"properties", e.properties},
                            {"additionalProperties", false}};
        // The key is added only when set, because an extra null would make the comparison below
        // fail.
        if (e.required) {
            schemaValue["required"] = *e.required;
        }
        const Json tool = {{"name", e.name},
                           {"title", e.title},
                           {"description", e.description},
                           {"inputSchema", schemaValue},
                           {"annotations", annotations}};
        EXPECT_EQ(listed[i], tool) << e.name; // no output schema, icons or metadata either
    }
}

TEST(ToolCatalog, CallsNeverThrowAndNameAToolExactly) {
    TempTree tree;
    StorageMCPService service(tree.path("history.sqlite"));
    // The name differs from a real tool only in case, which shows that matching is case-sensitive
    // and that the error repeats the name as it was given.
    const ToolResult unknown = callTool(service, "STORAGE_ANALYZE_SCOPE", std::nullopt);
    EXPECT_EQ(
        unknown,
        (ToolResult{{ToolTextContent{"Unknown read-only storage tool: STORAGE_ANALYZE_SCOPE"}}, std::nullopt, true}));
    // An empty object names neither a scan nor a root. The failure comes back as a result with the
    // error flag set and no structured data, not as an exception.
    const ToolResult failed = callTool(service, "storage_analyze_scope", Json::object());
    EXPECT_EQ(failed, (ToolResult{{ToolTextContent{"No approved stored scan matches this request. Open the scope "
                                                   "in the app and scan it first."}},
                                  std::nullopt,
                                  true}));
    // A wrongly typed option does not fail the call: the list still arrives, empty here, with one
    // warning beside it.
    const ToolResult listed = callTool(service, "storage_list_scopes", Json{{"include_paths", "yes"}});
    EXPECT_EQ(dataOf(listed), Json::array());
    EXPECT_EQ(textJson(listed).at("warnings").size(), 1u); // "yes" is no boolean: paths stay redacted
}

TEST(ToolCatalog, AResultIsWrittenWithItsOptionalPartsOnlyWhenSet) {
    // Each case sets at most one optional part. An unset part must leave its key out rather than
    // write null, and the nested braces make "content" an array of one object.
    EXPECT_EQ(toolResultJson(ToolResult{{ToolTextContent{"t"}}, std::nullopt, std::nullopt}),
              (Json{{"content", {{{"type", "text"}, {"text", "t"}}}}}));
    EXPECT_EQ(toolResultJson(ToolResult{{ToolTextContent{"t"}}, Json{{"a", 1}}, std::nullopt}),
              (Json{{"content", {{{"type", "text"}, {"text", "t"}}}}, {"structuredContent", {{"a", 1}}}}));
    EXPECT_EQ(toolResultJson(ToolResult{{ToolTextContent{"t"}}, std::nullopt, true}),
              (Json{{"content", {{{"type", "text"}, {"text", "t"}}}}, {"isError", true}}));
}

} // namespace
