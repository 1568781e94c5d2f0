/*
 * Gives each kind of folder match its text form, with one table read in both directions.
 */
#include "engine/model/folder_match_kind.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Entries follow the enum's order: index 1, "contained_exact_tree", belongs to containedExactTree.
constexpr std::array<std::string_view, 4> kFolderMatchKindWire = {
    "exact_directory_tree",
    "contained_exact_tree",
    "content_equivalent_directory",
    "similar_directory",
};

} // namespace

std::string_view toWire(FolderMatchKind value) noexcept { return wireName(kFolderMatchKindWire, value); }

bool fromWire(std::string_view wire, FolderMatchKind& value) noexcept {
    return wireCase(kFolderMatchKindWire, wire, value);
}

} // namespace quorvane
