#pragma once

#include <string>

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include "app/design/app_appearance.h"
#include "app/design/typography.h"
#include "engine/model/cleanup_risk.h"

class QPainter;

namespace quorvane::app {

// A colour of the band's symbols and texts, resolved per scheme by toneColor.
enum class ActionTone { indigo, teal, cyan, amber, secondary };
QColor toneColor(ActionTone tone, ColorScheme scheme);
// nearZero teal, conditionalLow cyan, review amber, protected secondary.
ActionTone riskTone(CleanupRisk risk) noexcept;

// The risk capsule: its text looked up, its colour, its fill at 12 %. Its words are the smallest
// step, bold, tracked 0.4 points: closer set than the rail's small capitals (TextRole::badge), so
// the longest level still fits beside a title.
struct RiskBadgeContent {
    std::string text;
    QColor color;
    QColor fill;
};
inline constexpr TextStyle kRiskBadgeStyle = TypeScale::fine.bold().tracked(0.4);
inline constexpr double kRiskBadgePaddingX = 6;
inline constexpr double kRiskBadgePaddingY = 3;
RiskBadgeContent riskBadge(CleanupRisk risk, ColorScheme scheme);
QSizeF riskBadgeSize(CleanupRisk risk);
// Paints the badge with its top-left corner at `origin`; returns its size.
QSizeF paintRiskBadge(QPainter& painter, QPointF origin, CleanupRisk risk, ColorScheme scheme);

} // namespace quorvane::app
