#pragma once

#include <string>
#include <vector>

#include "app/core/localized_string_option.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// One item of an option menu: a case under its localised title.
template <class E>
struct OptionMenuItem {
    E value;
    std::string title;
    bool checked = false;
    bool operator==(const OptionMenuItem&) const = default;
};

// What an option menu shows for the current case: every case in declaration order (the current
// one checked), the closed face's title, the tooltip "<title>: <current>" and the accessible texts.
template <class E>
struct OptionMenuModel {
    std::vector<OptionMenuItem<E>> items;
    std::string currentTitle;
    std::string tooltip;
    std::string accessibleName;
    std::string accessibleValue;
    bool operator==(const OptionMenuModel&) const = default;
};

// `title` is the menu's name ("Farbschema"), looked up with itself as key and fallback.
template <class E>
OptionMenuModel<E> optionMenuModel(E current, const std::string& title) {
    OptionMenuModel<E> model;
    for (const E value : allCases<E>()) {
        model.items.push_back(OptionMenuItem<E>{value, localizedTitle(value), value == current});
    }
    const std::string name = QVStrings::text(title, title);
    model.currentTitle = localizedTitle(current);
    model.tooltip = QVStrings::format("%@: %@", "%@: %@", {name, model.currentTitle});
    model.accessibleName = name;
    model.accessibleValue = model.currentTitle;
    return model;
}

} // namespace quorvane::app
