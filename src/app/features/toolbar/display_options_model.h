#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::app {

// One entry of the display-options menu, in order.
struct DisplayOptionItem {
    enum class Kind { showsKPIs, showsFreeSpace, showsMediaPreviews, separator, reset };
    Kind kind = Kind::separator;
    std::string title;
    bool checkable = false;
    bool checked = false;
    bool operator==(const DisplayOptionItem&) const = default;
};

struct DisplayOptionsInput {
    bool showsKPIs = false;
    bool showsFreeSpace = false;
    bool showsMediaPreviews = false;
    std::int64_t freeImmediateBytes = 0;
    bool operator==(const DisplayOptionsInput&) const = default;
};

// "KPIs anzeigen", "Freien Speicher anzeigen" (only from 1 free byte), the media previews (key
// "Medien-Vorschauen (QuickLook)", shown as "Medien-Vorschauen"), a separator and "Darstellung zurücksetzen".
std::vector<DisplayOptionItem> displayOptionItems(const DisplayOptionsInput& input);

} // namespace quorvane::app
