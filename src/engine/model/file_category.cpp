#include "engine/model/file_category.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 11> kWire = {
    "photos",
    "video",
    "audio",
    "documents",
    "archives",
    "developer",
    "applications",
    "backups",
    "system",
    "other",
    "free_space",
};

constexpr std::array<FileCategory, 11> kAll = {
    FileCategory::photos,
    FileCategory::video,
    FileCategory::audio,
    FileCategory::documents,
    FileCategory::archives,
    FileCategory::developer,
    FileCategory::applications,
    FileCategory::backups,
    FileCategory::system,
    FileCategory::other,
    FileCategory::freeSpace,
};

} // namespace

std::string_view toWire(FileCategory value) noexcept { return kWire[static_cast<std::size_t>(value)]; }

bool fromWire(std::string_view wire, FileCategory& value) noexcept {
    for (std::size_t i = 0; i < kWire.size(); ++i) {
        if (kWire[i] == wire) {
            value = static_cast<FileCategory>(i);
            return true;
        }
    }
    return false;
}

std::span<const FileCategory> allFileCategories() noexcept { return kAll; }

} // namespace quorvane
