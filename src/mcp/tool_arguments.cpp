/*
 * Reads typed values out of a tool call's optional JSON arguments. The typed readers share one
 * lookup, and each checks the JSON type before converting, so a wrong type gives no value and the
 * caller's default applies. Cursors arrive as strings and are parsed separately.
 */
#include "mcp/tool_arguments.h"

#include <charconv>
#include <limits>

namespace quorvane::mcp {

namespace {

const Json* argumentValue(const ToolArguments& arguments, std::string_view name) {
    // Arguments that are missing altogether, or are not an object, behave like an object without
    // the property.
    if (!arguments || !arguments->is_object()) {
        return nullptr;
    }
    const auto it = arguments->find(name);
    return it == arguments->end() ? nullptr : &*it;
}

} // namespace

std::optional<std::string> stringArgument(const ToolArguments& arguments, std::string_view name) {
    const Json* value = argumentValue(arguments, name);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> integerArgument(const ToolArguments& arguments, std::string_view name) {
    const Json* value = argumentValue(arguments, name);
    if (!value) {
        return std::nullopt;
    }
    // Unsigned values are handled first so that 9223372036854775808, one above the signed maximum,
    // is capped at 9223372036854775807 before any signed conversion.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return unsignedValue > maximum ? std::numeric_limits<std::int64_t>::max()
                                       : static_cast<std::int64_t>(unsignedValue);
    }
    if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<bool> booleanArgument(const ToolArguments& arguments, std::string_view name) {
    const Json* value = argumentValue(arguments, name);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::int64_t cursorOffset(std::string_view cursor) {
    // from_chars takes a leading "-" but not "+"; a "+" followed by another sign is no number.
    if (cursor.starts_with('+')) {
        cursor.remove_prefix(1);
        // Without this check "+-3" would lose its plus and be parsed as a number; a lone "+" ends
        // as empty text below.
        if (cursor.starts_with('-')) {
            return 0;
        }
    }
    if (cursor.empty()) {
        return 0;
    }
    std::int64_t offset = 0;
    const char* const end = cursor.data() + cursor.size();
    const auto [stop, error] = std::from_chars(cursor.data(), end, offset);
    // The error covers text with no digits and numbers out of range; the end check rejects
    // trailing text, so "12a" gives 0, not 12.
    if (error != std::errc{} || stop != end) {
        return 0;
    }
    return offset < 0 ? 0 : offset;
}

} // namespace quorvane::mcp
