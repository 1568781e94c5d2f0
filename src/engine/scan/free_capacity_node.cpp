/*
 * Takes the node list by value, appends at most one synthetic entry that stands for unused space,
 * and hands the same list back; the entry's German description is built from a volume name or,
 * failing that, from the scan root's path.
 */
#include "engine/scan/free_capacity_node.h"

#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

namespace {

// Last component of a path: trailing slashes ignored, "/" for the file-system root.
std::string lastPathComponent(std::string_view path) {
    // Stopping at one character keeps a root path alive: "///" shrinks to "/", while "/mnt/data//"
    // shrinks to "/mnt/data" and yields "data".
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::vector<ScanNode> addingFreeCapacityNode(std::vector<ScanNode> nodes, bool isVolumeScan, std::int64_t freeBytes,
                                             const std::optional<std::string>& volumeIdentifier,
                                             const std::optional<std::string>& volumeName, std::string_view root) {
    if (!isVolumeScan || freeBytes < 1) {
        return nodes;
    }
    // Only an absent name falls back to the path; a name that is present but empty is shown as it
    // is.
    const std::string shownName = volumeName ? *volumeName : lastPathComponent(root);
    nodes.push_back(ScanNode{
        .id = "capacity-free",
        .parentID = std::string("root"),
        .volumeID = volumeID(volumeIdentifier),
        .name = "Freier Speicher",
        .pathHint = "Verfügbarer Speicher auf " + shownName,
        .kind = NodeKind::capacityFree,
        .category = FileCategory::freeSpace,
        .fileCount = 0,
        .modifiedAt = std::nullopt,
        .sizes = NodeSizes{freeBytes, freeBytes, 0, 0},
        .risk = CleanupRisk::protected_,
        .duplicate = std::nullopt,
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
    });
    return nodes;
}

} // namespace quorvane::NativeFileScanner
