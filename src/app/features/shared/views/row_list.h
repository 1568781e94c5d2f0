#pragma once

#include <QAbstractItemDelegate>
#include <QListView>

namespace quorvane::app {

// A list of painted rows over a model: no frame, selection or editing, per-pixel scrolling with the
// vertical bar's room always kept (a bar coming and going with a relayout would move every row
// sideways under the pointer), hover followed, and the card behind it showing through.
inline void setUpRowList(QListView& list, QAbstractItemDelegate* delegate, bool uniformRows, Qt::FocusPolicy focus) {
    list.setItemDelegate(delegate);
    list.setFrameShape(QFrame::NoFrame);
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.setUniformItemSizes(uniformRows);
    list.setMouseTracking(true);
    list.setFocusPolicy(focus);
    list.setAutoFillBackground(false);
    list.viewport()->setAutoFillBackground(false);
}

} // namespace quorvane::app
