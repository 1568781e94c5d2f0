#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "app/core/treemap_options.h"
#include "app/design/treemap_palette.h"
#include "app/services/settings_store.h"
#include "app/state/hover_model.h"
#include "app/state/node_list_index.h"
#include "engine/model/file_category.h"
#include "engine/model/scan_snapshot.h"

namespace quorvane::app {

class ScanSession;

// What the visualisations show of the scan session's snapshot: the view options, the node
// selection, the zoom, the filters, and the node list and related set derived from them (cached per
// revision), kept beside the hover. Every assignment stores the value and emits its signal, also
// when the value is unchanged; the filter inputs raise the revision before they emit.
class TreemapViewState final : public QObject {
    Q_OBJECT

public:
    struct VisibleNodesCache {
        std::int64_t revision = 0;
        // Shared with the renderers, which hold it across repaints without copying a node.
        std::shared_ptr<const std::vector<ScanNode>> nodes;
        // Their index, made when a view first asks for it.
        std::shared_ptr<const NodeListIndex> index;
    };
    struct RelationIndexCache {
        std::int64_t revision = 0;
        // The snapshot's node buffer the views below point into: a snapshot replaced before the
        // revision is raised (observers run in between) must not be read through a stale index.
        const ScanNode* source = nullptr;
        // Views into the snapshot's nodes: valid while the snapshot of `revision` is held (a new
        // snapshot raises the revision, and the index is rebuilt before its next use).
        std::unordered_map<std::string_view, const ScanNode*> nodesByID;
        std::unordered_map<std::string, std::set<std::string>> duplicateGroups;
        std::unordered_map<std::string, std::set<std::string>> folderGroups;
    };
    // The related set depends on the snapshot, the hovered id and the relation mode.
    struct RelatedNodesCache {
        std::int64_t revision = 0;
        const ScanNode* source = nullptr;
        std::optional<std::string> hoveredNodeID;
        TreemapRelationMode relationMode = TreemapRelationMode::duplicates;
        std::shared_ptr<const std::set<std::string>> ids;
    };
    struct ExtensionCount {
        std::string ext;
        std::int64_t count = 0;
        bool operator==(const ExtensionCount&) const = default;
    };

    static constexpr const char* kPaletteKey = "viz.palette";
    static constexpr const char* kMediaPreviewsKey = "viz.mediaPreviews";

    // Reads the palette and the media-preview switch from the settings.
    TreemapViewState(const ScanSession& scan, std::shared_ptr<SettingsStore> settings, QObject* parent = nullptr);

    // The key of every cache below: the snapshot's generation plus the filter assignments.
    std::int64_t revision() const noexcept;
    HoverModel& hoverModel() noexcept { return m_hoverModel; }
    const HoverModel& hoverModel() const noexcept { return m_hoverModel; }

    // --- View options ---
    TreemapColorMode colorMode() const noexcept { return m_colorMode; }
    void setColorMode(TreemapColorMode value);
    TreemapViewMode viewMode() const noexcept { return m_viewMode; }
    void setViewMode(TreemapViewMode value);
    TreemapSizeMode sizeMode() const noexcept { return m_sizeMode; }
    void setSizeMode(TreemapSizeMode value);
    TreemapRelationMode relationMode() const noexcept { return m_relationMode; }
    void setRelationMode(TreemapRelationMode value);
    TreemapLabelMode labelMode() const noexcept { return m_labelMode; }
    void setLabelMode(TreemapLabelMode value);
    AppTheme::TreemapPalette palette() const noexcept { return m_palette; }
    // Stores the raw value under "viz.palette".
    void setPalette(AppTheme::TreemapPalette value);
    bool showsMediaPreviews() const noexcept { return m_showsMediaPreviews; }
    // Stores the flag under "viz.mediaPreviews".
    void setShowsMediaPreviews(bool value);
    bool showsKPIs() const noexcept { return m_showsKPIs; }
    void setShowsKPIs(bool value);
    // Eight assignments: view, size and colour mode, palette, relation, label and filter mode, free space.
    void resetVisualSettings();

