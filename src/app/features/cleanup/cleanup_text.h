#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/next_best_action.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

// Small text and list helpers the cleanup sheets share.
namespace quorvane::app {

// A text of the string table, looked up by itself.
inline std::string cleanupText(const std::string& text) { return QVStrings::text(text, text); }

// A count with the user's digit grouping ("1.234").
inline std::string groupedCount(std::int64_t count) { return NumberLocale::current().integer(count, true); }

// A count followed by its noun, in the singular for exactly one (the table's "<key>.one" and
// "<key>.other"); the count is shown ungrouped, as the plan texts always have.
inline std::string countedText(std::string_view key, std::int64_t count, std::string_view one, std::string_view other,
                               const std::vector<FormatArgument>& more = {}) {
    return QVStrings::plural(key, count, one, other, more, NumberLocale::posix());
}

// The same with the user's digit grouping ("1.234 Dateien").
inline std::string groupedCountText(std::string_view key, std::int64_t count, std::string_view one,
                                    std::string_view other, const std::vector<FormatArgument>& more = {}) {
    return QVStrings::plural(key, count, one, other, more, NumberLocale::current());
}

// The actions' identifiers in list order.
inline std::vector<std::string> actionIDsOf(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> ids;
    ids.reserve(actions.size());
    for (const NextBestAction& action : actions) ids.push_back(action.id);
    return ids;
}

} // namespace quorvane::app
