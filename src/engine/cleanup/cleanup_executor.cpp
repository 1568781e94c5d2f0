#include "engine/cleanup/cleanup_executor.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_item_type.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/cleanup_run.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/cleanup/item_checks.h"
#include "engine/cleanup/journal_folder.h"
#include "engine/cleanup/method_fit.h"
#include "engine/cleanup/trash_emptying.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/remove_item.h"
#include "engine/platform/trash.h"
#include "engine/platform/trash_names.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/platform_error.h"
#include "engine/support/sha256.h"
#include "engine/support/unicode.h"
#include "engine/support/unique_fd.h"
#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane::CleanupExecutor {

namespace {

using platform::ItemIdentity;
using namespace itemchecks;
using cleanuprecord::RecordedPlanItem;
using cleanuprun::endWithFailure;
using cleanuprun::Run;

constexpr double kMaximumPlanAgeSeconds = 900.0;
constexpr const char* kLinkFailedPrefix =
    "Der symbolische Link ist fehlgeschlagen; eine Wiederherstellung wurde versucht: ";

bool samePlan(const PreparedCleanupPlan& confirmed, const PreparedCleanupPlan& fresh) {
    if (confirmed.verificationKind != fresh.verificationKind ||
        !unicode::equalNFC(confirmed.canonicalPath, fresh.canonicalPath)) {
        return false;
    }
    std::unordered_set<std::string> confirmedPaths;
    std::unordered_set<std::string> freshPaths;
    for (const PreparedCleanupOperation& operation : confirmed.operations) {
        confirmedPaths.insert(unicode::nfc(operation.originalPath));
    }
    for (const PreparedCleanupOperation& operation : fresh.operations) {
        freshPaths.insert(unicode::nfc(operation.originalPath));
    }
    return confirmedPaths == freshPaths;
}

constexpr std::string_view kDigestPrefix = "sha256:";

bool provedByDigest(const PreparedCleanupPlan& plan) { return plan.verificationFingerprint.starts_with(kDigestPrefix); }

// One operation of the fresh plan with what the user confirmed of its item.
struct Target {
    const PreparedCleanupOperation* operation = nullptr;
    const ConfirmedCleanupItem* confirmed = nullptr;
};

// The plan the executor runs: the fresh plan's operations, each paired with the confirmed item.
struct CheckedPlan {
    PreparedCleanupPlan fresh;
    std::vector<Target> targets;
};

// The trash a plan empties is still the one confirmed: the same role, the same folders.
bool sameTrash(const CleanupConfirmation& was, const CleanupConfirmation& now) {
    if (was.trashRole != now.trashRole || was.trash.has_value() != now.trash.has_value()) {
        return false;
    }
    if (!was.trash) {
        return true;
    }
    const TrashContents& a = *was.trash;
    const TrashContents& b = *now.trash;
    return a.folder == b.folder && sameFolder(b.trash, a.trash) && sameFolder(b.files, a.files) &&
           a.info.has_value() == b.info.has_value() && (!a.info || sameFolder(*b.info, *a.info));
}

// Whether the re-preparation proves the files by their bytes. A plan the user confirmed as proved
// is proved again, so a copy edited at its size since is refused with the proof's own error before
// anything moves; a permanent deletion of copies not yet proved is proved now. A proved permanent
// deletion is not: it hashes each copy and the kept file at the moment it acts (Guard), and a
// second read here would double the bytes it reads.
// Copies that only matched by size and sampled reads are never moved unproved, whatever the method.
bool provesAgain(const NextBestAction& action, const PreparedCleanupPlan& confirmed, CleanupExecutionMethod method) {
    const bool sampledOnly =
        action.verificationKind == ActionVerificationKind::probableFile && !provedByDigest(confirmed);
    return sampledOnly || provedByDigest(confirmed) != isIrreversible(method);
}

// Step 2 of a run: the plan prepared again from the action must name the same items in the same
// state as the confirmed one, and a proved plan the same digest.
CheckedPlan prepareAgain(const NextBestAction& action, const PreparedCleanupPlan& confirmed,
                         CleanupExecutionMethod method) {
    if (!confirmed.confirmation || confirmed.confirmation->operations.size() != confirmed.operations.size()) {
        throw CleanupExecutionError::planChanged();
    }
    const NativeScanCancellation cancellation;
    const bool proveNow = provesAgain(action, confirmed, method);
    CheckedPlan out;
    switch (action.verificationKind.value_or(ActionVerificationKind::exactDirectory)) {
    case ActionVerificationKind::exactFile:
    case ActionVerificationKind::probableFile:
        out.fresh =
            CleanupPlanPreparer::prepareExactFileTrash(action, confirmed.canonicalTargetID, proveNow, cancellation);
        break;
    case ActionVerificationKind::exactDirectory:
        out.fresh = CleanupPlanPreparer::prepareExactDirectoryTrash(action, confirmed.canonicalTargetID, cancellation);
        break;
    case ActionVerificationKind::reclaimableDirectory:
        // A trash's items are not listed again: each is checked against its confirmation as it goes.
        out.fresh = CleanupPlanPreparer::prepareReclaimableDirectory(action, false);
        break;
    case ActionVerificationKind::advisory:
        throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notExecutable);
    }
    if (!samePlan(confirmed, out.fresh) || !out.fresh.confirmation ||
        !sameTrash(*confirmed.confirmation, *out.fresh.confirmation)) {
        throw CleanupExecutionError::planChanged();
    }
    // Proved again (or an identical-folder plan, always hashed): the bytes must be the confirmed ones.
    const bool freshlyProved = proveNow || confirmed.verificationKind == CleanupVerificationKind::exactDirectory;
    if (provedByDigest(confirmed) && freshlyProved &&
        out.fresh.verificationFingerprint != confirmed.verificationFingerprint) {
        throw CleanupExecutionError::planChanged();
    }
    const CleanupConfirmation& was = *confirmed.confirmation;
    const CleanupConfirmation& now = *out.fresh.confirmation;
    if (was.kept.has_value() != now.kept.has_value() || (was.kept && !stillConfirmed(now.kept->item, was.kept->item))) {
        throw CleanupExecutionError::planChanged();
    }
    std::unordered_map<std::string, const ConfirmedCleanupItem*> confirmedByPath;
    for (std::size_t i = 0; i < confirmed.operations.size(); ++i) {
        confirmedByPath.emplace(unicode::nfc(confirmed.operations[i].originalPath), &was.operations[i]);
    }
    for (std::size_t i = 0; i < out.fresh.operations.size(); ++i) {
        const auto match = confirmedByPath.find(unicode::nfc(out.fresh.operations[i].originalPath));
        if (match == confirmedByPath.end() || i >= now.operations.size() ||
            !stillConfirmed(now.operations[i].item, match->second->item)) {
            throw CleanupExecutionError::planChanged();
        }
        out.targets.push_back(Target{&out.fresh.operations[i], match->second});
    }
    return out;
}

