#pragma once

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QMenu>
#include <QScrollArea>
#include <QWidget>

#include "app/features/toolbar/type_filter_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

namespace quorvane::app {

class TreemapViewState;

// One removable extension of the popover: ".ext ×" on an indigo capsule, 24 high.
class ExtensionChip final : public QAbstractButton {
    Q_OBJECT

public:
    ExtensionChip(const TypeFilterChip& chip, QWidget* parent);
    const std::string& extension() const noexcept { return m_extension; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_extension;
    QString m_text;
};

// The custom-extension popover: a popup window 420 wide below the type filter's face. Its input
// lives as long as the popover, across closing and opening. Return in the field runs the add step
// only; Return elsewhere presses "Fertig".
class TypeFilterPopover final : public QWidget {
    Q_OBJECT

public:
    TypeFilterPopover(TreemapViewState& view, QWidget* parent);

    // Shows it with its top-left corner at the point (global coordinates).
    void present(const QPoint& topLeft);
    // Reads the filter sets: chips, their caption and "Auswahl aufheben".
    void refresh();

    QLineEdit* field() const noexcept { return m_field; }
    QPushButton* addButton() const noexcept { return m_add; }
    QPushButton* clearButton() const noexcept { return m_clear; }
    QPushButton* doneButton() const noexcept { return m_done; }
    QScrollArea* chipStrip() const noexcept { return m_chipStrip; }
    std::vector<ExtensionChip*> chips() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void addTypedExtensions();
    void updateAddButton();

    TreemapViewState& m_view;
    QLineEdit* m_field = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_chipCaption = nullptr;
    QScrollArea* m_chipStrip = nullptr;
    QWidget* m_chipRow = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_done = nullptr;
    std::vector<std::string> m_shownChips;
};

// The "Dateitypen" pull-down: a painted face (indigo while filtered) whose menu is filled each time
// it opens, so the scanned extensions are counted only then. Writes only through the view model.
class TypeFilterMenu final : public QAbstractButton {
    Q_OBJECT

public:
    explicit TypeFilterMenu(TreemapViewState& view, QWidget* parent = nullptr);

    // Reads the filter sets; a new label changes the size (updateGeometry).
    void refresh();

    QMenu* menu() const noexcept { return m_menu; }
    TypeFilterPopover* popover() const noexcept { return m_popover; }
    const TypeFilterFace& face() const noexcept { return m_face; }
    // The popover, below the face.
    void openPopover();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu();

    TreemapViewState& m_view;
    QMenu* m_menu = nullptr;
    TypeFilterPopover* m_popover = nullptr;
    TypeFilterFace m_face;
    double m_labelWidth = 0;
};

} // namespace quorvane::app
