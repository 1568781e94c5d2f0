#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/scan_node.h"

namespace quorvane::NativeFileScanner {

// The node list with the volume's free space appended as node "capacity-free" under "root", when
// the scan covers a whole volume that reports at least one free byte; otherwise the list unchanged.
// The description names the volume, or the root's last path component when the volume has no name.
std::vector<ScanNode> addingFreeCapacityNode(std::vector<ScanNode> nodes, bool isVolumeScan, std::int64_t freeBytes,
                                             const std::optional<std::string>& volumeIdentifier,
                                             const std::optional<std::string>& volumeName, std::string_view root);

} // namespace quorvane::NativeFileScanner
