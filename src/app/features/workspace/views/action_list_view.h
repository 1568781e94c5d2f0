#pragma once

#include <QListView>
#include <QRectF>
#include <QStyledItemDelegate>

#include "app/features/workspace/actions_panel_content.h"

namespace quorvane::app {

class ActionListModel;

// Where a row's parts lie inside its rectangle (the separator excluded).
struct ActionRowGeometry {
    QRectF checkbox;
    QRectF symbol;
    QRectF text;
    QRectF savings;
    QRectF details;
    static ActionRowGeometry make(ActionRowKind kind, const QRectF& row);
};

// Paints the band's rows: section headers, duplicate findings, cleanup actions and advisories, each
// with its separator; the target summary's help comes as a tooltip.
class ActionListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// A list of the band's rows over an ActionListModel. A click on a row's checkbox asks for a toggle,
// a click on its "Details" for the details; a click anywhere else does nothing. On the current row,
// Space asks for a toggle and Return for the details. The list has a current row only while it has
// the focus, so that assistive technology, which takes the current row for the focused one, finds
// the focus where the ring is drawn; the row is kept aside meanwhile and taken up again on return.
class ActionListView final : public QListView {
    Q_OBJECT

public:
    ActionListView(ActionListModel* model, QWidget* parent = nullptr);

    ActionListModel* actionModel() const noexcept { return m_model; }
    // The rectangle of a row's part in viewport coordinates (tests click there).
    QRect checkboxRect(int row) const;
    QRect detailsRect(int row) const;

signals:
    void toggleRequested(int row);
    void detailsRequested(int row);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ActionRowGeometry geometryOf(int row) const;

    ActionListModel* m_model;
    // The keyboard's row while the list has not the focus; -1 for none.
    int m_keyboardRow = -1;
};

} // namespace quorvane::app
