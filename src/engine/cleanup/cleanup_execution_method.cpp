/*
 * Maps each cleanup method to its wire name and its localised title through fixed tables. Both
 * string tables follow the enum's declaration order, and position is the only link between a case
 * and its strings, so a new or moved case must change all three tables together.
 */
#include "engine/cleanup/cleanup_execution_method.h"

#include <array>

#include "engine/support/wire_enum.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 3> kCleanupExecutionMethodWire = {
    "move_to_trash",
    "replace_with_symbolic_link",
    "delete_permanently",
};

constexpr std::array<std::string_view, 3> kCleanupExecutionMethodTitles = {
    "In den Papierkorb verschieben",
    "Durch symbolischen Link ersetzen",
    "Endgültig löschen (ohne Papierkorb)",
};

constexpr std::array<CleanupExecutionMethod, 3> kCleanupExecutionMethodAll = {
    CleanupExecutionMethod::moveToTrash,
    CleanupExecutionMethod::replaceWithSymbolicLink,
    CleanupExecutionMethod::deletePermanently,
};

} // namespace

std::string_view toWire(CleanupExecutionMethod value) noexcept { return wireName(kCleanupExecutionMethodWire, value); }

bool fromWire(std::string_view wire, CleanupExecutionMethod& value) noexcept {
    return wireCase(kCleanupExecutionMethodWire, wire, value);
}

std::optional<CleanupExecutionMethod> cleanupExecutionMethod(std::string_view wire) noexcept {
    // Value-initialised, this is already moveToTrash, so an unknown wire name must return nullopt
    // and not this variable.
    CleanupExecutionMethod method{};
    if (!fromWire(wire, method)) {
        return std::nullopt;
    }
    return method;
}

// The span points at a table with static storage, so callers may keep it.
std::span<const CleanupExecutionMethod> allCleanupExecutionMethods() noexcept { return kCleanupExecutionMethodAll; }

std::string title(CleanupExecutionMethod value) {
    // The table holds German source texts, which QVStrings::value takes for the lookup.
    return QVStrings::value(wireName(kCleanupExecutionMethodTitles, value));
}

bool isIrreversible(CleanupExecutionMethod value) noexcept {
    return value == CleanupExecutionMethod::deletePermanently;
}

} // namespace quorvane
