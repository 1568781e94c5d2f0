#pragma once

#include <string_view>

#include <QColor>
#include <QPalette>
#include <QRectF>

#include "app/design/app_appearance.h"
#include "app/design/treemap_palette.h"
#include "engine/model/file_category.h"

class QPainter;

namespace quorvane::app::AppTheme {

// Named colours, opaque sRGB.
QColor teal();
QColor cyan();
QColor indigo();
QColor violet();
QColor magenta();
QColor amber();
// The system's standard red of a scheme (the memory banner's critical tone).
QColor red(ColorScheme scheme);
QColor treemapPink();
QColor treemapViolet();
QColor treemapIndigo();
QColor treemapBlue();
QColor treemapAmber();
QColor treemapGreen();
QColor treemapLime();
QColor treemapCoral();
QColor treemapSlate();
QColor treemapSteel();

// The fill of a file category in a palette; freeSpace always takes the colour of system.
QColor categoryColor(FileCategory category, TreemapPalette palette);
// The symbol name of a file category (see Symbols for its glyph); the same in every palette.
std::string_view categorySymbol(FileCategory category) noexcept;

// The card surface behind panels, tiles and sheets: a rounded fill and a 1 pt stroke per scheme.
// The corners are circular arcs of the given radius. The content is neither padded nor clipped.
struct CardColors {
    QColor fill;
    QColor stroke;
};
CardColors cardColors(ColorScheme scheme);
void surfaceCard(QPainter& painter, const QRectF& rect, ColorScheme scheme, double cornerRadius);

// The widget palette of a scheme, for the Fusion style.
QPalette applicationPalette(ColorScheme scheme);

} // namespace quorvane::app::AppTheme
