#pragma once

#include <optional>

#include <QFont>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include "app/features/workspace/header_bar_content.h"
#include "app/features/workspace/views/window_decor_views.h"

namespace quorvane::app::header_detail {

class SmallButton;

// The scan status capsule: dot, status text and scan button over the control fill, with the
// progress bar along its bottom while a fraction is known.
class StatusCapsule final : public QWidget {
public:
    explicit StatusCapsule(QWidget* parent);

    // The system font's digits are of one width already, so counts do not jitter as they change.
    static QFont textFont();
    double preferredHeight() const;

    void setContent(const HeaderBarContent& content);

    SmallButton* scanButton = nullptr;
    std::optional<double> shownFraction() const noexcept { return m_shownFraction; }
    // While a scan runs the sweep band crosses the capsule, 30 frames a second.
    bool isSweeping() const { return m_sweep.isActive(); }
    void setDecorClock(DecorClock clock) { m_clock = std::move(clock); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    // A known fraction that changes moves the bar over 0.25 s, linearly; a bar that appears or
    // goes does so at once.
    void followFraction(std::optional<double> fraction);

    const HeaderBarContent* m_content = nullptr;
    std::optional<double> m_shownFraction;
    QVariantAnimation m_motion;
    QTimer m_sweep;
    DecorClock m_clock;
};

} // namespace quorvane::app::header_detail
