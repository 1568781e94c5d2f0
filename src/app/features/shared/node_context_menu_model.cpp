/*
 * Turns a scan node's path hint into an absolute path and builds the context menu on top of it.
 * Expansion works on the text alone; the menu's path must also pass the caller's existence test,
 * while the preview path is returned without one. When no path results, there is no menu at all.
 */
#include "app/features/shared/node_context_menu_model.h"

#include <sys/stat.h>

#include <QDir>

#include "app/services/thumbnail_generation.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isCapacity(NodeKind kind) {
    return kind == NodeKind::capacityFree || kind == NodeKind::capacityPurgeable ||
           kind == NodeKind::capacityUnattributed;
}

} // namespace

std::optional<std::string> expandedPathHint(const std::string& hint, const std::string& home) {
    // A NUL would end the path early in C calls such as stat, and a replacement character stands
    // for bytes lost in decoding, so neither hint can name the real item.
    if (hint.find('\0') != std::string::npos || hint.find(kReplacementCharacter) != std::string::npos) {
        return std::nullopt;
    }
    if (hint.starts_with('/')) return hint;
    // Only the bare tilde and "~/" are expanded; a form like "~name/x" is refused, as is a
    // relative path.
    if (hint != "~" && !hint.starts_with("~/")) return std::nullopt;
    if (!home.starts_with('/') || home.find('\0') != std::string::npos) return std::nullopt;
    if (hint == "~") return home;
    // "/" as home must not give "//x".
    std::string base = home;
    // With home "/home/u/" the hint "~/b" gives "/home/u" plus "/b"; with home "/" the base
    // becomes empty and the result is "/b".
    if (base.size() > 1 && base.ends_with('/')) base.pop_back();
    if (base == "/") base.clear();
    return base + hint.substr(1);
}

std::optional<std::string> localPath(const ScanNode& node, const std::string& home,
                                     const std::function<bool(const std::string&)>& exists) {
    // A roll-up node stands for many items and is none of them itself.
    if (isCapacity(node.kind) || isRollUpNode(node)) return std::nullopt;
    auto path = expandedPathHint(node.pathHint, home);
    if (!path || !exists(*path)) return std::nullopt;
    return path;
}

// Decides by kind, category and name without touching the disk, so the path returned may no longer
// exist.
std::optional<std::string> previewablePath(const ScanNode& node, const std::string& home) {
    if (node.kind != NodeKind::file) return std::nullopt;
    switch (node.category) {
    case FileCategory::photos:
    case FileCategory::video:
    case FileCategory::audio:
    case FileCategory::documents:
        return expandedPathHint(node.pathHint, home);
    default:
        break;
    }
    // A picture decoded here (a BMP, a WebP) whatever category its extension gave it.
    auto path = expandedPathHint(node.pathHint, home);
    // An expanded path starts with a slash, so the search finds one and the test sees only the
    // last component.
    if (!path || !isDecodedPictureName(path->substr(path->rfind('/') + 1))) return std::nullopt;
    return path;
}

std::string currentHomeFolder() { return QDir::homePath().toStdString(); }

bool localItemExists(const std::string& path) {
    struct stat facts {};
    // stat follows symbolic links, so a link whose target is gone counts as missing, as does an
    // item that cannot be reached for lack of permission.
    return ::stat(path.c_str(), &facts) == 0;
}

std::vector<NodeMenuItem> nodeContextMenuItems(const ScanNode& node) {
    const std::string openTitle = node.kind == NodeKind::directory ? "Ordner öffnen" : "Öffnen";
    return {
        {NodeMenuAction::reveal, QVStrings::text("Im Finder anzeigen"), "folder", "", false},
        {NodeMenuAction::quickLook, QVStrings::text("Schnellansicht"), "eye", "Space", false},
        {NodeMenuAction::open, QVStrings::text(openTitle, openTitle), "arrow.up.forward.app", "", false},
        {NodeMenuAction::copyPath, QVStrings::text("Pfad kopieren"), "doc.on.doc", "Ctrl+C", true},
    };
}

std::optional<NodeContextMenuContent> nodeContextMenuContent(const ScanNode& node, const std::string& home,
                                                             const std::function<bool(const std::string&)>& exists) {
    auto path = localPath(node, home, exists);
    if (!path) return std::nullopt;
    return NodeContextMenuContent{std::move(*path), nodeContextMenuItems(node)};
}

} // namespace quorvane::app
