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
    capacityUnattributed
};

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
