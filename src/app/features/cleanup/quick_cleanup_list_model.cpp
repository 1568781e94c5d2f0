/*
 * Serves the prepared row contents of the quick cleanup table to a Qt view. setRows hands the new
 * list to the shared replaceRows with two tests: one for whether two rows stand for the same
 * group, one for whether they look alike. The role methods then read straight from the stored rows
 * and compute nothing but strings and the check state.
 */
#include "app/features/cleanup/quick_cleanup_list_model.h"

#include <algorithm>

namespace quorvane::app {

namespace {

bool quickRowItemsSame(const QuickCleanupRowContent& a, const QuickCleanupRowContent& b) {
    // The sizes are compared first because both loops index b with a's positions.
    if (a.keeperItems.size() != b.keeperItems.size() || a.methodItems.size() != b.methodItems.size()) return false;
    for (std::size_t i = 0; i < a.keeperItems.size(); ++i) {
        if (a.keeperItems[i].targetID != b.keeperItems[i].targetID || a.keeperItems[i].path != b.keeperItems[i].path ||
            a.keeperItems[i].symbol != b.keeperItems[i].symbol)
            return false;
    }
    for (std::size_t i = 0; i < a.methodItems.size(); ++i) {
        if (a.methodItems[i].method != b.methodItems[i].method || a.methodItems[i].title != b.methodItems[i].title ||
            a.methodItems[i].symbol != b.methodItems[i].symbol)
            return false;
    }
    return true;
}

// A field that can change what is painted belongs in this comparison, since a row judged equal
// counts as unchanged. The menus' items are compared last, after the cheaper plain fields.
bool quickRowShowsTheSame(const QuickCleanupRowContent& a, const QuickCleanupRowContent& b) {
    return a.groupName == b.groupName && a.countLine == b.countLine && a.selectedKeeperPath == b.selectedKeeperPath &&
           a.methodTitle == b.methodTitle && a.methodSymbol == b.methodSymbol && a.methodColor == b.methodColor &&
           a.savings == b.savings && a.selected == b.selected && a.checkboxSymbol == b.checkboxSymbol &&
           a.checkboxColor == b.checkboxColor && a.fill == b.fill && a.opacity == b.opacity &&
           a.fieldFill == b.fieldFill && a.fieldOutline == b.fieldOutline && quickRowItemsSame(a, b);
}

} // namespace

void QuickCleanupListModel::setRows(std::vector<QuickCleanupRowContent> rows) {
    // Identity is the action's id alone, so a new keeper, method or selection is a change of the
    // same row.
    replaceRows(
        m_rows, std::move(rows),
        [](const QuickCleanupRowContent& x, const QuickCleanupRowContent& y) { return x.actionID == y.actionID; },
        quickRowShowsTheSame);
}

int QuickCleanupListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickCleanupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const QuickCleanupRowContent& r = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(r.groupName);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(r.groupName + " · " + r.selectedKeeperPath + " · " + r.methodTitle);
    case Qt::AccessibleDescriptionRole:
        return QString::fromStdString(r.checkboxAccessibleName);
    case Qt::CheckStateRole:
        // The state is shown only; flags leaves out the user-checkable flag, so the view does not
        // toggle it by itself.
        return r.selected ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags QuickCleanupListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return Qt::NoItemFlags;
    // The keyboard's current row only: the selection of groups lives in the sheet's state.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace quorvane::app
