#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QColor>
#include <QRectF>

#include "app/design/app_appearance.h"
#include "app/features/outline/outline_index.h"
#include "engine/text/number_locale.h"

namespace quorvane::app::OutlineRow {

inline constexpr double kRowHeight = 24;
inline constexpr double kIndentPerLevel = 16;
inline constexpr double kBarWidth = 84;
inline constexpr double kBarHeight = 18;
inline constexpr double kDimmedOpacity = 0.45;
// The tooltip of the child counts (key and German text).
inline constexpr std::string_view kCountsTooltip = "Dateien / Unterordner auf dieser Ebene";
// The same where the folder holds items the list does not show one by one, which it does not count.
inline constexpr std::string_view kCountsWithUnlistedTooltip =
    "Dateien / Unterordner auf dieser Ebene, ohne die nicht einzeln erfassten Elemente";

struct ChildCounts {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    bool unlistedFiles = false; // the folder holds items the list does not show, left out of the counts
    bool shown() const noexcept { return files > 0 || folders > 0; }
    bool operator==(const ChildCounts&) const = default;
};

// The items listed on a node's level: its files and links and its folders and packages; volumes,
// capacity nodes and roll-ups count as neither.
ChildCounts childCounts(const OutlineIndex& index, std::uint32_t node);
// "3 / 12": the localised key "%lld / %lld", files first.
std::string countsText(const ChildCounts& counts);
// The counts' tooltip, through the string table.
std::string countsTooltip(const ChildCounts& counts);
// The icon's symbol name: by kind, then by category.
std::string_view symbol(const ScanNode& node, bool expanded);
// bytes / total, 0 when the total is below 1.
double share(std::int64_t bytes, std::int64_t totalBytes);
// "12,5 %", "3,14 %" in a German locale, "12.5 %" in one with a decimal point; below 0.1 "< 0,1 %"
// (or "< 0.1 %"): every share with the window's one number formatter.
std::string percentText(std::int64_t bytes, std::int64_t totalBytes, const NumberLocale& locale);
// The bar's fill: the bar's width times the share, at least 2.
double fillWidth(std::int64_t bytes, std::int64_t totalBytes);
// The percentage is drawn in white on a fill past 55 %.
bool percentOnFill(std::int64_t bytes, std::int64_t totalBytes);
// Selection (indigo wash) wins over hover; else transparent.
QColor rowBackground(bool selected, bool hovered, ColorScheme scheme);
// The outline's canvas.
QColor canvasColor(ColorScheme scheme);

// Where a row's parts lie, in row coordinates (the row's top left is 0,0), from the row's width,
// its depth and the measured widths of its texts.
struct Layout {
    QRectF chevron;
    QRectF icon;
    QRectF name;   // clipped to the room left; the name is elided to it
    QRectF counts; // empty when the counts are hidden
    QRectF size;
    QRectF bar;

    static Layout compute(double rowWidth, std::uint32_t depth, double nameWidth, double countsWidth, double sizeWidth);
};

} // namespace quorvane::app::OutlineRow