// An item reached through the folder holding it.
struct ReachedItem {
    UniqueFd folder;
    std::string name;
};

// The hasher and read buffer of one run, kept from file to file: a fresh 4 MiB buffer per file would
// be zeroed and faulted in each time.
struct HashingState {
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
};

// The "sha256:" digest of a regular file that must be the confirmed item, in `form` (a copy is
// hashed as the digest it must match was made: by extents for a "sparse:" one); absent when it is
// not that item (checked on the open file, so no second lookup of the name), or changed while it
// was read.
std::optional<std::string> digestOfConfirmedFile(int folderFD, const std::string& name, const std::string& path,
                                                 const ItemIdentity& confirmed, DigestForm form, HashingState& hashing,
                                                 std::optional<std::int64_t> movedFrom = std::nullopt) {
    auto file = RegularFileReader::openAt(folderFD, name.c_str());
    if (!file) {
        // Gone or swapped (a link, a FIFO) is a changed item; the confirmed file unreadable an error.
        const int error = errno != 0 ? errno : EIO;
        ItemIdentity live;
        if (platform::readItemIdentity(folderFD, name.c_str(), live) != 0 ||
            !arrivedAsConfirmed(live, confirmed, movedFrom)) {
            return std::nullopt;
        }
        throw FileReadError(path, error);
    }
    ItemIdentity before;
    if (platform::readItemIdentity(file->descriptor(), "", before) != 0 ||
        !arrivedAsConfirmed(before, confirmed, movedFrom)) {
        return std::nullopt;
    }
    const WholeFileDigest digest = contentDigestOfOpenFile(
        *file, form, WalkedFile{.size = confirmed.size, .identity = std::nullopt}, hashing.hasher, hashing.buffer);
    if (!digest.hexDigest) {
        if (digest.error == ESTALE) {
            return std::nullopt;
        }
        throw FileReadError(path, digest.error);
    }
    ItemIdentity after;
    if (platform::readItemIdentity(file->descriptor(), "", after) != 0 || !after.unchangedSince(before)) {
        return std::nullopt;
    }
    return std::string(kDigestPrefix) + *digest.hexDigest;
}

