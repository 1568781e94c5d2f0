/*
 * Paints the small building blocks of the sheets: labels, cards, a footer, a switch, a stepper
 * half and a busy ring. The painted widgets ask for the colour scheme in each paintEvent and so
 * hold no colours. ToneLabel leaves painting to QLabel and keeps its colour in its palette, which
 * it must therefore renew whenever the palette or parent changes.
 */
#include "app/features/shared/views/ai_sheet_parts.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"

namespace quorvane::app::ai_detail {

namespace {
QColor hairline(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.075f);
}
} // namespace

QColor toneColor(Tone tone, const QWidget* widget) {
    const ColorScheme scheme = colorSchemeOf(widget);
    switch (tone) {
    case Tone::primary:
        return primaryForeground(scheme);
    case Tone::secondary:
        return secondaryForeground(scheme);
    case Tone::amber:
        return AppTheme::amber();
    case Tone::teal:
        return AppTheme::teal();
    case Tone::indigo:
        return AppTheme::indigo();
    }
    return primaryForeground(scheme);
}

ToneLabel::ToneLabel(Tone tone, QWidget* parent) : QLabel(parent), m_tone(tone) {
    // QLabel otherwise guesses whether a text is rich text; this way markup characters show as
    // they are.
    setTextFormat(Qt::PlainText);
    applyTone();
}

ToneLabel::ToneLabel(const TextStyle& style, Tone tone, QWidget* parent) : ToneLabel(tone, parent) {
    setFont(fontFor(style));
}

ToneLabel* ToneLabel::symbol(const std::string& name, int pixels, QFont::Weight weight, Tone tone, QWidget* parent) {
    auto* label = new ToneLabel(tone, parent);
    label->setFont(symbolFont(pixels, weight));
    label->setSymbolName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void ToneLabel::setTone(Tone tone) {
    m_tone = tone;
    applyTone();
}

void ToneLabel::setSymbolName(const std::string& name) {
    // The name is kept because the label's text holds what Symbols::text made of it, not the name.
    m_symbol = name;
    setText(Symbols::text(name));
}

void ToneLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The scheme arrives as the window's palette; the label's own palette entry follows it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTone();
}

void ToneLabel::applyTone() {
    // setPalette below sends a PaletteChange, which leads through changeEvent back here while the
    // first call is still running; the flag ends that loop. The colour comparison further down
    // spares the event when nothing would change.
    if (m_applying) return;
    m_applying = true;
    QPalette colours = palette();
    const QColor colour = toneColor(m_tone, this);
    if (colours.color(QPalette::WindowText) != colour) {
        colours.setColor(QPalette::WindowText, colour);
        setPalette(colours);
    }
    m_applying = false;
}

FormCard::FormCard(QWidget* parent) : QWidget(parent) {}

void FormCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(this);
    // Half a pixel in, so the pen of width 1 centred on the edge fills whole pixels: at width 100
    // the box runs from 0.5 to 99.5 and the left stroke from 0 to 1.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 9, 9);
    painter.fillPath(path, sheetCardFill(scheme));
    painter.setPen(QPen(hairline(scheme), 1));
    painter.drawPath(path);
    // A hairline under every visible row but the last.
    const QWidget* last = nullptr;
    // The last visible row is found first, since hidden rows may follow it. Rows are taken in
    // child order, not by position, so children have to be created in the order they are shown. A
    // visible child without the "formRow" property can be the last one too; then every marked
    // visible row gets its line.
    for (const QObject* child : children()) {
        const auto* row = qobject_cast<const QWidget*>(child);
        if (row && row->isVisibleTo(this)) last = row;
    }
    for (const QObject* child : children()) {
        const auto* row = qobject_cast<const QWidget*>(child);
        if (!row || !row->isVisibleTo(this) || row == last || !row->property("formRow").toBool()) continue;
        // QRect::bottom() is top + height - 1, so a row at 0 of height 40 gives 39.5, the middle
        // of its own last pixel line. Children paint over their parent, so a row that fills its
        // background would hide the line.
        const double y = row->geometry().bottom() + 0.5;
        painter.drawLine(QPointF(12, y), QPointF(width() - 12, y));
    }
}

SheetFooter::SheetFooter(QWidget* parent) : QWidget(parent) {}

void SheetFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ColorScheme scheme = colorSchemeOf(this);
    painter.fillRect(rect(), sheetCardFill(scheme));
    painter.fillRect(QRect(0, 0, width(), 1), hairline(scheme));
}

SheetSwitch::SheetSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize SheetSwitch::sizeHint() const { return {38, 22}; }

void SheetSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(this);
    // The track keeps its size and is centred when a layout gives more room: at width 60 it starts
    // at 11.
    const QRectF track = QRectF(0, 0, 38, 22).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
    const QColor off =
        scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.18f) : QColor::fromRgbF(0, 0, 0, 0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? AppTheme::indigo() : off);
    painter.drawRoundedRect(track, 11, 11);
    // QRectF::right() is the true edge, unlike QRect's. On a track from 0 to 38 the knob of 18
    // spans 18 to 36 when on and 2 to 20 when off, a gap of 2 either way.
    const double knobX = isChecked() ? track.right() - 20 : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, track.top() + 2, 18, 18));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppTheme::indigo(), 1.5));
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), 12.5, 12.5);
    }
}

StepperSegment::StepperSegment(const QString& glyph, QWidget* parent) : QAbstractButton(parent) {
    setText(glyph);
    setFocusPolicy(Qt::StrongFocus);
    // Holding the segment down keeps emitting clicks, so a handler must expect many in a row.
    setAutoRepeat(true);
}

QSize StepperSegment::sizeHint() const { return {28, 22}; }

void StepperSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(this);
    // Set before any drawing, so fill, outline and glyph dim together.
    if (!isEnabled()) painter.setOpacity(0.4);
    const QColor fill =
        isDown() ? (scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.22f) : QColor::fromRgbF(0, 0, 0, 0.14f))
                 : (scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.06f));
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(hasFocus() ? QPen(AppTheme::indigo(), 1.5) : QPen(hairline(scheme), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 6, 6);
    // The pen still has the outline or focus colour here and would tint the glyph.
    painter.setPen(primaryForeground(scheme));
    painter.setFont(fontFor(TypeScale::heading.medium()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quorvane::app::ai_detail

namespace quorvane::app::ai_detail {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {}

QSize BusyIndicator::sizeHint() const { return {28, 28}; }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tick = primaryForeground(colorSchemeOf(this));
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0;
    // Twelve ticks stand 30 degrees apart, so an angle of 95 gives step 3.
    const int step = m_spinner.angle() / 30;
    for (int i = 0; i < 12; ++i) {
        QColor shade = tick;
        // Alpha runs from 0.15 at tick number step up to 0.9 at the tick before it: at step 3,
        // tick 3 is faintest and tick 2 strongest. Adding 12 keeps the remainder from going
        // negative for ticks below step.
        shade.setAlphaF(float(0.15 + 0.75 * ((i - step + 12) % 12) / 11.0));
        painter.setPen(QPen(shade, 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        // Each tick is drawn pointing up; turning the painter puts the next one in place.
        painter.rotate(30);
    }
}

// Driven by events rather than the constructor, so an indicator built on a hidden page starts when
// the page appears.
void BusyIndicator::showEvent(QShowEvent*) { m_spinner.setRunning(true); }
void BusyIndicator::hideEvent(QHideEvent*) { m_spinner.setRunning(false); }

} // namespace quorvane::app::ai_detail
