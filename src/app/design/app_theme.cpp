/*
 * Holds the application's colours and paints its card surface. Category colours and symbols come
 * from one table with a row per file category, and the palette chooses which column of the row is
 * used. Cards and the widget palette depend on the light or dark scheme instead. The functions
 * return fresh values and share only constant data, so they can be called in any order;
 * surfaceCard alone has an effect, on the painter it is given.
 */
#include "app/design/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace quorvane::app::AppTheme {

namespace {

// Components run from 0 to 1, and the alpha is left at its default, which is opaque.
QColor rgb(double red, double green, double blue) { return QColor::fromRgbF(float(red), float(green), float(blue)); }

// One row of the table. cockpit and tiefsee hold plain components, whereas klassisch points to one
// of the named colour functions, so that a change to treemapPink, for example, reaches the classic
// palette without a second edit.
struct CategoryEntry {
    double cockpit[3];
    QColor (*klassisch)();
    double tiefsee[3];
    std::string_view symbol;
};

// In the order of FileCategory. The eight content categories of tiefsee form a ramp in which every
// component grows from one to the next.
const CategoryEntry kCategories[] = {
    {{0.11, 0.45, 0.53}, treemapPink, {0.04, 0.24, 0.42}, "photo.fill"},
    {{0.2, 0.35, 0.58}, treemapViolet, {0.06, 0.3, 0.5}, "film.fill"},
    {{0.35, 0.4, 0.6}, treemapIndigo, {0.09, 0.36, 0.57}, "music.note"},
    {{0.17, 0.48, 0.66}, treemapBlue, {0.12, 0.42, 0.63}, "doc.text.fill"},
    {{0.58, 0.44, 0.19}, treemapAmber, {0.16, 0.48, 0.68}, "archivebox.fill"},
    {{0.14, 0.47, 0.41}, treemapGreen, {0.2, 0.53, 0.72}, "chevron.left.forwardslash.chevron.right"},
    {{0.4, 0.5, 0.27}, treemapLime, {0.26, 0.58, 0.75}, "app.fill"},
    {{0.6, 0.32, 0.24}, treemapCoral, {0.33, 0.63, 0.78}, "externaldrive.fill"},
    {{0.29, 0.34, 0.41}, treemapSlate, {0.24, 0.31, 0.4}, "gearshape.fill"},
    {{0.36, 0.43, 0.51}, treemapSteel, {0.3, 0.4, 0.5}, "doc.fill"},
    // freeSpace: the colours of system.
    {{0.29, 0.34, 0.41}, treemapSlate, {0.24, 0.31, 0.4}, "circle.dashed"},
};

// Finds the row by the category's numeric value, so rows must keep the enum's order. A value past
// the table, including a negative one that the cast turns into a huge index, falls back to the row
// of `other`. A category added without a row would therefore silently look like `other`.
const CategoryEntry& entry(FileCategory category) {
    const auto index = static_cast<std::size_t>(category);
    return kCategories[index < std::size(kCategories) ? index : static_cast<std::size_t>(FileCategory::other)];
}

} // namespace

QColor teal() { return rgb(0.0, 0.78, 0.42); }
QColor cyan() { return rgb(0.12, 0.56, 1.0); }
QColor indigo() { return rgb(0.2, 0.45, 0.95); }
QColor violet() { return rgb(0.62, 0.3, 1.0); }
QColor magenta() { return rgb(1.0, 0.18, 0.33); }
QColor amber() { return rgb(1.0, 0.72, 0.0); }
QColor red(ColorScheme scheme) { return scheme == ColorScheme::dark ? rgb(1.0, 0.271, 0.227) : rgb(1.0, 0.231, 0.188); }
QColor treemapPink() { return rgb(0.839, 0.122, 0.412); }
QColor treemapViolet() { return rgb(0.49, 0.196, 0.831); }
QColor treemapIndigo() { return rgb(0.275, 0.329, 0.847); }
QColor treemapBlue() { return rgb(0.031, 0.486, 0.741); }
QColor treemapAmber() { return rgb(0.659, 0.373, 0.0); }
QColor treemapGreen() { return rgb(0.0, 0.494, 0.376); }
QColor treemapLime() { return rgb(0.306, 0.49, 0.0); }
QColor treemapCoral() { return rgb(0.796, 0.231, 0.169); }
QColor treemapSlate() { return rgb(0.278, 0.329, 0.416); }
QColor treemapSteel() { return rgb(0.133, 0.435, 0.612); }

