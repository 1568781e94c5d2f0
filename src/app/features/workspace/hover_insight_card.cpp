/*
 * Turns a scan node, or one piece of it, into the texts, symbols and colours of the hover card.
 * deriveHoverCard first settles whether a piece is meant, since that decides the icon, the figures
 * and the file count, and then picks exactly one detail block for the lower part. The block
 * carries a tint rather than a colour; hoverDetailColor turns that into a colour once the scheme
 * is known.
 */
#include "app/features/workspace/hover_insight_card.h"

#include "app/core/shown_text.h"
#include "app/features/shared/tile_hint.h"
#include "app/features/shared/unlisted_bytes.h"

#include <string_view>

#include "app/design/app_theme.h"
#include "app/features/shared/node_context_menu_model.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// Both views point at string literals, so a row can be returned and kept without owning its text.
struct HoverKindRow {
    std::string_view title;
    std::string_view symbol;
};

// The switch has no default, so a compiler that checks enum switches can point out a kind without
// a case. At run time such a kind would get the file row after the switch.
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

// For texts without figures to fill in: the German wording is passed as both arguments.
std::string hoverFixedText(std::string_view german) { return QVStrings::text(german, german); }

} // namespace

// No colour means the detail has no tint of its own. Only free space depends on the scheme: a
// light grey on dark, a dark grey on light.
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
                                 const std::string& home, const NumberLocale& locale,
                                 const std::optional<NodePart>& given) {
    HoverCardContent card;
    if (showsPreview) card.previewPath = previewablePath(node, home);
    const bool rollUp = isRollUpNode(node);
    // A piece of another node is dropped, and the card then describes the whole node. From here on
    // `part` has to be used, not `given`.
    const std::optional<NodePart> part = given && given->nodeID == node.id ? given : std::nullopt;
    const bool folder = node.kind == NodeKind::directory || node.kind == NodeKind::package;
    // The icon keeps the classic colours whatever palette the treemap uses.
    if (part && part->category) {
        card.iconSymbol = std::string(AppTheme::categorySymbol(*part->category));
        card.iconColor = AppTheme::categoryColor(*part->category, AppTheme::TreemapPalette::klassisch);
    } else if (part || rollUp) {
        // Reached by a piece without a category and by a roll-up. A piece that has a category was
        // handled above, even when its node is a roll-up.
        card.iconSymbol = std::string(UnlistedBytes::symbol());
        card.iconColor = UnlistedBytes::color();
    } else {
        // Directories and packages share the folder symbol, but their colour still comes from the
        // node's category.
        card.iconSymbol = folder ? "folder.fill" : std::string(AppTheme::categorySymbol(node.category));
        card.iconColor = AppTheme::categoryColor(node.category, AppTheme::TreemapPalette::klassisch);
    }
    card.name = shownName(node.name);
    card.pathHint = placeText(node, locale);

    // Free space has no logical size of its own; every other node follows the basis.
    const bool logical = sizeMode == TreemapSizeMode::logical && node.kind != NodeKind::capacityFree;
    const std::int64_t nodeBytes = logical ? node.sizes.logicalBytes : node.sizes.allocatedBytes;
    if (part) {
        // The piece's own figure, and what it is a piece of.
        card.displayedBytes = part->bytes;
        card.sizeText = formatBytes(part->bytes, locale);
        // The total follows sizeMode while the piece's bytes are shown as passed in, so the caller
        // has to measure the piece on the same basis for the two figures to compare.
        card.secondarySizeText = QVStrings::format("%@ · insgesamt %@", "%@ · insgesamt %@",
                                                   {partTitle(*part), formatBytes(nodeBytes, locale)}, locale);
    } else {
        card.displayedBytes = nodeBytes;
        card.sizeText = formatBytes(card.displayedBytes, locale);
        // The second line gives the figure the first one leaves out: a file of 1,000 logical and
        // 4,096 allocated bytes shows 1,000 with 4,096 as physical on the logical basis, and the
        // reverse otherwise. Free space takes the physical wording on either basis.
        card.secondarySizeText = logical ? QVStrings::format("size.logical_with_physical", "logisch · %@ physisch",
                                                             {formatBytes(node.sizes.allocatedBytes, locale)}, locale)
                                         : QVStrings::format("size.physical_with_logical", "physisch · %@ logisch",
                                                             {formatBytes(node.sizes.logicalBytes, locale)}, locale);
    }

    // The first match wins, so the order matters: a node with both a folder match and a duplicate
    // shows only the folder match, and the kind row is left for nodes with nothing more specific
    // to say.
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
    } else if (node.otherFileSystem) {
        // Named by the scan, never walked: its size says nothing of what it holds.
        card.detail = HoverCardContent::Detail::kind;
        // detailTexts stays empty here, so neither a file count nor a hint appears below the
        // title.
        card.detailSymbol = "externaldrive";
        card.detailTitle = hoverFixedText("Anderes Dateisystem – nicht erfasst");
    } else {
        const HoverKindRow row = hoverKindRow(node.kind);
        card.detail = HoverCardContent::Detail::kind;
        // A roll-up is no folder: it stands for items the scan did not record one by one.
        card.detailSymbol = rollUp ? std::string(UnlistedBytes::symbol()) : std::string(row.symbol);
        card.detailTitle = rollUp ? UnlistedBytes::title() : QVStrings::text(row.title, row.title);
        // A piece answers for itself: with 12 of a node's 500 files it shows 12, and without a
        // count of its own it shows none instead of falling back on the 500. A count of 0 is left
        // out as well.
        const std::optional<std::int64_t> files = part ? part->fileCount : std::optional(node.fileCount);
        if (files && *files >= 1) {
            card.detailTexts.push_back(QVStrings::plural("files.count", *files, "%@ Datei", "%@ Dateien", {}, locale));
        }
        // A file has no tiles below it: its hint names what it offers instead.
        const bool leaf = node.kind == NodeKind::file || node.kind == NodeKind::symlink;
        card.detailTexts.push_back(leaf ? hoverFixedText("Rechtsklick zeigt die Aktionen zur Datei") : tileHint(node));
        // The hint is pushed last whether or not a file count precedes it, so this flag always
        // refers to the hint. Anything added after it would take over the secondary style.
        card.lastTextIsSecondary = true;
    }
    return card;
}

} // namespace quorvane::app