    // --- Filters (each assignment raises the revision) ---
    TreemapFilterMode filterMode() const noexcept { return m_filterMode; }
    void setFilterMode(TreemapFilterMode value);
    bool showsFreeSpace() const noexcept { return m_showsFreeSpace; }
    void setShowsFreeSpace(bool value);
    const std::set<FileCategory>& selectedCategories() const noexcept { return m_selectedCategories; }
    void setSelectedCategories(std::set<FileCategory> value);
    const std::set<std::string>& selectedExtensions() const noexcept { return m_selectedExtensions; }
    void setSelectedExtensions(std::set<std::string> value);
    bool hasTypeFilter() const noexcept { return !m_selectedCategories.empty() || !m_selectedExtensions.empty(); }
    void toggleCategory(FileCategory category);
    void toggleExtension(const std::string& extension);
    // The number of extensions newly added; the set is assigned also when none is new.
    std::int64_t addExtensions(const std::string& text);
    void clearTypeFilter();
    // By count descending, then extension; at most 24.
    std::vector<ExtensionCount> availableExtensions() const;

    // --- Selection and zoom ---
    const std::optional<std::string>& selectedNodeID() const noexcept { return m_selectedNodeID; }
    void setSelectedNodeID(std::optional<std::string> value);
    const std::optional<std::string>& zoomRootID() const noexcept { return m_zoomRootID; }
    void setZoomRootID(std::optional<std::string> value);
    std::optional<std::string> zoomableNodeID(const std::optional<std::string>& id) const;
    void zoomIn(const std::string& id);
    void zoomOut();
    void resetZoom();
    std::optional<ScanNode> zoomedNode() const;
    // Top-most ancestor first, the zoom root's name last; stops at a node already visited.
    std::vector<std::string> zoomTrail() const;

    // --- Derived node lists ---
    // Filled at most once per revision.
    const std::vector<ScanNode>& visibleNodes();
    // The same cached list, shared: it stays valid for its holder after the cache moves on.
    std::shared_ptr<const std::vector<ScanNode>> sharedVisibleNodes();
    // The same list's index, shared by every view of it.
    std::shared_ptr<const NodeListIndex> sharedVisibleNodeIndex();
    // Filled at most once per revision.
    const RelationIndexCache& relationIndex();
    std::set<std::string> relatedNodeIDs();
    // The same set, computed once per snapshot, hovered id and relation mode; a recomputation
    // with an equal result hands out the previous object, so holders can compare pointers.
    std::shared_ptr<const std::set<std::string>> sharedRelatedNodeIDs();

signals:
    // A view mode, the palette or the media-preview switch was assigned.
    void optionsChanged();
    // The KPI rail's switch was assigned.
    void kpiRailToggled();
    // A filter input was assigned; the revision is already raised.
    void filtersChanged();
    void nodeSelectionChanged();
    void zoomChanged();

private:
    const ScanSnapshot& snapshot() const noexcept;
    std::vector<ScanNode> computeVisibleNodes() const;
    std::set<std::string> computeRelatedNodeIDs();
    bool matchesFilterMode(const ScanNode& node) const;
    bool matchesTypeFilter(const ScanNode& node) const;
    // A roll-up's parts in the chosen categories that hold anything.
    std::vector<CategorySize> typeFilteredParts(const ScanNode& rollUp) const;

    const ScanSession& m_scan;
    std::shared_ptr<SettingsStore> m_defaults;
    std::int64_t m_filterRevision = 0;
    TreemapColorMode m_colorMode = TreemapColorMode::category;
    TreemapViewMode m_viewMode = TreemapViewMode::hierarchical;
    TreemapSizeMode m_sizeMode = TreemapSizeMode::logical;
    TreemapRelationMode m_relationMode = TreemapRelationMode::duplicates;
    TreemapLabelMode m_labelMode = TreemapLabelMode::name;
    TreemapFilterMode m_filterMode = TreemapFilterMode::none;
    bool m_showsKPIs = true;
    bool m_showsFreeSpace = true;
    std::set<FileCategory> m_selectedCategories;
    std::set<std::string> m_selectedExtensions;
    AppTheme::TreemapPalette m_palette = AppTheme::TreemapPalette::opsCockpit;
    bool m_showsMediaPreviews = false;
    HoverModel m_hoverModel;
    std::optional<std::string> m_selectedNodeID;
    std::optional<std::string> m_zoomRootID;
    std::optional<VisibleNodesCache> m_visibleNodesCache;
    std::optional<RelationIndexCache> m_relationIndexCache;
    std::optional<RelatedNodesCache> m_relatedNodesCache;
};

} // namespace quorvane::app
