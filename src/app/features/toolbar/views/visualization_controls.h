#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QMenu>
#include <QScrollArea>
#include <QWidget>

#include "app/core/treemap_options.h"
#include "app/design/treemap_palette.h"
#include "app/features/toolbar/storage_stats.h"
#include "app/features/toolbar/views/visual_option_menu.h"
#include "app/features/toolbar/visualization_controls_layout.h"

namespace quorvane::app {

class TypeFilterMenu;
class ScanSession;
class TreemapViewState;

// A 30 × 30 zoom button (control fill, separator outline, radius 7, at 0.4 while disabled) or the
// 32 × 28 display button (control fill, no outline); a 12-pt semibold symbol in the middle.
class ToolbarIconButton final : public QAbstractButton {
    Q_OBJECT

public:
    ToolbarIconButton(std::string symbol, bool outlined, QWidget* parent);
    const std::string& symbol() const noexcept { return m_symbol; }
    // The opacity it is drawn at.
    double drawnOpacity() const noexcept { return isEnabled() ? 1.0 : 0.4; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_symbol;
    bool m_outlined;
};

// The option strip: a scroll area without bars whose vertical wheel scrolls it sideways.
class OptionStrip final : public QScrollArea {
    Q_OBJECT

public:
    explicit OptionStrip(QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// "Anzeigeoptionen" with its eye symbol, 10 pt semibold, secondary; does nothing when clicked.
class StripCaption final : public QWidget {
    Q_OBJECT

public:
    explicit StripCaption(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The toolbar card above the visualisation: the storage figures, a hairline, and the control row
// with the option strip (seven option menus and the type filter), the zoom buttons and the display
// menu. It keeps no state of the view model's: refreshes run queued and coalesced after changed(),
// compare what they read with what is shown and lay out only when a size changed; the figures are
// derived once per snapshotRevision. Every control writes through the view model.
class VisualizationControls final : public QWidget {
    Q_OBJECT

public:
    // Writes the view options; shows the scan session's figures.
    VisualizationControls(TreemapViewState& view, const ScanSession& scan, QWidget* parent = nullptr);
    ~VisualizationControls() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Runs a pending refresh now (tests; the queued one then finds nothing to do).
    void refreshNow();

    const std::vector<StorageStat>& stats() const noexcept { return m_stats; }
    int statsDerivations() const noexcept { return m_statsDerivations; }
    int layoutPasses() const noexcept { return m_layoutPasses; }
    const VisualizationControlsLayout& controlsLayout() const noexcept { return m_layout; }

    VisualOptionMenu<TreemapViewMode>* viewModeMenu() const noexcept { return m_viewMode; }
    VisualOptionMenu<TreemapSizeMode>* sizeModeMenu() const noexcept { return m_sizeMode; }
    VisualOptionMenu<TreemapColorMode>* colorModeMenu() const noexcept { return m_colorMode; }
    VisualOptionMenu<AppTheme::TreemapPalette>* paletteMenu() const noexcept { return m_palette; }
    VisualOptionMenu<TreemapRelationMode>* relationModeMenu() const noexcept { return m_relationMode; }
    VisualOptionMenu<TreemapLabelMode>* labelModeMenu() const noexcept { return m_labelMode; }
    VisualOptionMenu<TreemapFilterMode>* filterModeMenu() const noexcept { return m_filterMode; }
    TypeFilterMenu* typeFilterMenu() const noexcept { return m_typeFilter; }
    OptionStrip* strip() const noexcept { return m_strip; }
    ToolbarIconButton* zoomInButton() const noexcept { return m_zoomIn; }
    ToolbarIconButton* zoomOutButton() const noexcept { return m_zoomOut; }
    ToolbarIconButton* displayButton() const noexcept { return m_display; }
    // Filled each time it opens.
    QMenu* displayMenu() const noexcept { return m_displayMenu; }
    // The "…" button of a narrow toolbar, and its menu: each folded menu as a submenu.
    ToolbarIconButton* overflowButton() const noexcept { return m_overflow; }
    QMenu* overflowMenu() const noexcept { return m_overflowMenu; }
    void fillOverflowMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void relayout();
    void fillDisplayMenu();
    std::vector<double> figureWidths() const;
    std::vector<QAbstractButton*> stripControls() const;

    TreemapViewState& m_view;
    const ScanSession& m_scan;
    OptionStrip* m_strip = nullptr;
    QWidget* m_stripContent = nullptr;
    StripCaption* m_caption = nullptr;
    VisualOptionMenu<TreemapViewMode>* m_viewMode = nullptr;
    VisualOptionMenu<TreemapSizeMode>* m_sizeMode = nullptr;
    VisualOptionMenu<TreemapColorMode>* m_colorMode = nullptr;
    VisualOptionMenu<AppTheme::TreemapPalette>* m_palette = nullptr;
    VisualOptionMenu<TreemapRelationMode>* m_relationMode = nullptr;
    VisualOptionMenu<TreemapLabelMode>* m_labelMode = nullptr;
    VisualOptionMenu<TreemapFilterMode>* m_filterMode = nullptr;
    TypeFilterMenu* m_typeFilter = nullptr;
    ToolbarIconButton* m_zoomIn = nullptr;
    ToolbarIconButton* m_zoomOut = nullptr;
    ToolbarIconButton* m_display = nullptr;
    QMenu* m_displayMenu = nullptr;
    ToolbarIconButton* m_overflow = nullptr;
    QMenu* m_overflowMenu = nullptr;

    bool m_refreshQueued = false;
    std::optional<std::int64_t> m_statsRevision;
    std::vector<StorageStat> m_stats;
    int m_statsDerivations = 0;
    int m_layoutPasses = 0;
    // The zoom-in state is worked out again only for a new selection or revision.
    std::optional<std::pair<std::optional<std::string>, std::int64_t>> m_zoomKey;
    std::vector<QSize> m_stripSizes;
    VisualizationControlsLayout m_layout;
};

} // namespace quorvane::app
