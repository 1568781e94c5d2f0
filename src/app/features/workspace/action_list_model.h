#pragma once

#include <vector>

#include "app/features/shared/row_list_model.h"
#include "app/features/workspace/actions_panel_content.h"

namespace quorvane::app {

// The rows of one of the band's lists for a list view. A new list whose identifiers are those of
// the rows shown changes only the rows that differ (a selection change is a dataChanged); any other
// list resets the model.
class ActionListModel final : public RowListModel {
    Q_OBJECT

public:
    enum Role { separatorRole = Qt::UserRole + 1 };

    explicit ActionListModel(QObject* parent = nullptr) : RowListModel(parent) {}

    void setRows(std::vector<ActionPanelRow> rows);
    const std::vector<ActionPanelRow>& rows() const noexcept { return m_rows; }
    const ActionPanelRow& row(int index) const { return m_rows.at(std::size_t(index)); }
    // The row of an action's identifier; -1 when none shows it.
    int indexOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ActionPanelRow> m_rows;
};

} // namespace quorvane::app