// The form a digest was made in, to hash a copy alike.
DigestForm formOf(const std::optional<std::string>& digest) {
    if (!digest) {
        return DigestForm::asContent;
    }
    return std::string_view(*digest).substr(std::string_view(kDigestPrefix).size()).starts_with(sparseDigestPrefix)
               ? DigestForm::byExtents
               : DigestForm::wholeBytes;
}

// The checks of one plan: items reached without following links and compared with what the user
// confirmed, the kept item before every removal of a copy of it.
class Guard {
public:
    Guard(const PreparedCleanupPlan& confirmed, CleanupExecutionMethod method)
        : m_plan(confirmed),
          m_contentProof(isIrreversible(method) &&
                         confirmed.verificationKind != CleanupVerificationKind::reclaimableDirectory) {
        if (provedByDigest(confirmed) && confirmed.verificationKind == CleanupVerificationKind::exactFile) {
            m_digest = confirmed.verificationFingerprint;
        }
    }

    // The item at `path`: its folder opened from "/" without following a link and still the
    // confirmed folder, the item in it still the confirmed item. Throws planChanged.
    ReachedItem reach(const std::string& path, const ConfirmedCleanupItem& confirmed) const {
        ReachedItem out;
        out.folder = platform::openParentNoFollow(path, out.name);
        if (!out.folder) {
            throw CleanupExecutionError::planChanged();
        }
        ItemIdentity folder;
        ItemIdentity item;
        if (platform::readItemIdentity(out.folder.get(), "", folder) != 0 || !folder.sameItem(confirmed.folder) ||
            folder.mountID != confirmed.folder.mountID ||
            platform::readItemIdentity(out.folder.get(), out.name.c_str(), item) != 0 ||
            !stillConfirmed(item, confirmed.item)) {
            throw CleanupExecutionError::planChanged();
        }
        return out;
    }

    // The kept item is there, the confirmed one, unchanged; under a permanent deletion its contents
    // are read once (the change time, checked each time, shows any later write). Throws planChanged.
    void requireKept() {
        if (!m_plan.confirmation || !m_plan.confirmation->kept) {
            return; // a reclaimable folder: nothing is kept
        }
        const ConfirmedCleanupItem& kept = *m_plan.confirmation->kept;
        const ReachedItem reached = reach(m_plan.canonicalPath, kept);
        if (m_contentProof && !m_keptRead && kept.item.type == platform::ItemType::regular) {
            const auto digest = digestOfConfirmedFile(reached.folder.get(), reached.name, m_plan.canonicalPath,
                                                      kept.item, formOf(m_digest), m_hashing);
            if (!digest || (m_digest && *m_digest != *digest)) {
                throw CleanupExecutionError::planChanged();
            }
            m_digest = digest;
            m_keptRead = true;
        }
    }

