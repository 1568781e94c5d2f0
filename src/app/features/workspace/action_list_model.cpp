#include "app/features/workspace/action_list_model.h"

#include <algorithm>
#include <cmath>

#include <QSize>

#include "app/core/shown_text.h"

namespace quorvane::app {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// What a row shows; the action behind it is compared only through these (comparing whole actions
// normalises every text).
bool actionRowShowsTheSame(const ActionPanelRow& a, const ActionPanelRow& b) {
    return a.kind == b.kind && a.symbol == b.symbol && a.symbolTone == b.symbolTone && a.title == b.title &&
           a.detail == b.detail && a.help == b.help && a.savingsText == b.savingsText && a.caption == b.caption &&
           a.risk == b.risk && a.isSelected == b.isSelected && a.separatorAfter == b.separatorAfter &&
           a.checkboxName == b.checkboxName && a.accessibleText == b.accessibleText;
}

} // namespace

void ActionListModel::setRows(std::vector<ActionPanelRow> rows) {
    replaceRows(
        m_rows, std::move(rows), [](const ActionPanelRow& x, const ActionPanelRow& y) { return x.id == y.id; },
        actionRowShowsTheSame);
}

int ActionListModel::indexOf(const std::string& id) const {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const ActionPanelRow& r) { return r.id == id; });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

int ActionListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ActionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const ActionPanelRow& r = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return qtext(r.title);
    case Qt::ToolTipRole:
        return r.help.empty() ? QVariant() : QVariant(plainToolTip(qtext(r.help)));
    case Qt::AccessibleTextRole:
        return qtext(r.accessibleText);
    case Qt::AccessibleDescriptionRole:
        // What Space does on the row: the checkbox's name ("Aktion abwählen", …).
        return r.checkboxName.empty() ? QVariant() : QVariant(qtext(r.checkboxName));
    case Qt::SizeHintRole:
        return QSize(0, int(std::ceil(rowHeight(r))));
    case Qt::CheckStateRole:
        if (r.kind == ActionRowKind::duplicateFinding || r.kind == ActionRowKind::action) {
            return r.isSelected ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case separatorRole:
        return r.separatorAfter;
    default:
        return {};
    }
}

Qt::ItemFlags ActionListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return Qt::NoItemFlags;
    // Headers take no focus; rows take the keyboard's current row but are never "selected" in the
    // view's sense: the selection of actions lives in the view model.
    if (m_rows[std::size_t(index.row())].kind == ActionRowKind::sectionHeader) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace quorvane::app
