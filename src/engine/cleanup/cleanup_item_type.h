#pragma once

#include <string_view>

#include "engine/platform/item_facts.h"

namespace quorvane {

// An item's type as the cleanup records write it (a journal's held-aside item, a preview's trash
// items): "file", "folder", "link" or "other" (anything else, and a type not known).
std::string_view toWire(platform::ItemType type) noexcept;

} // namespace quorvane
