#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/treemap_options.h"
#include "app/features/shared/analytic_views.h"
#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"

// What part of the node list a view draws while zoomed, and what it says when that part is empty.
// Pure helpers, no widgets.
namespace quorvane::app::ZoomScope {

// The parent identifier of the level a view shows: the zoom root, or "root" for the top level.
std::string_view levelParent(const std::optional<std::string>& zoomRootID) noexcept;

// Positions of the files (kind file) a view that lists files shows, in node-list order: every file
// of the list at the top level; below a zoom root only the files of its subtree. Each folder is
// walked once, so a parent cycle in a damaged list ends.
// `index`, when it is of `nodes`, spares making one.
std::vector<std::size_t> filesBelow(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                                    const ChildIndex* index = nullptr);

// The files lying directly in the level's folder (the zoom root, or the scanned folder at the top
// level), which the views of subfolders show as one entry of their own beside the subfolders.
// Marks that entry where a view hands out node identifiers; it names no node.
inline constexpr std::string_view kOwnFilesID = "zoom-scope-own-files";
// Its title, through the string table: "Dateien in diesem Ordner".
std::string ownFilesTitle();
// The level's files and symlinks by category. Below a folder zoom root, what its own size holds
// beyond its listed children (a folder the scan kept no child of, or a snapshot whose roll-ups do not
// hold all the scan kept no node of) counts as AnalyticViews::addBeyondChildren has it, so the entry
// and the subfolders add up to the folder. None when the level holds no file and nothing beyond its
// children.
std::optional<AnalyticViews::CategoryBytes> ownFiles(const AnalyticViews::ParentIndex& index,
                                                     const std::optional<std::string>& zoomRootID,
                                                     TreemapSizeMode sizeMode);

// Which children of a level a view draws.
enum class Drawn {
    anything,
    allButFreeSpace,
    allButCapacity, // none of the three capacity nodes
    folders,        // directories and packages
};

// Whether the level under the zoom root ("root" at the top level) holds a child the view draws.
bool levelHolds(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID, Drawn drawn);

// What a view found nothing of below its zoom root; `room`: the view has content but its canvas is
// too small to lay it out.
enum class Missing { items, files, folders, room };

// The plain note a view shows in place of an empty canvas, through the string table.
std::string emptyNote(Missing missing);

} // namespace quorvane::app::ZoomScope
