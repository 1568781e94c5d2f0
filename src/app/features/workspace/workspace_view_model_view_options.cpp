/*
 * Holds the setters for how the treemap looks and what it shows, each handing its value to
 * publish. Setters that affect filtering also raise the snapshot revision, which makes the node
 * caches stale, and two others write their value to the settings.
 */
#include "app/features/workspace/workspace_view_model.h"

namespace quorvane::app {

void WorkspaceViewModel::setColorMode(TreemapColorMode value) { publish(m_colorMode, value); }
void WorkspaceViewModel::setViewMode(TreemapViewMode value) { publish(m_viewMode, value); }
void WorkspaceViewModel::setSizeMode(TreemapSizeMode value) { publish(m_sizeMode, value); }
void WorkspaceViewModel::setRelationMode(TreemapRelationMode value) { publish(m_relationMode, value); }
void WorkspaceViewModel::setLabelMode(TreemapLabelMode value) { publish(m_labelMode, value); }

// The filter inputs key the node caches: every assignment makes them stale, equal values included.
void WorkspaceViewModel::setFilterMode(TreemapFilterMode value) {
    ++m_snapshotRevision;
    publish(m_filterMode, value);
}
void WorkspaceViewModel::setShowsKPIs(bool value) { publish(m_showsKPIs, value); }
// The revision rises before publishing, so an observer that reads nodes in response does not get
// them from a stale cache.
void WorkspaceViewModel::setShowsFreeSpace(bool value) {
    ++m_snapshotRevision;
    publish(m_showsFreeSpace, value);
}
void WorkspaceViewModel::setSelectedCategories(std::set<FileCategory> value) {
    ++m_snapshotRevision;
    publish(m_selectedCategories, std::move(value));
}
void WorkspaceViewModel::setSelectedExtensions(std::set<std::string> value) {
    ++m_snapshotRevision;
    publish(m_selectedExtensions, std::move(value));
}

// The stored text is taken from the member after publishing, so settings and view model hold the
// same palette.
void WorkspaceViewModel::setPalette(AppTheme::TreemapPalette value) {
    publish(m_palette, value);
    m_defaults->setText(kPaletteKey, std::string(AppTheme::rawValue(m_palette)));
}

void WorkspaceViewModel::setShowsMediaPreviews(bool value) {
    publish(m_showsMediaPreviews, value);
    m_defaults->setFlag(kMediaPreviewsKey, m_showsMediaPreviews);
}

void WorkspaceViewModel::setSelectedNodeID(std::optional<std::string> value) {
    publish(m_selectedNodeID, std::move(value));
}
void WorkspaceViewModel::setZoomRootID(std::optional<std::string> value) { publish(m_zoomRootID, std::move(value)); }

// Covers only the settings listed here: KPIs, media previews, chosen categories and extensions,
// selection and zoom stay as they are. The default palette is also written to the settings, and
// the snapshot revision rises by two, once for the filter mode and once for free space.
void WorkspaceViewModel::resetVisualSettings() {
    // Every assignment is made even when the value is already there, so observers hear each one.
    setViewMode(TreemapViewMode::hierarchical);
    setSizeMode(TreemapSizeMode::logical);
    setColorMode(TreemapColorMode::category);
    setPalette(AppTheme::TreemapPalette::opsCockpit);
    setRelationMode(TreemapRelationMode::duplicates);
    setLabelMode(TreemapLabelMode::name);
    setFilterMode(TreemapFilterMode::none);
    setShowsFreeSpace(true);
}

} // namespace quorvane::app
