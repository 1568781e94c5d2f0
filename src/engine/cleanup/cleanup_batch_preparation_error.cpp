#include "engine/cleanup/cleanup_batch_preparation_error.h"

#include <algorithm>

#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane {

namespace {

constexpr std::size_t kPathsInMessage = 3;

} // namespace

const char* CleanupBatchPreparationError::textKey(Kind kind) noexcept {
    switch (kind) {
    case Kind::missingKeeper:
        return "cleanup.error.missing_keeper_for_action";
    case Kind::overlappingActions:
        return "cleanup.error.overlapping_actions";
    }
    return "";
}

const char* CleanupBatchPreparationError::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::missingKeeper:
        return "Bitte eine beizubehaltende Kopie für Aktion %@ auswählen.";
    case Kind::overlappingActions:
        return "Die ausgewählten Aktionen überschneiden sich im Dateisystem. Bitte getrennt prüfen: %@";
    }
    return "";
}

CleanupBatchPreparationError CleanupBatchPreparationError::missingKeeper(const std::string& actionID) {
    std::string description =
        QVStrings::format(textKey(Kind::missingKeeper), germanText(Kind::missingKeeper), {actionID});
    return CleanupBatchPreparationError(Kind::missingKeeper, actionID, {}, std::move(description));
}

CleanupBatchPreparationError CleanupBatchPreparationError::overlappingActions(std::vector<std::string> paths) {
    std::string named;
    const std::size_t shown = std::min(paths.size(), kPathsInMessage);
    for (std::size_t i = 0; i < shown; ++i) {
        named += (i == 0 ? "" : ", ") + text::shownPath(paths[i]);
    }
    std::string description =
        QVStrings::format(textKey(Kind::overlappingActions), germanText(Kind::overlappingActions), {named});
    return CleanupBatchPreparationError(Kind::overlappingActions, {}, std::move(paths), std::move(description));
}

} // namespace quorvane
