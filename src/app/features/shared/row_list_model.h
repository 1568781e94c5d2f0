#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <QAbstractListModel>

namespace quorvane::app {

// A list model over rows of content that a new list replaces in place: when the new rows have the
// identifiers of those shown, every row takes its new content and each run of rows that shows
// something else becomes one dataChanged (a selection change repaints its row, nothing is rebuilt);
// any other list resets the model.
class RowListModel : public QAbstractListModel {
protected:
    using QAbstractListModel::QAbstractListModel;

    template <class Row, class SameID, class ShowsTheSame>
    void replaceRows(std::vector<Row>& shown, std::vector<Row> rows, SameID sameID, ShowsTheSame showsTheSame) {
        if (!std::equal(shown.begin(), shown.end(), rows.begin(), rows.end(), sameID)) {
            beginResetModel();
            shown = std::move(rows);
            endResetModel();
            return;
        }
        const int count = static_cast<int>(rows.size());
        int first = -1;
        for (int i = 0; i <= count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const bool changed = i < count && !showsTheSame(shown[at], rows[at]);
            if (i < count) shown[at] = std::move(rows[at]);
            if (changed) {
                if (first < 0) first = i;
            } else if (first >= 0) {
                emit dataChanged(index(first), index(i - 1));
                first = -1;
            }
        }
    }
};

} // namespace quorvane::app
