#pragma once

#include <string>

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QWidget>

#include "app/features/shared/views/painting.h"

// The pieces every sheet is built from: its ground, the header's close control, the buttons and the
// caption-and-figure tile. All paint themselves in the window's colour scheme.
namespace quorvane::app {

// A widget painting the sheet's ground; a sheet's root.
class SheetSurface : public QWidget {
public:
    explicit SheetSurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The header's close control: the filled cross in the secondary colour. It only closes: connect
// `clicked` to the sheet's dismiss action. Never the default button, never disabled.
class SheetCloseButton final : public QAbstractButton {
public:
    explicit SheetCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A self-painted push button. Return presses it only when it is made the dialog's default
// (`setDefault(true)`): auto-default is off, so a focused button does not take Return.
class SheetButton final : public QPushButton {
public:
    enum class Style { plain, bordered, prominent };

    SheetButton(const QString& text, Style style, QWidget* parent = nullptr);

    Style style() const noexcept { return m_style; }
    // A symbol drawn before the title; empty for none.
    void setSymbol(std::string symbol);
    // The prominent fill, or the title's colour of the other styles.
    void setTint(const QColor& tint);
    QColor tint() const;
    // A red title, for a button that deletes something of the user's.
    void setDestructive(bool destructive);
    // A turning indicator in place of the symbol; the button is disabled meanwhile.
    void setBusy(bool busy);
    bool isBusy() const noexcept { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    Style m_style;
    std::string m_symbol;
    QColor m_tint;
    bool m_destructive = false;
    bool m_busy = false;
    BusySpinner m_spinner{this};
};

// One figure under a caption on a rounded tile. Both texts are looked up in the string table with
// themselves as fallback. The figure stays on one line and is cut off with an ellipsis.
class PlanMetric final : public QWidget {
public:
    PlanMetric(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    // The texts as shown.
    QString shownLabel() const { return m_label; }
    QString shownValue() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
};

} // namespace quorvane::app
