#include "app/features/workspace/views/workspace_view.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeySequence>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QVariantAnimation>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/workspace/views/header_bar.h"
#include "app/features/workspace/views/hover_insight_card.h"
#include "app/features/workspace/views/kpi_rail.h"
#include "app/features/workspace/views/memory_warning_banner.h"
#include "app/features/workspace/views/next_best_actions_panel.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/features/workspace/views/sheet_router.h"
#include "app/features/workspace/views/treemap_panel.h"
#include "app/features/workspace/views/update_banner.h"
#include "app/services/media_thumbnail_provider.h"
#include "app/services/memory_pressure_monitor.h"
#include "app/services/system_desktop_services.h"
#include "app/services/update_checker.h"
#include "app/services/update_installer.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// The spring runs until it stays within 0.001 of its target; its last step lands exactly there.
double railSpringEasing(qreal progress) {
    static const double settling = dampedSpringSettlingTime(kRailSpringResponse, kRailSpringDamping);
    if (progress >= 1) return 1;
    return dampedSpringProgress(progress * settling, kRailSpringResponse, kRailSpringDamping);
}

int railAnimationMilliseconds() {
    return int(std::lround(dampedSpringSettlingTime(kRailSpringResponse, kRailSpringDamping) * 1000));
}

QRect pixelRect(const QRectF& rect) { return rect.toRect(); }

} // namespace

QColor WorkspaceView::backgroundColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.051f, 0.051f, 0.051f)
                                       : QColor::fromRgbF(0.953f, 0.961f, 0.976f);
}

QColor WorkspaceView::ruleColor(ColorScheme scheme) { return windowRuleColor(scheme); }

WorkspaceView::WorkspaceView(WorkspaceServices services, WorkspaceFeatures features, QWidget* parent)
    : QWidget(parent) {
    build(std::move(services), std::move(features));
}

WorkspaceView::~WorkspaceView() {
    // The children hold references to the view model; they go before it does.
    m_model->disconnect(this);
    m_model->scanSession().disconnect(this);
    m_model->scope().disconnect(this);
    m_model->viewState().disconnect(this);
    m_memoryMonitor->disconnect(this);
    m_updateChecker->disconnect(this);
    m_railAnimation->stop();
    m_railAnimation->disconnect(this);
    delete m_router;
    m_router = nullptr;
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
    // The start-up task waits on the checker and the installer; it goes first.
    m_startup.reset();
}

