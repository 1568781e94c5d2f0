#pragma once

#include <array>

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

// The type scale: every text of the application's widgets stands on one of these seven steps, in
// the regular weight or one of the step's variants. Each step is named for what it sets.
struct TypeScale {
    // The smallest marks: small capitals beside a title, a label inside a small shape or ring.
    static constexpr TextStyle fine{8};
    // A figure's caption, a row's count, a capsule's number.
    static constexpr TextStyle caption{9};
    // Notes, status lines and fine print; a canvas group's header; the rail's and toolbar's labels.
    static constexpr TextStyle note{10};
    // Running text in sheets and panels; the labels of rows and small controls.
    static constexpr TextStyle text{11};
    // Text that stands on its own: a summary, a description, the advice, a form row, a button, a
    // name on a card.
    static constexpr TextStyle body{12};
    // A card's, panel's or page's heading; the header's volume name.
    static constexpr TextStyle heading{14};
    // A sheet's or an empty state's title; the key figures.
    static constexpr TextStyle title{18};

    // Every step, smallest first.
    static constexpr std::array<TextStyle, 7> steps{fine, caption, note, text, body, heading, title};
};

// The roles that texts in several features share, and the badge with its tracking, each on its
// step. Every other text takes its step directly.
struct TextRole {
    // Labels of small controls and rows: reset zoom, the AI provider row, a plan's checksum line.
    static constexpr TextStyle control = TypeScale::text.medium();
    // Small capitals beside a title: "LOKALE FAKTEN" (an action's risk is set closer: kRiskBadgeStyle).
    static constexpr TextStyle badge = TypeScale::fine.bold().tracked(0.8);
    // The analytic canvases: a group's header or a large file's label, a small label inside.
    static constexpr TextStyle canvasHeader = TypeScale::note.demiBold();
    static constexpr TextStyle canvasLabel = TypeScale::fine.demiBold();
    // The sheets.
    // A sheet's title: "Duplikate bereinigen".
    static constexpr TextStyle sheetTitle = TypeScale::title.demiBold();
    // A card's or an empty page's title inside a sheet.
    static constexpr TextStyle sheetCardTitle = TypeScale::heading.demiBold();
    // A section's title in the advisory sheet and the folder diff's detail.
    static constexpr TextStyle sheetSectionTitle = TypeScale::body.demiBold();
    // A section's heading, a step's or a card's title, a card's savings.
    static constexpr TextStyle sheetHeading = TypeScale::body.demiBold();
    // A settings row's label and its field.
    static constexpr TextStyle sheetFormRow = TypeScale::body;
    // A list row's name and savings, a settings group's title.
    static constexpr TextStyle sheetRowTitle = TypeScale::text.demiBold();
    // The line under a sheet's title.
    static constexpr TextStyle sheetSubtitle = TypeScale::text;
    // Running text: a step's detail, a card's field and path.
    static constexpr TextStyle sheetBody = TypeScale::text;
    // An outcome or progress line, a row's method or size.
    static constexpr TextStyle sheetEmphasis = TypeScale::note.demiBold();
    // Status, acknowledgement and note lines.
    static constexpr TextStyle sheetNote = TypeScale::note.medium();
    // The footer's note and warning, an explanation.
    static constexpr TextStyle sheetFinePrint = TypeScale::note;
    // A row's count line.
    static constexpr TextStyle sheetCaption = TypeScale::caption;

    // Every role above.
    static constexpr std::array<TextStyle, 16> all{control,       badge,          canvasHeader,      canvasLabel,
                                                   sheetTitle,    sheetCardTitle, sheetSectionTitle, sheetHeading,
                                                   sheetFormRow,  sheetRowTitle,  sheetSubtitle,     sheetBody,
                                                   sheetEmphasis, sheetNote,      sheetFinePrint,    sheetCaption};
};

// The application's font in a style: the one way a widget gets the font of a text.
QFont fontFor(const TextStyle& style);
// The application's font at a size no step gives: only for a text whose size its geometry computes
// (the nested treemap's tiles, sized by the tile scene from each tile's room; the force graph's
// names, a share of their bubble's radius; the 3-D world's labels, drawn at one size and scaled by
// their depth) and for a font made anew at another's size, for a painter of its own. A fractional
// size is kept.
QFont fontAtComputedSize(double pixels, QFont::Weight weight);
// The embedded symbol font at a size.
QFont symbolFont(int pixels, QFont::Weight weight = QFont::Normal);
// The embedded symbol font in the style's size and weight.
QFont symbolFont(const TextStyle& style);
// The system's fixed-width font in the style's size and weight.
QFont monospaceFont(const TextStyle& style);

} // namespace quorvane::app
