#pragma once

#include <QFont>

namespace quorvane::app {

// A text's size, weight and tracking. Sizes are points of the layout (pixels at ratio 1), in the
// application's system font.
struct TextStyle {
    int pixels = 0;
    QFont::Weight weight = QFont::Normal;
    double tracking = 0; // absolute letter spacing in points

    // The step's weight variants.
    constexpr TextStyle medium() const noexcept { return {pixels, QFont::Medium, tracking}; }
    constexpr TextStyle demiBold() const noexcept { return {pixels, QFont::DemiBold, tracking}; }
    constexpr TextStyle bold() const noexcept { return {pixels, QFont::Bold, tracking}; }
    constexpr TextStyle tracked(double points) const noexcept { return {pixels, weight, points}; }

    friend constexpr bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The type scale: every text of the application's widgets stands on one of these steps, in the
// regular weight or one of the step's variants.
struct TypeScale {
    static constexpr TextStyle micro{7};
    static constexpr TextStyle caption2{8};
    static constexpr TextStyle caption1{9};
    static constexpr TextStyle footnote{10};
    static constexpr TextStyle subheadline{11};
    static constexpr TextStyle callout{12};
    static constexpr TextStyle body{13};
    static constexpr TextStyle headline{14};
    static constexpr TextStyle title3{15};
    static constexpr TextStyle title2{17};
    static constexpr TextStyle title1{18};
    static constexpr TextStyle largeTitle{19};
};

// Widget roles on the scale.
struct TextRole {
    static constexpr TextStyle panelTitle = TypeScale::headline.demiBold();
    static constexpr TextStyle panelSubtitle = TypeScale::subheadline;
    static constexpr TextStyle control = TypeScale::subheadline.medium();
    static constexpr TextStyle facts = TypeScale::subheadline.medium();
    static constexpr TextStyle badge = TypeScale::caption2.bold().tracked(0.8);
    static constexpr TextStyle headerVolume = TypeScale::title3.demiBold();
    static constexpr TextStyle body = TypeScale::body;
    static constexpr TextStyle prominentButton = TypeScale::subheadline.demiBold();
    static constexpr TextStyle status = TypeScale::callout.medium();
    static constexpr TextStyle groupCaption = TypeScale::caption1.demiBold();
    static constexpr TextStyle placeholderTitle = TypeScale::title2.demiBold();
    static constexpr TextStyle placeholderButton = TypeScale::body.medium();
    static constexpr TextStyle bannerTitle = TypeScale::callout.demiBold();
    static constexpr TextStyle bannerMessage = TypeScale::footnote;
    static constexpr TextStyle metricLabel = TypeScale::footnote.medium();
    static constexpr TextStyle metricValue = TypeScale::largeTitle.demiBold();
    static constexpr TextStyle metricUnit = TypeScale::footnote.demiBold();
    static constexpr TextStyle metricDelta = TypeScale::caption1;
    // The cleanup sheets.
    static constexpr TextStyle sheetTitle = TypeScale::title1.demiBold();
    static constexpr TextStyle sheetSummary = TypeScale::callout;
    static constexpr TextStyle sheetSubtitle = TypeScale::subheadline;
    static constexpr TextStyle sheetHeading = TypeScale::callout.demiBold();
    static constexpr TextStyle sheetRowTitle = TypeScale::subheadline.demiBold();
    static constexpr TextStyle sheetBody = TypeScale::subheadline;
    static constexpr TextStyle sheetNote = TypeScale::footnote.medium();
    static constexpr TextStyle sheetFinePrint = TypeScale::footnote;
    static constexpr TextStyle sheetEmphasis = TypeScale::footnote.demiBold();
    static constexpr TextStyle sheetStepNumber = TypeScale::footnote.bold();
    static constexpr TextStyle sheetCaption = TypeScale::caption1;
    static constexpr TextStyle sheetPath = TypeScale::caption1.medium();
    static constexpr TextStyle sheetColumnTitle = TypeScale::caption1.bold();
    static constexpr TextStyle sheetRowTag = TypeScale::caption2.bold();
    static constexpr TextStyle sheetSafetyTag = TypeScale::micro.bold();
    // The sheets' shared chrome and the other sheets.
    static constexpr TextStyle sheetButton = TypeScale::body.medium();
    static constexpr TextStyle sheetProminentButton = TypeScale::body.demiBold();
    static constexpr TextStyle sheetMetricCaption = TypeScale::caption1.medium();
    static constexpr TextStyle sheetMetricFigure = TypeScale::callout.demiBold();
    static constexpr TextStyle sheetStepper = TypeScale::title3.medium();
    static constexpr TextStyle sheetLargeTitle = TypeScale::largeTitle.demiBold();
    static constexpr TextStyle sheetSectionTitle = TypeScale::body.demiBold();
    static constexpr TextStyle sheetFormRow = TypeScale::callout;
    static constexpr TextStyle sheetMonospace = TypeScale::footnote;
    static constexpr TextStyle adviceText = TypeScale::callout;
    static constexpr TextStyle contextMenuSymbol = TypeScale::headline;
    static constexpr TextStyle sheetCardTitle = TypeScale::headline.demiBold();
    static constexpr TextStyle sheetFailureTitle = TypeScale::title3.demiBold();
    static constexpr TextStyle sheetBodyEmphasis = TypeScale::subheadline.medium();
    static constexpr TextStyle sheetFormRowTitle = TypeScale::callout.demiBold();
    static constexpr TextStyle sheetFileName = TypeScale::footnote.medium();
    // The visualisation toolbar.
    static constexpr TextStyle toolbarOption = TypeScale::subheadline.demiBold();
    static constexpr TextStyle toolbarOptionItem = TypeScale::subheadline;
    static constexpr TextStyle toolbarChip = TypeScale::footnote.demiBold();
    static constexpr TextStyle toolbarStat = TypeScale::footnote.medium();
    static constexpr TextStyle toolbarCaption = TypeScale::footnote.demiBold();
    static constexpr TextStyle popoverTitle = TypeScale::headline.demiBold();
    static constexpr TextStyle popoverHint = TypeScale::footnote;
    // Banners above the header.
    static constexpr TextStyle bannerSymbol = TypeScale::body.demiBold();
    static constexpr TextStyle bannerHeadline = TypeScale::subheadline.demiBold();
    static constexpr TextStyle bannerStatus = TypeScale::footnote;
    static constexpr TextStyle bannerFailure = TypeScale::footnote.medium();
    static constexpr TextStyle bannerAlert = TypeScale::subheadline.medium();
    // The hover card.
    static constexpr TextStyle cardName = TypeScale::body.demiBold();
    static constexpr TextStyle cardPath = TypeScale::footnote;
    static constexpr TextStyle cardSize = TypeScale::body.demiBold();
    static constexpr TextStyle cardSecondarySize = TypeScale::caption1.medium();
    static constexpr TextStyle cardDetail = TypeScale::subheadline.medium();
    static constexpr TextStyle cardSymbol = TypeScale::subheadline.medium();
    static constexpr TextStyle cardKindSymbol = TypeScale::subheadline.demiBold();
    // The treemap panel and the band of next-best actions.
    static constexpr TextStyle panelSymbol = TypeScale::callout;
    static constexpr TextStyle breadcrumbChevron = TypeScale::caption2.bold();
    static constexpr TextStyle panelCaption = TypeScale::footnote;
    static constexpr TextStyle placeholderHeading = TypeScale::callout.demiBold();
    static constexpr TextStyle selectionSummary = TypeScale::subheadline.demiBold();
    static constexpr TextStyle bandHeader = TypeScale::footnote.demiBold();
    static constexpr TextStyle bandCount = TypeScale::caption1.demiBold();
    static constexpr TextStyle bandCaption = TypeScale::caption1;
    static constexpr TextStyle bandRowTitle = TypeScale::subheadline.demiBold();
    static constexpr TextStyle bandAdvisoryTitle = TypeScale::callout.demiBold();
    static constexpr TextStyle bandDetail = TypeScale::footnote;
    static constexpr TextStyle bandMonospace = TypeScale::caption1;
    // The outline.
    static constexpr TextStyle outlineChevron = TypeScale::caption1.bold();
    static constexpr TextStyle outlineSymbol = TypeScale::subheadline;
    static constexpr TextStyle outlineName = TypeScale::subheadline;
    static constexpr TextStyle outlineSelectedName = TypeScale::subheadline.demiBold();
    static constexpr TextStyle outlineCounts = TypeScale::caption1;
    static constexpr TextStyle outlineSize = TypeScale::subheadline.medium();
    static constexpr TextStyle outlinePercent = TypeScale::caption1.demiBold();
    // The scan theatre.
    static constexpr TextStyle theaterStage = TypeScale::title3.demiBold();
    static constexpr TextStyle theaterValue = TypeScale::title2.demiBold();
    static constexpr TextStyle theaterCaption = TypeScale::caption1.medium();
    static constexpr TextStyle theaterPath = TypeScale::footnote;
    static constexpr TextStyle theaterButton = TypeScale::subheadline;
    static constexpr TextStyle theaterSymbol = TypeScale::footnote.demiBold();
    // The analytic canvases' own texts.
    static constexpr TextStyle canvasHeader = TypeScale::footnote.demiBold();
    static constexpr TextStyle canvasLabel = TypeScale::caption2.demiBold();
    static constexpr TextStyle canvasSymbol = TypeScale::caption2.demiBold();
    static constexpr TextStyle canvasCaption = TypeScale::caption1.medium();
    static constexpr TextStyle canvasFlowLabel = TypeScale::caption1.demiBold();
    static constexpr TextStyle canvasRowSymbol = TypeScale::footnote;
    static constexpr TextStyle canvasRowName = TypeScale::subheadline.demiBold();
    static constexpr TextStyle canvasRowBytes = TypeScale::subheadline.medium();
    // The comparison and folder-diff sheets.
    static constexpr TextStyle diffColumnTitle = TypeScale::footnote.demiBold();
    static constexpr TextStyle diffRowName = TypeScale::subheadline.medium();
    static constexpr TextStyle diffRowPath = TypeScale::caption1;
    static constexpr TextStyle diffRowSize = TypeScale::footnote.medium();
    static constexpr TextStyle diffText = TypeScale::subheadline;
    static constexpr TextStyle diffMonospace = TypeScale::subheadline;
    static constexpr TextStyle diffCardTitle = TypeScale::footnote.bold();
    static constexpr TextStyle diffCardFigure = TypeScale::callout.medium();
    static constexpr TextStyle diffCardLine = TypeScale::footnote;
    static constexpr TextStyle diffCardEmphasis = TypeScale::footnote.medium();
};

// The application's font in a style.
QFont fontFor(const TextStyle& style);
// The application's font at a size computed elsewhere (the treemap tiles' labels).
QFont systemFont(int pixels, QFont::Weight weight);
// The embedded symbol font at a size.
QFont symbolFont(int pixels, QFont::Weight weight = QFont::Normal);
// The embedded symbol font in the style's size and weight.
QFont symbolFont(const TextStyle& style);
// The system's fixed-width font at the style's size (its own weight).
QFont monospaceFont(const TextStyle& style);

} // namespace quorvane::app
