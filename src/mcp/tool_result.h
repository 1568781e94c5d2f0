#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/support/json.h"

namespace quorvane::mcp {

// One text item of a tool result's content.
struct ToolTextContent {
    std::string text;

    bool operator==(const ToolTextContent&) const = default;
};

// What a tool call answers: content items, an optional structured value and an optional error flag.
struct ToolResult {
    std::vector<ToolTextContent> content;
    std::optional<Json> structuredContent;
    std::optional<bool> isError;

    bool operator==(const ToolResult&) const = default;
};

} // namespace quorvane::mcp
