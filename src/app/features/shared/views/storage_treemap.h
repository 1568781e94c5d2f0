#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include "app/features/shared/node_part.h"
#include "app/features/shared/renderer_inputs.h"
#include "app/features/shared/renderer_spec.h"
#include "app/features/shared/views/renderer_overlay.h"
#include "app/features/shared/views/renderer_registry.h"
#include "app/services/desktop_services.h"

namespace quorvane::app {

class QuickLookState;
class TreemapRenderer;

// The visualisation host: holds the one renderer of the current view mode, built from the registry,
// and hands it the inputs its kind takes. A change of view mode to another renderer kind destroys
// the renderer with its state and builds the new one; `hierarchical` and `flat` share a kind and
// so keep theirs. A kind without a registered factory leaves a bare canvas.
class StorageTreemap final : public QWidget {
    Q_OBJECT

public:
    // `interaction` outlives the host. `overlays`: the widgets kinds keep over the host.
    StorageTreemap(RendererRegistry registry, NodeInteraction& interaction, QWidget* parent = nullptr,
                   RendererOverlays overlays = {});
    ~StorageTreemap() override;

    void setInputs(const RendererInputs& inputs);
    // Only the hover moved: the renderer repaints what shows it.
    void hoverChanged();
    // The piece of the hovered node under the pointer, where the renderer draws it in pieces.
    std::optional<NodePart> hoveredPart() const;

    const RendererInputs& inputs() const noexcept { return m_inputs; }
    TreemapRenderer* renderer() const noexcept { return m_renderer.get(); }
    // The kind of the current view mode, whether or not a renderer serves it.
    std::optional<RendererKind> kind() const noexcept { return m_kind; }

    // The file the preview of the non-treemap modes shows; kept across view-mode changes. Setting a
    // path opens its preview, none closes it; closing the preview clears it.
    const std::optional<std::string>& quickLookPath() const noexcept;
    void setQuickLookPath(std::optional<std::string> path);
    // Where the context menu's reveal, open and copy go; the desktop's own unless set. Outlives the host.
    void setDesktopServices(DesktopServices& desktop) noexcept { m_desktop = &desktop; }

    // The overlay of a kind, once that kind was first shown; none before and for kinds without one.
    RendererOverlay* overlay(RendererKind kind) const;

    // The node a menu over the whole visualisation acts on: the hovered node, else the selected
    // one, else none. Points into the current node list.
    const ScanNode* contextNode() const;
    // Previews the context node's local item in the renderer's own preview when it keeps one,
    // else in the host's. False when there is no context node or it has no local item.
    bool quickLookContextNode();

signals:
    // The pointer moved over the visualisation, in the host's coordinates.
    void pointerMoved(QPointF position);
    // A double click asked to open a roll-up; the note saying why it does not open is shown at the pointer.
    void openingRefused(const QString& note);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The menu over the whole visualisation, for every kind but the nested treemap, which has its own
    // per tile.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class HostInteraction;
    class FocusFrame;
    void placeOverlays();
    // Says at the pointer, for a few seconds, why a roll-up does not open.
    void explainUnopenable();
    bool showsNote() const;
    static constexpr int kNoteMilliseconds = 4000;

    RendererRegistry m_registry;
    std::unique_ptr<HostInteraction> m_interaction;
    std::optional<RendererKind> m_kind;
    RendererInputs m_inputs;
    DesktopServices* m_desktop;
    std::unique_ptr<QuickLookState> m_quickLook;
    RendererOverlays m_overlayFactories;
    std::map<RendererKind, RendererOverlay*> m_overlays;
    FocusFrame* m_focusFrame = nullptr;
    QElapsedTimer m_noteShown; // since the last note why a roll-up does not open
    QPoint m_noteAt;
    // Last: destroyed before the interaction it writes through.
    std::unique_ptr<TreemapRenderer> m_renderer;
};

} // namespace quorvane::app
