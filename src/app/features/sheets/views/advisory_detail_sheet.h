#pragma once

#include <functional>

#include <QColor>
#include <QWidget>

#include "app/design/app_appearance.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

class SheetButton;
class SheetCloseButton;
struct SheetRequest;

// The read-only sheet of one advisory: header, three figures, the steps and the places it points
// to, and the standing note that advisories never clean up. Its two buttons only close it; nothing
// here reveals, opens or copies a target. 680 × 620.
class AdvisoryDetailSheet final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 620;

    AdvisoryDetailSheet(NextBestAction action, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The footer band: grey 0.088 in the dark scheme, white in the light one.
    static QColor footerFill(ColorScheme scheme);

    const NextBestAction& action() const noexcept { return m_action; }
    SheetCloseButton* closeButton() const noexcept { return m_close; }
    SheetButton* doneButton() const noexcept { return m_done; }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NextBestAction m_action;
    SheetCloseButton* m_close = nullptr;
    SheetButton* m_done = nullptr;
    QWidget* m_footer = nullptr;
};

// The factory of SheetContent::advisoryDetail: the sheet of the request's action (null without one).
QWidget* makeAdvisoryDetailSheet(const SheetRequest& request);

} // namespace quorvane::app
