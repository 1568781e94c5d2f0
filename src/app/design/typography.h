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

// The roles that texts in several features share, and the badge with its tracking, each on its
// step. Every other text takes its step directly.
struct TextRole {
    // Labels of small controls and rows: reset zoom, the AI provider row, a plan's checksum line.
    static constexpr TextStyle control = TypeScale::subheadline.medium();
    // Small capitals beside a title: "LOKALE FAKTEN".
    static constexpr TextStyle badge = TypeScale::caption2.bold().tracked(0.8);
    // The analytic canvases: a group's header or a large file's label, a small label inside.
    static constexpr TextStyle canvasHeader = TypeScale::footnote.demiBold();
    static constexpr TextStyle canvasLabel = TypeScale::caption2.demiBold();
    // The sheets.
    // A sheet's title: "Duplikate bereinigen".
    static constexpr TextStyle sheetTitle = TypeScale::title1.demiBold();
    // A card's or an empty page's title inside a sheet.
    static constexpr TextStyle sheetCardTitle = TypeScale::headline.demiBold();
    // A section's title in the advisory sheet and the folder diff's detail.
    static constexpr TextStyle sheetSectionTitle = TypeScale::body.demiBold();
    // A section's heading, a step's or a card's title, a card's savings.
    static constexpr TextStyle sheetHeading = TypeScale::callout.demiBold();
    // A settings row's label and its field.
    static constexpr TextStyle sheetFormRow = TypeScale::callout;
    // A list row's name and savings, a settings group's title.
    static constexpr TextStyle sheetRowTitle = TypeScale::subheadline.demiBold();
    // The line under a sheet's title.
    static constexpr TextStyle sheetSubtitle = TypeScale::subheadline;
    // Running text: a step's detail, a card's field and path.
    static constexpr TextStyle sheetBody = TypeScale::subheadline;
    // An outcome or progress line, a row's method or size.
    static constexpr TextStyle sheetEmphasis = TypeScale::footnote.demiBold();
    // Status, acknowledgement and note lines.
    static constexpr TextStyle sheetNote = TypeScale::footnote.medium();
    // The footer's note and warning, an explanation.
    static constexpr TextStyle sheetFinePrint = TypeScale::footnote;
    // A row's count line.
    static constexpr TextStyle sheetCaption = TypeScale::caption1;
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
