#include "app/design/typography.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include "app/design/symbols.h"

namespace quorvane::app {

QFont systemFont(int pixels, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont fontFor(const TextStyle& style) {
    QFont font = systemFont(style.pixels, style.weight);
    if (style.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking);
    return font;
}

QFont symbolFont(int pixels, QFont::Weight weight) {
    QFont font(Symbols::fontFamily());
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont symbolFont(const TextStyle& style) { return symbolFont(style.pixels, style.weight); }

QFont monospaceFont(const TextStyle& style) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(style.pixels);
    return font;
}

} // namespace quorvane::app
