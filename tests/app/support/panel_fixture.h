/*
 * Builds a small scan result by hand, each node tied to its parent by id alone, so a test knows
 * the ids, names and sizes beforehand.
 */
#pragma once

#include <optional>
#include <string>

#include "engine/model/scan_snapshot.h"

namespace quorvane::app::test {

inline ScanNode panelNode(std::string id, std::optional<std::string> parent, std::string name, NodeKind kind,
                          std::int64_t bytes = 1000) {
    ScanNode result;
    result.id = std::move(id);
    result.parentID = std::move(parent);
    result.name = std::move(name);
    result.kind = kind;
    result.sizes.logicalBytes = bytes;
    result.sizes.allocatedBytes = bytes;
    return result;
}

// Daten/Fotos/2024 with two copies of one photo, Daten/Musik, and free space. "p1" and "p2" form
// duplicate group "g".
inline ScanSnapshot panelSnapshot() {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-panel";
    snapshot.rootName = "Daten";
    auto& n = snapshot.nodes;
    // Folder sizes are literals that nothing here adds up, so a changed file size must be carried
    // upward by hand: 2000 + 1000 gives 3000 for "a1" and "a", and "m" with 1000 makes 4000 for
    // "r".
    n.push_back(panelNode("r", "root", "Daten", NodeKind::directory, 4000));
    n.push_back(panelNode("a", "r", "Fotos", NodeKind::directory, 3000));
    n.push_back(panelNode("a1", "a", "2024", NodeKind::directory, 3000));
    n.push_back(panelNode("p1", "a1", "IMG_1.JPG", NodeKind::file, 2000));
    n.push_back(panelNode("p2", "a1", "IMG_1 Kopie.JPG", NodeKind::file, 1000));
    n.push_back(panelNode("m", "r", "Musik", NodeKind::directory, 1000));
    // Sits beside "r" under "root", so its 5000 are no part of the 4000 of "Daten".
    n.push_back(panelNode("free", "root", "Frei", NodeKind::capacityFree, 5000));
    // Nodes are found by id, so the order of the pushes above may change.
    for (const char* id : {"p1", "p2"}) {
        for (ScanNode& node : n) {
            if (node.id != id) continue;
            DuplicateSummary summary;
            summary.groupID = "g";
            summary.copyCount = 2;
            node.duplicate = summary;
        }
    }
    return snapshot;
}

} // namespace quorvane::app::test
