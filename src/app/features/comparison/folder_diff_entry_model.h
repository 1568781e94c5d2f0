#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "engine/compare/folder_diff_result.h"

namespace quorvane::app {

// The folder-diff list's rows: the entries of one result that pass the status filter, in stored
// order. The result is held, never copied; the row → entry index is built in one pass on each
// change of result or filter. Rows are painted from entry(); data() gives the relative path
// (display) and the entry id (Qt::UserRole).
class FolderDiffEntryModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void setResult(std::shared_ptr<const FolderDiffResult> result);
    const std::shared_ptr<const FolderDiffResult>& result() const noexcept { return m_result; }
    void setStatusFilter(std::optional<FolderDiffEntry::Status> filter);
    const std::optional<FolderDiffEntry::Status>& statusFilter() const noexcept { return m_filter; }

    const FolderDiffEntry& entry(int row) const { return m_result->entries[m_rows[std::size_t(row)]]; }
    // The row that shows the entry with this id; none when it is filtered out or absent.
    std::optional<int> rowOf(const std::optional<std::string>& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void rebuild();

    std::shared_ptr<const FolderDiffResult> m_result;
    std::optional<FolderDiffEntry::Status> m_filter;
    std::vector<std::size_t> m_rows;
};

} // namespace quorvane::app
