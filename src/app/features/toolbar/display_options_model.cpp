/*
 * Builds the display menu's entries as plain values from the switch states and the free-byte
 * count.
 */
#include "app/features/toolbar/display_options_model.h"

#include "app/features/toolbar/storage_stats.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The title serves as lookup key and as fallback text.
DisplayOptionItem toggle(DisplayOptionItem::Kind kind, const char* title, bool checked) {
    return {kind, QVStrings::text(title, title), true, checked};
}

} // namespace

std::vector<DisplayOptionItem> displayOptionItems(const DisplayOptionsInput& input) {
    using Kind = DisplayOptionItem::Kind;
    std::vector<DisplayOptionItem> items;
    items.push_back(toggle(Kind::showsKPIs, "KPIs anzeigen", input.showsKPIs));
    // With 0 free bytes the list has four entries instead of five, so an entry must be identified
    // by its kind and not by its position.
    if (showsFreeSpaceFigure(input.freeImmediateBytes)) {
        items.push_back(toggle(Kind::showsFreeSpace, "Freien Speicher anzeigen", input.showsFreeSpace));
    }
    items.push_back(toggle(Kind::showsMediaPreviews, "Medien-Vorschauen (QuickLook)", input.showsMediaPreviews));
    items.push_back({Kind::separator, {}, false, false});
    items.push_back(
        {Kind::reset, QVStrings::text("Darstellung zurücksetzen", "Darstellung zurücksetzen"), false, false});
    return items;
}

} // namespace quorvane::app
