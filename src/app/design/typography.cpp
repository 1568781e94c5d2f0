/*
 * Builds the QFont objects for text, symbols and fixed-width figures from a size, weight and
 * tracking.
 */
#include "app/design/typography.h"

#include <cmath>

#include <QFontDatabase>
#include <QGuiApplication>

#include "app/design/symbols.h"

namespace quorvane::app {

QFont fontAtComputedSize(double pixels, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // Points are pixels at ratio 1 here, as everywhere in the views; a fraction needs a point size.
    if (std::floor(pixels) == pixels) {
        // setPixelSize takes whole numbers and rejects zero or less, so sizes must be positive.
        font.setPixelSize(static_cast<int>(pixels));
    } else {
        // Converts at 96 pixels to 72 points: 10.5 pixels become 7.875 points.
        font.setPointSizeF(pixels * 72.0 / 96.0);
    }
    font.setWeight(weight);
    return font;
}

QFont fontFor(const TextStyle& style) {
    QFont font = fontAtComputedSize(style.pixels, style.weight);
    // Without tracking, the application font's own letter spacing is left as it is.
    if (style.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    return font;
}

QFont symbolFont(int pixels, QFont::Weight weight) {
    // The text drawn with this font must come from Symbols::text(), whose characters belong to
    // this family.
    QFont font(Symbols::fontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont symbolFont(const TextStyle& style) { return symbolFont(style.pixels, style.weight); }

QFont monospaceFont(const TextStyle& style) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(style.pixels);
    font.setWeight(style.weight);
    return font;
}

} // namespace quorvane::app
