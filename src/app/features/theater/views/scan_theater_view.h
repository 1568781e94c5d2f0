#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QWidget>

#include "app/features/shared/views/scan_theater_slot.h"

#include "app/features/theater/scan_theater.h"
#include "engine/support/timestamp.h"

class QVariantAnimation;

namespace quorvane::app {

class FallingBlockBackdrop;
class ScanSession;

// "Scan abbrechen": a small bordered button that paints itself.
class ScanTheaterCancelButton final : public QAbstractButton {
public:
    explicit ScanTheaterCancelButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the scan theatre shows while a scan runs and nothing can be drawn yet: the falling-block
// backdrop (inset 10 left, right and below) under a centred card with the stage, the live counters,
// the path being read and the cancel button. It reads only the view model's values: a progress
// tick repaints the card, a backdrop tick only the backdrop.
class ScanTheaterView final : public ScanTheaterSlot {
public:
    static constexpr double kBackdropInset = 10;
    static constexpr double kCardSpacing = 14;
    static constexpr double kCardPadding = 24;
    static constexpr double kCardRadius = 14;
    static constexpr double kCounterSpacing = 26;
    static constexpr double kPathMaxWidth = 460;
    static constexpr int kStageFadeMilliseconds = 200;

    // `stop`: the window's stop of the running scan, for "Scan abbrechen".
    ScanTheaterView(ScanSession& scan, std::function<void()> stop, std::optional<double> debugTime = std::nullopt,
                    QWidget* parent = nullptr);

    const ScanTheaterContent& content() const noexcept { return m_content; }
    FallingBlockBackdrop* backdrop() const noexcept { return m_backdrop; }
    QWidget* card() const noexcept;
    ScanTheaterCancelButton* cancelButton() const noexcept { return m_cancel; }
    // The path as drawn: one line, elided to at most 460 wide.
    QString shownPath() const;
    // The backdrop's clock (the wall clock by default).
    void setClock(std::function<Timestamp()> clock) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Card;

    void refresh();
    void relayout();

    ScanSession& m_scan;
    std::function<void()> m_stop;
    ScanTheaterContent m_content;
    FallingBlockBackdrop* m_backdrop = nullptr;
    Card* m_card = nullptr;
    ScanTheaterCancelButton* m_cancel = nullptr;
};

} // namespace quorvane::app
