/*
 * Draws a closed option menu as a static picture of fixed size: symbol, text and badge. The width
 * handed to the constructor drives everything. sizeHint rounds it for the widget, and paintEvent
 * passes it to the layout with the measured text width to get the rectangles, the text scale and
 * whether to elide. Nothing is cached between paints, so a changed colour scheme shows at the next
 * repaint.
 */
#include "app/features/toolbar/views/visual_option_label.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/toolbar/visualization_controls_layout.h"

namespace quorvane::app {

VisualOptionLabel::VisualOptionLabel(std::string icon, std::string text, double width, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_text(std::move(text)), m_width(width) {
    // Needs m_width, so it can run only after the initialiser list.
    setFixedSize(sizeHint());
}

QSize VisualOptionLabel::sizeHint() const {
    return QSize(int(std::lround(m_width)), int(VisualOptionLabelLayout::kHeight));
}

void VisualOptionLabel::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const QFont font = fontFor(TypeScale::text.demiBold());
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(m_text);
    const auto layout = VisualOptionLabelLayout::make(m_width, metrics.horizontalAdvance(text));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(rect());
    drawSymbol(painter, layout.icon, m_icon, 12, secondaryForeground(scheme));

    // The text drawn at its scale: the rectangle is in scaled points, the font at full size.
    painter.save();
    painter.translate(layout.text.left(), layout.text.center().y());
    painter.scale(layout.textScale, layout.textScale);
    // Undoes the scale, because elision and drawing measure in full-size units: at a scale of 0.8,
    // an 80-wide rectangle holds 100 units of text.
    const double fullWidth = layout.text.width() / layout.textScale;
    const QString shown = layout.elided ? metrics.elidedText(text, Qt::ElideRight, fullWidth) : text;
    painter.setFont(font);
    painter.setPen(primaryForeground(scheme));
    const double lineHeight = metrics.height();
    // The origin now sits at the rectangle's middle height, so the line box reaches half its
    // height up and down.
    painter.drawText(QRectF(0, -lineHeight / 2, fullWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.restore();

    fillRounded(painter, layout.badge, VisualOptionLabelLayout::kBadgeRadius, AppTheme::indigo());
    drawSymbol(painter, layout.badge, "chevron.up.chevron.down", 10, Qt::white);
}

} // namespace quorvane::app
