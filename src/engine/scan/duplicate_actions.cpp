/*
 * Builds the review actions for groups of identical folder trees and files, one action per group,
 * with texts, estimated savings, steps and targets. directoryActions and fileActions take the
 * groups in the given order up to a fixed maximum, so the caller's order decides which ones get an
 * action. Each group's removalSpace() supplies the expected and upper savings as well as the bytes
 * that links or shared blocks keep; keptSentence puts the latter into words at the end of the
 * summary. Folder actions are made one after another, file actions on several threads when there
 * are many targets.
 */
#include "engine/scan/duplicate_actions.h"

#include <algorithm>
#include <string>

#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"
#include "engine/platform/processor_count.h"
#include "engine/scan/action_parts.h"
#include "engine/support/parallel_for.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::NativeFileScanner {

namespace {

// The order is the order of work: check again, choose the copy to keep, recompute the saving, then
// move. The flag is true for the three preparing steps and false for the one that moves copies.
std::vector<ActionPlanStep> folderSteps() {
    return {
        {"freshness", "Jeden Ordnerbaum erneut prüfen",
         "Metadaten, Struktur, Inhalt und Identität unmittelbar vor der Ausführung erneut prüfen.", true},
        {"canonical", "Beizubehaltende Kopie auswählen",
         "Pfadkontext, Aktualität, Synchronisationsstatus und Backup-Abdeckung vor der Auswahl prüfen.", true},
        {"physical", "Physische Einsparung neu berechnen",
         QVStrings::value(
             "Logische Duplikatbytes getrennt von möglicherweise bereits geteilten APFS-Blöcken betrachten."),
         true},
        {"trash", "Bestätigte Kopien in den Papierkorb verschieben",
         "Den reversiblen Papierkorb des Volumes verwenden und jeden betroffenen Pfad protokollieren.", false},
    };
}

// Shares the ids "freshness" and "canonical" with folderSteps, so a step id alone does not tell
// the two kinds of action apart. The third step differs: files offer a choice between trash and
// symbolic link, where folders recompute the saving.
std::vector<ActionPlanStep> fileSteps() {
    return {
        {"freshness", "Prüfsumme jedes Kandidaten neu bilden",
         "Byte-Identität, Dateityp und getrennte Dateisystemidentität unmittelbar vor der Ausführung prüfen.", true},
        {"canonical", "Beizubehaltende Datei auswählen",
         "Speicherort, Aktualität, Synchronisationsstatus und App-Abhängigkeiten vor der Auswahl prüfen.", true},
        {"method", "Papierkorb oder symbolischen Link wählen",
         "Der Papierkorb ist die sicherste reversible Voreinstellung. Ein symbolischer Link erhält den alten Pfad, "
         "kann aber Sandbox- oder Synchronisations-Apps stören und bleibt dem Expertenmodus vorbehalten.",
         true},
        {"execute", "Bestätigte Kopien anwenden und protokollieren",
         "Jede bestätigte Kopie in den Papierkorb ihres Volumes verschieben und den neuen Pfad vor einem optionalen "
         "Link protokollieren.",
         false},
    };
}

// " Die zu entfernenden Kopien belegen …; davon … bleiben über … belegt." with what links and shared
// blocks keep of them; "" when they keep nothing.
std::string keptSentence(std::int64_t freed, std::int64_t linked, std::int64_t shared, const NumberLocale& locale) {
    // Negative figures count as 0, so they can neither lower the total below nor appear in the
    // text.
    linked = std::max<std::int64_t>(linked, 0);
    shared = std::max<std::int64_t>(shared, 0);
    if (linked == 0 && shared == 0) {
        return {};
    }
    // The space the copies take is what removal frees plus what stays: 4 GB freed, 3 GB kept by
    // links and 2 GB by shared blocks make 9 GB. The sum saturates.
    const std::string taken = formatBytes(saturatingAdd(saturatingAdd(freed, linked), shared), locale);
    // Separate sentences keep a figure of 0 out of the text. Both being 0 was ruled out above, so
    // links hold something here. The leading space lets the caller append the result directly to a
    // summary.
    if (shared == 0) {
        return " " + QVStrings::format("scan.action.copies_kept_by_links",
                                       "Die zu entfernenden Kopien belegen %@; davon %@ bleiben über harte "
                                       "Verknüpfungen belegt.",
                                       {taken, formatBytes(linked, locale)}, locale);
    }
    // Only shared blocks keep space in this case; past it both figures are above 0 and both are
    // named.
    if (linked == 0) {
        return " " + QVStrings::format("scan.action.copies_kept_by_shared_blocks",
                                       "Die zu entfernenden Kopien belegen %@; davon %@ bleiben über gemeinsam "
                                       "genutzte Blöcke belegt.",
                                       {taken, formatBytes(shared, locale)}, locale);
    }
    return " " + QVStrings::format("scan.action.copies_kept_by_links_and_shared_blocks",
                                   "Die zu entfernenden Kopien belegen %@; davon %@ bleiben über harte Verknüpfungen "
                                   "und %@ über gemeinsam genutzte Blöcke belegt.",
                                   {taken, formatBytes(linked, locale), formatBytes(shared, locale)}, locale);
}

NextBestAction directoryAction(const ExactDirectoryGroup& group, const NumberLocale& locale) {
    const auto n = static_cast<std::int64_t>(group.paths.size());
    // One tree is kept, so 3 trees give 2 redundant ones; an empty group gives 0 instead of -1.
    const std::int64_t redundantRoots = n > 0 ? n - 1 : 0;
    const std::int64_t overlapBytes = group.logicalRedundantBytes();
    // The group is named after its first path; the fallback avoids reading paths[0] of an empty
    // group.
    const std::string name =
        group.paths.empty() ? std::string("Folder") : std::string(platform::lastPathComponent(group.paths[0]));

    NextBestAction action;
    action.id = "review-" + group.id;
    action.title = QVStrings::format("scan.action.exact_copies.title", "Exakte Kopien von %@ prüfen", {name}, locale);
    // The values fill the %@ places in order: number of trees, files in each, logical overlap.
    // Swapping them would still format, but with wrong statements.
    action.summary = QVStrings::format(
        "scan.action.exact_folders.summary",
        "%@ Ordnerbäume mit jeweils %@ Dateien sind byte-identisch. Die logische Überschneidung beträgt %@; die "
        "physische Einsparung ohne gemeinsam genutzte Blöcke wird vor jeder Änderung neu gemessen.",
        {countText(n, locale), countText(group.filesPerRoot, locale), formatBytes(overlapBytes, locale)}, locale);
    action.method = "Papierkorbprüfung";
    action.risk = CleanupRisk::review;
    // Savings count the space the trees occupy, not their logical size: sparse files and hard
    // links make the two differ by orders of magnitude. The summary keeps the logical overlap.
    // Files that keep a link outside the removed trees, and blocks they share with other files,
    // stay: said, never promised.
    const ExactDirectoryGroup::RemovalSpace space = group.removalSpace();
    // The expected saving goes in as the freed part, so the total named in the sentence agrees
    // with the savings fields set below.
    action.summary += keptSentence(space.expected, space.keptByLinks, space.keptBySharing, locale);
    // Nothing is promised as a minimum: the saving is an estimate that, as the summary says, is
    // measured again before any change.
    action.savingsLowerBoundBytes = 0;
    action.savingsExpectedBytes = space.expected;
    action.savingsUpperBoundBytes = space.upper;
    action.savingsBasis = SavingsBasis::physicalEstimate;
    action.keptByLinksBytes = space.keptByLinks;
    action.keptBySharedBlocksBytes = space.keptBySharing;
    // Counts files, not folders: 3 trees of 40 files each give 2 × 40 = 80. The product saturates
    // instead of overflowing.
    action.affectedItems = saturatingMul(redundantRoots, group.filesPerRoot);
    action.systemImage = "folder.badge.questionmark";
    action.steps = folderSteps();
    action.targets.reserve(group.paths.size());
    // Every tree becomes a target, the one to be kept included, because which one stays is chosen
    // only in the "canonical" step. "node-" is the prefix that DirectoryAggregate::node gives
    // folder ids.
    for (const std::string& path : group.paths) {
        action.targets.push_back(pathTarget(path, "node-", group.logicalBytesPerRoot, group.filesPerRoot));
    }
    action.verificationKind = ActionVerificationKind::exactDirectory;
    return action;
}

// The group's isByteVerified decides title, summary, risk and verification kind; savings, steps
// and targets are filled in the same way for both cases. `home` is handed in so that it is not
// fetched anew for each group or target.
NextBestAction fileAction(const ExactDuplicateGroup& group, const NumberLocale& locale, std::string_view home) {
    const auto n = static_cast<std::int64_t>(group.members.size());
    // One copy stays, as with folder trees: 4 members give 3 redundant copies, and an empty group
    // gives 0.
    const std::int64_t redundantCopies = n > 0 ? n - 1 : 0;
    const std::int64_t overlapBytes = group.logicalRedundantBytes();
    // A copy whose file keeps another link (another name in the scope or one outside it) frees
    // nothing when removed: its space is said as kept by links, never promised.
    const ExactDuplicateGroup::RemovalSpace space = group.removalSpace();
    const std::int64_t expectedBytes = space.expected;
    const std::string name =
        group.members.empty() ? std::string("File") : std::string(platform::lastPathComponent(group.members[0].path));

    NextBestAction action;
    action.id = "review-" + group.id;
    // A full byte comparison earns the lower risk level and the exact kind of verification.
    if (group.isByteVerified) {
        action.title =
            QVStrings::format("scan.action.exact_copies.title", "Exakte Kopien von %@ prüfen", {name}, locale);
        action.summary = QVStrings::format(
            "scan.action.exact_files.summary",
            "%@ Dateien sind byte-identisch. Die logische Überschneidung beträgt %@; was Hardlinks oder gemeinsam "
            "genutzte Blöcke weiter belegen, zählt nicht zur erwarteten Einsparung und wird vor der Ausführung neu "
            "gemessen.",
            {countText(n, locale), formatBytes(overlapBytes, locale)}, locale);
        action.risk = CleanupRisk::conditionalLow;
        action.verificationKind = ActionVerificationKind::exactFile;
    } else {
        // These files agree in size and samples only, so the title says probable, the risk stays
        // at review, and the verification kind differs from that of exact files.
        action.title = QVStrings::format("scan.action.probable_copies.title", "Wahrscheinliche Kopien von %@ prüfen",
                                         {name}, locale);
        // Names the expected saving where the exact summary names the logical overlap; both
        // numbers can differ widely when links or shared blocks keep space.
        action.summary = QVStrings::format(
            "scan.action.probable_files.summary",
            "%@ Dateien stimmen in Größe und Stichproben überein (Schnell-Scan). Vor jeder Ausführung wird zwingend "
            "byte-genau verifiziert. Mögliche Einsparung: %@.",
            {countText(n, locale), formatBytes(expectedBytes, locale)}, locale);
        action.risk = CleanupRisk::review;
        action.verificationKind = ActionVerificationKind::probableFile;
    }
    // Appended after the branches, so exact and probable copies both say what links and shared
    // blocks keep.
    action.summary += keptSentence(expectedBytes, space.keptByLinks, space.keptBySharing, locale);
    action.method = "Papierkorb oder symbolischer Link";
    // As for folder trees: the space the copies occupy, each file once, less what their other links
    // keep; the exact summary keeps the logical overlap.
    action.savingsLowerBoundBytes = 0;
    action.savingsExpectedBytes = expectedBytes;
    action.savingsUpperBoundBytes = space.upper;
    action.savingsBasis = SavingsBasis::physicalEstimate;
    action.keptByLinksBytes = space.keptByLinks;
    action.keptBySharedBlocksBytes = space.keptBySharing;
    // Each copy is a single file, so no multiplication is needed as it is for trees.
    action.affectedItems = redundantCopies;
    action.systemImage = "doc.on.doc.fill";
    action.steps = fileSteps();
    action.targets.reserve(group.members.size());
    // All members are listed, since the file to keep is not chosen yet. Each target counts as 1
    // file with its own logical size.
    for (const DuplicateFileCandidate& member : group.members) {
        // "file-", not "node-": a file's review target names no node of the tree.
        action.targets.push_back(pathTarget(member.path, "file-", member.logicalBytes, 1, home));
    }
    return action;
}

} // namespace