    // What now lies at `name` in `folderFD` after a move begun at `movedFrom` (the file clock) is
    // the confirmed item; an identical folder tree also by its contents, whatever the method (a file
    // edited inside keeps the folder's identity and times, so nothing else tells); for a permanent
    // deletion a file's contents are also those of the kept item. Throws planChanged.
    void requireArrived(int folderFD, const std::string& name, const std::string& path,
                        const ConfirmedCleanupItem& confirmed, std::int64_t movedFrom) {
        if (m_contentProof && confirmed.item.type == platform::ItemType::regular) {
            // The digest's own identity checks on the open file stand for the one below.
            const auto digest = m_digest ? digestOfConfirmedFile(folderFD, name, path, confirmed.item, formOf(m_digest),
                                                                 m_hashing, movedFrom)
                                         : std::nullopt;
            if (!digest || *digest != *m_digest) {
                throw CleanupExecutionError::planChanged();
            }
            return;
        }
        ItemIdentity live;
        if (platform::readItemIdentity(folderFD, name.c_str(), live) != 0 ||
            !arrivedAsConfirmed(live, confirmed.item, movedFrom)) {
            throw CleanupExecutionError::planChanged();
        }
        if (m_plan.verificationKind != CleanupVerificationKind::exactDirectory ||
            confirmed.item.type != platform::ItemType::directory) {
            return;
        }
        // An identical folder: both trees read again, the moved one through its descriptor.
        const UniqueFd tree(::openat(folderFD, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!tree) {
            throw CleanupExecutionError::planChanged();
        }
        const std::string treePath = "/proc/self/fd/" + std::to_string(tree.get()) + "/.";
        const NativeScanCancellation cancellation;
        if (!CleanupPlanPreparer::formIdenticalTrees({m_plan.canonicalPath, treePath}, m_plan.verificationFingerprint,
                                                     cancellation)) {
            throw CleanupExecutionError::planChanged();
        }
    }

private:
    const PreparedCleanupPlan& m_plan;
    bool m_contentProof;
    std::optional<std::string> m_digest; // "sha256:" digest every removed copy must have
    bool m_keptRead = false;
    HashingState m_hashing;
};

// What a failed restore from the trash leaves: said after the failure's own text, with its cause and
// the place in the trash where the item now lies.
std::string leftInTrashText(const std::exception& restoreError, const std::string& trashedPath) {
    return " " +
           QVStrings::format("cleanup.error.left_in_trash",
                             "Die Wiederherstellung ist fehlgeschlagen: %@. Das Objekt liegt jetzt im Papierkorb: %@",
                             {cleanupFailureText(restoreError), text::shownPath(trashedPath)});
}

// Permanent deletion: renamed aside in its folder, checked there (contents too), the kept item
// checked, then removed from that folder. Any mismatch renames it back. The journal names the
// private name before the rename, so a run cut short in between leaves the item accounted for.
// What lies on another file system below it stays whole, and so does the item holding it, renamed
// back: returns how many such folders stayed.
std::size_t deletePermanently(Run& run, Guard& guard, const std::string& id, const std::string& path,
                              const ConfirmedCleanupItem& confirmed) {
    const ReachedItem item = guard.reach(path, confirmed);
    guard.requireKept();
    if (run.seams().beforeAct) {
        run.seams().beforeAct(path);
    }
    const std::string aside = platform::privateName(item.name);
    const std::string asidePath = path.substr(0, path.size() - item.name.size()) + aside;
    std::optional<HeldAsideItem>& held = run.journal().heldAside;
    held = HeldAsideItem{.id = id,
                         .originalPath = path,
                         .heldAsidePath = asidePath,
                         .device = static_cast<std::int64_t>(confirmed.item.device),
                         .inode = static_cast<std::int64_t>(confirmed.item.inode),
                         .type = std::string(toWire(confirmed.item.type))};
    try {
        run.recordHeldAside(*held);
    } catch (const std::exception&) {
        held.reset();
        throw;
    }
    const std::int64_t movedFrom = platform::fileClockNanoseconds();
    if (platform::renameNoReplace(item.folder.get(), item.name.c_str(), item.folder.get(), aside.c_str()) != 0) {
        const int error = errno;
        held.reset();
        throw PlatformError("move aside", path, error);
    }
    run.stepDone();
    if (run.seams().afterMove) {
        run.seams().afterMove(asidePath);
    }
    const auto putBack = [&](const std::exception& error) {
        // Back to its own name, no private one: where the file system refuses RENAME_NOREPLACE the
        // name is checked free just before, and a name taken in that instant is the one risk left.
        if (platform::renameNoReplace(item.folder.get(), aside.c_str(), item.folder.get(), item.name.c_str()) != 0) {
            // Its name was taken meanwhile: it stays under the private name, which the journal names.
            failHeldAside(error, asidePath);
        }
        held.reset();
    };
    try {
        guard.requireArrived(item.folder.get(), aside, path, confirmed, movedFrom);
        guard.requireKept();
    } catch (const std::exception& error) {
        putBack(error);
        throw;
    }
    std::vector<std::string> kept;
    try {
        kept =
            platform::removeItemAtKeepingOtherFileSystems(item.folder.get(), aside, path, run.seams().fileOperations);
    } catch (const PlatformError& error) {
        putBack(error); // what is left of a folder goes back under its name
        throw;
    }
    if (!kept.empty()) {
        // What holds them goes back under its name, so they stay where they were.
        putBack(PlatformError("remove", path, ENOTEMPTY));
    }
    held.reset();
    return kept.size();
}

// Move to the trash from the item's folder, then a check of what arrived and of the kept item; on a
// mismatch the item goes back (or, when its name was taken meanwhile, stays in the trash with its
// info, and the entry says so, and where). Returns the trashed item, its folder and name for a link.
platform::TrashedItem trashChecked(Run& run, Guard& guard, const std::string& path,
                                   const ConfirmedCleanupItem& confirmed, ReachedItem& item,
                                   CleanupJournalEntry& entry) {
    item = guard.reach(path, confirmed);
    guard.requireKept();
    if (run.seams().beforeAct) {
        run.seams().beforeAct(path);
    }
    const std::int64_t movedFrom = platform::fileClockNanoseconds();
    platform::TrashedItem trashed =
        platform::moveToTrashAt(item.folder.get(), item.name, path, run.seams().fileOperations);
    try {
        if (run.seams().afterMove) {
            run.seams().afterMove(trashed.path);
        }
        guard.requireArrived(trashed.filesFolder.get(), trashed.name, trashed.path, confirmed, movedFrom);
        guard.requireKept();
    } catch (const std::exception& error) {
        try {
            platform::moveBackFromTrashAt(trashed, item.folder.get(), item.name, path);
        } catch (const std::exception& restoreError) {
            entry.trashedPath = trashed.path; // still in the trash, with its info
            throw Error(cleanupFailureText(error, &entry.originalPath) + leftInTrashText(restoreError, trashed.path));
        }
        throw;
    }
    entry.trashedPath = trashed.path;
    return trashed;
}

void createLink(Run& run, const std::string& target, const std::string& path, const ReachedItem& item) {
    if (run.seams().createSymlink) {
        run.seams().createSymlink(target, path);
        return;
    }
    if (::symlinkat(target.c_str(), item.folder.get(), item.name.c_str()) != 0) {
        throw PlatformError("symlink", path, errno);
    }
}

// A link that could not be made: the item back from the trash, the entry, the final write (a failing
// write becomes a second entry of the same operation).
CleanupExecutionJournal endWithFailedLink(Run& run, CleanupJournalEntry entry, const platform::TrashedItem& trashed,
                                          const ReachedItem& item, const std::exception& linkError) {
    std::string outcome;
    try {
        platform::moveBackFromTrashAt(trashed, item.folder.get(), item.name, entry.originalPath);
        outcome = " " + QVStrings::text("cleanup.error.restored", "Das Objekt liegt wieder unter seinem Namen.");
    } catch (const std::exception& restoreError) {
        // The entry keeps the trash path, where the item then still lies; the text says so.
        outcome = leftInTrashText(restoreError, trashed.path);
    }
    run.stepDone();
    entry.errorMessage = kLinkFailedPrefix + cleanupFailureText(linkError) + outcome;
    std::vector<CleanupJournalEntry>& entries = run.journal().entries;
    entries.push_back(entry);
    try {
        run.finish();
    } catch (const CleanupExecutionError& writeError) {
        entries.push_back(CleanupJournalEntry{.id = entry.id,
                                              .originalPath = entry.originalPath,
                                              .trashedPath = std::nullopt,
                                              .symbolicLinkCreated = false,
                                              .errorMessage = writeError.what(),
                                              .keptOtherFileSystems = std::nullopt});
        run.finish();
    }
    return run.journal();
}

// The plan's items as the record lists them: each item of a trash's files/ the plan empties, or
// each operation's item; each made as the record writes its line.
cleanuprecord::PlanItems recordedPlan(const PreparedCleanupPlan& preparedPlan, const CheckedPlan& plan,
                                      bool emptiesTrash) {
    if (emptiesTrash) {
        const TrashContents& trash = *preparedPlan.confirmation->trash;
        const std::string& id = plan.targets.front().operation->id;
        return {.count = trash.items.size(), .at = [&trash, &id](std::size_t i) {
                    const ConfirmedTrashItem& item = trash.items[i];
                    return RecordedPlanItem{.id = id,
                                            .path = platform::trash_names::itemPathIn(trash.folder, item.name),
                                            .device = static_cast<std::int64_t>(item.identity.device),
                                            .inode = static_cast<std::int64_t>(item.identity.inode)};
                }};
    }
    return {.count = plan.targets.size(), .at = [&plan](std::size_t i) {
                const Target& target = plan.targets[i];
                return RecordedPlanItem{.id = target.operation->id,
                                        .path = target.operation->originalPath,
                                        .device = static_cast<std::int64_t>(target.confirmed->item.device),
                                        .inode = static_cast<std::int64_t>(target.confirmed->item.inode)};
            }};
}

// What is refused before anything is touched: a method that does not fit the plan (a trash, or a
// folder holding one, is never moved into a trash), a link that would point at the item it
// replaces (the rest of acceptsMethod), a plan older than its confirmation allows (by `now`).
template <typename Clock>
void requireRunnable(const PreparedCleanupPlan& preparedPlan, CleanupExecutionMethod method, const Clock& now) {
    methodfit::requireFits(preparedPlan, method);
    if (method == CleanupExecutionMethod::replaceWithSymbolicLink &&
        methodfit::linkWouldPointIntoItself(preparedPlan)) {
        throw CleanupExecutionError::methodNotApplicable();
    }
    if (now().secondsSince1970 - preparedPlan.preparedAt.secondsSince1970 > kMaximumPlanAgeSeconds) {
        throw CleanupExecutionError::planChanged();
    }
}

// The journal of a run about to begin: started, no entries yet.
CleanupExecutionJournal newJournal(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                   CleanupExecutionMethod method, Timestamp startedAt,
                                   const std::optional<CleanupBatchRunMark>& batchRun) {
    return CleanupExecutionJournal{
        .id = newCleanupJournalID(),
        .actionID = action.id,
        .planID = preparedPlan.id,
        .method = method,
        .canonicalPath = preparedPlan.canonicalPath,
        .startedAt = startedAt,
        .completedAt = std::nullopt,
        .status = CleanupExecutionStatus::started,
        .entries = {},
        .heldAside = std::nullopt,
        .batchRun = batchRun,
    };
}

// The record's head: what the plan's items are, and for an emptying the identity of the files/
// folder it holds, so that settling counts an item missing there only in that same folder.
cleanuprecord::RecordHead recordHead(const PreparedCleanupPlan& preparedPlan, bool emptiesTrash) {
    std::optional<cleanuprecord::RecordedFolder> files;
    if (emptiesTrash) {
        const platform::ItemIdentity& held = preparedPlan.confirmation->trash->files;
        files = cleanuprecord::RecordedFolder{.device = static_cast<std::int64_t>(held.device),
                                              .inode = static_cast<std::int64_t>(held.inode)};
    }
    return cleanuprecord::RecordHead{.copies =
                                         preparedPlan.verificationKind != CleanupVerificationKind::reclaimableDirectory,
                                     .emptiesTrash = emptiesTrash,
                                     .files = files};
}

} // namespace

