/*
 * Builds the two errors that refuse a whole batch. Each factory formats its message once, from a
 * text key and a German text with one placeholder, and stores it beside the payload, so callers
 * can use the ids and paths without parsing the message.
 */
#include "engine/cleanup/cleanup_batch_preparation_error.h"

#include <algorithm>
#include <cstdint>

#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane {

namespace {

constexpr std::size_t kTitlesInMessage = 3;

} // namespace

const char* CleanupBatchPreparationError::textKey(Kind kind) noexcept {
    switch (kind) {
    case Kind::missingKeeper:
        return "cleanup.error.missing_keeper_for_action";
    case Kind::overlappingActions:
        return "cleanup.error.overlapping_actions";
    }
    // Reached only for a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind lacks its text.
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
    return CleanupBatchPreparationError(Kind::missingKeeper, actionID, {}, {}, std::move(description));
}

// The message names actions by title only; paths and ids travel as payload. `titles` is just read
// for the text and not kept.
CleanupBatchPreparationError CleanupBatchPreparationError::overlappingActions(std::vector<std::string> paths,
                                                                              std::vector<std::string> actionIDs,
                                                                              const std::vector<std::string>& titles) {
    // The rows to untick, as the list shows them: their titles, looked up and marked, in quotes.
    std::string named;
    // Five titles give shown = 3 and a remainder of 2, so the text lists three quoted titles and
    // then "und 2 weitere". With three or fewer titles the remainder is zero and that ending is
    // left out.
    const std::size_t shown = std::min(titles.size(), kTitlesInMessage);
    for (std::size_t i = 0; i < shown; ++i) {
        named += (i == 0 ? "" : ", ") + ("\u201E" + text::shownName(QVStrings::text(titles[i], titles[i])) + "\u201C");
    }
    if (titles.size() > shown) {
        named +=
            " " + QVStrings::plural("cleanup.error.overlapping_more", static_cast<std::int64_t>(titles.size() - shown),
                                    "und %@ weitere", "und %@ weitere");
    }
    std::string description =
        QVStrings::format(textKey(Kind::overlappingActions), germanText(Kind::overlappingActions), {named});
    return CleanupBatchPreparationError(Kind::overlappingActions, {}, std::move(paths), std::move(actionIDs),
                                        std::move(description));
}

} // namespace quorvane
