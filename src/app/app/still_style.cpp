/*
 * Wraps Qt's Fusion style and overrides a single hint, passing the others through.
 */
#include "app/app/still_style.h"

#include <QStyleFactory>

namespace quorvane::app {

StillStyle::StillStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int StillStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* data) const {
    // The hint is a duration in milliseconds; zero makes widgets skip their animation.
    if (hint == QStyle::SH_Widget_Animation_Duration) return 0;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

} // namespace quorvane::app
