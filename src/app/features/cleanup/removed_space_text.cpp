/*
 * Turns measured or estimated space figures into the byte totals and German phrases shown before
 * and after a removal. Totals follow one rule: the bytes taken are the freed bytes plus what hard
 * links and shared blocks still hold, so the two kept parts are shares of the total and not
 * additions to it. The note and sentence builders receive those parts as plain byte counts and
 * drop out at zero or below. Sums saturate instead of overflowing.
 */
#include "app/features/cleanup/removed_space_text.h"

#include <algorithm>

#include "app/features/cleanup/batch_plan_sheet_state.h"
#include "app/features/cleanup/cleanup_text.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The measured space stores freed and kept bytes separately, so they are added here: 70 freed, 20
// kept by links and 10 by shared blocks give 100 taken, of which 20 and 10 stay occupied.
RemovedBytes takenBy(const RemovedSpace& space) {
    return {saturatingAdd(saturatingAdd(space.freedBytes, space.keptByLinksBytes), space.keptBySharedBlocksBytes),
            space.keptByLinksBytes, space.keptBySharedBlocksBytes};
}

} // namespace

RemovedBytes announcedBytes(const NextBestAction& action, const std::optional<RemovedSpace>& prepared) {
    if (prepared) return takenBy(*prepared);
    // Negative scan figures count as zero, so one bad value cannot shrink the total or show up as
    // a kept part.
    const std::int64_t kept = std::max<std::int64_t>(action.keptByLinksBytes, 0);
    const std::int64_t shared = std::max<std::int64_t>(action.keptBySharedBlocksBytes, 0);
    return {saturatingAdd(saturatingAdd(std::max<std::int64_t>(action.savingsExpectedBytes, 0), kept), shared), kept,
            shared};
}

RemovedFigures removedFigures(const PreparedCleanupPlan& plan, const CleanupExecutionJournal& journal) {
    RemovedFigures figures;
    std::size_t done = 0;
    std::int64_t logicalBytes = 0;
    // An emptied trash writes an entry per item under its one operation: each operation counts once.
    for (const PreparedCleanupOperation& operation : plan.operations) {
        // One entry with the operation's id and no error is enough to count it; an operation with
        // only failed entries, or none, is skipped.
        if (std::none_of(journal.entries.begin(), journal.entries.end(), [&](const CleanupJournalEntry& entry) {
                return !entry.errorMessage && entry.id == operation.id;
            }))
            continue;
        ++done;
        figures.files = saturatingAdd(figures.files, operation.affectedItems);
        logicalBytes = saturatingAdd(logicalBytes, operation.logicalBytes);
    }
    const std::optional<RemovedSpace>& space = plan.confirmation ? plan.confirmation->space : std::nullopt;
    // The measured space covers the whole plan and cannot be split among operations, so a partial
    // run falls back to the summed logical bytes without kept parts. The check for done > 0 keeps
    // an empty plan, where 0 equals 0, from reporting measured space.
    if (space && done == plan.operations.size() && done > 0) {
        figures.removed = takenBy(*space);
    } else {
        figures.removed = {logicalBytes, 0};
    }
    return figures;
}

RemovedBytes permanentlyRemovedBytes(const BatchPlanSheetState& state) {
    RemovedBytes removed{state.permanentSelectionBytes(), 0};
    for (const NextBestAction& action : state.actions()) {
        // The kept parts must cover the same permanently deleted actions as the byte sum the state
        // supplied; other methods add nothing.
        if (state.method(action) != CleanupExecutionMethod::deletePermanently) continue;
        removed.keptByLinksBytes =
            saturatingAdd(removed.keptByLinksBytes, std::max<std::int64_t>(action.keptByLinksBytes, 0));
        removed.keptBySharedBlocksBytes =
            saturatingAdd(removed.keptBySharedBlocksBytes, std::max<std::int64_t>(action.keptBySharedBlocksBytes, 0));
    }
    // Added only after the loop, once both kept sums are final, so each part enters the total
    // exactly once.
    removed.bytes =
        saturatingAdd(saturatingAdd(removed.bytes, removed.keptByLinksBytes), removed.keptBySharedBlocksBytes);
    return removed;
}

std::optional<std::string> keptByLinksNote(std::int64_t keptBytes) {
    if (keptBytes <= 0) return std::nullopt;
    return QVStrings::format("cleanup.space.kept_by_links", "davon %@ bleiben über harte Verknüpfungen belegt",
                             {formatBytes(keptBytes)});
}

std::optional<std::string> keptBySharedBlocksNote(std::int64_t keptBytes) {
    if (keptBytes <= 0) return std::nullopt;
    return QVStrings::format("cleanup.space.kept_by_shared_blocks",
                             "davon %@ bleiben über gemeinsam genutzte Blöcke belegt", {formatBytes(keptBytes)});
}

std::string withKeptByLinksNote(std::string line, std::int64_t keptBytes, std::int64_t sharedBytes) {
    if (const auto note = keptByLinksNote(keptBytes)) line += " · " + *note;
    if (const auto note = keptBySharedBlocksNote(sharedBytes)) line += " · " + *note;
    return line;
}

std::string withKeptByLinksSentence(std::string sentence, std::int64_t keptBytes, std::int64_t sharedBytes) {
    if (keptBytes > 0) {
        sentence +=
            " " + QVStrings::format("cleanup.space.kept_by_links_sentence",
                                    "Davon bleiben %@ über harte Verknüpfungen belegt.", {formatBytes(keptBytes)});
    }
    if (sharedBytes > 0) {
        sentence += " " + QVStrings::format("cleanup.space.kept_by_shared_blocks_sentence",
                                            "Davon bleiben %@ über gemeinsam genutzte Blöcke belegt.",
                                            {formatBytes(sharedBytes)});
    }
    return sentence;
}

std::optional<std::string> staysNote(const std::vector<std::string>& notices) {
    if (notices.empty()) return std::nullopt;
    std::string note;
    for (const std::string& notice : notices) {
        // The separator goes before every notice but the first, so the note has no trailing line
        // feed.
        if (!note.empty()) note += '\n';
        note += notice;
    }
    return note;
}

std::int64_t keptOtherFileSystems(const std::vector<CleanupExecutionJournal>& journals) {
    std::int64_t folders = 0;
    for (const CleanupExecutionJournal& journal : journals) {
        for (const CleanupJournalEntry& entry : journal.entries) {
            // Entries without the value, or with a negative one, add nothing.
            folders = saturatingAdd(folders, std::max<std::int64_t>(entry.keptOtherFileSystems.value_or(0), 0));
        }
    }
    return folders;
}

std::optional<std::string> keptOtherFileSystemsSentence(std::int64_t folders) {
    if (folders <= 0) return std::nullopt;
    return groupedCountText("cleanup.execution.kept_other_file_systems", folders,
                            "%@ Ordner auf einem anderen Dateisystem bleibt erhalten.",
                            "%@ Ordner auf anderen Dateisystemen bleiben erhalten.");
}

} // namespace quorvane::app
