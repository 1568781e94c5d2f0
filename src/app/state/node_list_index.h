#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/model/node_index.h"
#include "engine/model/scan_node.h"

namespace quorvane::app {

// A shared node list's index, made when a view first asks for it and then kept with the list: every
// view and layout of the list (another view, zoom root, size or basis) finds children and
// identifiers without a pass over it. Made once even when asked for on several threads.
class NodeListIndex {
public:
    explicit NodeListIndex(std::shared_ptr<const std::vector<ScanNode>> nodes) : m_nodes(std::move(nodes)) {}
    NodeListIndex(const NodeListIndex&) = delete;
    NodeListIndex& operator=(const NodeListIndex&) = delete;

    const std::shared_ptr<const std::vector<ScanNode>>& nodes() const noexcept { return m_nodes; }
    // The index keeps the list alive as long as it is held.
    std::shared_ptr<const NodeIndex> index() const;

private:
    std::shared_ptr<const std::vector<ScanNode>> m_nodes;
    mutable std::once_flag m_made;
    mutable std::shared_ptr<const NodeIndex> m_index;
};

} // namespace quorvane::app
