#pragma once

#include <QColor>
#include <QString>

#include "app/design/app_appearance.h"

// What every sheet shares: its surfaces and the display form of a target's path hint.
namespace quorvane::app {

// The ground of a sheet.
QColor sheetBackground(ColorScheme scheme);
// Cards and footers of the cleanup sheets, and the metric tile.
QColor sheetCardFill(ColorScheme scheme);

// The path a target's hint names, for display: "~" and "~/" are the home folder, "~/x" is home + "/x";
// every other hint (absolute, relative, "~name") is shown as stored. Nothing is resolved or normalised.
QString fullPath(const QString& hint, const QString& home);
// The same with the current user's home folder.
QString fullPath(const QString& hint);

} // namespace quorvane::app
