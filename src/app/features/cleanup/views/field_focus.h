#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include <Qt>

// Keyboard focus over the pickers a cleanup list draws itself (fields of its rows, no widgets of
// their own): the same tab order rules for the combined plan's cards and the quick cleanup's rows.
namespace quorvane::app::field_focus {

// The field Tab (`next`) or Backtab moves to from `current`; none past either end, where the
// window's tab chain goes on.
template <class Field>
std::optional<Field> adjacent(const std::vector<Field>& fields, const Field& current, bool next) {
    const auto at = std::find(fields.begin(), fields.end(), current);
    if (at == fields.end()) return std::nullopt;
    if (next && std::next(at) != fields.end()) return *std::next(at);
    if (!next && at != fields.begin()) return *std::prev(at);
    return std::nullopt;
}

// The field focus enters on: the first by Tab, the last by Backtab, else the one it left (a row of
// at least 0), else the first; none without fields.
template <class Field>
std::optional<Field> entered(const std::vector<Field>& fields, const Field& left, Qt::FocusReason reason) {
    if (fields.empty()) return std::nullopt;
    if (reason == Qt::TabFocusReason) return fields.front();
    if (reason == Qt::BacktabFocusReason) return fields.back();
    return left.row >= 0 ? left : fields.front();
}

} // namespace quorvane::app::field_focus
