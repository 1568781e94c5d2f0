#pragma once

// The scan-shaped node tree the treemap benchmarks lay out and draw: a root folder, nested folders of
// random fan-out, files in them, and the free-space node. Fixed seed, so every run sees the same tree.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/model/scan_node.h"

namespace quorvane::bench {

// File sizes spread over six orders of magnitude, many of them equal (small files round to 4 KiB blocks).
inline std::int64_t fileSize(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    const auto bytes = static_cast<std::int64_t>(std::pow(10.0, 2 + unit(rng) * 7));
    return bytes < 65536 ? (bytes / 4096 + 1) * 4096 : bytes;
}

// `nodeCount` nodes with folders at most `deepestFolder` levels below the root folder, plus free space
// of a third of the tree's size.
inline std::vector<ScanNode> scanTree(std::size_t nodeCount, std::size_t deepestFolder = SIZE_MAX) {
    static const char* const extensions[] = {"jpg", "mp4", "txt", "pdf", "zip", "cpp", "bin", "mp3"};
    std::mt19937_64 rng(60000);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<ScanNode> nodes;
    nodes.reserve(nodeCount + 1);
    std::vector<std::size_t> parentOf;
    std::vector<std::size_t> depthOf;
    std::vector<std::size_t> folders;
    auto add = [&](std::optional<std::size_t> parent, NodeKind kind, std::int64_t bytes) {
        ScanNode n;
        n.id = "node-" + std::to_string(nodes.size());
        n.parentID = parent ? nodes[*parent].id : std::string("root");
        n.kind = kind;
        n.name = kind == NodeKind::file
                     ? "file-" + std::to_string(nodes.size()) + "." + extensions[nodes.size() % std::size(extensions)]
                     : "folder-" + std::to_string(nodes.size());
        n.pathHint = "/scan/" + n.name;
        n.category = static_cast<FileCategory>(nodes.size() % 10);
        n.sizes = {bytes, bytes, 0, 0};
        nodes.push_back(std::move(n));
        parentOf.push_back(parent.value_or(SIZE_MAX));
        depthOf.push_back(parent ? depthOf[*parent] + 1 : 0);
        for (std::size_t up = parent.value_or(SIZE_MAX); up != SIZE_MAX; up = parentOf[up]) {
            nodes[up].sizes.logicalBytes += bytes;
            nodes[up].sizes.allocatedBytes += bytes;
        }
        return nodes.size() - 1;
    };
    folders.push_back(add(std::nullopt, NodeKind::directory, 0));
    while (nodes.size() < nodeCount) {
        const double pick = std::pow(unit(rng), 0.7); // later folders a little favoured: depth as well as width
        const std::size_t parent = folders[static_cast<std::size_t>(pick * static_cast<double>(folders.size() - 1))];
        if (unit(rng) < 0.08 && depthOf[parent] < deepestFolder) {
            folders.push_back(add(parent, NodeKind::directory, 0));
        } else {
            add(parent, NodeKind::file, fileSize(rng));
        }
    }
    ScanNode free;
    free.id = "capacity-free";
    free.name = "Frei";
    free.parentID = "root";
    free.kind = NodeKind::capacityFree;
    free.category = FileCategory::freeSpace;
    free.sizes = {nodes[0].sizes.allocatedBytes / 3, nodes[0].sizes.allocatedBytes / 3, 0, 0};
    nodes.push_back(free);
    return nodes;
}

} // namespace quorvane::bench
