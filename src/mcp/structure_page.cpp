/*
 * Cuts one page out of a node's children and writes it as JSON. It collects the direct children,
 * sorts them all, clamps the requested range to what exists, and converts only the nodes on the
 * page. The order is recomputed for each page, so offsets line up across pages of the same stored
 * scan.
 */
#include "mcp/structure_page.h"

#include <algorithm>

#include "engine/support/unicode.h"

namespace quorvane::mcp {

namespace {

struct Child {
    // Points into the snapshot's node list, so sorting moves no nodes; valid only while the
    // snapshot lives.
    const ScanNode* node = nullptr;
    std::string orderKey; // the identifier's NFC form, computed once
};

} // namespace

StructurePage StructurePage::of(const ScanSnapshot& snapshot, const std::string& parentID, std::int64_t offset,
                                std::int64_t limit, bool includePaths) {
    std::vector<Child> children;
    for (const ScanNode& node : snapshot.nodes) {
        // At the top level this accepts both nodes without a parent and nodes whose parent is
        // literally "root".
        if (node.parentID ? *node.parentID == parentID : parentID == "root") {
            children.push_back(Child{&node, unicode::nfc(node.id)});
        }
    }
    // Stable sorting keeps nodes with equal size and key in stored order, so paging neither
    // repeats nor skips them.
    std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        if (a.node->sizes.allocatedBytes != b.node->sizes.allocatedBytes) {
            return a.node->sizes.allocatedBytes > b.node->sizes.allocatedBytes;
        }
        return a.orderKey < b.orderKey;
    });

    const auto count = static_cast<std::int64_t>(children.size());
    const std::int64_t first = std::clamp<std::int64_t>(offset, 0, count);
    // Capping the limit by what is left avoids overflow in the sum. With 120 children, offset 50
    // and limit 50 the page covers 50 to 99, and the next cursor is "100".
    const std::int64_t last = first + std::min(std::max<std::int64_t>(limit, 0), count - first);

    StructurePage page;
    page.scopeName = snapshot.rootName;
    page.parentID = parentID;
    page.nodes.reserve(static_cast<std::size_t>(last - first));
    for (std::int64_t i = first; i < last; ++i) {
        page.nodes.push_back(NodeRecord::from(*children[static_cast<std::size_t>(i)].node, includePaths));
    }
    // Past the end nothing follows, whatever the offset was.
    const std::int64_t next = offset < count ? last : offset;
    page.truncated = next < count;
    if (page.truncated) {
        page.nextCursor = std::to_string(next);
    }
    return page;
}

Json StructurePage::toJson() const {
    Json json = Json::object();
    put(json, "scope_name", scopeName);
    put(json, "parent_id", parentID);
    Json list = Json::array();
    for (const NodeRecord& node : nodes) {
        list.push_back(node.toJson());
    }
    json["nodes"] = std::move(list);
    put(json, "truncated", truncated);
    putOptional(json, "next_cursor", nextCursor);
    return json;
}

} // namespace quorvane::mcp
