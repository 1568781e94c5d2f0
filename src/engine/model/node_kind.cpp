#include "engine/model/node_kind.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 8> kWire = {
    "volume",
    "directory",
    "package",
    "file",
    "symlink",
    "capacity_free",
    "capacity_purgeable",
    "capacity_unattributed",
};

constexpr std::array<NodeKind, 8> kAll = {
    NodeKind::volume,
    NodeKind::directory,
    NodeKind::package,
    NodeKind::file,
    NodeKind::symlink,
    NodeKind::capacityFree,
    NodeKind::capacityPurgeable,
    NodeKind::capacityUnattributed,
};

} // namespace

std::string_view toWire(NodeKind value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, NodeKind& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<NodeKind>(i);
            return true;
        }
    }
    return false;
}

std::span<const NodeKind> allNodeKinds() noexcept { return kAll; }

} // namespace quorvane
