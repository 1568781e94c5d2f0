/*
 * Picks the sheets' surface colours by scheme and expands a leading "~" in a path hint by plain
 * text joining, without touching the file system.
 */
#include "app/features/shared/sheet_chrome.h"

#include <QDir>

namespace quorvane::app {

QColor sheetBackground(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.051f, 0.051f, 0.051f)
                                       : QColor::fromRgbF(0.953f, 0.961f, 0.976f);
}

QColor sheetCardFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                                       : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
}

QString fullPath(const QString& hint, const QString& home) {
    if (hint == u"~" || hint == u"~/") return home;
    if (hint.startsWith(u"~/")) {
        // The home folder never ends in a slash here except the root itself.
        return home.endsWith(u'/') ? home + hint.mid(2) : home + u'/' + hint.mid(2);
    }
    return hint;
}

QString fullPath(const QString& hint) { return fullPath(hint, QDir::homePath()); }

} // namespace quorvane::app
