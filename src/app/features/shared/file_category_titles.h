#pragma once

#include <string>
#include <vector>

#include "engine/model/file_category.h"

namespace quorvane::app {

// The German display title of a file category, looked up with itself as key ("Sonstiges" for other).
std::string typeClusterTitle(FileCategory category);

// The ten categories the type filter offers, photos to other (never free space).
const std::vector<FileCategory>& typeFilterCategories();

} // namespace quorvane::app
