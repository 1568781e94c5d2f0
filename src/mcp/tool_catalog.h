#pragma once

#include <string>
#include <vector>

#include "engine/support/json.h"
#include "mcp/storage_mcp_service.h"
#include "mcp/tool_arguments.h"
#include "mcp/tool_result.h"

namespace quorvane::mcp {

// The input schema of one tool: the 2020-12 dialect, an object of exactly these properties, and a
// "required" list only when something is required.
Json schema(const Json& properties, const std::vector<std::string>& required);

// The five tool descriptions in catalogue order, as tools/list answers them.
Json tools();

// One tools/call: the tool of exactly that name runs on the service. A failure, and a name that is
// no tool's, come back as an error-flagged result holding one text; nothing is thrown.
ToolResult callTool(StorageMCPService& service, const std::string& name, const ToolArguments& arguments);

// A tool result as the protocol writes it: content items, then structuredContent and isError when set.
Json toolResultJson(const ToolResult& result);

} // namespace quorvane::mcp
