#pragma once

#include <string>

namespace quorvane::app {

class ScanSession;

// What the empty state's one button does.
enum class EmptyStateAction { repeatScan, chooseScope };

// The face of the empty state: a remembered scope waiting for its scan, or no data at all.
struct EmptyStateContent {
    std::string symbol;
    std::string title;
    std::string description;
    std::string buttonTitle;
    EmptyStateAction action = EmptyStateAction::chooseScope;
    bool operator==(const EmptyStateContent&) const = default;
};

EmptyStateContent deriveEmptyState(bool rememberedScopeAwaitingScan, const std::string& rootName);
// Reads hasRememberedScopeAwaitingScan once, so all elements show the same face.
EmptyStateContent emptyStateOf(const ScanSession& scan);

} // namespace quorvane::app
