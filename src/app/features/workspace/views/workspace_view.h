#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QWidget>

#include "app/design/app_appearance.h"
#include "app/features/shared/views/renderer_overlay.h"
#include "app/features/shared/views/renderer_registry.h"
#include "app/features/shared/views/scan_theater_slot.h"
#include "app/features/workspace/startup_task.h"
#include "app/features/workspace/views/window_decor_views.h"
#include "app/features/workspace/workspace_frame_layout.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_services.h"
#include "engine/update/update_manifest.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace quorvane::app {

class AbstractUpdateInstaller;
class HeaderBar;
class KPIRail;
class MemoryPressureMonitor;
class MemoryWarningBanner;
class NextBestActionsPanel;
class ScopeBanner;
class SheetRouter;
class TreemapPanel;
class UpdateBanner;
class UpdateChecker;
class WorkspaceViewModel;

// What the window shows that the shell chooses: a renderer for each kind of view, and the sheets
// registered with the window's router.
struct WorkspaceFeatures {
    RendererRegistry renderers;
    std::function<void(SheetRouter&)> registerSheets;
    // The widgets kinds of renderers keep over the visualisation (the 3-D camera buttons).
    RendererOverlays overlays;
    // The toolbar above the panel; without one the window leaves its row empty.
    std::function<QWidget*(WorkspaceViewModel& model, QWidget* parent)> toolbar;
    // The scan theatre of the panel.
    ScanTheaterFactory theater;
};

// The main window's content. Owns the window's one view model and lays out, from the top: the
// header, a rule, and the work area with the scan banners, the toolbar, the panel beside the KPI
// rail, and the next-best-actions panel. Presents the sheets and runs the start-up task on first
// show. Owns the window's memory monitor: its banner stands above the header, a change of its level
// to critical pauses the running scan, and the banner's "Scan fortsetzen" resumes a paused one.
// Owns the window's update checker and installer: the update banner stands above the memory
// banner, its "Was ist neu" and the start-up task's automatic update present the what's-new sheet.
class WorkspaceView final : public QWidget {
    Q_OBJECT

public:
    // The window's view model over the given services (the program's real ones, or fakes in tests),
    // showing the given features.
    WorkspaceView(WorkspaceServices services, WorkspaceFeatures features, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    static QColor backgroundColor(ColorScheme scheme);
    static QColor ruleColor(ColorScheme scheme);

    WorkspaceViewModel& viewModel() noexcept { return *m_model; }
    SheetRouter& sheetRouter() noexcept { return *m_router; }
    const StartupTask& startupTask() const noexcept { return *m_startup; }
    MemoryPressureMonitor& memoryMonitor() noexcept { return *m_memoryMonitor; }
    MemoryWarningBanner* memoryBanner() const noexcept { return m_memoryBanner; }
    UpdateChecker& updateChecker() noexcept { return *m_updateChecker; }
    AbstractUpdateInstaller& updateInstaller() noexcept { return *m_updateInstaller; }
    UpdateBanner* updateBanner() const noexcept { return m_updateBanner; }
    // The release the what's-new sheet shows in preference to the offered one (set after an
    // automatic update); closing the sheet keeps it.
    const std::optional<UpdateManifest::Release>& whatsNewRelease() const noexcept { return m_whatsNewRelease; }
    void setWhatsNewRelease(std::optional<UpdateManifest::Release> release);
    // The memory banner's resume: only while a scan is paused (resumes its token, clears the flag).
    void resumePausedScan();
    const WorkspaceFrameLayout& frame() const noexcept { return m_frame; }

    HeaderBar* headerBar() const noexcept { return m_header; }
    KPIRail* kpiRail() const noexcept { return m_rail; }
    ScopeBanner* scanErrorBanner() const noexcept { return m_scanErrorBanner; }
    ScopeBanner* scopeNoticeBanner() const noexcept { return m_scopeNoticeBanner; }
    ScopeBanner* historyWarningBanner() const noexcept { return m_historyWarningBanner; }
    QWidget* toolbarSlot() const noexcept { return m_toolbar; }
    QWidget* panelSlot() const noexcept;
    TreemapPanel* treemapPanel() const noexcept { return m_panel; }
    NextBestActionsPanel* actionsPanel() const noexcept { return m_actionsPanel; }
    // The drifting lights behind the content (with the muted palette) and the second, screened over
    // it (muted palette, dark scheme); hidden otherwise.
    AmbientLightBackdrop* backdrop() const noexcept { return m_backdrop; }
    AmbientLightBackdrop* glowOverlay() const noexcept { return m_glowOverlay; }
    // The decor's clock (the wall clock by default); snapshots and tests fix it.
    void setDecorClock(const DecorClock& clock);

    // Off: the rail jumps to its place and the hover card appears at once (tests). On by default.
    void setAnimationsEnabled(bool enabled);
    // 0 = rail out, 1 = rail in; in between while it slides.
    double railProgress() const noexcept { return m_railProgress; }

signals:
    // The advisories card's gear: the application's Settings window.
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A child whose size hint changed (the rail gaining tiles, a banner's text) asks for a new frame.
    bool event(QEvent* event) override;

private:
    void build(WorkspaceServices services, WorkspaceFeatures features);
    void onModelChanged();
    void updateDecor();
    void setRailProgress(double progress);
    void relayout();

    std::unique_ptr<WorkspaceViewModel> m_model;
    std::unique_ptr<MemoryPressureMonitor> m_memoryMonitor;
    MemoryWarningBanner* m_memoryBanner = nullptr;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<AbstractUpdateInstaller> m_updateInstaller;
    UpdateBanner* m_updateBanner = nullptr;
    std::optional<UpdateManifest::Release> m_whatsNewRelease;
    std::unique_ptr<StartupTask> m_startup;
    SheetRouter* m_router = nullptr;
    HeaderBar* m_header = nullptr;
    ScopeBanner* m_scanErrorBanner = nullptr;
    ScopeBanner* m_scopeNoticeBanner = nullptr;
    ScopeBanner* m_historyWarningBanner = nullptr;
    QWidget* m_toolbar = nullptr;
    TreemapPanel* m_panel = nullptr;
    KPIRail* m_rail = nullptr;
    QGraphicsOpacityEffect* m_railFade = nullptr;
    NextBestActionsPanel* m_actionsPanel = nullptr;
    AmbientLightBackdrop* m_backdrop = nullptr;
    AmbientLightBackdrop* m_glowOverlay = nullptr;
    QVariantAnimation* m_railAnimation = nullptr;
    bool m_animationsEnabled = true;
    bool m_railTarget = true;
    double m_railProgress = 1;
    std::optional<std::string> m_shownScanError;
    std::optional<std::string> m_shownScopeNotice;
    std::optional<std::string> m_shownScanErrorTitle;
    std::optional<std::string> m_shownScopeNoticeTitle;
    std::optional<std::string> m_shownHistoryWarning;
    WorkspaceFrameLayout m_frame;
};

} // namespace quorvane::app
