#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "app/design/color_scheme.h"
#include "app/features/workspace/update_banner_content.h"
#include "engine/update/update_manifest.h"

class QProgressBar;

namespace quorvane::app {

class AbstractUpdateInstaller;
class DesktopServices;
class MemoryBannerButton;
class UpdateChecker;

// The strip across the top of the main window that offers a newer release and follows its
// installation: sparkles, the title over the status line, then the controls of the installer's
// phase, on an indigo fill with an indigo bottom rule. Shown while a release is offered and its
// version was not dismissed; the owner lays it out at heightForWidth(). Keeps no state of its own:
// everything is recomputed from the checker and the installer.
class UpdateBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHorizontalPadding = 14;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kSpacing = 10;
    static constexpr int kSpacerMinimum = 12;
    static constexpr int kLineSpacing = 1;
    static constexpr int kProgressWidth = 120;
    static constexpr int kMaximumFailureLines = 2;
    // The failure text never takes more of the row than this.
    static constexpr int kFailureMaximumWidth = 340;

    // `desktop` opens the download page ("Download öffnen"); absent: the button does nothing.
    UpdateBanner(UpdateChecker& checker, AbstractUpdateInstaller& installer, DesktopServices* desktop,
                 QWidget* parent = nullptr);

    const UpdateBannerContent& content() const noexcept { return m_content; }
    // The controls shown, left to right.
    const std::vector<MemoryBannerButton*>& buttons() const noexcept { return m_buttons; }
    MemoryBannerButton* button(UpdateBannerControl::Action action) const;
    QProgressBar* progressBar() const noexcept { return m_progress; }
    // The status line as drawn (elided to one line) and the failure text's lines.
    QString statusLine() const;
    QStringList failureLines() const;

    static QColor fillColor();
    static QColor ruleColor();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // "Was ist neu": the window presents the what's-new sheet.
    void whatsNewRequested();
    // Shown, hidden, or its height may have changed: the owner lays the window out again.
    void layoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildControls();
    void trigger(UpdateBannerControl::Action action);
    void placeControls();
    double controlsWidth() const;
    double failureWidth() const;
    double textWidth(int width) const;
    double symbolWidth() const;

    UpdateChecker& m_checker;
    AbstractUpdateInstaller& m_installer;
    DesktopServices* m_desktop;
    UpdateBannerContent m_content;
    // The release the controls act on: the one shown when they were made.
    std::optional<UpdateManifest::Release> m_release;
    std::vector<MemoryBannerButton*> m_buttons;
    std::vector<UpdateBannerControl> m_shownControls;
    QProgressBar* m_progress = nullptr;
    QString m_failure;
};

} // namespace quorvane::app