// Groups past the maximum get no action; the rest keep their order. An empty input gives an empty
// list.
std::vector<NextBestAction> directoryActions(const std::vector<ExactDirectoryGroup>& groups,
                                             const NumberLocale& locale) {
    const std::size_t count = std::min(groups.size(), maximumDirectoryGroupActions);
    std::vector<NextBestAction> actions;
    actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        actions.push_back(directoryAction(groups[i], locale));
    }
    return actions;
}

std::vector<NextBestAction> fileActions(const std::vector<ExactDuplicateGroup>& groups, const NumberLocale& locale) {
    const std::size_t count = std::min(groups.size(), maximumFileGroupActions);
    // A group of thousands of copies makes as many targets, each a hash of its path and three
    // texts: with many targets in all the actions are made on several threads, each in its place.
    std::size_t targets = 0;
    // Only groups that will get an action count towards the work; those past the maximum would
    // inflate the number of threads.
    for (std::size_t i = 0; i < count; ++i) {
        targets += groups[i].members.size();
    }
    constexpr std::size_t kTargetsPerThread = 2048;
    // Sized by targets and not by groups, because a single group can hold thousands of them while
    // most of the cost lies in making targets.
    const std::size_t threads = parallelRangeCount(targets, kTargetsPerThread, platform::computeThreadCount());
    // Fetched once before the threads start; they all read this one string.
    const std::string home = platform::homeFolder();
    // Created at full size, not just reserved: each thread assigns to its own element, so no lock
    // is needed and the result keeps the order of the groups. Appending from several threads would
    // be a data race.
    std::vector<NextBestAction> actions(count);
    // The lambda refers to locals of this function, so parallelFor has to finish all its work
    // before it returns.
    parallelFor(count, threads, [&](std::size_t i, std::size_t) { actions[i] = fileAction(groups[i], locale, home); });
    return actions;
}

} // namespace quorvane::NativeFileScanner
