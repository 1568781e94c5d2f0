/*
 * Gives each file category its text form through one table used in both directions, and lists the
 * categories from a second table.
 */
#include "engine/model/file_category.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Follows the enum's order. One string too few would still compile and leave the last entry empty,
// so add the string together with the enum case.
constexpr std::array<std::string_view, 11> kFileCategoryWire = {
    "photos",       "video",   "audio",  "documents", "archives",   "developer",
    "applications", "backups", "system", "other",     "free_space",
};

constexpr std::array<FileCategory, 11> kFileCategoryAll = {
    FileCategory::photos,   FileCategory::video,     FileCategory::audio,        FileCategory::documents,
    FileCategory::archives, FileCategory::developer, FileCategory::applications, FileCategory::backups,
    FileCategory::system,   FileCategory::other,     FileCategory::freeSpace,
};

} // namespace

std::string_view toWire(FileCategory value) noexcept { return wireName(kFileCategoryWire, value); }

bool fromWire(std::string_view wire, FileCategory& value) noexcept { return wireCase(kFileCategoryWire, wire, value); }

std::span<const FileCategory> allFileCategories() noexcept { return kFileCategoryAll; }

} // namespace quorvane