QColor categoryColor(FileCategory category, TreemapPalette palette) {
    const CategoryEntry& e = entry(category);
    switch (palette) {
    case TreemapPalette::klassisch:
        return e.klassisch();
    case TreemapPalette::tiefsee:
        return rgb(e.tiefsee[0], e.tiefsee[1], e.tiefsee[2]);
    // opsCockpit leaves the switch for the return below it, which also catches a value that
    // matches no enumerator. The function thus returns a colour on every path.
    case TreemapPalette::opsCockpit:
        break;
    }
    return rgb(e.cockpit[0], e.cockpit[1], e.cockpit[2]);
}

std::string_view categorySymbol(FileCategory category) noexcept { return entry(category).symbol; }

// Both colours are translucent, so what lies behind a card shows through: the fill covers 80 % in
// dark and 86 % in light. The look of a card therefore depends on what was painted before it.
CardColors cardColors(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        return CardColors{QColor::fromRgbF(0.088f, 0.088f, 0.088f, 0.8f), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f)};
    }
    return CardColors{QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.86f), QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.075f)};
}

// The fill goes first so that the inner half of the stroke lies on top of it. A card 100 wide
// paints 101 wide, half a unit beyond each side, so a caller that clips to the rectangle loses the
// outer half of the line.
void surfaceCard(QPainter& painter, const QRectF& rect, ColorScheme scheme, double cornerRadius) {
    const CardColors colors = cardColors(scheme);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    // Saving and restoring keeps the antialiasing hint from leaking into whatever the caller
    // paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(shape, colors.fill);
    // Centred on the edge, as the fill's outline: half the line lies outside the rectangle.
    QPen pen(colors.stroke, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    painter.strokePath(shape, pen);
    painter.restore();
}

// The Window colours lie far from the middle lightness of 128, at about 32 in dark and 243 in
// light. colorSchemeFrom relies on that gap when it has to tell the scheme from a palette, so keep
// them clearly on their sides.
QPalette applicationPalette(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = dark ? QColor(30, 31, 34) : QColor(242, 243, 245);
    const QColor base = dark ? QColor(22, 23, 25) : QColor(255, 255, 255);
    const QColor alternate = dark ? QColor(38, 39, 43) : QColor(234, 236, 239);
    const QColor text = dark ? QColor(236, 237, 240) : QColor(28, 29, 32);
    const QColor button = dark ? QColor(44, 45, 50) : QColor(250, 250, 252);
    const QColor disabled = dark ? QColor(120, 122, 128) : QColor(150, 152, 158);

    QPalette palette;
    // setColor without a colour group sets the role for the active, inactive and disabled groups
    // at once.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternate);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, magenta());
    palette.setColor(QPalette::Highlight, indigo());
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(QPalette::Link, cyan());
    palette.setColor(QPalette::Light, dark ? QColor(70, 72, 78) : QColor(255, 255, 255));
    palette.setColor(QPalette::Midlight, dark ? QColor(56, 58, 63) : QColor(228, 230, 234));
    palette.setColor(QPalette::Mid, dark ? QColor(48, 50, 54) : QColor(200, 202, 208));
    palette.setColor(QPalette::Dark, dark ? QColor(16, 17, 19) : QColor(160, 162, 168));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // This must follow the calls above, which would otherwise overwrite the disabled group with
    // the normal text colour. Only the three text roles are greyed; a disabled widget keeps the
    // other colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

} // namespace quorvane::app::AppTheme
