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
