/*
 * Turns one node into a tile fill. The function at the end picks by colour mode: category goes
 * straight to AppTheme, the other modes to a helper that reads just its own part of the node. No
 * state is kept between calls. Slate is the usual answer where a mode finds nothing to show, but
 * it also colours protected items and free capacity.
 */
#include "app/features/shared/treemap_color_resolver.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <QString>

#include "app/design/app_theme.h"

namespace quorvane::app::TreemapColorResolver {

namespace {

// The characters after the last dot; none for a name without a dot, a leading-dot-only name (hidden
// files) and a name that ends in a dot.
QString extensionOf(const std::string& name) {
    // For "archive.tar.gz" the last dot is at 11 of 14 characters, so "gz" remains; ".profile" has
    // its dot at 0 and gives none.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    // Lower-cased so that "JPG" and "jpg" hash to the same hue.
    return QString::fromUtf8(name.data() + dot + 1, static_cast<qsizetype>(name.size() - dot - 1)).toLower();
}

QColor extensionColor(const ScanNode& node) {
    // A dot in a folder's or package's name is not read as an extension, so "photos.old" as a
    // folder stays slate.
    if (node.kind != NodeKind::file && node.kind != NodeKind::symlink) return AppTheme::treemapSlate();
    const QString extension = extensionOf(node.name);
    if (extension.isEmpty()) return AppTheme::treemapSteel();
    // FNV-1a over the UTF-8 bytes, from a seed of our own so the hues stay where users know them.
    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (const char byte : extension.toUtf8()) {
        // Where char is signed, a byte above 0x7F would widen to a negative number and flip the
        // upper bits too; the cast keeps non-ASCII extensions the same on every platform.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ULL;
    }
    // The hue is a whole degree: a remainder of 90 gives 0.25. Saturation and value are fixed, so
    // two extensions with the same remainder look alike.
    return QColor::fromHsvF(static_cast<float>(static_cast<double>(hash % 360) / 360.0), 0.52f, 0.62f);
}

QColor sizeColor(const ScanNode& node) {
    // Decimal gigabytes, tested from the largest threshold down: 60,000,000,000 bytes is exactly
    // 60 and gives indigo, one byte less gives blue.
    const double gigabytes = static_cast<double>(node.sizes.allocatedBytes) / 1'000'000'000.0;
    if (gigabytes >= 120) return AppTheme::treemapViolet();
    if (gigabytes >= 60) return AppTheme::treemapIndigo();
    if (gigabytes >= 30) return AppTheme::treemapBlue();
    if (gigabytes >= 10) return AppTheme::treemapGreen();
    return AppTheme::treemapSteel();
}

QColor ontologyColor(NodeKind kind) {
    switch (kind) {
    case NodeKind::volume:
        return AppTheme::treemapIndigo();
    case NodeKind::directory:
    case NodeKind::rollUp:
        return AppTheme::treemapBlue();
    case NodeKind::package:
        return AppTheme::treemapViolet();
    case NodeKind::file:
        return AppTheme::treemapGreen();
    case NodeKind::symlink:
        return AppTheme::treemapAmber();
    case NodeKind::capacityFree:
        return AppTheme::treemapSlate();
    case NodeKind::capacityPurgeable:
        return AppTheme::treemapLime();
    case NodeKind::capacityUnattributed:
        return AppTheme::treemapCoral();
    }
    return AppTheme::treemapSlate();
}

QColor duplicateColor(const ScanNode& node) {
    if (!node.duplicate) return AppTheme::treemapSlate();
    // Coverage below 25 percent counts as 25, so a small share stays visible: 10 percent gives
    // alpha 0.835, 50 gives 0.89 and 100 gives 1.
    const double share = std::clamp(node.duplicate->coveredPercent / 100.0, 0.25, 1.0);
    QColor pink = AppTheme::treemapPink();
    pink.setAlphaF(static_cast<float>(0.78 + 0.22 * share));
    return pink;
}

QColor tileRiskColor(CleanupRisk risk) {
    switch (risk) {
    case CleanupRisk::nearZero:
        return AppTheme::treemapGreen();
    case CleanupRisk::conditionalLow:
        return AppTheme::treemapBlue();
    case CleanupRisk::review:
        return AppTheme::treemapAmber();
    case CleanupRisk::protected_:
        return AppTheme::treemapSlate();
    }
    return AppTheme::treemapSlate();
}

QColor folderColor(const ScanNode& node) {
    // Must come before the switch, which dereferences the match.
    if (!node.folderMatch) return AppTheme::treemapSlate();
    switch (node.folderMatch->kind) {
    case FolderMatchKind::exactDirectoryTree:
        return AppTheme::treemapGreen();
    case FolderMatchKind::containedExactTree:
        return AppTheme::treemapBlue();
    case FolderMatchKind::contentEquivalentDirectory:
        return AppTheme::treemapViolet();
    case FolderMatchKind::similarDirectory:
        return AppTheme::treemapAmber();
    }
    return AppTheme::treemapSlate();
}

} // namespace

QColor color(const ScanNode& node, TreemapColorMode mode, AppTheme::TreemapPalette palette) {
    switch (mode) {
    case TreemapColorMode::category:
        return AppTheme::categoryColor(node.category, palette);
    case TreemapColorMode::fileExtension:
        return extensionColor(node);
    case TreemapColorMode::size:
        return sizeColor(node);
    case TreemapColorMode::ontology:
        return ontologyColor(node.kind);
    case TreemapColorMode::duplicateShare:
        return duplicateColor(node);
    case TreemapColorMode::risk:
        return tileRiskColor(node.risk);
    case TreemapColorMode::folderEquivalence:
        return folderColor(node);
    }
    return AppTheme::treemapSlate();
}

} // namespace quorvane::app::TreemapColorResolver