void WorkspaceView::build(WorkspaceServices services, WorkspaceFeatures features) {
    setObjectName("workspaceView");
    setAutoFillBackground(false);
    const std::shared_ptr<SettingsStore> settings = services.settings;
    const std::shared_ptr<HttpClient> http = services.http;
    const std::string feed = services.updateFeedBaseURL;
    auto makeInstaller = services.makeUpdateInstaller;
    m_model = std::make_unique<WorkspaceViewModel>(std::move(services));
    m_memoryMonitor = std::make_unique<MemoryPressureMonitor>();
    // Without a feed the checker fetches nothing; the banner still shows an offer set from outside.
    m_updateChecker = std::make_unique<UpdateChecker>(feed, feed.empty() ? nullptr : http, settings);
    if (makeInstaller) m_updateInstaller = makeInstaller();
    if (!m_updateInstaller) {
        // The desktop services are the application's one instance; the installer only borrows them.
        std::shared_ptr<DesktopServices> desktop(&systemDesktopServices(), [](DesktopServices*) {});
        m_updateInstaller = std::make_unique<UpdateInstaller>(builtInUpdatePublicKey(), http, std::move(desktop),
                                                              UpdateInstallerEnvironment::standard(), [this] {
                                                                  // As the menu's quit does.
                                                                  if (QWidget* top = window()) top->close();
                                                              });
    }
    m_startup = std::make_unique<StartupTask>(*m_model, m_memoryMonitor.get());

    m_header = new HeaderBar(*m_model, settings, this);
    m_scanErrorBanner = new ScopeBanner(ScopeBannerKind::scanError, this);
    m_scopeNoticeBanner = new ScopeBanner(ScopeBannerKind::scopeNotice, this);
    m_scanErrorBanner->hide();
    m_scopeNoticeBanner->hide();
    m_historyWarningBanner = new ScopeBanner(ScopeBannerKind::historyWarning, this);
    m_historyWarningBanner->hide();
    connect(m_historyWarningBanner, &ScopeBanner::dismissRequested, this,
            [this] { m_model->scanSession().setHistoryWarningMessage(std::nullopt); });
    connect(m_scanErrorBanner, &ScopeBanner::dismissRequested, this,
            [this] { m_model->scanSession().setScanErrorMessage(std::nullopt); });
    connect(m_scopeNoticeBanner, &ScopeBanner::dismissRequested, this,
            [this] { m_model->scope().setScopeNoticeMessage(std::nullopt); });
    // What the desktop could not do (no file manager) is told in the notice, in German.
    DesktopServices::setFailureListener(
        [scope = QPointer<ScopeModel>(&m_model->scope())](const std::string& title, const std::string& message) {
            if (ScopeModel* notice = scope.data()) notice->setScopeNoticeMessage(message, title);
        });

    if (features.toolbar) m_toolbar = features.toolbar(*m_model, this);
    if (!m_toolbar) m_toolbar = new QWidget(this);
    m_toolbar->setObjectName("toolbarSlot");
    m_panel = new TreemapPanel(
        *m_model, {std::move(features.renderers), std::move(features.overlays), std::move(features.theater)}, this);
    auto* hoverCard = new HoverInsightCard(MediaThumbnailProvider::shared());
    m_panel->setHoverCard(hoverCard);
    // Without a node the card keeps its last content while it fades out.
    connect(m_panel, &TreemapPanel::hoverCardChanged, hoverCard, [this, hoverCard] {
        if (const ScanNode* node = m_panel->hoverCardNode()) {
            hoverCard->setNode(node, m_model->viewState().sizeMode(), m_model->viewState().showsMediaPreviews(),
                               m_panel->hoverCardPart());
        }
    });
    m_rail = new KPIRail(*m_model, this);
    m_railFade = new QGraphicsOpacityEffect(m_rail);
    m_railFade->setEnabled(false);
    m_rail->setGraphicsEffect(m_railFade);
    m_actionsPanel = new NextBestActionsPanel(*m_model, this);
    connect(m_actionsPanel, &NextBestActionsPanel::settingsRequested, this, &WorkspaceView::settingsRequested);

    // The banners are made after the content, so their buttons come last in the focus chain: a
    // window activated while one shows does not hand the keyboard to "App jetzt beenden".
    m_updateBanner = new UpdateBanner(*m_updateChecker, *m_updateInstaller, &systemDesktopServices(), this);
    connect(m_updateBanner, &UpdateBanner::layoutChanged, this, &WorkspaceView::relayout);
    m_memoryBanner = new MemoryWarningBanner(*m_memoryMonitor, this);
    m_memoryBanner->setScanPaused(m_model->scanSession().isScanPaused());
    connect(&m_model->scanSession(), &ScanSession::runStateChanged, this,
            [this] { m_memoryBanner->setScanPaused(m_model->scanSession().isScanPaused()); });
    connect(m_memoryBanner, &MemoryWarningBanner::layoutChanged, this, &WorkspaceView::relayout);
    connect(m_memoryBanner, &MemoryWarningBanner::resumeRequested, this, &WorkspaceView::resumePausedScan);
    // As the menu's quit does: the main window closes, which ends the application.
    connect(m_memoryBanner, &MemoryWarningBanner::quitRequested, this, [this] { window()->close(); });
    // Each rise to critical pauses a running scan; a scan started later is not paused by it.
    connect(m_memoryMonitor.get(), &MemoryPressureMonitor::levelChanged, this,
            [this](MemoryPressureMonitor::Level level) {
                if (level == MemoryPressureMonitor::Level::critical) m_model->pauseScan();
            });

    m_railAnimation = new QVariantAnimation(this);
    QEasingCurve spring;
    spring.setCustomType(railSpringEasing);
    m_railAnimation->setEasingCurve(spring);
    m_railAnimation->setDuration(railAnimationMilliseconds());
    connect(m_railAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setRailProgress(value.toDouble()); });

    m_railTarget = m_model->viewState().showsKPIs();
    m_railProgress = m_railTarget ? 1 : 0;

    m_backdrop = new AmbientLightBackdrop(1.0, this);
    m_glowOverlay = new AmbientLightBackdrop(0.55, this);
    m_glowOverlay->setCompositionMode(QPainter::CompositionMode_Screen);
    connect(&m_model->viewState(), &TreemapViewState::optionsChanged, this, &WorkspaceView::updateDecor);
    updateDecor();
    // Buttons take the keyboard focus only by Tab: a click on one gives it to the window (below), so
    // Space goes on previewing instead of pressing the last button clicked.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) button->setFocusPolicy(Qt::TabFocus);
    // The window opens with the focus on itself, not on its first button, so no focus ring shows
    // until the keyboard moves; the first Tab then goes to the header's first control. It takes the
    // focus by a click too (on itself or on a button), so that a closing menu or an activating click
    // hands the focus back here instead of to the first control in the chain (whose ring would show
    // and which Space would then press).
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    // Space previews the context node wherever the focus is in the window; a focused text field
    // claims the key first (it overrides shortcuts for the keys it types), so there it types a space.
    // A button holds the focus only when Tab brought it there (its ring shows): then Space presses
    // it, as a keyboard user expects, instead of previewing.
    auto* quickLook = new QShortcut(QKeySequence(Qt::Key_Space), this);
    quickLook->setObjectName("quickLookShortcut");
    quickLook->setContext(Qt::WindowShortcut);
    connect(quickLook, &QShortcut::activated, this, [this] {
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button && isAncestorOf(button) && button->isEnabled() && button->isVisible()) {
            button->animateClick();
            return;
        }
        if (StorageTreemap* host = m_panel->host()) host->quickLookContextNode();
    });

    m_router = new SheetRouter(*m_model, this);
    if (features.registerSheets) features.registerSheets(*m_router);
    m_router->setWhatsNewReleaseSource([this]() -> std::optional<UpdateManifest::Release> {
        if (m_whatsNewRelease) return m_whatsNewRelease;
        return m_updateChecker->availableUpdate();
    });
    connect(m_updateBanner, &UpdateBanner::whatsNewRequested, this, [this] { m_router->setShowsWhatsNew(true); });
    m_startup->setUpdateServices(
        {m_updateChecker.get(), m_updateInstaller.get(), settings, [this](const UpdateManifest::Release& release) {
             setWhatsNewRelease(release);
             m_router->setShowsWhatsNew(true);
         }});
    // The banners and the KPI rail's switch.
    connect(&m_model->scanSession(), &ScanSession::errorMessageChanged, this, &WorkspaceView::onModelChanged);
    connect(&m_model->scanSession(), &ScanSession::historyWarningChanged, this, &WorkspaceView::onModelChanged);
    connect(&m_model->scope(), &ScopeModel::noticeChanged, this, &WorkspaceView::onModelChanged);
    connect(&m_model->viewState(), &TreemapViewState::kpiRailToggled, this, &WorkspaceView::onModelChanged);
    onModelChanged();
    setRailProgress(m_railProgress);
}