bool acceptsMethod(const PreparedCleanupPlan& plan, CleanupExecutionMethod method) {
    return methodfit::accepts(plan, method);
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory) {
    return execute(action, preparedPlan, method, journalDirectory, CleanupExecutorSeams{});
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams) {
    return execute(action, preparedPlan, method, journalDirectory, seams, std::nullopt);
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams, const std::optional<CleanupBatchRunMark>& batchRun) {
    const auto now = [&] { return seams.now ? seams.now() : Timestamp::now(); };
    requireRunnable(preparedPlan, method, now);
    // Before the re-preparation, so an item a run cut short left under a private name is back in
    // place when this plan looks for it.
    settleInterruptedRuns(journalDirectory, seams);
    const CheckedPlan plan = prepareAgain(action, preparedPlan, method);
    const UniqueFd journalFolder = journalfolder::openForRun(journalDirectory);

    Run run(seams, journalFolder.get(), journalDirectory, newJournal(action, preparedPlan, method, now(), batchRun));
    const bool emptiesTrash = preparedPlan.emptiesTrash() && plan.targets.size() == 1;
    run.begin(recordedPlan(preparedPlan, plan, emptiesTrash), recordHead(preparedPlan, emptiesTrash));

    if (emptiesTrash) {
        return trashemptying::emptyTrash(run, *plan.targets.front().operation, *preparedPlan.confirmation->trash);
    }
    Guard guard(preparedPlan, method);
    for (const Target& target : plan.targets) {
        const std::string& path = target.operation->originalPath;
        CleanupJournalEntry entry{.id = target.operation->id,
                                  .originalPath = path,
                                  .trashedPath = std::nullopt,
                                  .symbolicLinkCreated = false,
                                  .errorMessage = std::nullopt,
                                  .keptOtherFileSystems = std::nullopt};
        ReachedItem item;
        std::optional<platform::TrashedItem> trashed;
        try {
            if (method == CleanupExecutionMethod::deletePermanently) {
                if (const std::size_t kept =
                        deletePermanently(run, guard, target.operation->id, path, *target.confirmed)) {
                    entry.keptOtherFileSystems = static_cast<std::int64_t>(kept);
                }
            } else {
                trashed = trashChecked(run, guard, path, *target.confirmed, item, entry);
            }
        } catch (const std::exception& error) {
            return endWithFailure(run, std::move(entry), error);
        }
        run.stepDone();

        if (method == CleanupExecutionMethod::replaceWithSymbolicLink) {
            try {
                createLink(run, plan.fresh.canonicalPath, path, item);
                entry.symbolicLinkCreated = true;
            } catch (const std::exception& linkError) {
                return endWithFailedLink(run, std::move(entry), *trashed, item, linkError);
            }
            run.stepDone();
        }

        run.recordEntry(std::move(entry));
    }
    run.finish();
    return run.journal();
}

} // namespace quorvane::CleanupExecutor
