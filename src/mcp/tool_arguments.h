#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/json.h"

namespace quorvane::mcp {

// A tool call's arguments as the client sent them: a JSON object from property name to value, or
// nothing. An argument counts only when present with the JSON type its property expects; any other
// value counts as absent, never as an error.
using ToolArguments = std::optional<Json>;

std::optional<std::string> stringArgument(const ToolArguments& arguments, std::string_view name);
// A JSON integer (a number written with a fraction or exponent is not one); values beyond the
// signed 64-bit range saturate, since every caller clamps anyway.
std::optional<std::int64_t> integerArgument(const ToolArguments& arguments, std::string_view name);
std::optional<bool> booleanArgument(const ToolArguments& arguments, std::string_view name);

// A paging cursor as an offset: a decimal integer with an optional leading "+" or "-" and nothing
// else, within the signed 64-bit range. Anything else, and any negative value, is 0.
std::int64_t cursorOffset(std::string_view cursor);

} // namespace quorvane::mcp
