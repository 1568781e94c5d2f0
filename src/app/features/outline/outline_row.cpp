/*
 * Turns one tree node and its byte count into what an outline row shows: texts, symbol name, bar
 * fill, colours and rectangles. The functions keep no state, so the renderer may call them in any
 * order and cache the results. Share, percentage and bar width all treat a total below 1 as a
 * share of 0. Layout::compute takes text widths measured by the caller and gives back rectangles
 * relative to the row's own corner.
 */
#include "app/features/outline/outline_row.h"

#include <algorithm>
#include <cstdio>

#include "app/design/app_theme.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app::OutlineRow {

namespace {

constexpr double kOutlineMarginX = 12;
constexpr double kOutlineMarginY = 3;
constexpr double kOutlineSpacing = 8;
constexpr double kOutlineChevronSide = 14;
constexpr double kOutlineIconWidth = 14;
constexpr double kOutlineSpacerMin = 12;
constexpr double kOutlineThreshold = 0.1; // percent: below it only "< 0.1 %" is said

} // namespace

ChildCounts childCounts(const OutlineIndex& index, std::uint32_t node) {
    return {index.fileChildren(node), index.folderChildren(node), index.countsUnlistedFiles(node)};
}

std::string countsText(const ChildCounts& counts) {
    return QVStrings::format("%lld / %lld", "%lld / %lld", {counts.files, counts.folders});
}

std::string countsTooltip(const ChildCounts& counts) {
    const std::string_view tip = counts.unlistedFiles ? kCountsWithUnlistedTooltip : kCountsTooltip;
    return QVStrings::text(tip, tip);
}

// The kind decides first, and kinds without a case there fall through to the category. Only
// directories and roll-ups react to expanded.
std::string_view symbol(const ScanNode& node, bool expanded) {
    switch (node.kind) {
    case NodeKind::rollUp:
    case NodeKind::directory:
        return expanded ? "folder.fill" : "folder";
    case NodeKind::package:
        return "shippingbox.fill";
    case NodeKind::symlink:
        return "arrow.triangle.turn.up.right.circle";
    case NodeKind::capacityFree:
        return "circle.dashed";
    default:
        break;
    }
    switch (node.category) {
    case FileCategory::photos:
        return "photo.fill";
    case FileCategory::video:
        return "film.fill";
    case FileCategory::audio:
        return "music.note";
    case FileCategory::documents:
        return "doc.text.fill";
    case FileCategory::archives:
        return "archivebox.fill";
    case FileCategory::developer:
        return "chevron.left.forwardslash.chevron.right";
    case FileCategory::applications:
        return "app.fill";
    case FileCategory::backups:
        return "externaldrive.fill";
    case FileCategory::system:
        return "gearshape.fill";
    case FileCategory::other:
        return "doc.fill";
    case FileCategory::freeSpace:
        return "circle.dashed";
    }
    return "doc.fill";
}

double share(std::int64_t bytes, std::int64_t totalBytes) {
    if (totalBytes < 1) return 0;
    return static_cast<double>(bytes) / static_cast<double>(totalBytes);
}

// The branch is picked before rounding: 1 of 8 bytes is 12.5 and gets one decimal, 9.996 still
// gets two. 1 of 2000 is 0.05 and gives the "<" text, as does an empty total. The printed limit
// comes from kOutlineThreshold and the comparison from its own 0.1, so change both together.
std::string percentText(std::int64_t bytes, std::int64_t totalBytes, const NumberLocale& locale) {
    const double p = totalBytes < 1 ? 0 : static_cast<double>(bytes) / static_cast<double>(totalBytes) * 100;
    if (p >= 10) return locale.fixed(p, 1) + " %";
    if (p >= 0.1) return locale.fixed(p, 2) + " %";
    return "< " + locale.fixed(kOutlineThreshold, 1) + " %";
}

// Half the total fills 42 of 84; 1 % would be 0.84 and is raised to 2, so a tiny or empty node
// still shows a sliver.
double fillWidth(std::int64_t bytes, std::int64_t totalBytes) {
    return std::max(kBarWidth * share(bytes, totalBytes), 2.0);
}

bool percentOnFill(std::int64_t bytes, std::int64_t totalBytes) {
    return totalBytes >= 1 && share(bytes, totalBytes) > 0.55;
}

QColor rowBackground(bool selected, bool hovered, ColorScheme scheme) {
    if (selected) {
        QColor wash = AppTheme::indigo();
        wash.setAlphaF(0.18f);
        return wash;
    }
    if (hovered) {
        return scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                           : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
    }
    return Qt::transparent;
}

QColor canvasColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.019f, 0.019f, 0.019f) : QColor(Qt::white);
}

// Places parts from both ends and gives the name what is left. With width 400, depth 1, counts 30
// and size 50, the name starts at 72 and the size at 246, so the name gets at most 246 - 8 - 12 -
// 8 - 38 - 72 = 108.
Layout Layout::compute(double rowWidth, std::uint32_t depth, double nameWidth, double countsWidth, double sizeWidth) {
    Layout layout;
    const double inner = kRowHeight - 2 * kOutlineMarginY;
    const double mid = kRowHeight / 2;
    double x = kOutlineMarginX + depth * kIndentPerLevel;
    layout.chevron = QRectF(x, mid - kOutlineChevronSide / 2, kOutlineChevronSide, kOutlineChevronSide);
    x += kOutlineChevronSide + kOutlineSpacing;
    layout.icon = QRectF(x, kOutlineMarginY, kOutlineIconWidth, inner);
    x += kOutlineIconWidth + kOutlineSpacing;

    const double barX = rowWidth - kOutlineMarginX - kBarWidth;
    layout.bar = QRectF(barX, mid - kBarHeight / 2, kBarWidth, kBarHeight);
    const double sizeX = barX - kOutlineSpacing - sizeWidth;
    layout.size = QRectF(sizeX, kOutlineMarginY, sizeWidth, inner);

    // The flexible spacer keeps at least its minimum, with the spacing on both of its sides.
    const double countsRoom = countsWidth > 0 ? countsWidth + kOutlineSpacing : 0;
    const double nameRoom = sizeX - kOutlineSpacing - kOutlineSpacerMin - kOutlineSpacing - countsRoom - x;
    // A narrow row makes nameRoom negative; std::clamp needs an upper bound not below the lower
    // one, hence the inner max.
    const double shownName = std::clamp(nameWidth, 0.0, std::max(nameRoom, 0.0));
    layout.name = QRectF(x, kOutlineMarginY, shownName, inner);
    if (countsWidth > 0) {
        layout.counts = QRectF(x + shownName + kOutlineSpacing, kOutlineMarginY, countsWidth, inner);
    }
    return layout;
}

} // namespace quorvane::app::OutlineRow
