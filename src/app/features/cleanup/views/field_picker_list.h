#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include "app/design/app_theme.h"

namespace quorvane::app {

// A cleanup list whose rows hold pickers it draws itself (fields, no widgets of their own): the
// combined plan's cards and the quick cleanup's rows. Tab walks the enabled fields before it leaves
// the list, the one the keyboard is on ringed; Space, F4 or Alt+Up/Down opens it. `Field` is a row
// and a part of it (`row`, `==`); the list says which fields take input, where each lies and what
// opening one does.
template <class Field>
class FieldPickerList : public QListView {
public:
    // The fields that take input now, in tab order.
    virtual std::vector<Field> enabledFields() const = 0;
    // A field's rectangle in viewport coordinates.
    virtual QRect fieldRect(const Field& field) const = 0;

    // The field the keyboard is on while the list has focus.
    std::optional<Field> focusedField() const {
        if (!hasFocus() || m_field.row < 0) return std::nullopt;
        return m_field;
    }

protected:
    // `takesInput`: the focus policy while any field takes input. `currentFollows`: the field the
    // keyboard moves to makes its row the current one.
    FieldPickerList(Qt::FocusPolicy takesInput, bool currentFollows, QWidget* parent)
        : QListView(parent), m_takesInput(takesInput), m_currentFollows(currentFollows) {}

    // Opens a field (a menu, or a toggle).
    virtual void openField(const Field& field) = 0;
    // The field to stand on when the one the keyboard was on no longer takes input.
    virtual Field replacementField(const std::vector<Field>& fields) const = 0;
    // The corner radius of a field's ring.
    virtual double ringRadius(const Field& field) const = 0;
    // Whether Space (with `modifiers`) opens a field; F4 and Alt+arrows open only those that
    // `keysOpen`.
    virtual bool spaceOpens(Qt::KeyboardModifiers modifiers) const { return !(modifiers & Qt::AltModifier); }
    virtual bool keysOpen(const Field&) const { return true; }

    // The list takes focus only while a field takes input; the focused field stays a valid one.
    void followFields() {
        const std::vector<Field> fields = enabledFields();
        if (fields.empty()) {
            m_field = {};
            if (hasFocus()) focusNextChild();
            setFocusPolicy(Qt::NoFocus);
            viewport()->update();
            return;
        }
        setFocusPolicy(m_takesInput);
        if (std::find(fields.begin(), fields.end(), m_field) == fields.end()) m_field = replacementField(fields);
        viewport()->update();
    }

    void focusField(const Field& field) {
        m_field = field;
        const QModelIndex index = model()->index(field.row, 0);
        if (m_currentFollows) setCurrentIndex(index);
        scrollTo(index);
        viewport()->update();
    }

    bool focusNextPrevChild(bool next) override {
        if (hasFocus()) {
            if (const auto field = adjacent(enabledFields(), next)) {
                focusField(*field);
                return true;
            }
        }
        // Past the last field (or before the first) the window's tab chain goes on.
        return QWidget::focusNextPrevChild(next);
    }

    // Focus enters on the first field by Tab, the last by Backtab, else the one it left.
    void focusInEvent(QFocusEvent* event) override {
        const std::vector<Field> fields = enabledFields();
        if (!fields.empty()) {
            if (event->reason() == Qt::TabFocusReason)
                focusField(fields.front());
            else if (event->reason() == Qt::BacktabFocusReason)
                focusField(fields.back());
            else
                focusField(m_field.row >= 0 ? m_field : fields.front());
        }
        QListView::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override {
        viewport()->update();
        QListView::focusOutEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool alt = event->modifiers() & Qt::AltModifier;
        const bool space = event->key() == Qt::Key_Space && spaceOpens(event->modifiers());
        const bool opens = space || (event->key() == Qt::Key_F4 && !alt) ||
                           ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && alt);
        if (opens) {
            if (m_field.row >= 0 && (space || keysOpen(m_field))) openField(m_field);
            event->accept();
            return;
        }
        // Escape and Return belong to the sheet; the other keys scroll the list (or move its rows).
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QListView::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        QListView::paintEvent(event);
        if (!hasFocus() || m_field.row < 0 || m_field.row >= model()->rowCount()) return;
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(AppTheme::indigo(), 2));
        painter.setBrush(Qt::NoBrush);
        const double radius = ringRadius(m_field);
        painter.drawRoundedRect(QRectF(fieldRect(m_field)).adjusted(-1, -1, 1, 1), radius, radius);
    }

    // The rows are not items to select or activate.
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

    Field m_field;

private:
    // The field Tab (`next`) or Backtab moves to; none past either end.
    std::optional<Field> adjacent(const std::vector<Field>& fields, bool next) const {
        const auto at = std::find(fields.begin(), fields.end(), m_field);
        if (at == fields.end()) return std::nullopt;
        if (next && std::next(at) != fields.end()) return *std::next(at);
        if (!next && at != fields.begin()) return *std::prev(at);
        return std::nullopt;
    }

    Qt::FocusPolicy m_takesInput;
    bool m_currentFollows;
};

} // namespace quorvane::app
