#include "app/design/typography.h"

#include <QGuiApplication>

#include "app/design/symbols.h"

namespace quorvane::app {

TextStyle textStyle(TextRole role) noexcept {
    switch (role) {
    case TextRole::panelTitle:
        return {14, QFont::DemiBold};
    case TextRole::panelSubtitle:
        return {11, QFont::Normal};
    case TextRole::control:
        return {11, QFont::Medium};
    case TextRole::facts:
        return {11, QFont::Medium};
    case TextRole::badge:
        return {8, QFont::Bold, 0.8};
    case TextRole::headerVolume:
        return {15, QFont::DemiBold};
    case TextRole::body:
        return {13, QFont::Normal};
    case TextRole::prominentButton:
        return {11, QFont::DemiBold};
    case TextRole::status:
        return {12, QFont::Medium};
    case TextRole::groupCaption:
        return {9, QFont::DemiBold};
    case TextRole::placeholderTitle:
        return {17, QFont::DemiBold};
    case TextRole::placeholderButton:
        return {13, QFont::Medium};
    case TextRole::bannerTitle:
        return {12, QFont::DemiBold};
    case TextRole::bannerMessage:
        return {10, QFont::Normal};
    case TextRole::metricLabel:
        return {10, QFont::Medium};
    case TextRole::metricValue:
        return {19, QFont::DemiBold};
    case TextRole::metricUnit:
        return {10, QFont::DemiBold};
    case TextRole::metricDelta:
        return {9, QFont::Normal};
    case TextRole::sheetTitle:
        return {18, QFont::DemiBold};
    case TextRole::sheetSummary:
        return {12, QFont::Normal};
    case TextRole::sheetSubtitle:
        return {11, QFont::Normal};
    case TextRole::sheetHeading:
        return {12, QFont::DemiBold};
    case TextRole::sheetRowTitle:
        return {11, QFont::DemiBold};
    case TextRole::sheetBody:
        return {11, QFont::Normal};
    case TextRole::sheetNote:
        return {10, QFont::Medium};
    case TextRole::sheetFinePrint:
        return {10, QFont::Normal};
    case TextRole::sheetEmphasis:
        return {10, QFont::DemiBold};
    case TextRole::sheetStepNumber:
        return {10, QFont::Bold};
    case TextRole::sheetCaption:
        return {9, QFont::Normal};
    case TextRole::sheetPath:
        return {9, QFont::Medium};
    case TextRole::sheetColumnTitle:
        return {9, QFont::Bold};
    case TextRole::sheetRowTag:
        return {8, QFont::Bold};
    case TextRole::sheetSafetyTag:
        return {7, QFont::Bold};
    }
    return {13, QFont::Normal};
}

QFont systemFont(int pixels, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont fontFor(TextRole role) {
    const TextStyle style = textStyle(role);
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

} // namespace quorvane::app
