#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/core/treemap_options.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

class ScanSession;
class TreemapViewState;

// What the treemap panel's header is derived from.
struct PanelHeaderInput {
    bool isScanning = false;
    std::string scanStageTitle;
    TreemapViewMode viewMode = TreemapViewMode::hierarchical;
    TreemapSizeMode sizeMode = TreemapSizeMode::logical;
    bool isZoomed = false;
    // Names from the top-level node down to the zoom root; empty when the root names no node.
    std::vector<std::string> zoomTrail;
    std::size_t relatedCount = 0;
};

// Every text and visibility of the header. While zoomed the title line is the breadcrumb: the
// title followed by one chevron and name per trail element.
struct PanelHeader {
    std::string title;
    bool showsBreadcrumb = false;
    std::vector<std::string> breadcrumb;
    std::string chevronSymbol;
    std::string subtitle;
    bool showsReset = false;
    std::string resetTitle;
    std::string resetSymbol;
    std::string resetToolTip;
    // Absent: no related areas, no counter.
    std::optional<std::string> relatedCounter;
    std::string relatedSymbol;
    // What a screen reader says of the visualisation: the view's title ("Kreis-Packung"), then the
    // zoom trail (" › " between the names) and the subtitle.
    std::string mapAccessibleName;
    std::string mapAccessibleDescription;
    bool operator==(const PanelHeader&) const = default;
};

PanelHeader derivePanelHeader(const PanelHeaderInput& input, const NumberLocale& locale);
PanelHeader derivePanelHeader(const PanelHeaderInput& input);

// The input as the scan session and the view state hold it now; reads the trail (a walk over the
// snapshot) and the related set of the hovered node.
PanelHeaderInput panelHeaderInputOf(const ScanSession& scan, TreemapViewState& view);

} // namespace quorvane::app
