#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "app/core/treemap_options.h"
#include "app/design/app_appearance.h"
#include "app/design/treemap_palette.h"
#include "engine/model/scan_node.h"

class QPainter;

namespace quorvane::app {

// What the sunburst and the icicle colour and mark by, besides their slices.
struct RadialStyle {
    ColorScheme scheme = ColorScheme::light;
    TreemapColorMode colorMode = TreemapColorMode::category;
    TreemapLabelMode labelMode = TreemapLabelMode::name;
    AppTheme::TreemapPalette palette = AppTheme::TreemapPalette::opsCockpit;
    std::optional<std::string> hoveredNodeID;
    std::optional<std::string> selectedNodeID;
    std::optional<std::string> zoomRootID;
    const std::set<std::string>* relatedNodeIDs = nullptr;
};

// One filled and outlined shape: a segment, a block or the centre disc.
struct RadialShape {
    QPainterPath path;
    QColor fill;
    QColor stroke;
    // Stroked a second time, 2 points wide in white.
    bool selected = false;
    // The node the shape stands for; none for the disc.
    std::optional<std::uint32_t> node;
};

// One text: centred on its box's centre without clipping, or wrapped and cut inside the box.
struct RadialText {
    QString text;
    QFont font;
    QColor color;
    QRectF box;
    bool wrapped = false;
    // The node whose shape the text lies in; none for the centre's texts.
    std::optional<std::uint32_t> node;
};

// A frame of either view: every shape, then every text above them.
struct RadialDrawList {
    std::vector<RadialShape> shapes;
    std::vector<RadialText> texts;
};

// Free space is grey; every other node takes the colour mode's colour.
QColor radialBaseColor(const ScanNode& node, const RadialStyle& style);
// 1 for the hovered and the related nodes, 0.24 for the others while a related set is shown, else
// fading by `fadePerDepth` with each level.
double radialOpacity(const ScanNode& node, std::int64_t depth, double fadePerDepth, const RadialStyle& style);
// The 1-point outline of every shape.
QColor radialStroke(ColorScheme scheme);

void paintRadialDrawList(QPainter& painter, const RadialDrawList& list, const QColor& background);

} // namespace quorvane::app
