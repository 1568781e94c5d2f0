#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "app/core/treemap_options.h"
#include "app/design/app_appearance.h"
#include "app/features/shared/node_part.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// The tint of the hover card's detail row.
enum class HoverDetailTint { none, teal, magenta, freeSpace };

// The colour of a tint in a scheme; none for an untinted row.
std::optional<QColor> hoverDetailColor(HoverDetailTint tint, ColorScheme scheme);

// What the hover card shows for one node, top to bottom.
struct HoverCardContent {
    // The file whose thumbnail heads the card; none: no preview strip.
    std::optional<std::string> previewPath;
    std::string iconSymbol;
    QColor iconColor;
    std::string name;
    std::string pathHint;
    std::int64_t displayedBytes = 0;
    std::string sizeText;
    std::string secondarySizeText;

    // The one detail row: a label of symbol and title, then its texts; the kind row's last text is
    // the secondary hint.
    enum class Detail { folderMatch, duplicate, freeSpace, kind };
    Detail detail = Detail::kind;
    HoverDetailTint tint = HoverDetailTint::none;
    std::string detailSymbol;
    std::string detailTitle;
    std::vector<std::string> detailTexts;
    bool lastTextIsSecondary = false;

    bool operator==(const HoverCardContent&) const = default;
};

// The card of a node under a size basis. `home` expands a leading "~" of the path hint for the
// preview; the locale fills the numbers. With a part of the node (the piece of a roll-up a type view
// shows under one category), the card gives that piece's bytes and files and, labelled, the node's
// total; a roll-up's kind row names it as the bytes the scan did not record one by one.
HoverCardContent deriveHoverCard(const ScanNode& node, TreemapSizeMode sizeMode, bool showsPreview,
                                 const std::string& home, const NumberLocale& locale,
                                 const std::optional<NodePart>& part = std::nullopt);

} // namespace quorvane::app
