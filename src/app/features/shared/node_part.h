#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/model/file_category.h"
#include "engine/model/scan_node.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// One piece of a node that a view draws apart from the rest of it: what a roll-up, or a folder
// beyond its listed children, holds of one file category, or of none the scan knew (UnlistedBytes).
struct NodePart {
    std::string nodeID;
    std::optional<FileCategory> category; // none: bytes of no known category
    std::int64_t bytes = 0;               // under the view's size mode
    std::optional<std::int64_t> fileCount;

    bool operator==(const NodePart&) const = default;
};

// The part's files as far as the node knows them: a category's from its categorySizes; of the
// unlisted bytes, a roll-up's files beyond its categories' (it lists no child, so every file it
// holds is in one of its parts); none for a folder's unlisted bytes, whose count the folder's own
// (all it holds) does not tell apart from its children's.
std::optional<std::int64_t> partFileCount(const ScanNode& node, std::optional<FileCategory> category);

// The part's title: the category's, or "nicht einzeln erfasst".
std::string partTitle(const NodePart& part);

// What a tile or segment of the part is called: a roll-up's piece by its own files ("58 kleinere
// Audio-Dateien", "1 kleinere Datei" of the unlisted bytes), not by the whole roll-up's count in its
// name; a folder's piece by the folder's name; a count that is not known by the node's name.
std::string partName(const ScanNode& node, const NodePart& part, const NumberLocale& locale);

} // namespace quorvane::app
