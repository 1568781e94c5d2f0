#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QRectF>

#include "app/design/app_appearance.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/model/analysis_note_kind.h"
#include "engine/model/cleanup_risk.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The value with keyFigureFractionDigits digits and the locale's grouping: 1234 → "1.234", 99.5 →
// "99,50".
std::string formatKPIValue(double value, const NumberLocale& locale);
// A tile's value as shown: formatKPIValue, except that a share in percent is shareFigure, as the
// header and the storage strip show it: 99.99994 % reads "> 99,99", not "100,00".
std::string formatKPIValue(double value, std::string_view unit, const NumberLocale& locale);

// A tile's colour by tone: nearZero teal, conditionalLow cyan, review amber, protected the
// secondary foreground, none indigo.
QColor kpiToneColor(std::optional<CleanupRisk> tone, ColorScheme scheme);
// The tile's fill: grey 0.125 in dark, a near-white blue-grey in light.
QColor kpiTileFill(ColorScheme scheme);

// The provider row's icon: a laptop for a local provider, sparkles otherwise; indigo unless the
// advisor is off, then the secondary foreground.
std::string_view kpiProviderSymbol(AIProviderKind provider) noexcept;
QColor kpiProviderColor(AIProviderKind provider, ColorScheme scheme);

// The line heights of the rail's texts, measured by the widget.
struct KPIRailMetrics {
    double headerRowHeight = 0;
    double labelHeight = 0;
    double valueHeight = 0;
    double deltaHeight = 0;
    double providerRowHeight = 0;
};

// One tile: a 29 × 29 icon tile and a text column 11 apart, padded by 10; label, value row and the
// optional delta line 2 apart.
struct KPITileLayout {
    static constexpr double kPadding = 10;
    static constexpr double kIconSize = 29;
    static constexpr double kSpacing = 11;
    static constexpr double kLineSpacing = 2;

    QRectF icon;
    QRectF label;
    QRectF value;
    std::optional<QRectF> delta;

    static double height(const KPIRailMetrics& metrics, bool hasDelta);
    static KPITileLayout make(double width, const KPIRailMetrics& metrics, bool hasDelta);

    // The compact tile of a short window: a 22 × 22 icon tile, the label over the optional delta
    // line, and the value row at the trailing end, padded by 8 across and 5 up and down.
    static constexpr double kCompactPaddingX = 8;
    static constexpr double kCompactPaddingY = 5;
    static constexpr double kCompactIconSize = 22;
    static constexpr double kCompactSpacing = 8;
    static double compactHeight(const KPIRailMetrics& metrics, bool hasDelta);
    // `valueWidth`: the value row's width (value, 3, unit); the label and delta take what it leaves.
    static KPITileLayout makeCompact(double width, const KPIRailMetrics& metrics, bool hasDelta, double valueWidth);
};

// A note's symbol by its kind: only a limit that cut an analysis short wears the warning triangle
// ("exclamationmark.triangle"); information (how the run went) the "lightbulb".
std::string_view kpiNoteSymbol(AnalysisNoteKind kind);

// One of the scan's notes below the tiles: a 16 × 16 symbol beside the note's text wrapped to the
// card's width, 8 apart, padded by 8.
struct KPINoteLayout {
    static constexpr double kPadding = 8;
    static constexpr double kIconSize = 16;
    static constexpr double kSpacing = 8;

    QRectF icon;
    QRectF text;

    // The width the text wraps in on a card `width` wide.
    static double textWidth(double width);
    static double height(double textHeight);
    static KPINoteLayout make(double width, double textHeight);
};

// The scan's notes as the rail lays them out: how many, and the height a note's text takes wrapped
// to a width (measured by the widget).
struct KPIRailNotes {
    std::size_t count = 0;
    std::function<double(std::size_t note, double textWidth)> textHeight;
};

// The rail card: header row, one tile per key figure, provider row; 10 apart, padded by 14, the
// header row with 2 below it and the provider row with 6 above it. The scan's notes follow the
// tiles under a title row of the label's height, 10 below the last tile and 6 apart, and scroll
// with them. Given less height than that takes (a short window), the tiles turn compact, 6 apart;
// when even those do not fit, the card takes the height it is given and its tiles and notes scroll
// up and down between the two rows, every tile kept whole.
struct KPIRailLayout {
    static constexpr double kPadding = 14;
    static constexpr double kSpacing = 10;
    static constexpr double kCompactSpacing = 6;
    static constexpr double kNoteSpacing = 6;

    QRectF headerRow;
    // In the card's coordinates as if nothing scrolled.
    std::vector<QRectF> tiles;
    // The notes' title row and cards, like the tiles; no title without notes.
    std::optional<QRectF> notesTitle;
    std::vector<QRectF> notes;
    QRectF providerRow;
    bool compact = false;
    // The part of the card the tiles show in, and whether they scroll there (then `tiles` are
    // narrowed by the scroll bar's width).
    QRectF tileArea;
    bool scrolls = false;
    // The card's height: with everything in it, or the height given when the tiles scroll.
    double height = 0;

    static KPIRailLayout make(double width, const KPIRailMetrics& metrics, const std::vector<bool>& tileHasDelta,
                              double maxHeight = std::numeric_limits<double>::infinity(), double scrollBarWidth = 0,
                              const KPIRailNotes& notes = {});
};

} // namespace quorvane::app
