#pragma once

#include <QProxyStyle>

namespace quorvane::app {

// Fusion without animations, so every frame painted is the final one (snapshots and widget tests).
class StillStyle final : public QProxyStyle {
public:
    StillStyle();
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override;
};

} // namespace quorvane::app
