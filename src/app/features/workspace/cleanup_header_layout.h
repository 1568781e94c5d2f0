#pragma once

#include <QRectF>
#include <QSizeF>

namespace quorvane::app {

// The cleanup card's header row, laid out from the trailing end: "Plan prüfen", the selection
// summary, "Duplikate bereinigen", then "Keine" and "Alle" (4 apart), 8 between groups and 14 in
// from either end; the title column takes what is left. While there are rows to select, the
// summary and "Plan prüfen" keep their room whether anything is selected or not, so a selection
// change moves nothing. A card too narrow for the title's minimum folds, and the fold depends on
// the width alone, never on the selection: first the summary moves under the title in place of
// the subtitle, then "Duplikate bereinigen" shows only its symbol.
struct CleanupHeaderLayout {
    static constexpr double kPadding = 14;
    static constexpr double kGroupSpacing = 8;
    static constexpr double kPairSpacing = 4;
    static constexpr double kTitleMinimumWidth = 200;
    // The room the summary keeps in the row, enough for "224 ausgewählt · 1,1 GB erwartete
    // Einsparung" and the overlap note under it; a longer summary is cut short.
    static constexpr double kSummaryReserve = 300;

    struct Input {
        double width = 0;
        double height = 0;
        // Absent buttons have an empty size.
        QSizeF all;
        QSizeF none;
        QSizeF duplicates;
        QSizeF duplicatesSymbolOnly;
        QSizeF plan;
        // Whether the selection controls (and so the summary's room) are part of the row.
        bool selectable = false;
        bool showsDuplicates = false;
    };

    QRectF all;
    QRectF none;
    QRectF duplicates;
    QRectF plan;
    // The summary's box: in the row, or the subtitle's line under the title.
    QRectF summary;
    bool summaryUnderTitle = false;
    bool duplicatesSymbolOnly = false;
    QRectF title;

    static CleanupHeaderLayout make(const Input& input);
};

} // namespace quorvane::app
