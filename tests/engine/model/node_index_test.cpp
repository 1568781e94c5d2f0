#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/model/node_index.h"

using namespace quorvane;

namespace {

ScanNode indexNode(std::string id, std::optional<std::string> parent) {
    ScanNode n;
    n.id = std::move(id);
    n.parentID = std::move(parent);
    return n;
}

} // namespace

// Against a plain pass over the list: repeated identifiers, nodes without a parent, parents that are no node,
// and the empty identifier, in lists large enough that the table's probes wrap and collide, and one
// long enough that its identifiers are indexed on a thread of their own.
TEST(NodeIndex, AgreesWithAPassOverTheList) {
    std::mt19937_64 rng(5);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5000}, std::size_t{30000}}) {
        std::vector<ScanNode> nodes;
        for (std::size_t i = 0; i < count; ++i) {
            const auto pick = [&] { return std::to_string(rng() % (count / 3 + 2)); };
            const auto r = rng() % 10;
            nodes.push_back(indexNode(r == 0 ? std::string() : pick(),
                                      r == 1 ? std::nullopt : std::optional(r == 2 ? std::string() : pick())));
        }
        const NodeIndex index(nodes);
        ASSERT_TRUE(index.indexes(nodes));
        std::map<std::string, std::vector<std::uint32_t>> children;
        std::map<std::string, std::uint32_t> first;
        for (std::uint32_t i = 0; i < nodes.size(); ++i) {
            children[nodes[i].parentID.value_or("")].push_back(i);
            first.try_emplace(nodes[i].id, i);
        }
        for (std::uint32_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(index.firstOfID(i), first.at(nodes[i].id));
            const auto span = index.children(nodes[i].id);
            const auto& expected = children[nodes[i].id];
            EXPECT_EQ(std::vector<std::uint32_t>(span.begin(), span.end()), expected) << nodes[i].id;
        }
        for (const auto& [parent, list] : children) {
            const auto span = index.children(parent);
            EXPECT_EQ(std::vector<std::uint32_t>(span.begin(), span.end()), list);
        }
        for (const auto& [id, i] : first) {
            EXPECT_EQ(index.find(id), std::optional(i));
        }
        EXPECT_EQ(index.find("absent"), std::nullopt);
        EXPECT_TRUE(index.children("absent").empty());
        EXPECT_FALSE(index.indexes(std::vector<ScanNode>(nodes)) && !nodes.empty());
    }
}
