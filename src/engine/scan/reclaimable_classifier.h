#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan/reclaimable_kind.h"

// Decides from a folder's name and absolute path components alone whether it is reclaimable space,
// and whether it is the outermost such folder below the scan root. Reads nothing from disk.
// Path components: "/" first, then one per folder name, the folder's own name last.
namespace quorvane::ReclaimableClassifier {

std::optional<ReclaimableKind> kind(std::string_view directoryName, std::span<const std::string_view> pathComponents);
std::optional<ReclaimableKind> kind(std::string_view directoryName, const std::vector<std::string>& pathComponents);

// The same decision for a normalised absolute folder path (its last component is the name);
// builds no component list.
std::optional<ReclaimableKind> kindOfDirectory(std::string_view directoryPath);

// True when no folder strictly between the scan root (rootDepth = its component count) and the
// matched folder is itself reclaimable.
bool isTopmostMatch(std::span<const std::string_view> pathComponents, std::int64_t rootDepth);
bool isTopmostMatch(const std::vector<std::string>& pathComponents, std::int64_t rootDepth);

} // namespace quorvane::ReclaimableClassifier
