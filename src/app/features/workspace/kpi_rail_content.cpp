/*
 * Formats the rail's key figures, picks colours and symbols, and computes the rectangles of the
 * rail card from measured text heights. KPIRailLayout::make stacks header, tiles, notes and
 * provider row, and asks KPITileLayout and KPINoteLayout only for heights. The make functions of
 * those two then place the contents of one tile or note, in coordinates that start at its own top
 * left corner. Each height function therefore has to add up the same parts as its make function,
 * or the contents would not fit the rectangle the rail reserved.
 */
#include "app/features/workspace/kpi_rail_content.h"

#include <algorithm>

#include "app/design/app_theme.h"
#include "app/features/shared/foreground_styles.h"
#include "app/state/share_figure.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::string formatKPIValue(double value, const NumberLocale& locale) {
    return locale.fixed(value, keyFigureFractionDigits(value), true);
}

// Only a unit of exactly "%" takes the share path; the unit itself is not appended here.
std::string formatKPIValue(double value, std::string_view unit, const NumberLocale& locale) {
    return unit == "%" ? shareFigure(value, locale) : formatKPIValue(value, locale);
}

QColor kpiToneColor(std::optional<CleanupRisk> tone, ColorScheme scheme) {
    if (!tone) return AppTheme::indigo();
    switch (*tone) {
    case CleanupRisk::nearZero:
        return AppTheme::teal();
    case CleanupRisk::conditionalLow:
        return AppTheme::cyan();
    case CleanupRisk::review:
        return AppTheme::amber();
    case CleanupRisk::protected_:
        return secondaryForeground(scheme);
    }
    return AppTheme::indigo();
}

QColor kpiTileFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                       : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
}

std::string_view kpiProviderSymbol(AIProviderKind provider) noexcept {
    return isLocal(provider) ? "laptopcomputer" : "sparkles";
}

QColor kpiProviderColor(AIProviderKind provider, ColorScheme scheme) {
    return provider == AIProviderKind::disabled ? secondaryForeground(scheme) : AppTheme::indigo();
}

// With label 14, value 20 and delta 12 the column is 36, or 50 with the delta, so the tile is 56
// or 70 high. The icon sets the minimum of 49.
double KPITileLayout::height(const KPIRailMetrics& metrics, bool hasDelta) {
    double column = metrics.labelHeight + kLineSpacing + metrics.valueHeight;
    if (hasDelta) column += kLineSpacing + metrics.deltaHeight;
    return std::max(kIconSize, column) + 2 * kPadding;
}

KPITileLayout KPITileLayout::make(double width, const KPIRailMetrics& metrics, bool hasDelta) {
    KPITileLayout layout;
    // Icon and text column are both centred on this line, so the shorter one gets equal space
    // above and below.
    const double middle = height(metrics, hasDelta) / 2;
    layout.icon = QRectF(kPadding, middle - kIconSize / 2, kIconSize, kIconSize);
    const double left = layout.icon.right() + kSpacing;
    // The text starts at 10 + 29 + 11 = 50; a tile narrower than 60 gets zero width rather than a
    // negative one.
    const double textWidth = std::max(0.0, width - kPadding - left);
    double column = metrics.labelHeight + kLineSpacing + metrics.valueHeight;
    if (hasDelta) column += kLineSpacing + metrics.deltaHeight;
    const double top = middle - column / 2;
    layout.label = QRectF(left, top, textWidth, metrics.labelHeight);
    layout.value = QRectF(left, layout.label.bottom() + kLineSpacing, textWidth, metrics.valueHeight);
    if (hasDelta) layout.delta = QRectF(left, layout.value.bottom() + kLineSpacing, textWidth, metrics.deltaHeight);
    return layout;
}

// The value stands beside the label here, so its height competes with the column instead of adding
// to it: label 14, value 20 and delta 12 give 32, or 38 with the delta.
double KPITileLayout::compactHeight(const KPIRailMetrics& metrics, bool hasDelta) {
    double column = metrics.labelHeight;
    if (hasDelta) column += kLineSpacing + metrics.deltaHeight;
    return std::max({kCompactIconSize, column, metrics.valueHeight}) + 2 * kCompactPaddingY;
}

KPITileLayout KPITileLayout::makeCompact(double width, const KPIRailMetrics& metrics, bool hasDelta,
                                         double valueWidth) {
    KPITileLayout layout;
    const double middle = compactHeight(metrics, hasDelta) / 2;
    layout.icon = QRectF(kCompactPaddingX, middle - kCompactIconSize / 2, kCompactIconSize, kCompactIconSize);
    const double right = width - kCompactPaddingX;
    // The value is served before the label. In a tile 200 wide the icon ends at 30 and the right
    // edge is 192, so the value gets at most 154. The inner max keeps the upper bound from
    // dropping below zero, which std::clamp does not allow.
    const double shownValue = std::clamp(valueWidth, 0.0, std::max(0.0, right - layout.icon.right() - kCompactSpacing));
    layout.value = QRectF(right - shownValue, middle - metrics.valueHeight / 2, shownValue, metrics.valueHeight);
    const double left = layout.icon.right() + kCompactSpacing;
    // A value 60 wide in that tile starts at 132 and leaves 86 for the label; one that takes all
    // 154 leaves zero.
    const double textWidth = std::max(0.0, layout.value.left() - kCompactSpacing - left);
    double column = metrics.labelHeight;
    if (hasDelta) column += kLineSpacing + metrics.deltaHeight;
    const double top = middle - column / 2;
    layout.label = QRectF(left, top, textWidth, metrics.labelHeight);
    if (hasDelta) layout.delta = QRectF(left, layout.label.bottom() + kLineSpacing, textWidth, metrics.deltaHeight);
    return layout;
}

