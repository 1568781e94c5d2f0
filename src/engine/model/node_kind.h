#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace quorvane {

enum class NodeKind {
    volume,
    directory,
    package,
    file,
    symlink,
    capacityFree,
    capacityPurgeable,
    capacityUnattributed,
    // The children of one parent folded together for display: it stands for many items and is
    // none of them, and it has no children of its own in the node list.
    rollUp
};

// True for the kinds that stand for items below them: a folder, a package, and a roll-up of the
// items it folds. The views draw them as containers, with room for what they hold.
constexpr bool holdsChildren(NodeKind kind) noexcept {
    return kind == NodeKind::directory || kind == NodeKind::package || kind == NodeKind::rollUp;
}

// A roll-up is written as "directory", as it was before it had a kind of its own, so that older
// readers still read a folder; its identifier prefix tells it apart again (ScanNode::fromJson).
std::string_view toWire(NodeKind value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, NodeKind& value) noexcept;
// Every case in declaration order.
std::span<const NodeKind> allNodeKinds() noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::NodeKind> {
    std::size_t operator()(quorvane::NodeKind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
