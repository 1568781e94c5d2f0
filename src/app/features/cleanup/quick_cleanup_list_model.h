#pragma once

#include <vector>

#include "app/features/cleanup/quick_cleanup_row_content.h"
#include "app/features/shared/row_list_model.h"

namespace quorvane::app {

// The rows of the quick cleanup table for a list view. A new list with the identifiers of the
// rows shown changes only the rows that differ; any other list resets the model.
class QuickCleanupListModel final : public RowListModel {
    Q_OBJECT

public:
    explicit QuickCleanupListModel(QObject* parent = nullptr) : RowListModel(parent) {}

    void setRows(std::vector<QuickCleanupRowContent> rows);
    const std::vector<QuickCleanupRowContent>& rows() const noexcept { return m_rows; }
    const QuickCleanupRowContent& row(int index) const { return m_rows.at(std::size_t(index)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<QuickCleanupRowContent> m_rows;
};

} // namespace quorvane::app
