/*
 * Turns the reclaimable folders kept by the walk into suggested actions with title, summary,
 * savings range, steps and a target. `reclaimableActions` filters the folders and takes logical
 * size and file count from the aggregate table; the space figures come from the folder itself. The
 * folder overload lets the path overload build the common parts, then corrects savings and summary
 * for shared and compressed blocks. That order matters, since the first pass is given more bytes
 * than removal frees.
 */
#include "engine/scan/reclaimable_actions.h"

#include <algorithm>
#include <string>

#include "engine/scan/action_parts.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

NextBestAction reclaimableAction(std::string_view path, std::string_view name, ReclaimableKind kind,
                                 std::int64_t logicalBytes, std::int64_t allocatedBytes, std::int64_t fileCount,
                                 const NumberLocale& locale, std::int64_t keptByLinksBytes) {
    // A negative amount counts as none, so it can neither choose the linked summary nor shrink the
    // total shown there.
    keptByLinksBytes = std::max<std::int64_t>(keptByLinksBytes, 0);
    NextBestAction action;
    // The id is built from the path alone, so changed sizes or file counts do not enter into it.
    action.id = "reclaim-" + stableID(path);
    action.title = QVStrings::format("scan.action.reclaimable.title", "%@ leeren: %@", {title(kind), name}, locale);
    // The file count fills %1$@ and the listed arguments start at %2$@, so a translated text must
    // keep these numbers. With 300 bytes allocated and 200 kept by links, %3$@ stands for 500 and
    // %4$@ for the 200 of them that stay.
    action.summary =
        keptByLinksBytes > 0
            ? QVStrings::plural(
                  "scan.action.reclaimable.summary_linked", fileCount,
                  "%2$@ Enthält %1$@ Datei mit %3$@; davon %4$@ bleiben über harte Verknüpfungen belegt.",
                  "%2$@ Enthält %1$@ Dateien mit %3$@; davon %4$@ bleiben über harte Verknüpfungen belegt.",
                  {explanation(kind), formatBytes(saturatingAdd(allocatedBytes, keptByLinksBytes), locale),
                   formatBytes(keptByLinksBytes, locale)},
                  locale)
            : QVStrings::plural("scan.action.reclaimable.summary", fileCount, "%2$@ Enthält %1$@ Datei mit %3$@.",
                                "%2$@ Enthält %1$@ Dateien mit %3$@.",
                                {explanation(kind), formatBytes(allocatedBytes, locale)}, locale);
    // A trash is only ever emptied for good: moving it into a trash would move it into itself.
    const bool trash = kind == ReclaimableKind::trash;
    action.method = trash ? "Endgültig löschen (Papierkorb leeren)" : "Papierkorb oder endgültig löschen";
    // The rating follows the kind alone. The path rules of `risk` are not asked, so both can rate
    // one folder differently.
    action.risk = (kind == ReclaimableKind::trash || kind == ReclaimableKind::temporary) ? CleanupRisk::nearZero
                                                                                         : CleanupRisk::conditionalLow;
    // The three bounds start out equal. The folder overload sets them again, because the amount it
    // passes here includes shared blocks that stay occupied.
    action.savingsLowerBoundBytes = allocatedBytes;
    action.savingsExpectedBytes = allocatedBytes;
    action.savingsUpperBoundBytes = allocatedBytes;
    action.savingsBasis = SavingsBasis::physicalEstimate;
    action.keptByLinksBytes = keptByLinksBytes;
    // A folder whose bytes come only from links or other non-regular items is still one item to remove.
    action.affectedItems = std::max<std::int64_t>(fileCount, 1);
    action.systemImage = std::string(systemImage(kind));
    if (trash) {
        action.steps = {
            {"inspect", "Inhalt prüfen",
             "Was im Papierkorb liegt, wird endgültig gelöscht. Bei Bedarf vorher im Dateimanager ansehen.", true},
            {"method", "Endgültiges Löschen bestätigen",
             "Ein Papierkorb wird nur geleert, nie in einen Papierkorb verschoben; Gelöschtes lässt sich nicht "
             "wiederherstellen.",
             true},
            {"execute", "Leeren und protokollieren", "Jedes gelöschte Element wird im lokalen Protokoll festgehalten.",
             false},
        };
    } else {
        action.steps = {
            {"inspect", "Inhalt prüfen",
             QVStrings::value("Der Ordner wird als Ganzes entfernt. Bei Bedarf vorher im Finder ansehen."), true},
            {"method", "Papierkorb oder endgültiges Löschen wählen",
             "Der Papierkorb bleibt umkehrbar, gibt den Speicher aber erst beim Leeren frei.", true},
            {"execute", "Entfernen und protokollieren", "Der entfernte Pfad wird im lokalen Protokoll festgehalten.",
             false},
        };
    }
    // The target carries logical bytes, while the savings count allocated ones, so the two figures
    // need not agree.
    action.targets = {pathTarget(path, "node-", logicalBytes, fileCount)};
    action.verificationKind = ActionVerificationKind::reclaimableDirectory;
    return action;
}

