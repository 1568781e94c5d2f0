/*
 * Keeps the visualisation's options, filters, selection and zoom, and announces each assignment by
 * a signal. Filter setters also raise a counter that revision() adds to the scan's generation, so
 * data cached under that number goes stale when either changes. Palette and media previews are
 * read from the settings at construction and written back on assignment.
 */
#include "app/state/treemap_view_state.h"

#include "app/state/scan_session.h"

namespace quorvane::app {

// The session is held by reference and must outlive this object; settings must not be null, as it
// is used at once. Members are set directly, so loading neither emits nor writes back.
TreemapViewState::TreemapViewState(const ScanSession& scan, std::shared_ptr<SettingsStore> settings, QObject* parent)
    : QObject(parent), m_scan(scan), m_defaults(std::move(settings)) {
    if (const auto stored = m_defaults->text(kPaletteKey)) {
        // Text that does not parse leaves the default palette in place.
        if (const auto palette = parseOption<AppTheme::TreemapPalette>(*stored)) m_palette = *palette;
    }
    m_showsMediaPreviews = m_defaults->flag(kMediaPreviewsKey).value_or(false);
}

// Generation 3 with 2 filter assignments gives 5; one more assignment gives 6.
std::int64_t TreemapViewState::revision() const noexcept { return m_scan.snapshotGeneration() + m_filterRevision; }

const ScanSnapshot& TreemapViewState::snapshot() const noexcept { return m_scan.snapshot(); }

void TreemapViewState::setColorMode(TreemapColorMode value) {
    m_colorMode = value;
    emit optionsChanged();
}
void TreemapViewState::setViewMode(TreemapViewMode value) {
    m_viewMode = value;
    emit optionsChanged();
}
void TreemapViewState::setSizeMode(TreemapSizeMode value) {
    m_sizeMode = value;
    emit optionsChanged();
}
void TreemapViewState::setRelationMode(TreemapRelationMode value) {
    m_relationMode = value;
    emit optionsChanged();
}
void TreemapViewState::setLabelMode(TreemapLabelMode value) {
    m_labelMode = value;
    emit optionsChanged();
}

void TreemapViewState::setPalette(AppTheme::TreemapPalette value) {
    m_palette = value;
    // Directly connected slots run before the setting is written. The member is read again
    // afterwards, so if a slot assigns another palette, that later one is what gets stored.
    emit optionsChanged();
    m_defaults->setText(kPaletteKey, std::string(AppTheme::rawValue(m_palette)));
}

void TreemapViewState::setShowsMediaPreviews(bool value) {
    m_showsMediaPreviews = value;
    emit optionsChanged();
    m_defaults->setFlag(kMediaPreviewsKey, m_showsMediaPreviews);
}

void TreemapViewState::setShowsKPIs(bool value) {
    m_showsKPIs = value;
    emit kpiRailToggled();
}

// The filter inputs key the node caches: every assignment makes them stale, equal values included.
void TreemapViewState::setFilterMode(TreemapFilterMode value) {
    // Raised before the signal, so a listener that asks for nodes at once already sees the new
    // revision.
    ++m_filterRevision;
    m_filterMode = value;
    emit filtersChanged();
}
void TreemapViewState::setShowsFreeSpace(bool value) {
    ++m_filterRevision;
    m_showsFreeSpace = value;
    emit filtersChanged();
}
void TreemapViewState::setSelectedCategories(std::set<FileCategory> value) {
    ++m_filterRevision;
    m_selectedCategories = std::move(value);
    emit filtersChanged();
}
void TreemapViewState::setSelectedExtensions(std::set<std::string> value) {
    ++m_filterRevision;
    m_selectedExtensions = std::move(value);
    emit filtersChanged();
}

// Selection and zoom leave the revision alone, so changing them does not make cached node lists
// stale.
void TreemapViewState::setSelectedNodeID(std::optional<std::string> value) {
    m_selectedNodeID = std::move(value);
    emit nodeSelectionChanged();
}
void TreemapViewState::setZoomRootID(std::optional<std::string> value) {
    m_zoomRootID = std::move(value);
    emit zoomChanged();
}

// Raises the revision by two, through the filter mode and free space, and writes the default
// palette to the settings. Type filters, media previews, the KPI switch, selection and zoom keep
// their values.
void TreemapViewState::resetVisualSettings() {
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