QWidget* WorkspaceView::panelSlot() const noexcept { return m_panel; }

void WorkspaceView::resumePausedScan() { m_model->resumeScan(); }

void WorkspaceView::setWhatsNewRelease(std::optional<UpdateManifest::Release> release) {
    m_whatsNewRelease = std::move(release);
}

void WorkspaceView::setAnimationsEnabled(bool enabled) {
    m_animationsEnabled = enabled;
    m_panel->setAnimationsEnabled(enabled);
    if (!enabled && m_railAnimation->state() == QAbstractAnimation::Running) {
        m_railAnimation->stop();
        setRailProgress(m_railTarget ? 1 : 0);
    }
}

void WorkspaceView::onModelChanged() {
    const auto& error = m_model->scanSession().scanErrorMessage();
    const auto& notice = m_model->scope().scopeNoticeMessage();
    bool geometryChanged = false;
    const auto& errorTitle = m_model->scanSession().scanErrorTitle();
    const auto& noticeTitle = m_model->scope().scopeNoticeTitle();
    if (error != m_shownScanError || errorTitle != m_shownScanErrorTitle) {
        m_shownScanError = error;
        m_shownScanErrorTitle = errorTitle;
        if (error) m_scanErrorBanner->setMessage(*error, errorTitle);
        m_scanErrorBanner->setVisible(error.has_value());
        geometryChanged = true;
    }
    if (notice != m_shownScopeNotice || noticeTitle != m_shownScopeNoticeTitle) {
        m_shownScopeNotice = notice;
        m_shownScopeNoticeTitle = noticeTitle;
        if (notice) m_scopeNoticeBanner->setMessage(*notice, noticeTitle);
        m_scopeNoticeBanner->setVisible(notice.has_value());
        geometryChanged = true;
    }
    const auto& history = m_model->scanSession().historyWarningMessage();
    if (history != m_shownHistoryWarning) {
        m_shownHistoryWarning = history;
        if (history) m_historyWarningBanner->setMessage(*history);
        m_historyWarningBanner->setVisible(history.has_value());
        geometryChanged = true;
    }

    if (m_model->viewState().showsKPIs() != m_railTarget) {
        m_railTarget = m_model->viewState().showsKPIs();
        const double target = m_railTarget ? 1 : 0;
        m_railAnimation->stop();
        if (m_animationsEnabled) {
            m_railAnimation->setStartValue(m_railProgress);
            m_railAnimation->setEndValue(target);
            m_railAnimation->start();
        } else {
            setRailProgress(target);
        }
    }
    if (geometryChanged) relayout();
}