std::string_view kpiNoteSymbol(AnalysisNoteKind kind) {
    return kind == AnalysisNoteKind::information ? "lightbulb" : "exclamationmark.triangle";
}

// Paddings, icon and gap take 40, so a card 300 wide wraps its text at 260. The rail measures
// notes at this same width, which keeps the measured height valid for the rectangle built in make.
double KPINoteLayout::textWidth(double width) { return std::max(0.0, width - 2 * kPadding - kIconSize - kSpacing); }

double KPINoteLayout::height(double textHeight) { return std::max(kIconSize, textHeight) + 2 * kPadding; }

KPINoteLayout KPINoteLayout::make(double width, double textHeight) {
    KPINoteLayout layout;
    // The symbol stands by the first line, the text runs on below it.
    layout.icon = QRectF(kPadding, kPadding, kIconSize, kIconSize);
    layout.text = QRectF(layout.icon.right() + kSpacing, kPadding, textWidth(width), textHeight);
    return layout;
}

KPIRailLayout KPIRailLayout::make(double width, const KPIRailMetrics& metrics, const std::vector<bool>& tileHasDelta,
                                  double maxHeight, double scrollBarWidth, const KPIRailNotes& notes) {
    // Lays out the whole card for one combination of density and scrolling. Each attempt measures
    // the notes anew, because the scroll bar narrows their text and can add lines.
    const auto build = [&](bool compact, bool scrolls) {
        KPIRailLayout layout;
        layout.compact = compact;
        layout.scrolls = scrolls;
        const double inner = std::max(0.0, width - 2 * kPadding);
        // Only tiles and notes give way to the scroll bar; header and provider row keep the full
        // inner width.
        const double tileWidth = std::max(0.0, inner - (scrolls ? scrollBarWidth : 0));
        const double spacing = compact ? kCompactSpacing : kSpacing;
        double y = kPadding;
        layout.headerRow = QRectF(kPadding, y, inner, metrics.headerRowHeight);
        y = layout.headerRow.bottom() + 2;
        const double tilesTop = y;
        for (const bool hasDelta : tileHasDelta) {
            // The gap comes before each tile, so the first one sits 12 below the header row, or 8
            // when compact.
            y += spacing;
            const double h =
                compact ? KPITileLayout::compactHeight(metrics, hasDelta) : KPITileLayout::height(metrics, hasDelta);
            layout.tiles.emplace_back(kPadding, y, tileWidth, h);
            y = layout.tiles.back().bottom();
        }
        if (notes.count > 0) {
            y += kSpacing;
            layout.notesTitle = QRectF(kPadding, y, tileWidth, metrics.labelHeight);
            y = layout.notesTitle->bottom();
            const double textWidth = KPINoteLayout::textWidth(tileWidth);
            for (std::size_t i = 0; i < notes.count; ++i) {
                y += kNoteSpacing;
                // Without a measuring function the text counts as zero high and the note shrinks
                // to its icon and padding, 32.
                const double text = notes.textHeight ? notes.textHeight(i, textWidth) : 0;
                layout.notes.emplace_back(kPadding, y, tileWidth, KPINoteLayout::height(text));
                y = layout.notes.back().bottom();
            }
        }
        // The provider row and the padding below it stay whole; the tiles take what is left.
        const double below = kSpacing + 6 + metrics.providerRowHeight + kPadding;
        // Without scrolling the area ends at the last tile or note. With scrolling, a maxHeight of
        // 400 and a provider row of 20 make below 50, so the area ends at 350 and the card is
        // exactly 400 high. If even the fixed rows do not fit, the area drops to zero height and
        // the card exceeds maxHeight.
        double tilesBottom = y;
        if (scrolls) tilesBottom = std::max(tilesTop, maxHeight - below);
        layout.tileArea = QRectF(kPadding, tilesTop, inner, tilesBottom - tilesTop);
        layout.providerRow = QRectF(kPadding, tilesBottom + kSpacing + 6, inner, metrics.providerRowHeight);
        layout.height = layout.providerRow.bottom() + kPadding;
        return layout;
    };
    // The roomiest layout that fits wins; the scrolling one is the last resort and is returned
    // without a check.
    KPIRailLayout regular = build(false, false);
    if (regular.height <= maxHeight) return regular;
    KPIRailLayout compact = build(true, false);
    if (compact.height <= maxHeight) return compact;
    return build(true, true);
}

} // namespace quorvane::app
