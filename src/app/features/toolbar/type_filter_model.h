#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "app/features/shared/file_category_titles.h"
#include "engine/model/file_category.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

class TreemapViewState;

// The type filter's face: "Dateitypen", or "Dateitypen · n" with n chosen categories and extensions.
struct TypeFilterFace {
    std::string label;
    bool active = false;
    bool operator==(const TypeFilterFace&) const = default;
};
TypeFilterFace typeFilterFace(std::size_t categoryCount, std::size_t extensionCount, const NumberLocale& locale);

// One entry of the type filter's menu, in order.
struct TypeFilterMenuItem {
    enum class Kind { customEntry, clear, separator, section, category, extension };
    Kind kind = Kind::separator;
    std::string title;
    std::string symbol;
    FileCategory category = FileCategory::other;
    // The extension an extension toggle passes to toggleExtension, as listed (not normalised).
    std::string extension;
    bool checked = false;
    bool operator==(const TypeFilterMenuItem&) const = default;
};

struct TypeFilterMenuInput {
    std::set<FileCategory> selectedCategories;
    std::set<std::string> selectedExtensions;
    // availableExtensions of the view model: read only when the menu opens.
    std::vector<std::pair<std::string, std::int64_t>> availableExtensions;
};

// "Eigene Endungen eingeben …", separator, ["Auswahl aufheben", separator], "Klassen" with the ten
// categories, ["Endungen im Scan" with ".ext · count" per scanned extension].
std::vector<TypeFilterMenuItem> typeFilterMenuItems(const TypeFilterMenuInput& input, const NumberLocale& locale);
TypeFilterMenuInput typeFilterMenuInputOf(const TreemapViewState& view);

// The popover's chips: the chosen extensions in ascending order, each with its tooltip.
struct TypeFilterChip {
    std::string extension;
    std::string text;
    std::string tooltip;
    bool operator==(const TypeFilterChip&) const = default;
};
std::vector<TypeFilterChip> typeFilterChips(const std::set<std::string>& selectedExtensions);

// The popover's "Hinzufügen" is enabled only for input that is not blank after trimming.
bool canAddExtensions(const QString& input);

} // namespace quorvane::app
