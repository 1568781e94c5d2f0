/*
 * Resolves a cleanup risk to words and colours, then measures and paints them as a capsule.
 * riskBadge joins the looked-up text with the colour that riskTone and toneColor yield. Measuring
 * and painting both go through riskBadge and riskBadgeFont, which keeps the box matched to the
 * text drawn in it. A change to wording, font or padding thus reaches layout and painting
 * together.
 */
#include "app/features/shared/risk_badge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// A text written into the view: its German wording is key and fallback.
std::string localized(const char* german) { return QVStrings::text(german, german); }

} // namespace

QColor toneColor(ActionTone tone, ColorScheme scheme) {
    switch (tone) {
    case ActionTone::indigo:
        return AppTheme::indigo();
    case ActionTone::teal:
        return AppTheme::teal();
    case ActionTone::cyan:
        return AppTheme::cyan();
    case ActionTone::amber:
        return AppTheme::amber();
    case ActionTone::secondary:
        break;
    }
    // Only this tone depends on the scheme; the four above return the same colour for light and
    // dark.
    return secondaryForeground(scheme);
}

ActionTone riskTone(CleanupRisk risk) noexcept {
    switch (risk) {
    case CleanupRisk::nearZero:
        return ActionTone::teal;
    case CleanupRisk::conditionalLow:
        return ActionTone::cyan;
    case CleanupRisk::review:
        return ActionTone::amber;
    case CleanupRisk::protected_:
        break;
    }
    return ActionTone::secondary;
}

RiskBadgeContent riskBadge(CleanupRisk risk, ColorScheme scheme) {
    // The protected wording is the starting value, so a risk that matches no other case is shown
    // as protected, in line with riskTone's fallback.
    const char* text = "GESCHÜTZT";
    switch (risk) {
    case CleanupRisk::nearZero:
        text = "NAHEZU FOLGENLOS";
        break;
    case CleanupRisk::conditionalLow:
        text = "BEDINGT GERING";
        break;
    case CleanupRisk::review:
        text = "PRÜFEN";
        break;
    case CleanupRisk::protected_:
        break;
    }
    RiskBadgeContent badge;
    badge.text = localized(text);
    badge.color = toneColor(riskTone(risk), scheme);
    badge.fill = badge.color;
    // The factor multiplies the colour's own alpha: an opaque colour gives 0.12, a half
    // transparent one 0.06.
    badge.fill.setAlphaF(badge.color.alphaF() * 0.12f);
    return badge;
}

namespace {

QFont riskBadgeFont() { return fontFor(kRiskBadgeStyle); }

} // namespace

QSizeF riskBadgeSize(CleanupRisk risk) {
    const QFontMetricsF metrics(riskBadgeFont());
    // The scheme affects colours only, so either one gives the same width.
    const QString text = QString::fromStdString(riskBadge(risk, ColorScheme::light).text);
    // Padding counts on both sides: a text of 40 by 12 makes a badge of 52 by 18.
    return QSizeF(metrics.horizontalAdvance(text) + 2 * kRiskBadgePaddingX, metrics.height() + 2 * kRiskBadgePaddingY);
}

QSizeF paintRiskBadge(QPainter& painter, QPointF origin, CleanupRisk risk, ColorScheme scheme) {
    const RiskBadgeContent badge = riskBadge(risk, scheme);
    const QSizeF size = riskBadgeSize(risk);
    const QRectF box(origin, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath capsule;
    // A radius of half the height makes the ends full half circles, 9 for a height of 18.
    capsule.addRoundedRect(box, size.height() / 2, size.height() / 2);
    painter.fillPath(capsule, badge.fill);
    painter.setFont(riskBadgeFont());
    painter.setPen(badge.color);
    painter.drawText(box, Qt::AlignCenter, QString::fromStdString(badge.text));
    painter.restore();
    return size;
}

} // namespace quorvane::app
