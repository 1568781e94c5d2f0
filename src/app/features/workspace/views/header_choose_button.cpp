/*
 * Paints a button as a rounded indigo area with a white symbol and title, and works out the width
 * they need from the same paddings, so the width sum and the drawing offsets have to change
 * together.
 */
#include "app/features/workspace/views/header_choose_button.h"

#include <QPainter>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/shared/views/painting.h"
#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/views/header_bar_painting.h"

namespace quorvane::app::header_detail {

ChooseButton::ChooseButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("chooseButton"));
}

QFont ChooseButton::font() { return fontFor(TypeScale::text.demiBold()); }

// Padding 11, symbol 13, gap 4, title, padding 11: a title 60 wide gives 99.
double ChooseButton::preferredWidth() const { return 11 + 13 + 4 + textWidth(font(), text()) + 11; }

void ChooseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = QRectF(rect());
    fillRounded(painter, bounds, 8, AppTheme::indigo());
    const QColor white(255, 255, 255);
    drawSymbol(painter, QRectF(11, 0, 13, bounds.height()), kHeaderChooseSymbol, 13, white);
    painter.setFont(font());
    painter.setPen(white);
    // At width 99 the title gets 61 from x = 28, one more than its 60, so rounding does not clip
    // its end.
    painter.drawText(QRectF(11 + 13 + 4, 0, bounds.width() - 28 - 11 + 1, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    drawFocusRingIfFocused(painter, *this, 8, true);
}

} // namespace quorvane::app::header_detail
