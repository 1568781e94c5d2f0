/*
 * Derives what the type filter displays, without any widgets: the face's label, the menu's entries
 * and the popover's chips. typeFilterMenuInputOf() copies the selection and the scanned extensions
 * out of the view state, and typeFilterMenuItems() turns that copy into an ordered list. The menu
 * widget maps the entries to actions by their kind.
 */
#include "app/features/toolbar/type_filter_model.h"

#include <array>

#include "app/design/app_theme.h"
#include "app/state/treemap_view_state.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

std::string table(const char* text) { return QVStrings::text(text, text); }

// Fields not set here keep their defaults, so category means something only in an entry of kind
// category, where the caller fills it in.
TypeFilterMenuItem item(TypeFilterMenuItem::Kind kind, std::string title = {}) {
    TypeFilterMenuItem result;
    result.kind = kind;
    result.title = std::move(title);
    return result;
}

} // namespace

TypeFilterFace typeFilterFace(std::size_t categoryCount, std::size_t extensionCount, const NumberLocale& locale) {
    // Two categories and three extensions give 5, an active face with that number in its label.
    const std::size_t count = categoryCount + extensionCount;
    if (count == 0) return {QVStrings::text("Dateitypen", "Dateitypen"), false};
    return {
        QVStrings::format("file_types.count", "Dateitypen · %@", {locale.integer(std::int64_t(count), true)}, locale),
        true};
}

std::vector<TypeFilterMenuItem> typeFilterMenuItems(const TypeFilterMenuInput& input, const NumberLocale& locale) {
    using Kind = TypeFilterMenuItem::Kind;
    std::vector<TypeFilterMenuItem> items;
    items.push_back(item(Kind::customEntry, table("Eigene Endungen eingeben …")));
    items.push_back(item(Kind::separator));
    // The entry and its separator are added together, so without a selection no two separators
    // follow each other.
    if (!input.selectedCategories.empty() || !input.selectedExtensions.empty()) {
        items.push_back(item(Kind::clear, table("Auswahl aufheben")));
        items.push_back(item(Kind::separator));
    }
    items.push_back(item(Kind::section, table("Klassen")));
    for (const FileCategory category : typeFilterCategories()) {
        TypeFilterMenuItem toggle = item(Kind::category, typeClusterTitle(category));
        toggle.symbol = std::string(AppTheme::categorySymbol(category));
        toggle.category = category;
        toggle.checked = input.selectedCategories.contains(category);
        items.push_back(std::move(toggle));
    }
    if (!input.availableExtensions.empty()) {
        items.push_back(item(Kind::section, table("Endungen im Scan")));
        for (const auto& [extension, count] : input.availableExtensions) {
            // The pattern is its own key and fallback, filled in order: "mov" with 12 files reads
            // ".mov · 12".
            const std::string pattern = ".%@ · %@";
            TypeFilterMenuItem toggle = item(
                Kind::extension, QVStrings::format(pattern, pattern, {extension, locale.integer(count, true)}, locale));
            // The bare extension is kept beside the title, since toggling needs it without the dot
            // and the count.
            toggle.extension = extension;
            toggle.checked = input.selectedExtensions.contains(extension);
            items.push_back(std::move(toggle));
        }
    }
    return items;
}

TypeFilterMenuInput typeFilterMenuInputOf(const TreemapViewState& view) {
    TypeFilterMenuInput input;
    input.selectedCategories = view.selectedCategories();
    input.selectedExtensions = view.selectedExtensions();
    // The order is taken over from the view state; nothing is sorted here.
    for (const auto& entry : view.availableExtensions()) input.availableExtensions.emplace_back(entry.ext, entry.count);
    return input;
}

std::vector<TypeFilterChip> typeFilterChips(const std::set<std::string>& selectedExtensions) {
    std::vector<TypeFilterChip> chips;
    // A std::set has a fixed order and no duplicates, so equal selections give equal chip lists.
    // TypeFilterPopover::refresh() relies on this when it compares them.
    for (const std::string& extension : selectedExtensions) {
        chips.push_back({extension, "." + extension,
                         QVStrings::format("filter.extension.remove", ".%@ aus dem Filter entfernen", {extension})});
    }
    return chips;
}

// Only blank text is turned away: "  " disables the button, while "," enables it and is left to
// the adding step to judge.
bool canAddExtensions(const QString& input) { return !input.trimmed().isEmpty(); }

} // namespace quorvane::app
