/*
 * Maps an item's platform type to the fixed word the records store.
 */
#include "engine/cleanup/cleanup_item_type.h"

namespace quorvane {

std::string_view toWire(platform::ItemType type) noexcept {
    switch (type) {
    case platform::ItemType::regular:
        return "file";
    case platform::ItemType::directory:
        return "folder";
    case platform::ItemType::symlink:
        return "link";
    // Both leave the switch for the shared return below, which also catches a value outside the
    // enum.
    case platform::ItemType::unknown:
    case platform::ItemType::other:
        break;
    }
    return "other";
}

} // namespace quorvane
