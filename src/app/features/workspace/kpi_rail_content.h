#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QRectF>

#include "app/design/app_appearance.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/model/cleanup_risk.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The fraction digits of a key figure: 2 strictly between 99 and 100 (so 99.5 does not read as a
// round 100), 0 for a whole number, else 1.
int kpiFractionDigits(double value);
// The value with kpiFractionDigits digits and the locale's grouping: 1234 → "1.234", 99.5 → "99,50".
std::string formatKPIValue(double value, const NumberLocale& locale);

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
};

// The rail card: header row, one tile per key figure, provider row; 10 apart, padded by 14, the
// header row with 2 below it and the provider row with 6 above it.
struct KPIRailLayout {
    static constexpr double kPadding = 14;
    static constexpr double kSpacing = 10;

    QRectF headerRow;
    std::vector<QRectF> tiles;
    QRectF providerRow;
    // The card's height with everything in it.
    double height = 0;

    static KPIRailLayout make(double width, const KPIRailMetrics& metrics, const std::vector<bool>& tileHasDelta);
};

} // namespace quorvane::app
