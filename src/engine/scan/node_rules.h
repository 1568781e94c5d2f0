#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/cleanup_risk.h"
#include "engine/model/file_category.h"
#include "engine/model/node_kind.h"
#include "engine/platform/item_facts.h"

// Pure rules that name, rate and sort every scanned item.
namespace quorvane::NativeFileScanner {

// The item's path components below the root; empty when the item is the root or not below it.
std::vector<std::string> relativePathComponents(std::string_view itemPath, std::string_view rootPath);

// symlink, else file when not a folder, else package or directory.
NodeKind nodeKind(bool isSymbolicLink, bool isDirectory, bool isPackage);
// From a no-follow stat and the item's name (a folder with a bundle extension is a package).
NodeKind nodeKind(const platform::ItemFacts& facts, std::string_view name);

// Cleanup risk from the lower-cased path; the first matching rule decides.
CleanupRisk risk(std::string_view path, NodeKind kind);

// Content category from the lower-cased extension, then the lower-cased path.
FileCategory category(std::string_view path, NodeKind kind);

// The text after the last "." of the last path component, lower-cased; empty without a dot.
std::string lowercasedPathExtension(std::string_view path);

} // namespace quorvane::NativeFileScanner
