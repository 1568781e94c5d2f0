#include "app/state/node_list_index.h"

namespace quorvane::app {

std::shared_ptr<const NodeIndex> NodeListIndex::index() const {
    std::call_once(m_made, [this] {
        const auto nodes = m_nodes ? m_nodes : std::make_shared<const std::vector<ScanNode>>();
        // The index holds views of the nodes' texts: it owns a share of the list.
        m_index =
            std::shared_ptr<const NodeIndex>(new NodeIndex(*nodes), [nodes](const NodeIndex* index) { delete index; });
    });
    return m_index;
}

} // namespace quorvane::app
