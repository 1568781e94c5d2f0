#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QWidget>

#include "app/design/app_appearance.h"
#include "engine/update/update_manifest.h"

class QAbstractButton;
class QScrollArea;

namespace quorvane::app {

class DesktopServices;
class SheetButton;
struct SheetRequest;

// The sheet listing one release's highlights under "Neu in Version …": header, rule, the scrolling
// rows (symbol in indigo, title over the wrapping detail), and the footer with the link to the full
// release notes (only with an address) and "Fertig", the default button. Displays only; 560 × 460.
class WhatsNewSheet final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 460;

    // `desktop` opens the release notes (http and https only); absent: the link does nothing.
    WhatsNewSheet(std::string version, std::vector<UpdateManifest::Highlight> highlights,
                  std::optional<std::string> releaseNotesURL, std::function<void()> dismiss,
                  DesktopServices* desktop = nullptr, QWidget* parent = nullptr);

    static QColor footerFill(ColorScheme scheme);
    static QColor ruleFill(ColorScheme scheme);

    QWidget* header() const noexcept { return m_header; }
    QWidget* rule() const noexcept { return m_rule; }
    QScrollArea* rows() const noexcept { return m_rows; }
    QWidget* footer() const noexcept { return m_footer; }
    // Absent without a release-notes address.
    QAbstractButton* notesLink() const noexcept { return m_link; }
    SheetButton* doneButton() const noexcept { return m_done; }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_header = nullptr;
    QWidget* m_rule = nullptr;
    QScrollArea* m_rows = nullptr;
    QWidget* m_footer = nullptr;
    QAbstractButton* m_link = nullptr;
    SheetButton* m_done = nullptr;
};

// The factory of SheetContent::whatsNew: the sheet of the request's release (null without one).
QWidget* makeWhatsNewSheet(const SheetRequest& request);

} // namespace quorvane::app
