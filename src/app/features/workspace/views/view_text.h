#pragma once

#include <string>

#include <QApplication>
#include <QFont>
#include <QString>

namespace quorvane::app {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

// The system font at a size in points of the layout (pixels at ratio 1).
inline QFont systemFont(int pixels, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace quorvane::app
