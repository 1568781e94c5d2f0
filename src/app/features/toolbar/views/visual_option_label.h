#pragma once

#include <string>

#include <QWidget>

namespace quorvane::app {

// The closed look of an option menu without interaction: symbol, text and the indigo badge with an
// up-down chevron, exactly width × 32. It draws no background; its user adds one.
class VisualOptionLabel final : public QWidget {
    Q_OBJECT

public:
    VisualOptionLabel(std::string icon, std::string text, double width, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const std::string& text() const noexcept { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_icon;
    std::string m_text;
    double m_width;
};

} // namespace quorvane::app
