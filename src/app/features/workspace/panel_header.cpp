/*
 * Derives the treemap header's texts and visibility, and what a screen reader says of the map.
 * panelHeaderInputOf reads session and view state into a plain input; derivePanelHeader works from
 * that input and a locale, with an overload that supplies the current one.
 */
#include "app/features/workspace/panel_header.h"

#include "app/core/localized_string_option.h"
#include "app/core/shown_text.h"
#include "app/state/scan_session.h"
#include "app/state/treemap_view_state.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// A text written into the view: its German wording is key and fallback.
std::string panelHeaderText(const std::string& german) { return QVStrings::text(german, german); }

// A running scan's stage title beats both modes, and the spatial view ignores the size mode. The
// caller passes the result through panelHeaderText, so changing a wording here also changes its
// lookup key.
std::string subtitleOf(const PanelHeaderInput& input) {
    if (input.isScanning) return input.scanStageTitle;
    if (input.viewMode == TreemapViewMode::spatial) {
        return "3D-Welt · ziehen dreht die Kamera, Doppelklick betritt einen Ordner";
    }
    if (input.sizeMode == TreemapSizeMode::logical) return "Logische Größe · Doppelklick zoomt in einen Ordner";
    return "Physisch belegter Speicher · Doppelklick zoomt in einen Ordner";
}

} // namespace

PanelHeader derivePanelHeader(const PanelHeaderInput& input, const NumberLocale& locale) {
    PanelHeader header;
    header.title = panelHeaderText("Speicherbelegung");
    header.showsBreadcrumb = input.isZoomed;
    // The trail's names are the tree's: each shown through the name helper.
    if (input.isZoomed) {
        for (const std::string& name : input.zoomTrail) header.breadcrumb.push_back(shownName(name));
    }
    header.chevronSymbol = "chevron.right";
    header.subtitle = panelHeaderText(subtitleOf(input));
    header.showsReset = input.isZoomed;
    header.resetTitle = panelHeaderText("Gesamtansicht");
    header.resetSymbol = "arrow.down.backward.and.arrow.up.forward";
    header.resetToolTip = panelHeaderText("Zoom zurücksetzen");
    // At zero the counter stays absent, which is how the header says there is nothing to count.
    if (input.relatedCount > 0) {
        const std::string count = locale.integer(static_cast<std::int64_t>(input.relatedCount), true);
        header.relatedCounter = QVStrings::format("relationships.count", "%@ verknüpfte Bereiche", {count}, locale);
    }
    header.relatedSymbol = "point.3.connected.trianglepath.dotted";
    header.mapAccessibleName = localizedTitle(input.viewMode);
    // Built from the breadcrumb, so the names have already passed through shownName. A trail of
    // "Library" and "Caches" gives "Library › Caches · " and the subtitle; without a trail the
    // subtitle stands alone.
    std::string shown;
    for (const std::string& name : header.breadcrumb) shown += (shown.empty() ? "" : " \u203A ") + name;
    header.mapAccessibleDescription = shown.empty() ? header.subtitle : shown + " \u00B7 " + header.subtitle;
    return header;
}

PanelHeader derivePanelHeader(const PanelHeaderInput& input) {
    return derivePanelHeader(input, NumberLocale::current());
}

PanelHeaderInput panelHeaderInputOf(const ScanSession& scan, TreemapViewState& view) {
    PanelHeaderInput input;
    input.isScanning = scan.isScanning();
    // Outside a scan the title stays empty, and subtitleOf does not read it then.
    if (input.isScanning) input.scanStageTitle = scan.scanStageTitle();
    input.viewMode = view.viewMode();
    input.sizeMode = view.sizeMode();
    input.isZoomed = view.zoomRootID().has_value();
    input.zoomTrail = view.zoomTrail();
    input.relatedCount = view.sharedRelatedNodeIDs()->size();
    return input;
}

} // namespace quorvane::app
