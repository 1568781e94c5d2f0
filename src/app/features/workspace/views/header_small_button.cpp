/*
 * Paints a small button that shows either a symbol or a spinner, with or without a background. The
 * setters change the state and request a repaint, and the paint handler chooses between the two
 * pictures. The symbol is kept while the button is busy, so it returns by itself afterwards.
 */
#include "app/features/workspace/views/header_small_button.h"

#include <QPainter>

#include "app/design/color_scheme.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/views/header_bar_painting.h"

namespace quorvane::app::header_detail {

SmallButton::SmallButton(QWidget* parent, const char* name, int symbolPixels, bool borderless)
    : QAbstractButton(parent), m_symbolPixels(symbolPixels), m_borderless(borderless) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QString::fromLatin1(name));
}

void SmallButton::setSymbol(std::string symbol) {
    m_symbol = std::move(symbol);
    update();
}

void SmallButton::setBusy(bool busy) {
    // A repeated call with the same state returns early, leaving the running spinner alone and
    // saving a repaint.
    if (busy == m_busy) return;
    m_busy = busy;
    m_spinner.setRunning(busy);
    update();
}

QSize SmallButton::sizeHint() const {
    // Borderless, the symbol gets 2 of room on each side: 12 pixels give 16 × 16.
    return m_borderless ? QSize(m_symbolPixels + 4, m_symbolPixels + 4) : QSize(32, 30);
}

void SmallButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = QRectF(rect());
    if (!m_borderless) fillRounded(painter, bounds, 8, headerBarColors(scheme).controlFill);
    const QColor color = m_borderless ? secondaryForeground(scheme) : primaryForeground(scheme);
    if (m_busy)
        drawSpinner(painter, bounds, m_spinner.angle(), secondaryForeground(scheme));
    else
        drawSymbol(painter, bounds, m_symbol, m_symbolPixels, color);
    // The ring's radius of 8 follows the filled background; the borderless form has none and takes
    // a tighter 5.
    drawFocusRingIfFocused(painter, *this, m_borderless ? 5 : 8);
}

} // namespace quorvane::app::header_detail
