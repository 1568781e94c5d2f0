#pragma once

#include <memory>

#include <QWidget>

#include "app/features/shared/node_part.h"
#include "app/features/shared/renderer_inputs.h"
#include "app/features/shared/views/renderer_overlay.h"
#include "app/features/shared/views/renderer_registry.h"
#include "app/features/shared/views/scan_theater_slot.h"
#include "app/features/workspace/panel_area.h"
#include "app/features/workspace/panel_header.h"
#include "app/features/workspace/pointer_half.h"
#include "app/features/workspace/treemap_panel_layout.h"

class QAbstractButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace quorvane::app {

class EmptyTreemapState;
class StorageTreemap;
class ViewModelInteraction;
class WorkspaceViewModel;

// The central card of the window: a header with the title or zoom breadcrumb, the subtitle, the
// reset button and the related counter, over the visualisation area, which shows the scan theatre
// slot, the empty state, or the visualisation host with the hover-card slot floating over it.
//
// A change of the view model refreshes everything once the change is complete (queued, so a burst
// of assignments refreshes once and the revision is raised before the caches are read). A change
// of the hover only tells the renderer, updates the related set and the counter, and moves the
// card; it never reads the node list again or lays out.
class TreemapPanel final : public QWidget {
    Q_OBJECT

public:
    // What the panel places from other features: the renderers and their overlays, the theatre.
    struct Parts {
        RendererRegistry renderers;
        RendererOverlays overlays;
        ScanTheaterFactory theater;
    };
    // Without a theatre the panel shows nothing while a scan runs with nothing visible.
    TreemapPanel(WorkspaceViewModel& model, Parts parts, QWidget* parent = nullptr);
    ~TreemapPanel() override;

    const PanelHeader& header() const noexcept { return m_header; }
    const TreemapPanelLayout& panelLayout() const noexcept { return m_layout; }
    PanelArea area() const noexcept { return m_area; }

    // The scan theatre, shown while a scan runs and nothing is visible yet.
    ScanTheaterSlot* theaterSlot() const noexcept { return m_theaterSlot; }
    EmptyTreemapState* emptyState() const noexcept { return m_emptyState; }
    // Present only while the area shows the visualisation.
    StorageTreemap* host() const noexcept { return m_host; }
    QAbstractButton* resetButton() const noexcept;

    // The hover card's place over the visualisation; mouse events pass through it and its card.
    QWidget* hoverCardSlot() const noexcept { return m_cardSlot; }
    // Puts the card into the slot (the panel takes it); the slot takes the card's preferred size.
    void setHoverCard(QWidget* card);
    QWidget* hoverCard() const noexcept { return m_card; }
    // The node the card is for: the hovered node among all nodes of the snapshot; null for none.
    const ScanNode* hoverCardNode() const;
    // The piece of that node under the pointer, where the view draws it in pieces.
    std::optional<NodePart> hoverCardPart() const;
    bool isHoverCardShown() const noexcept { return m_cardShown; }
    bool pointerInLowerHalf() const noexcept { return m_pointer.isLower(); }
    // Where the card sits (or would sit) in the panel's coordinates.
    QRectF hoverCardGeometry() const;

    // Off: the card jumps and appears at once (tests). On by default.
    void setAnimationsEnabled(bool enabled);

signals:
    // The card may show another node, or none, or the same node differently (a refresh): emitted
    // before the card is placed, so a card that takes its content here is placed at its new size.
    void hoverCardChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class ResetButton;

    void scheduleRefresh();
    void refresh();
    // Gives the thumbnails the new snapshot's root as their scope and forgets their failures.
    void thumbnailScopeChanged();
    void onHoverChanged();
    // The scan's progress changed: only the header's stage title can follow it.
    void onProgressChanged();
    void onPointerMoved(QPointF position);
    void relayout();
    void updateHeaderFromInput();
    void updateCard(bool animated);

    WorkspaceViewModel& m_model;
    Parts m_parts;
    std::unique_ptr<ViewModelInteraction> m_interaction;
    PanelHeaderInput m_headerInput;
    PanelHeader m_header;
    TreemapPanelLayout m_layout;
    PanelArea m_area = PanelArea::emptyState;
    RendererInputs m_inputs;
    PointerHalf m_pointer;
    bool m_refreshPending = false;
    bool m_animationsEnabled = true;
    bool m_cardShown = false;
    bool m_thumbnailsShown = false; // media previews were on at the last refresh

    ResetButton* m_reset = nullptr;
    ScanTheaterSlot* m_theaterSlot = nullptr;
    EmptyTreemapState* m_emptyState = nullptr;
    StorageTreemap* m_host = nullptr;
    QWidget* m_cardSlot = nullptr;
    QWidget* m_card = nullptr;
    QGraphicsOpacityEffect* m_cardFade = nullptr;
    QPropertyAnimation* m_cardGlide = nullptr;
    QPropertyAnimation* m_cardFadeAnimation = nullptr;
};

} // namespace quorvane::app