NextBestAction reclaimableAction(const ReclaimableFolder& folder, std::int64_t logicalBytes, std::int64_t fileCount,
                                 const NumberLocale& locale) {
    // Both amounts are raised to zero before they are added, so a negative one cannot cancel part
    // of the other.
    const std::int64_t shared = std::max<std::int64_t>(folder.keptBySharedBlocksBytes, 0);
    const std::int64_t freed = std::max<std::int64_t>(folder.freedBytes, 0);
    // The summary says all the files take, shared blocks included; the savings only what goes.
    NextBestAction action = reclaimableAction(folder.path, folder.name, folder.kind, logicalBytes,
                                              saturatingAdd(freed, shared), fileCount, locale, folder.keptByLinksBytes);
    // The call above put freed plus shared bytes into every bound, so each one is replaced. With
    // 100 freed, 40 shared and 25 compressed, the bounds arrive as 140; lower and expected become
    // 100 and the upper one 125.
    action.savingsLowerBoundBytes = freed;
    action.savingsExpectedBytes = freed;
    if (shared > 0) {
        // These bytes are already part of the total in the summary, so the sentence names a share
        // of it and adds nothing to it.
        action.summary += " " + QVStrings::format("scan.action.reclaimable.kept_by_shared_blocks",
                                                  "Davon bleiben %@ über gemeinsam genutzte Blöcke belegt.",
                                                  {formatBytes(shared, locale)}, locale);
        action.keptBySharedBlocksBytes = shared;
    }
    // This starts from the expected saving and so must come after that was reset to `freed`. The
    // sum stops at the type's limit instead of overflowing.
    action.savingsUpperBoundBytes =
        saturatingAdd(action.savingsExpectedBytes, std::max<std::int64_t>(folder.compressedBytes, 0));
    return action;
}

// Nothing freed is not enough to drop a folder: if links or shared blocks hold its bytes, it still
// gets an action, with an expected saving of 0 and a summary that says what stays.
bool takesSpace(const ReclaimableFolder& folder) {
    return folder.freedBytes > 0 || folder.keptByLinksBytes > 0 || folder.keptBySharedBlocksBytes > 0 ||
           folder.compressedBytes > 0;
}

std::vector<NextBestAction> reclaimableActions(const std::vector<ReclaimableFolder>& folders,
                                               const DirectoryAggregateTable& directories, const NumberLocale& locale) {
    std::vector<NextBestAction> actions;
    for (const ReclaimableFolder& folder : folders) {
        const auto found = directories.find(folder.path);
        // A folder holding this user's trash is never removed whole, by any method: it gets no
        // action, and its trash is emptied by its own.
        if (found == directories.end() || !takesSpace(folder) || folder.holdsTrash) {
            // Skipped folders leave no gap, so positions in the result do not line up with
            // positions in `folders`.
            continue;
        }
        const DirectoryAggregate& aggregate = found->second;
        actions.push_back(reclaimableAction(folder, aggregate.logicalBytes, aggregate.fileCount, locale));
    }
    return actions;
}

} // namespace quorvane::NativeFileScanner
