/*
 * Implements the part of the option menus that does not depend on the option's type: the face, its
 * size and opening the menu. A subclass hands its texts to setFace, which measures the title and
 * stores the width. sizeHint and paintEvent both feed that width to OptionMenuFaceLayout, so the
 * reserved size and the drawn face agree.
 */
#include "app/features/toolbar/views/visual_option_menu.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/toolbar/visualization_controls_layout.h"

namespace quorvane::app {

namespace {

// Shared by setFace, which measures the title, and paintEvent, which draws it; with different
// fonts the title would no longer fit its rectangle.
QFont optionTitleFont() { return fontFor(TypeScale::text); }

} // namespace

OptionMenuButton::OptionMenuButton(std::string icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)), m_menu(new QMenu(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Aligns the menu with the button part, not the symbol. The left edge is read from a layout
    // with title width 0, so it must not depend on the title.
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(mapToGlobal(QPoint(int(OptionMenuFaceLayout::make(0).button.left()), height()))); });
}

QSize OptionMenuButton::sizeHint() const {
    const QSizeF size = OptionMenuFaceLayout::make(m_titleWidth).size;
    return QSize(int(std::ceil(size.width())), int(size.height()));
}

void OptionMenuButton::setFace(const std::string& title, const std::string& tooltip, const std::string& accessibleName,
                               const std::string& accessibleValue) {
    const QString text = QString::fromStdString(title);
    // Measuring and the geometry notice are skipped for an unchanged title; the tooltip and
    // accessible texts are set regardless.
    if (text != m_title) {
        m_title = text;
        m_titleWidth = std::ceil(QFontMetricsF(optionTitleFont()).horizontalAdvance(m_title));
        updateGeometry();
    }
    setToolTip(QString::fromStdString(tooltip));
    setAccessibleName(QString::fromStdString(accessibleName));
    setAccessibleDescription(QString::fromStdString(accessibleValue));
    update();
}

void OptionMenuButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const ToolbarColors colors = toolbarColors(scheme);
    const OptionMenuFaceLayout face = OptionMenuFaceLayout::make(m_titleWidth);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSymbol(painter, face.icon, m_icon, 11, secondaryForeground(scheme));
    // Half a pixel inwards on each side: an edge at 20 moves to 20.5, so the 1-wide pen covers
    // exactly the pixel from 20 to 21.
    const QRectF button = face.button.adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(painter, button, OptionMenuFaceLayout::kButtonRadius, colors.controlFill);
    painter.setPen(QPen(colors.faceOutline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(button, OptionMenuFaceLayout::kButtonRadius, OptionMenuFaceLayout::kButtonRadius);
    painter.setFont(optionTitleFont());
    painter.setPen(primaryForeground(scheme));
    painter.drawText(face.title, Qt::AlignVCenter | Qt::AlignLeft, m_title);
    drawSymbol(painter, face.chevron, "chevron.up.chevron.down", 10, secondaryForeground(scheme));
    if (hasFocus()) drawFocusRing(painter, face.button, OptionMenuFaceLayout::kButtonRadius);
}

} // namespace quorvane::app
