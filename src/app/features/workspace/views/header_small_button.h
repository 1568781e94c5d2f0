#pragma once

#include <string>

#include <QAbstractButton>

#include "app/features/shared/views/painting.h"

namespace quorvane::app::header_detail {

// A 32 × 30 control on the control fill showing a symbol, or a turning indicator while busy.
// Borderless, it shows the symbol alone.
class SmallButton final : public QAbstractButton {
public:
    SmallButton(QWidget* parent, const char* name, int symbolPixels, bool borderless = false);

    void setSymbol(std::string symbol);
    const std::string& symbol() const noexcept { return m_symbol; }
    void setBusy(bool busy);
    bool isBusy() const noexcept { return m_busy; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
    int m_symbolPixels;
    bool m_borderless;
    bool m_busy = false;
    BusySpinner m_spinner{this};
};

} // namespace quorvane::app::header_detail
