#pragma once

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QFont>

#include "app/features/workspace/header_bar_content.h"

namespace quorvane::app::header_detail {

// The scope button: icon tile, volume › scope line and the figures line; hover and drop feedback.
// A folder or file dropped on it is handed to onDrop once the drop has been answered.
class ScopeButton final : public QAbstractButton {
public:
    explicit ScopeButton(QWidget* parent);

    std::function<void(const std::string&)> onDrop;

    void setContent(const HeaderBarContent& content);
    bool isDropTargeted() const noexcept { return m_dropTargeted; }
    bool isHovered() const noexcept { return m_hovered; }

    static QFont volumeFont();
    static QFont rootFont();
    static QFont secondLineFont();
    double firstLineHeight() const;
    double secondLineHeight() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDropTargeted(bool value);
    double firstLineWidth() const;
    double secondLineWidth() const;
    std::vector<double> figureTextWidths() const;
    // Each figure's text widths: the full text, then its shorter ones.
    std::vector<std::vector<double>> figureFormWidths() const;
    void paintFirstLine(QPainter& painter, const QRectF& line, ColorScheme scheme) const;
    void paintSecondLine(QPainter& painter, const QRectF& line, ColorScheme scheme) const;

    const HeaderBarContent* m_content = nullptr;
    bool m_hovered = false;
    bool m_dropTargeted = false;
};

} // namespace quorvane::app::header_detail
