/*
 * Paints the parts that sheets share: the opaque background, a round close button, a push button
 * in three styles and a tile with a caption over a figure. Each paintEvent asks for the widget's
 * colour scheme anew, so a repaint is enough to follow a change of it. Size hints and painting use
 * the same fonts and spacing constants and must stay in step, or text is elided or sits
 * off-centre. Setters ask for a repaint and, where the button's width may change, for a new layout
 * too.
 */
#include "app/features/shared/views/sheet_chrome_views.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/painting.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {
namespace {

constexpr int kButtonHeight = 28;
constexpr int kButtonPadding = 12;
constexpr int kSymbolPixels = 13;
constexpr int kSymbolGap = 6;
constexpr double kButtonRadius = 7;

QString chromeText(const QString& text) {
    const std::string raw = text.toStdString();
    return QString::fromStdString(QVStrings::text(raw, raw));
}

QColor destructiveRed() { return QColor::fromRgbF(0.92f, 0.26f, 0.24f); }

struct BorderedColors {
    QColor fill;
    QColor stroke;
};

BorderedColors borderedColors(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) return {QColor::fromRgbF(1, 1, 1, 0.10f), QColor::fromRgbF(1, 1, 1, 0.14f)};
    return {QColor::fromRgbF(1, 1, 1, 1), QColor::fromRgbF(0, 0, 0, 0.14f)};
}

} // namespace

// With this attribute Qt no longer clears the widget first, so paintEvent has to cover the whole
// rectangle.
SheetSurface::SheetSurface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void SheetSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), sheetBackground(colorSchemeOf(this)));
}

SheetCloseButton::SheetCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("sheetCloseButton"));
    setAccessibleName(QStringLiteral("Schließen"));
    setToolTip(QStringLiteral("Schließen"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize SheetCloseButton::sizeHint() const { return {24, 24}; }

void SheetCloseButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color = secondaryForeground(scheme);
    if (isDown()) color.setAlphaF(color.alphaF() * 0.6f);
    drawSymbol(painter, QRectF(rect()), "xmark.circle.fill", 17, color);
    // At 24 points this gives a radius of 11, which turns the ring into a circle around the
    // symbol.
    drawFocusRingIfFocused(painter, *this, (width() - 2) / 2.0);
}

SheetButton::SheetButton(const QString& text, Style style, QWidget* parent)
    : QPushButton(text, parent), m_style(style) {
    // Inside a QDialog a push button is auto-default otherwise, and Return could trigger it.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SheetButton::setSymbol(std::string symbol) {
    m_symbol = std::move(symbol);
    updateGeometry();
    update();
}

void SheetButton::setTint(const QColor& tint) {
    m_tint = tint;
    update();
}

// An invalid colour means no tint was set. The prominent fill then becomes indigo, while the other
// styles look at m_tint themselves and keep the primary foreground.
QColor SheetButton::tint() const { return m_tint.isValid() ? m_tint : AppTheme::indigo(); }

void SheetButton::setDestructive(bool destructive) {
    m_destructive = destructive;
    update();
}

// A busy button is disabled and shows the turning spinner in place of its symbol. Ending the busy
// state enables it, so a caller who wants it disabled must do so afterwards; a call that changes
// nothing returns before touching that.
void SheetButton::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    setEnabled(!busy);
    m_spinner.setRunning(busy);
    updateGeometry();
    update();
}

QFont SheetButton::titleFont() const {
    return fontFor(m_style == Style::prominent ? TypeScale::body.demiBold() : TypeScale::body.medium());
}

QSize SheetButton::sizeHint() const {
    double width = QFontMetricsF(titleFont()).horizontalAdvance(text()) + 2 * kButtonPadding;
    // Symbol and spinner share one slot, so a button with a symbol keeps its width when it turns
    // busy. A title 80.3 wide needs 80.3 + 24 + 19 = 123.3, rounded up to 124.
    if (!m_symbol.empty() || m_busy) width += kSymbolPixels + kSymbolGap;
    return {int(std::ceil(width)), kButtonHeight};
}

QSize SheetButton::minimumSizeHint() const { return sizeHint(); }

void SheetButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // setBusy disables the button as well, so busy is excepted here to keep the spinner undimmed.
    if (!isEnabled() && !m_busy) painter.setOpacity(0.4);
    // Half a point inwards, so the 1-point outline centred on this edge stays inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor title = primaryForeground(scheme);
    switch (m_style) {
    case Style::prominent: {
        QColor fill = tint();
        if (isDown()) fill = fill.darker(115);
        fillRounded(painter, bounds, kButtonRadius, fill);
        title = Qt::white;
        break;
    }
    case Style::bordered: {
        const BorderedColors colors = borderedColors(scheme);
        QPainterPath path;
        path.addRoundedRect(bounds, kButtonRadius, kButtonRadius);
        QColor fill = colors.fill;
        if (isDown()) fill = scheme == ColorScheme::dark ? fill.lighter(160) : fill.darker(108);
        painter.fillPath(path, fill);
        painter.setPen(QPen(colors.stroke, 1));
        painter.drawPath(path);
        if (m_tint.isValid()) title = m_tint;
        break;
    }
    case Style::plain:
        if (m_tint.isValid()) title = m_tint;
        if (isDown()) title.setAlphaF(title.alphaF() * 0.6f);
        break;
    }
    // Placed after the switch so that the red wins over the style's and the tint's title colour.
    if (m_destructive) title = destructiveRed();

    const QFont font = titleFont();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const bool hasSymbol = !m_symbol.empty() || m_busy;
    const double contentWidth = textWidth + (hasSymbol ? kSymbolPixels + kSymbolGap : 0);
    // Centres symbol and title as one block, but never closer to the left edge than the padding.
    // With 99.3 of content in a width of 200, x is 50.35; in a width of 110 it stays at 12.
    double x = std::max<double>(kButtonPadding, (width() - contentWidth) / 2);
    if (hasSymbol) {
        const QRectF symbolRect(x, (height() - kSymbolPixels) / 2.0, kSymbolPixels, kSymbolPixels);
        if (m_busy)
            drawSpinner(painter, symbolRect, m_spinner.angle(), title);
        else
            drawSymbol(painter, symbolRect, m_symbol, kSymbolPixels, title);
        x += kSymbolPixels + kSymbolGap;
    }
    painter.setFont(font);
    painter.setPen(title);
    // Only half the padding is kept on the right, which leaves the title some slack: at the hinted
    // width of 124 it gets 86.65 for its 80.3 and is not elided.
    const QRectF textRect(x, 0, width() - x - kButtonPadding / 2.0, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width()));

    // A prominent button's fill is indigo or red: the ring needs its white inner line there.
    drawFocusRingIfFocused(painter, *this, kButtonRadius, m_style == Style::prominent);
}

namespace {
constexpr int kMetricPadding = 10;
constexpr int kMetricSpacing = 3;
QFont metricCaptionFont() { return fontFor(TypeScale::caption.medium()); }
QFont metricFigureFont() { return fontFor(TypeScale::body.demiBold()); }
} // namespace

PlanMetric::PlanMetric(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_label(chromeText(label)), m_value(chromeText(value)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    setAccessibleDescription(m_value);
}

// Asks for a repaint only, so a longer text does not resize the tile by itself and is elided where
// it does not fit.
void PlanMetric::setLabel(const QString& label) {
    m_label = chromeText(label);
    setAccessibleName(m_label);
    update();
}

void PlanMetric::setValue(const QString& value) {
    m_value = chromeText(value);
    setAccessibleDescription(m_value);
    update();
}

QSize PlanMetric::sizeHint() const {
    const QFontMetricsF caption(metricCaptionFont());
    const QFontMetricsF figure(metricFigureFont());
    const double width = std::max(caption.horizontalAdvance(m_label), figure.horizontalAdvance(m_value));
    const double height = caption.height() + kMetricSpacing + figure.height();
    return {int(std::ceil(width)) + 2 * kMetricPadding, int(std::ceil(height)) + 2 * kMetricPadding};
}

// A tile may shrink to 44 points in width, its texts being elided, but not in height.
QSize PlanMetric::minimumSizeHint() const { return {2 * kMetricPadding + 24, sizeHint().height()}; }

void PlanMetric::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    fillRounded(painter, QRectF(rect()), 9, sheetCardFill(scheme));

    const QFont captionFont = metricCaptionFont();
    const QFont figureFont = metricFigureFont();
    const QFontMetricsF caption(captionFont);
    const QFontMetricsF figure(figureFont);
    const double innerWidth = width() - 2.0 * kMetricPadding;
    const QRectF captionRect(kMetricPadding, kMetricPadding, innerWidth, caption.height());
    // QRectF's bottom() is top plus height, without QRect's one-less rule, so the gap is exactly
    // the spacing: a caption 15 high puts the figure at 10 + 15 + 3 = 28.
    const QRectF figureRect(kMetricPadding, captionRect.bottom() + kMetricSpacing, innerWidth, figure.height());
    painter.setFont(captionFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                     caption.elidedText(m_label, Qt::ElideRight, innerWidth));
    painter.setFont(figureFont);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(figureRect, Qt::AlignLeft | Qt::AlignVCenter,
                     figure.elidedText(m_value, Qt::ElideRight, innerWidth));
}

} // namespace quorvane::app
