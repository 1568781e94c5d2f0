/*
 * Converts the engine's UTF-8 std::string texts to QString for views.
 */
#pragma once

#include <string>

#include <QString>

namespace quorvane::app {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace quorvane::app
