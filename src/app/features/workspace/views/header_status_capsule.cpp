/*
 * Draws the scan state as a pill with a dot, a status text, an optional progress bar and a moving
 * sweep, and holds the scan button as a child. New content goes to the child, the sweep timer and
 * the progress animation; the last two then drive repaints on their own. The paint handler reads
 * the stored content, the animated fraction and the clock afresh each time. Painting and child
 * placement use the same layout calculation, which keeps the text and the button apart.
 */
#include "app/features/workspace/views/header_status_capsule.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/workspace/header_bar_layout.h"
#include "app/features/workspace/views/header_bar_painting.h"
#include "app/features/workspace/views/header_small_button.h"

namespace quorvane::app::header_detail {

StatusCapsule::StatusCapsule(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusCapsule"));
    scanButton = new SmallButton(this, "scanButton", 12, true);
    m_motion.setDuration(250);
    m_motion.setEasingCurve(QEasingCurve::Linear);
    // The animation's value becomes the fraction that is drawn, so painting needs no knowledge of
    // whether a change is still running.
    QObject::connect(&m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownFraction = value.toDouble();
        update();
    });
    // Integer division gives 33 ms, about 30 repaints a second. The timer carries no position: the
    // sweep is placed from the clock while painting, so a late tick does not slow it down.
    m_sweep.setInterval(1000 / 30);
    QObject::connect(&m_sweep, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QFont StatusCapsule::textFont() { return fontFor(TypeScale::body.medium()); }

double StatusCapsule::preferredHeight() const {
    // The taller of text and button decides, with the padding added above and below.
    return std::max(QFontMetricsF(textFont()).height(), double(scanButton->sizeHint().height())) +
           2 * HeaderCapsuleLayout::kVerticalPadding;
}

void StatusCapsule::setContent(const HeaderBarContent& content) {
    // Kept by address, not copied: the content must stay alive for as long as this widget may
    // paint.
    m_content = &content;
    followFraction(content.progressFraction);
    const bool scanning = content.showsSweep;
    // Starting an active QTimer again would restart its interval, so frequent updates could hold
    // back the next tick.
    if (scanning && !m_sweep.isActive()) m_sweep.start();
    if (!scanning) m_sweep.stop();
    scanButton->setSymbol(content.scanSymbol);
    scanButton->setToolTip(qs(content.scanToolTip));
    scanButton->setAccessibleName(qs(content.scanToolTip));
    setToolTip(QString());
    relayout();
    update();
}

void StatusCapsule::resizeEvent(QResizeEvent*) { relayout(); }

void StatusCapsule::paintEvent(QPaintEvent*) {
    if (!m_content) return;
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = QRectF(rect());
    const double radius = bounds.height() / 2;
    fillRounded(painter, bounds, radius, headerBarColors(scheme).controlFill);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    if (m_content->showsSweep) {
        painter.save();
        // Clipping to the pill keeps the sweep out of the rounded corners; save and restore
        // confine the clip to this step.
        painter.setClipPath(capsule);
        // A clock that was set replaces the current time, which makes the painted sweep
        // repeatable.
        paintScanSweep(painter, bounds, m_clock ? m_clock() : Timestamp::now());
        painter.restore();
    }
    if (m_shownFraction) {
        painter.save();
        painter.setClipPath(capsule);
        QColor bar = AppTheme::indigo();
        bar.setAlphaF(0.55f);
        fillRounded(painter, headerProgressBar(bounds.size(), *m_shownFraction), 1, bar);
        painter.restore();
    }
    const HeaderCapsuleLayout layout = HeaderCapsuleLayout::make(bounds.size(), QSizeF(scanButton->sizeHint()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_content->statusDotColor);
    painter.drawEllipse(layout.dot);
    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(qs(m_content->statusText), Qt::ElideRight, layout.text.width()));
}

void StatusCapsule::relayout() {
    const HeaderCapsuleLayout layout = HeaderCapsuleLayout::make(QSizeF(size()), QSizeF(scanButton->sizeHint()));
    // The child has no layout manager, so its place must be set again after each resize and
    // content change.
    scanButton->setGeometry(layout.scanButton.toRect());
}

void StatusCapsule::followFraction(std::optional<double> fraction) {
    // With no old or no new fraction there is nothing to move between: a first value appears at
    // once, and a missing one removes the bar.
    if (!fraction || !m_shownFraction) {
        m_motion.stop();
        m_shownFraction = fraction;
        return;
    }
    // While moving, the new value is compared with the target, not with what is shown. On the way
    // from 0.2 to 0.6, another 0.6 arriving at 0.4 lets the motion finish; comparing it with 0.4
    // would restart the 250 ms on each update.
    if (m_motion.state() == QAbstractAnimation::Running ? *fraction == m_motion.endValue().toDouble()
                                                        : *fraction == *m_shownFraction) {
        return;
    }
    m_motion.stop();
    // Starting from the shown fraction avoids a jump: a target of 0.8 arriving at 0.4 moves on
    // from 0.4.
    m_motion.setStartValue(*m_shownFraction);
    m_motion.setEndValue(*fraction);
    m_motion.start();
}

} // namespace quorvane::app::header_detail