void WorkspaceView::setRailProgress(double progress) {
    m_railProgress = progress;
    const double opacity = std::clamp(progress, 0.0, 1.0);
    m_rail->setVisible(opacity > 0);
    m_railFade->setOpacity(opacity);
    // The effect draws through an offscreen buffer; it stays off while the rail is fully shown.
    m_railFade->setEnabled(opacity < 1);
    relayout();
}

void WorkspaceView::relayout() {
    WorkspaceFrameLayout::Input input;
    input.contentSize = QSizeF(size());
    input.headerHeight = std::max(0, m_header->sizeHint().height());
    if (m_updateBanner && m_updateBanner->content().visible)
        input.updateBannerHeight = m_updateBanner->heightForWidth(width());
    if (m_memoryBanner && m_memoryBanner->content().visible)
        input.memoryBannerHeight = m_memoryBanner->heightForWidth(width());
    const int bannerWidth = int(WorkspaceFrameLayout::workAreaWidth(width()));
    if (m_shownScanError) input.scanErrorBannerHeight = m_scanErrorBanner->heightForWidth(bannerWidth);
    if (m_shownScopeNotice) input.scopeNoticeBannerHeight = m_scopeNoticeBanner->heightForWidth(bannerWidth);
    if (m_shownHistoryWarning) {
        input.historyWarningBannerHeight = m_historyWarningBanner->heightForWidth(bannerWidth);
    }
    input.toolbarHeight = std::max(0, m_toolbar->sizeHint().height());
    input.railProgress = m_railProgress;
    // The row's height comes from the rest of the frame; the rail then fits itself into it.
    m_frame = WorkspaceFrameLayout::make(input);
    input.railHeight = std::max(
        0, m_rail->heightForRoom(int(WorkspaceFrameLayout::kRailWidth), int(std::floor(m_frame.panel.height()))));
    m_frame = WorkspaceFrameLayout::make(input);

    if (m_updateBanner) m_updateBanner->setGeometry(pixelRect(m_frame.updateBanner));
    if (m_memoryBanner) m_memoryBanner->setGeometry(pixelRect(m_frame.memoryBanner));
    m_header->setGeometry(pixelRect(m_frame.header));
    if (m_frame.scanErrorBanner) m_scanErrorBanner->setGeometry(pixelRect(*m_frame.scanErrorBanner));
    if (m_frame.scopeNoticeBanner) m_scopeNoticeBanner->setGeometry(pixelRect(*m_frame.scopeNoticeBanner));
    if (m_frame.historyWarningBanner) {
        m_historyWarningBanner->setGeometry(pixelRect(*m_frame.historyWarningBanner));
    }
    m_toolbar->setGeometry(pixelRect(m_frame.toolbar));
    m_panel->setGeometry(pixelRect(m_frame.panel));
    m_rail->setGeometry(pixelRect(m_frame.rail));
    m_actionsPanel->setGeometry(pixelRect(m_frame.actionsPanel));
    m_backdrop->setGeometry(rect());
    m_backdrop->lower();
    m_glowOverlay->setGeometry(rect());
    m_glowOverlay->raise();
    update();
}

void WorkspaceView::resizeEvent(QResizeEvent* /*event*/) { relayout(); }

void WorkspaceView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The appearance controller gives the window the scheme's palette.
    if (event->type() == QEvent::PaletteChange) updateDecor();
}

void WorkspaceView::setDecorClock(const DecorClock& clock) {
    m_backdrop->setClock(clock);
    m_glowOverlay->setClock(clock);
    m_header->setDecorClock(clock);
    m_panel->theaterSlot()->setClock(clock);
}

void WorkspaceView::updateDecor() {
    if (!m_backdrop) return;
    const bool muted = m_model->viewState().palette() == AppTheme::TreemapPalette::opsCockpit;
    m_backdrop->setVisible(muted);
    m_glowOverlay->setVisible(muted && colorSchemeOf(this) == ColorScheme::dark);
}

bool WorkspaceView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
}

void WorkspaceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once per window; later shows (a restored minimised window) do nothing.
    m_startup->runOnce();
}

void WorkspaceView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const ColorScheme scheme = colorSchemeOf(this);
    painter.fillRect(rect(), backgroundColor(scheme));
    painter.fillRect(m_frame.rule, ruleColor(scheme));
    // The ambient backdrops are child widgets (one below the content, one screen-blended above it),
    // shown by updateDecor(); only the fill and the rule are painted here.
}

} // namespace quorvane::app
