#include "app/features/workspace/hover_insight_card.h"

#include "app/core/shown_text.h"
#include "app/features/shared/tile_hint.h"

#include <string_view>

#include "app/design/app_theme.h"
#include "app/features/shared/node_context_menu_model.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

struct HoverKindRow {
    std::string_view title;
    std::string_view symbol;
};

HoverKindRow hoverKindRow(NodeKind kind) {
    switch (kind) {
    case NodeKind::volume:
        return {"Volume", "internaldrive"};
    case NodeKind::directory:
    case NodeKind::rollUp:
        return {"Ordner", "folder.fill"};
    case NodeKind::package:
        return {"Paket", "shippingbox.fill"};
    case NodeKind::file:
        return {"Datei", "doc.fill"};
    case NodeKind::symlink:
        return {"Symbolischer Link", "link"};
    case NodeKind::capacityFree:
        return {"Verfügbarer Speicher", "internaldrive"};
    case NodeKind::capacityPurgeable:
        return {"Bereinigbarer Speicher", "internaldrive"};
    case NodeKind::capacityUnattributed:
        return {"Nicht zugeordneter Speicher", "internaldrive"};
    }
    return {"Datei", "doc.fill"};
}

std::string hoverFixedText(std::string_view german) { return QVStrings::text(german, german); }

} // namespace

std::optional<QColor> hoverDetailColor(HoverDetailTint tint, ColorScheme scheme) {
    switch (tint) {
    case HoverDetailTint::none:
        return std::nullopt;
    case HoverDetailTint::teal:
        return AppTheme::teal();
    case HoverDetailTint::magenta:
        return AppTheme::magenta();
    case HoverDetailTint::freeSpace:
        return scheme == ColorScheme::dark ? QColor::fromRgbF(0.80f, 0.84f, 0.90f)
                                           : QColor::fromRgbF(0.24f, 0.28f, 0.35f);
    }
    return std::nullopt;
}

HoverCardContent deriveHoverCard(const ScanNode& node, TreemapSizeMode sizeMode, bool showsPreview,
                                 const std::string& home, const NumberLocale& locale) {
    HoverCardContent card;
    if (showsPreview) card.previewPath = previewablePath(node, home);
    const bool folder =
        node.kind == NodeKind::directory || node.kind == NodeKind::package || node.kind == NodeKind::rollUp;
    card.iconSymbol = folder ? "folder.fill" : std::string(AppTheme::categorySymbol(node.category));
    // The icon keeps the classic colours whatever palette the treemap uses.
    card.iconColor = AppTheme::categoryColor(node.category, AppTheme::TreemapPalette::klassisch);
    card.name = shownName(node.name);
    card.pathHint = placeText(node, locale);

    // Free space has no logical size of its own; every other node follows the basis.
    const bool logical = sizeMode == TreemapSizeMode::logical && node.kind != NodeKind::capacityFree;
    card.displayedBytes = logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
    card.sizeText = formatBytes(card.displayedBytes, locale);
    card.secondarySizeText = logical ? QVStrings::format("size.logical_with_physical", "logisch · %@ physisch",
                                                         {formatBytes(node.sizes.allocatedBytes, locale)}, locale)
                                     : QVStrings::format("size.physical_with_logical", "physisch · %@ logisch",
                                                         {formatBytes(node.sizes.logicalBytes, locale)}, locale);

    if (node.folderMatch) {
        card.detail = HoverCardContent::Detail::folderMatch;
        card.tint = HoverDetailTint::teal;
        card.detailSymbol = "folder.fill";
        card.detailTitle = hoverFixedText("Exakt gleicher Ordnerbaum");
        card.detailTexts = {QVStrings::format("overlap.percent", "%@ %% Überschneidung",
                                              {locale.fixed(node.folderMatch->sourceCoveredPercent, 0)}, locale),
                            formatBytes(node.folderMatch->sharedBytes, locale)};
    } else if (node.duplicate) {
        card.detail = HoverCardContent::Detail::duplicate;
        card.tint = HoverDetailTint::magenta;
        card.detailSymbol = "square.on.square";
        card.detailTitle =
            QVStrings::plural("copies.count", node.duplicate->copyCount, "%@ Kopie", "%@ Kopien", {}, locale);
        card.detailTexts = {QVStrings::format("tile.percent", "%@ %% der Kachel",
                                              {locale.fixed(node.duplicate->coveredPercent, 1)}, locale),
                            formatBytes(node.duplicate->sharedBytes, locale)};
    } else if (node.kind == NodeKind::capacityFree) {
        card.detail = HoverCardContent::Detail::freeSpace;
        card.tint = HoverDetailTint::freeSpace;
        card.detailSymbol = "internaldrive";
        card.detailTitle = hoverFixedText("Verfügbarer Speicher");
        card.detailTexts = {hoverFixedText("Am rechten Rand angeordnet"), hoverFixedText("Kein gescannter Inhalt")};
    } else {
        const HoverKindRow row = hoverKindRow(node.kind);
        card.detail = HoverCardContent::Detail::kind;
        card.detailSymbol = std::string(row.symbol);
        card.detailTitle = QVStrings::text(row.title, row.title);
        if (node.fileCount >= 1) {
            card.detailTexts.push_back(
                QVStrings::plural("files.count", node.fileCount, "%@ Datei", "%@ Dateien", {}, locale));
        }
        // A file has no tiles below it: its hint names what it offers instead.
        const bool leaf = node.kind == NodeKind::file || node.kind == NodeKind::symlink;
        card.detailTexts.push_back(leaf ? hoverFixedText("Rechtsklick zeigt die Aktionen zur Datei") : tileHint(node));
        card.lastTextIsSecondary = true;
    }
    return card;
}

} // namespace quorvane::app
