/*
 * Presents the entries of a shared folder-diff result as a flat, filterable Qt list. Both setters
 * store their input and call rebuild, which refills m_rows with indices into the result's entries;
 * lookups and painting then go through those indices. Result and index therefore have to change
 * together, inside one model reset.
 */
#include "app/features/comparison/folder_diff_entry_model.h"

#include "app/core/shown_text.h"

namespace quorvane::app {

void FolderDiffEntryModel::setResult(std::shared_ptr<const FolderDiffResult> result) {
    beginResetModel();
    m_result = std::move(result);
    rebuild();
    endResetModel();
}

void FolderDiffEntryModel::setStatusFilter(std::optional<FolderDiffEntry::Status> filter) {
    beginResetModel();
    m_filter = filter;
    rebuild();
    endResetModel();
}

void FolderDiffEntryModel::rebuild() {
    m_rows.clear();
    // With no result the rows stay empty, so rowCount is 0 and data returns before entry() would
    // dereference the null pointer.
    if (!m_result) return;
    const std::vector<FolderDiffEntry>& entries = m_result->entries;
    // Half is just a capacity guess for a filtered list; the vector still grows if more entries
    // match.
    m_rows.reserve(m_filter ? entries.size() / 2 : entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!m_filter || entries[i].status == *m_filter) m_rows.push_back(i);
    }
}

std::optional<int> FolderDiffEntryModel::rowOf(const std::optional<std::string>& id) const {
    if (!id || !m_result) return std::nullopt;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_result->entries[m_rows[row]].id == *id) return int(row);
    }
    return std::nullopt;
}

int FolderDiffEntryModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FolderDiffEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const FolderDiffEntry& shown = entry(index.row());
    if (role == Qt::DisplayRole) return shownPathText(shown.relativePath);
    if (role == Qt::UserRole) return QString::fromStdString(shown.id);
    return {};
}

} // namespace quorvane::app
