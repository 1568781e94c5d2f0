/*
 * Maps node kinds to and from their stored names through one table that both directions share; a
 * roll-up has no name of its own there and goes out as a directory.
 */
#include "engine/model/node_kind.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Eight names for nine kinds, in the enum's declaration order: `rollUp` has no entry, so toWire
// replaces it before the lookup.
constexpr std::array<std::string_view, 8> kNodeKindWire = {
    "volume", "directory", "package", "file", "symlink", "capacity_free", "capacity_purgeable", "capacity_unattributed",
};

constexpr std::array<NodeKind, 9> kNodeKindAll = {
    NodeKind::volume,  NodeKind::directory,    NodeKind::package,           NodeKind::file,
    NodeKind::symlink, NodeKind::capacityFree, NodeKind::capacityPurgeable, NodeKind::capacityUnattributed,
    NodeKind::rollUp,
};

} // namespace

std::string_view toWire(NodeKind value) noexcept {
    return wireName(kNodeKindWire, value == NodeKind::rollUp ? NodeKind::directory : value);
}

bool fromWire(std::string_view wire, NodeKind& value) noexcept { return wireCase(kNodeKindWire, wire, value); }

std::span<const NodeKind> allNodeKinds() noexcept { return kNodeKindAll; }

} // namespace quorvane
