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

} // namespace quorvane::app
