#include "engine/model/folder_match_kind.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 4> kWire = {
    "exact_directory_tree",
    "contained_exact_tree",
    "content_equivalent_directory",
    "similar_directory",
};

} // namespace

std::string_view toWire(FolderMatchKind value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, FolderMatchKind& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<FolderMatchKind>(i);
            return true;
        }
    }
    return false;
}

} // namespace quorvane
