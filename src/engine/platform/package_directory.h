#pragma once

#include <string_view>

namespace quorvane::platform {

// A folder that the platform treats as one document or program (a bundle): its name's extension,
// compared without letter case, is one of the fixed bundle extensions (".app", ".framework", …).
// For a caller that already knows the item is a folder.
bool hasPackageExtension(std::string_view name);

// The one shared package predicate: `path` is a folder (not a link to one) with a bundle extension.
bool isPackageDirectory(std::string_view path);

} // namespace quorvane::platform
