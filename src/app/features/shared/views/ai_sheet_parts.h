#pragma once

#include <string>

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "app/design/typography.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app::ai_detail {

// How a text of the AI sheets is coloured; resolved against the scheme whenever it changes.
enum class Tone { primary, secondary, amber, teal, indigo };

QColor toneColor(Tone tone, const QWidget* widget);

// A text (or a symbol, with the symbol font) in a fixed size, weight and tone.
class ToneLabel final : public QLabel {
    Q_OBJECT

public:
    // A text in the style.
    ToneLabel(const TextStyle& style, Tone tone, QWidget* parent = nullptr);
    // A symbol of the embedded font instead of text.
    static ToneLabel* symbol(const std::string& name, int pixels, QFont::Weight weight, Tone tone,
                             QWidget* parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const noexcept { return m_tone; }
    // The symbol shown, for a symbol label.
    void setSymbolName(const std::string& name);
    const std::string& symbolName() const noexcept { return m_symbol; }

protected:
    void changeEvent(QEvent* event) override;

private:
    ToneLabel(Tone tone, QWidget* parent);
    void applyTone();

    Tone m_tone;
    std::string m_symbol;
    bool m_applying = false;
};

// A grouped form's card: rows on the card fill with hairlines between them.
class FormCard final : public QWidget {
public:
    explicit FormCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A footer on the card fill, reaching the sheet's edges.
class SheetFooter final : public QWidget {
public:
    explicit SheetFooter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An on/off switch: a capsule track, tinted while on, with a round knob.
class SheetSwitch final : public QAbstractButton {
public:
    explicit SheetSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One half of the stepper: "−" or "+" on a small segment; dimmed while disabled.
class StepperSegment final : public QAbstractButton {
public:
    StepperSegment(const QString& glyph, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvane::app::ai_detail

namespace quorvane::app::ai_detail {

// A turning ring of ticks; turns only while shown.
class BusyIndicator final : public QWidget {
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BusySpinner m_spinner{this};
};

} // namespace quorvane::app::ai_detail
