#pragma once

#include <optional>
#include <string>

namespace quorvane::app {

class ScanSession;

// What the empty state's one button does.
enum class EmptyStateAction { repeatScan, chooseScope };

// The face of the empty state: a remembered scope waiting for its scan, that scope when it cannot be
// read now, or no data at all. A name or path in its description is shown through the name helper, a
// message from elsewhere with its controls marked.
struct EmptyStateContent {
    std::string symbol;
    std::string title;
    std::string description;
    std::string buttonTitle;
    EmptyStateAction action = EmptyStateAction::chooseScope;
    bool operator==(const EmptyStateContent&) const = default;
};

// `rootProblem`: why the remembered scope cannot be scanned now (scopeProblem); with one, the face
// says so and offers to choose another folder, never to scan that one.
EmptyStateContent deriveEmptyState(bool rememberedScopeAwaitingScan, const std::string& rootName,
                                   const std::optional<std::string>& rootProblem = std::nullopt);
// A remembered scope that is no longer there: its path, "nicht mehr vorhanden", and "Ordner wählen".
EmptyStateContent goneScopeEmptyState(const std::string& path);
// Reads the scan session once, so all elements show the same face, and asks the file system whether
// the remembered scope can be read now. Its button never contradicts the status: where nothing can
// be scanned (ScanSession::offersNoScan) it offers a choice of folder. A refused or failed attempt
// is not repeated here: the scan error banner says it.
EmptyStateContent emptyStateOf(const ScanSession& scan);

} // namespace quorvane::app
