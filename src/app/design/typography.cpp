#include "app/design/typography.h"

#include <QFontDatabase>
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
    case TextRole::metricNote:
        return {10, QFont::Normal};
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
    case TextRole::sheetButton:
        return {13, QFont::Medium};
    case TextRole::sheetProminentButton:
        return {13, QFont::DemiBold};
    case TextRole::sheetMetricCaption:
        return {9, QFont::Medium};
    case TextRole::sheetMetricFigure:
        return {12, QFont::DemiBold};
    case TextRole::sheetStepper:
        return {15, QFont::Medium};
    case TextRole::sheetLargeTitle:
        return {19, QFont::DemiBold};
    case TextRole::sheetSectionTitle:
        return {13, QFont::DemiBold};
    case TextRole::sheetFormRow:
        return {12, QFont::Normal};
    case TextRole::sheetMonospace:
        return {10, QFont::Normal};
    case TextRole::adviceText:
        return {12, QFont::Normal};
    case TextRole::contextMenuSymbol:
        return {14, QFont::Normal};
    case TextRole::sheetCardTitle:
        return {14, QFont::DemiBold};
    case TextRole::sheetFailureTitle:
        return {15, QFont::DemiBold};
    case TextRole::sheetBodyEmphasis:
        return {11, QFont::Medium};
    case TextRole::sheetFormRowTitle:
        return {12, QFont::DemiBold};
    case TextRole::sheetFileName:
        return {10, QFont::Medium};
    case TextRole::toolbarOption:
        return {11, QFont::DemiBold};
    case TextRole::toolbarOptionItem:
        return {11, QFont::Normal};
    case TextRole::toolbarChip:
        return {10, QFont::DemiBold};
    case TextRole::toolbarStat:
        return {10, QFont::Medium};
    case TextRole::toolbarCaption:
        return {10, QFont::DemiBold};
    case TextRole::popoverTitle:
        return {14, QFont::DemiBold};
    case TextRole::popoverHint:
        return {10, QFont::Normal};
    case TextRole::bannerSymbol:
        return {13, QFont::DemiBold};
    case TextRole::bannerHeadline:
        return {11, QFont::DemiBold};
    case TextRole::bannerStatus:
        return {10, QFont::Normal};
    case TextRole::bannerFailure:
        return {10, QFont::Medium};
    case TextRole::bannerAlert:
        return {11, QFont::Medium};
    case TextRole::cardName:
        return {13, QFont::DemiBold};
    case TextRole::cardPath:
        return {10, QFont::Normal};
    case TextRole::cardSize:
        return {13, QFont::DemiBold};
    case TextRole::cardSecondarySize:
        return {9, QFont::Medium};
    case TextRole::cardDetail:
        return {11, QFont::Medium};
    case TextRole::cardSymbol:
        return {11, QFont::Medium};
    case TextRole::cardKindSymbol:
        return {11, QFont::DemiBold};
    case TextRole::panelSymbol:
        return {12, QFont::Normal};
    case TextRole::breadcrumbChevron:
        return {8, QFont::Bold};
    case TextRole::panelCaption:
        return {10, QFont::Normal};
    case TextRole::placeholderHeading:
        return {12, QFont::DemiBold};
    case TextRole::selectionSummary:
        return {11, QFont::DemiBold};
    case TextRole::bandHeader:
        return {10, QFont::DemiBold};
    case TextRole::bandCount:
        return {9, QFont::DemiBold};
    case TextRole::bandCaption:
        return {9, QFont::Normal};
    case TextRole::bandRowTitle:
        return {11, QFont::DemiBold};
    case TextRole::bandAdvisoryTitle:
        return {12, QFont::DemiBold};
    case TextRole::bandDetail:
        return {10, QFont::Normal};
    case TextRole::bandMonospace:
        return {9, QFont::Normal};
    case TextRole::outlineChevron:
        return {9, QFont::Bold};
    case TextRole::outlineSymbol:
        return {11, QFont::Normal};
    case TextRole::outlineName:
        return {11, QFont::Normal};
    case TextRole::outlineSelectedName:
        return {11, QFont::DemiBold};
    case TextRole::outlineCounts:
        return {9, QFont::Normal};
    case TextRole::outlineSize:
        return {11, QFont::Medium};
    case TextRole::outlinePercent:
        return {9, QFont::DemiBold};
    case TextRole::theaterStage:
        return {15, QFont::DemiBold};
    case TextRole::theaterValue:
        return {17, QFont::DemiBold};
    case TextRole::theaterCaption:
        return {9, QFont::Medium};
    case TextRole::theaterPath:
        return {10, QFont::Normal};
    case TextRole::theaterButton:
        return {11, QFont::Normal};
    case TextRole::theaterSymbol:
        return {10, QFont::DemiBold};
    case TextRole::canvasHeader:
        return {10, QFont::DemiBold};
    case TextRole::canvasLabel:
        return {8, QFont::DemiBold};
    case TextRole::canvasSymbol:
        return {8, QFont::DemiBold};
    case TextRole::canvasCaption:
        return {9, QFont::Medium};
    case TextRole::canvasFlowLabel:
        return {9, QFont::DemiBold};
    case TextRole::canvasRowSymbol:
        return {10, QFont::Normal};
    case TextRole::canvasRowName:
        return {11, QFont::DemiBold};
    case TextRole::canvasRowBytes:
        return {11, QFont::Medium};
    case TextRole::diffColumnTitle:
        return {10, QFont::DemiBold};
    case TextRole::diffRowName:
        return {11, QFont::Medium};
    case TextRole::diffRowPath:
        return {9, QFont::Normal};
    case TextRole::diffRowSize:
        return {10, QFont::Medium};
    case TextRole::diffText:
        return {11, QFont::Normal};
    case TextRole::diffMonospace:
        return {11, QFont::Normal};
    case TextRole::diffCardTitle:
        return {10, QFont::Bold};
    case TextRole::diffCardFigure:
        return {12, QFont::Medium};
    case TextRole::diffCardLine:
        return {10, QFont::Normal};
    case TextRole::diffCardEmphasis:
        return {10, QFont::Medium};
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

QFont symbolFont(TextRole role) {
    const TextStyle style = textStyle(role);
    return symbolFont(style.pixels, style.weight);
}

QFont monospaceFont(TextRole role) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(textStyle(role).pixels);
    return font;
}

} // namespace quorvane::app
