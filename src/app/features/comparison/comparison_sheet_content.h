#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/path_comparison_result.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// One key-figure tile: caption and formatted figure.
struct ComparisonMetricContent {
    std::string label;
    std::string value;
};

// One row of the largest exact overlaps.
struct ComparisonGroupRow {
    std::string fileName; // last component of the first left path, or "Datei"
    std::string counts;   // "2 ↔ 3"
    std::string bytes;    // the group's matched bytes
};

// One side's card above its map.
struct ComparisonScopeContent {
    std::string title;    // the root name, verbatim
    std::string subtitle; // "<bytes> · <count> Dateien"
};

// Every text of the two-scope comparison sheet.
struct ComparisonSheetContent {
    std::string title;
    std::string subtitle;
    std::string closeAccessibleName;
    std::array<ComparisonMetricContent, 4> metrics;
    ComparisonScopeContent left;
    ComparisonScopeContent right;
    std::string groupsHeading;
    // Only without groups.
    std::optional<std::string> noMatchLine;
    // At most the first five groups, in stored order.
    std::vector<ComparisonGroupRow> groups;
};

// "0", "+n" or "−n" (U+2212) with the locale's grouping.
std::string comparisonSignedCount(std::int64_t value, const NumberLocale& locale);
// "0 B", "+<bytes>" or "−<bytes>".
std::string comparisonSignedBytes(std::int64_t value, const NumberLocale& locale);

ComparisonSheetContent comparisonSheetContent(const PathComparisonResult& result, const NumberLocale& locale);

// Groups shown in the overlap card.
inline constexpr std::size_t kComparisonShownGroups = 5;
// The sheet's designed size, which it keeps wherever its window has room.
inline constexpr int kComparisonSheetWidth = 1040;
inline constexpr int kComparisonSheetHeight = 760;
// The least size it shrinks to over a smaller window: the tiles, the overlap card's five rows and
// scope maps still large enough to read.
inline constexpr int kComparisonSheetMinimumWidth = 760;
inline constexpr int kComparisonSheetMinimumHeight = 560;

} // namespace quorvane::app
