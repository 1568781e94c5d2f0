#pragma once

#include <cstdint>
#include <string>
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

// A localisable literal with one count: the key carries "%lld", the count is shown ungrouped.
inline std::string countedText(const std::string& key, std::int64_t count) {
    return QVStrings::substitute(QVStrings::text(key, key), {count}, NumberLocale::posix());
}

// The actions' identifiers in list order.
inline std::vector<std::string> actionIDsOf(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> ids;
    ids.reserve(actions.size());
    for (const NextBestAction& action : actions) ids.push_back(action.id);
    return ids;
}

} // namespace quorvane::app
