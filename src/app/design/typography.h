#pragma once

#include <QFont>

namespace quorvane::app {

// Every text style of the application's widgets, by what the text is. Sizes are points of the
// layout (pixels at ratio 1), in the application's system font.
enum class TextRole {
    panelTitle,        // a card's title: "Speicherbelegung", "Kennzahlen", the zoom breadcrumb
    panelSubtitle,     // the line under a panel's title
    control,           // labels of small controls and rows: reset zoom, relation counter, AI provider row
    facts,             // the header's figures line under the scope
    badge,             // small capitals beside a title: "LOKALE FAKTEN"
    headerVolume,      // the volume name in the header's first line
    body,              // running text: the scope name beside the volume, a placeholder's description
    prominentButton,   // a filled button's title: "Ordner wählen"
    status,            // the scan status text in the header's capsule
    groupCaption,      // the caption over a group of header controls: "Tools"
    placeholderTitle,  // the title of an empty area's placeholder
    placeholderButton, // the button of an empty area's placeholder
    bannerTitle,       // a scope banner's title
    bannerMessage,     // a scope banner's message
    metricLabel,       // a KPI's label
    metricValue,       // a KPI's value
    metricUnit,        // a KPI's unit
    metricDelta,       // a KPI's change since the last scan
    metricNote,        // a scan's note below the KPIs
    // The cleanup sheets.
    sheetTitle,       // a sheet's title: "Duplikate bereinigen"
    sheetSummary,     // the summary under the action plan's title
    sheetSubtitle,    // the line under a list sheet's title
    sheetHeading,     // a section's heading, a step's or a card's title, a card's savings
    sheetRowTitle,    // a list row's name and savings, the header's selection counts
    sheetBody,        // a step's detail, a card's field and path
    sheetNote,        // status, acknowledgement and note lines
    sheetFinePrint,   // the footer's note and warning, an explanation
    sheetEmphasis,    // an outcome or progress line, a row's method
    sheetStepNumber,  // the number in a step's badge
    sheetCaption,     // a row's count line
    sheetPath,        // a row's keeper path
    sheetColumnTitle, // the capitals over a table's columns
    sheetRowTag,      // the small capitals at a row's right
    sheetSafetyTag,   // the tag beside a step's title
    // The sheets' shared chrome and the other sheets.
    sheetButton,          // a sheet button's title
    sheetProminentButton, // a filled sheet button's title
    sheetMetricCaption,   // the caption over a sheet's figure
    sheetMetricFigure,    // a sheet's figure
    sheetStepper,         // the sign on a stepper's button
    sheetLargeTitle,      // the advisory sheet's title
    sheetSectionTitle,    // a section's title in the advisory sheet and the folder diff's detail
    sheetFormRow,         // a settings row's label and its field
    sheetMonospace,       // a path in a fixed-width font
    adviceText,           // the advisor's answer, its code in a fixed-width font
    contextMenuSymbol,    // the symbol of a tile's context menu row
    sheetCardTitle,       // a card's or an empty page's title inside a sheet
    sheetFailureTitle,    // the title of a sheet's failure page
    sheetBodyEmphasis,    // running text that stands out: an update on offer
    sheetFormRowTitle,    // a settings row's title over its explanation
    sheetFileName,        // a file's name in a sheet's list
    // The visualisation toolbar.
    toolbarOption,     // an option menu's face, the type filter's face
    toolbarOptionItem, // an option menu's item
    toolbarChip,       // an extension chip, the caption over the chips
    toolbarStat,       // a storage figure
    toolbarCaption,    // the caption of a strip
    popoverTitle,      // a popover's title
    popoverHint,       // a popover's hint
    // Banners above the header.
    bannerSymbol,   // the symbol at a banner's start
    bannerHeadline, // the update banner's title
    bannerStatus,   // the update banner's status
    bannerFailure,  // the update banner's failure line
    bannerAlert,    // the memory banner's message
    // The hover card.
    cardName,          // the item's name
    cardPath,          // the item's path
    cardSize,          // the item's size
    cardSecondarySize, // the other size under it
    cardDetail,        // a detail line
    cardSymbol,        // a detail's symbol
    cardKindSymbol,    // the kind's symbol beside the name
    // The treemap panel and the band of next-best actions.
    panelSymbol,        // a symbol beside a label in a panel
    breadcrumbChevron,  // the chevron between the breadcrumb's folders
    panelCaption,       // the line under a card's title, a placeholder's explanation
    placeholderHeading, // a small placeholder's title
    selectionSummary,   // the band's selection summary
    bandHeader,         // a group header in the band
    bandCount,          // the count beside a group header
    bandCaption,        // a row's savings caption and summary
    bandRowTitle,       // a row's title
    bandAdvisoryTitle,  // an advisory row's title
    bandDetail,         // a row's detail
    bandMonospace,      // a row's path in a fixed-width font
    // The outline.
    outlineChevron,      // the disclosure chevron
    outlineSymbol,       // a row's symbol
    outlineName,         // a row's name
    outlineSelectedName, // the selected row's name
    outlineCounts,       // a row's counts
    outlineSize,         // a row's size
    outlinePercent,      // a row's share
    // The scan theatre.
    theaterStage,   // the stage
    theaterValue,   // a counter's value
    theaterCaption, // a counter's caption
    theaterPath,    // the path being read
    theaterButton,  // the cancel button
    theaterSymbol,  // the cancel button's symbol
    // The analytic canvases' own texts.
    canvasHeader,    // a group's header, a large file's label
    canvasLabel,     // a small label inside a canvas
    canvasSymbol,    // a small symbol inside a canvas
    canvasCaption,   // a column's caption
    canvasFlowLabel, // a flow's label
    canvasRowSymbol, // a bar's symbol
    canvasRowName,   // a bar's name
    canvasRowBytes,  // a bar's size
    // The comparison and folder-diff sheets.
    diffColumnTitle,  // a column's or a filter's title
    diffRowName,      // a row's name
    diffRowPath,      // a row's path, a group's counts
    diffRowSize,      // a row's size
    diffText,         // a line of the text diff, the detail's body
    diffMonospace,    // the text diff in a fixed-width font (10.5 points, rounded to whole pixels)
    diffCardTitle,    // a side card's title
    diffCardFigure,   // a side card's figure
    diffCardLine,     // a side card's line
    diffCardEmphasis, // a side card's emphasised line
};

struct TextStyle {
    int pixels = 0;
    QFont::Weight weight = QFont::Normal;
    double tracking = 0; // absolute letter spacing in points
};

// The one table of text styles.
TextStyle textStyle(TextRole role) noexcept;
// The application's font in the role's style.
QFont fontFor(TextRole role);
// The application's font at a size computed elsewhere (the treemap tiles' labels).
QFont systemFont(int pixels, QFont::Weight weight);
// The embedded symbol font at a size.
QFont symbolFont(int pixels, QFont::Weight weight = QFont::Normal);
// The embedded symbol font in the role's size and weight.
QFont symbolFont(TextRole role);
// The system's fixed-width font at the role's size (its own weight).
QFont monospaceFont(TextRole role);

} // namespace quorvane::app
