#include "engine/cleanup/cleanup_executor.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/cleanup/journal_shape.h"
#include "engine/platform/atomic_write.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/remove_item.h"
#include "engine/platform/trash.h"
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

constexpr double kMaximumPlanAgeSeconds = 900.0;
constexpr const char* kLinkFailedPrefix =
    "Der symbolische Link ist fehlgeschlagen; eine Wiederherstellung wurde versucht: ";
constexpr const char* kHeldAsidePrefix = " Das Objekt liegt unter: ";
constexpr const char* kInterruptedPrefix = "Die Ausführung wurde unterbrochen.";
constexpr const char* kInterruptedRestored =
    "Die Ausführung wurde unterbrochen. Das Objekt liegt wieder unter seinem Namen.";
constexpr const char* kInterruptedGone =
    "Die Ausführung wurde unterbrochen. Das Objekt liegt weder unter seinem Namen noch unter dem privaten Namen.";
constexpr const char* kInterruptedContentsRestored =
    "Die Ausführung wurde unterbrochen. Was sie zurückgehalten hatte, liegt wieder im Papierkorb.";
constexpr const char* kNothingEmptied =
    "Keines der bestätigten Objekte lag noch unverändert im Papierkorb; es wurde nichts gelöscht.";
// The heldAside record of a trash being emptied: its private folder holds items of files/ under their
// own names, never more than the one being removed.
constexpr std::string_view kHeldContentsType = "contents";
constexpr const char* kJournalPrefix = "cleanup-";
constexpr const char* kJournalSuffix = ".json";

// A link to the kept path in place of an item that is that path, or a folder holding it, would
// point at itself or into the trash.
bool linkWouldPointIntoItself(const PreparedCleanupPlan& plan) {
    const std::string kept = unicode::nfc(plan.canonicalPath);
    for (const PreparedCleanupOperation& operation : plan.operations) {
        const std::string removed = unicode::nfc(operation.originalPath);
        const std::string inside = removed.ends_with('/') ? removed : removed + "/";
        if (kept == removed || kept.starts_with(inside)) {
            return true;
        }
    }
    return false;
}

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

// Whether a live item is still the confirmed one. A folder is judged by identity and mount alone:
// its times move whenever an entry inside comes or goes (a reclaimable folder's owner writes into it
// at any time, another plan of a batch may remove an item inside a kept folder), and its contents
// are read again where they matter, before a permanent deletion. A file also by size and times.
bool stillConfirmed(const ItemIdentity& live, const ItemIdentity& confirmed) {
    if (confirmed.type != platform::ItemType::regular) {
        return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
    }
    return live.unchangedSince(confirmed);
}

// What a move leaves of the confirmed item: identity and mount, for a file also size and
// modification time (the move itself sets the change time).
bool arrivedAsConfirmed(const ItemIdentity& live, const ItemIdentity& confirmed) {
    if (confirmed.type != platform::ItemType::regular) {
        return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
    }
    return live.sameAfterMove(confirmed);
}

bool sameFolder(const ItemIdentity& live, const ItemIdentity& confirmed) {
    return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
}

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

// One run: the journal as it grows, its file and the step count.
class Run {
public:
    // `folderFD` is the journal folder, open for the whole run; `folder` names it in errors.
    Run(const CleanupExecutorSeams& seams, int folderFD, std::string folder, CleanupExecutionJournal journal)
        : m_seams(seams), m_folderFD(folderFD), m_folder(std::move(folder)), m_journal(std::move(journal)),
          m_fileName(journalFileName(m_journal)) {}

    CleanupExecutionJournal& journal() { return m_journal; }
    const CleanupExecutorSeams& seams() const { return m_seams; }

    Timestamp now() const { return m_seams.now ? m_seams.now() : Timestamp::now(); }

    void stepDone() {
        ++m_step;
        if (m_seams.afterStep) {
            m_seams.afterStep(m_step);
        }
    }

    // Throws journalUnavailable.
    void write(bool durable) {
        try {
            const std::string_view bytes = m_encoding.encode(m_journal);
            platform::atomicWriteFileAt(m_folderFD, m_folder, m_fileName, bytes, durable, m_seams.fileOperations);
        } catch (const std::exception& error) {
            throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
        }
        stepDone();
    }

    // The final state: status from the entries, the end time, a durable write.
    void finish() {
        m_journal.status = finalStatus(m_journal.entries);
        m_journal.completedAt = now();
        write(true);
    }

private:
    const CleanupExecutorSeams& m_seams;
    int m_folderFD;
    std::string m_folder;
    CleanupExecutionJournal m_journal;
    std::string m_fileName;
    JournalEncoding m_encoding;
    int m_step = 0;
};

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
                                                 const ItemIdentity& confirmed, DigestForm form,
                                                 HashingState& hashing) {
    auto file = RegularFileReader::openAt(folderFD, name.c_str());
    if (!file) {
        // Gone or swapped (a link, a FIFO) is a changed item; the confirmed file unreadable an error.
        const int error = errno != 0 ? errno : EIO;
        ItemIdentity live;
        if (platform::readItemIdentity(folderFD, name.c_str(), live) != 0 || !arrivedAsConfirmed(live, confirmed)) {
            return std::nullopt;
        }
        throw FileReadError(path, error);
    }
    ItemIdentity before;
    if (platform::readItemIdentity(file->descriptor(), "", before) != 0 || !arrivedAsConfirmed(before, confirmed)) {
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

    // What now lies at `name` in `folderFD` after a move is the confirmed item; an identical folder
    // tree also by its contents, whatever the method (a file edited inside keeps the folder's identity
    // and times, so nothing else tells); for a permanent deletion a file's contents are also those of
    // the kept item. Throws planChanged.
    void requireArrived(int folderFD, const std::string& name, const std::string& path,
                        const ConfirmedCleanupItem& confirmed) {
        if (m_contentProof && confirmed.item.type == platform::ItemType::regular) {
            // The digest's own identity checks on the open file stand for the one below.
            const auto digest =
                m_digest ? digestOfConfirmedFile(folderFD, name, path, confirmed.item, formOf(m_digest), m_hashing)
                         : std::nullopt;
            if (!digest || *digest != *m_digest) {
                throw CleanupExecutionError::planChanged();
            }
            return;
        }
        ItemIdentity live;
        if (platform::readItemIdentity(folderFD, name.c_str(), live) != 0 ||
            !arrivedAsConfirmed(live, confirmed.item)) {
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

// An error whose item could not be put back: the message says where it lies.
[[noreturn]] void failHeldAside(const std::exception& error, const std::string& where) {
    throw Error(cleanupFailureText(error) + std::string(kHeldAsidePrefix) + text::shownPath(where));
}

// The item's type as a journal records it beside its device and inode.
std::string heldAsideTypeName(platform::ItemType type) {
    switch (type) {
    case platform::ItemType::regular:
        return "file";
    case platform::ItemType::directory:
        return "folder";
    case platform::ItemType::symlink:
        return "link";
    case platform::ItemType::unknown:
    case platform::ItemType::other:
        break;
    }
    return "other";
}

// Permanent deletion: renamed aside in its folder, checked there (contents too), the kept item
// checked, then removed from that folder. Any mismatch renames it back. The journal names the
// private name before the rename, so a run cut short in between leaves the item accounted for.
void deletePermanently(Run& run, Guard& guard, const std::string& id, const std::string& path,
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
                         .type = heldAsideTypeName(confirmed.item.type)};
    try {
        run.write(false);
    } catch (const std::exception&) {
        held.reset();
        throw;
    }
    if (platform::renameNoReplace(item.folder.get(), item.name.c_str(), item.folder.get(), aside.c_str()) != 0) {
        const int error = errno;
        held.reset();
        throw PlatformError("remove", path, error);
    }
    run.stepDone();
    if (run.seams().afterMove) {
        run.seams().afterMove(asidePath);
    }
    const auto putBack = [&](const std::exception& error) {
        if (platform::renameNoReplace(item.folder.get(), aside.c_str(), item.folder.get(), item.name.c_str()) != 0) {
            // Its name was taken meanwhile: it stays under the private name, which the journal names.
            failHeldAside(error, asidePath);
        }
        held.reset();
    };
    try {
        guard.requireArrived(item.folder.get(), aside, path, confirmed);
        guard.requireKept();
    } catch (const std::exception& error) {
        putBack(error);
        throw;
    }
    try {
        platform::removeItemAt(item.folder.get(), aside, path, run.seams().fileOperations);
    } catch (const PlatformError& error) {
        putBack(error); // what is left of a folder goes back under its name
        throw;
    }
    held.reset();
}

// Move to the trash from the item's folder, then a check of what arrived and of the kept item; on a
// mismatch the item goes back (or, when its name was taken meanwhile, stays in the trash with its
// info, and the entry says so). Returns the trashed item, its folder and name for a link.
platform::TrashedItem trashChecked(Run& run, Guard& guard, const std::string& path,
                                   const ConfirmedCleanupItem& confirmed, ReachedItem& item,
                                   CleanupJournalEntry& entry) {
    item = guard.reach(path, confirmed);
    guard.requireKept();
    if (run.seams().beforeAct) {
        run.seams().beforeAct(path);
    }
    platform::TrashedItem trashed =
        platform::moveToTrashAt(item.folder.get(), item.name, path, run.seams().fileOperations);
    try {
        if (run.seams().afterMove) {
            run.seams().afterMove(trashed.path);
        }
        guard.requireArrived(trashed.filesFolder.get(), trashed.name, trashed.path, confirmed);
        guard.requireKept();
    } catch (const std::exception&) {
        try {
            platform::moveBackFromTrashAt(trashed, item.folder.get(), item.name, path);
        } catch (const std::exception&) {
            entry.trashedPath = trashed.path; // still in the trash, with its info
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

// One operation's failure ends the run: its entry, the final status, the last write.
CleanupExecutionJournal endWithFailure(Run& run, CleanupJournalEntry entry, const std::exception& error) {
    entry.errorMessage = cleanupFailureText(error, &entry.originalPath);
    run.journal().entries.push_back(std::move(entry));
    run.finish();
    return run.journal();
}

// A link that could not be made: the item back from the trash, the entry, the final write (a failing
// write becomes a second entry of the same operation).
CleanupExecutionJournal endWithFailedLink(Run& run, CleanupJournalEntry entry, const platform::TrashedItem& trashed,
                                          const ReachedItem& item, const std::exception& linkError) {
    try {
        platform::moveBackFromTrashAt(trashed, item.folder.get(), item.name, entry.originalPath);
    } catch (const std::exception&) {
        // Recorded nowhere: the entry keeps the trash path, where the item then still lies.
    }
    run.stepDone();
    entry.errorMessage = kLinkFailedPrefix + cleanupFailureText(linkError);
    std::vector<CleanupJournalEntry>& entries = run.journal().entries;
    entries.push_back(entry);
    try {
        run.finish();
    } catch (const CleanupExecutionError& writeError) {
        entries.push_back(CleanupJournalEntry{.id = entry.id,
                                              .originalPath = entry.originalPath,
                                              .trashedPath = std::nullopt,
                                              .symbolicLinkCreated = false,
                                              .errorMessage = writeError.what()});
        run.finish();
    }
    return run.journal();
}

// A folder of a trash, opened in `parentFD` without following a link and still the confirmed one.
// Throws planChanged.
UniqueFd openConfirmedFolder(int parentFD, const char* name, const ItemIdentity& confirmed) {
    UniqueFd fd(::openat(parentFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ItemIdentity live;
    if (!fd || platform::readItemIdentity(fd.get(), "", live) != 0 || !sameFolder(live, confirmed)) {
        throw CleanupExecutionError::planChanged();
    }
    return fd;
}

// Empties a trash: each item the plan confirmed in files/ is moved into a private folder of the
// trash, checked there against its confirmation, removed, and its info/<name>.trashinfo with it; an
// item gone since is passed over, one that is not the confirmed item (it came later under the same
// name) goes back and stays. files/, info/ and the trash folder stay. The journal names the private
// folder before the first item goes in, so the next run's settling puts back an item a run cut short
// left there; it holds one item at a time. The entries, one per removed item, are written when their
// number reaches a power of two and at the end: a trash of n items costs O(n) journal bytes, not one
// rewrite per item. A run that removed nothing ends failed, saying so.
CleanupExecutionJournal emptyTrash(Run& run, const PreparedCleanupOperation& operation, const TrashContents& trash) {
    const auto entryFor = [&](std::string path) {
        return CleanupJournalEntry{.id = operation.id,
                                   .originalPath = std::move(path),
                                   .trashedPath = std::nullopt,
                                   .symbolicLinkCreated = false,
                                   .errorMessage = std::nullopt};
    };
    UniqueFd trashFD;
    UniqueFd filesFD;
    UniqueFd infoFD;
    try {
        std::string name;
        const UniqueFd parent = platform::openParentNoFollow(trash.folder, name);
        if (!parent) {
            throw CleanupExecutionError::planChanged();
        }
        trashFD = openConfirmedFolder(parent.get(), name.c_str(), trash.trash);
        filesFD = openConfirmedFolder(trashFD.get(), "files", trash.files);
        if (trash.info) {
            infoFD = openConfirmedFolder(trashFD.get(), "info", *trash.info);
        }
    } catch (const std::exception& error) {
        return endWithFailure(run, entryFor(operation.originalPath), error);
    }
    const std::string filesPath = trash.folder + "/files";
    const std::string asideName = platform::privateName("files");
    const std::string asidePath = trash.folder + "/" + asideName;
    if (::mkdirat(trashFD.get(), asideName.c_str(), 0700) != 0) {
        return endWithFailure(run, entryFor(filesPath), PlatformError("create folder", asidePath, errno));
    }
    const UniqueFd aside(::openat(trashFD.get(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ItemIdentity asideIdentity;
    if (!aside || platform::readItemIdentity(aside.get(), "", asideIdentity) != 0) {
        const int error = errno;
        ::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR);
        return endWithFailure(run, entryFor(filesPath), PlatformError("remove", asidePath, error));
    }
    std::optional<HeldAsideItem>& held = run.journal().heldAside;
    held = HeldAsideItem{.id = operation.id,
                         .originalPath = filesPath,
                         .heldAsidePath = asidePath,
                         .device = static_cast<std::int64_t>(asideIdentity.device),
                         .inode = static_cast<std::int64_t>(asideIdentity.inode),
                         .type = std::string(kHeldContentsType)};
    const auto dropAside = [&] {
        if (::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR) == 0) {
            held.reset();
        }
    };
    try {
        run.write(false);
    } catch (const std::exception&) {
        held.reset();
        ::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR);
        throw;
    }

    std::vector<CleanupJournalEntry>& entries = run.journal().entries;
    entries.reserve(trash.items.size());
    std::size_t nextWrite = 1;
    for (const ConfirmedTrashItem& item : trash.items) {
        const char* name = item.name.c_str();
        CleanupJournalEntry entry = entryFor(filesPath + "/" + item.name);
        if (run.seams().beforeAct) {
            run.seams().beforeAct(entry.originalPath);
        }
        if (platform::renameNoReplace(filesFD.get(), name, aside.get(), name) != 0) {
            if (errno == ENOENT) {
                continue; // gone since it was confirmed: nothing of it to remove
            }
            const PlatformError error("remove", entry.originalPath, errno);
            dropAside();
            return endWithFailure(run, std::move(entry), error);
        }
        run.stepDone();
        if (run.seams().afterMove) {
            run.seams().afterMove(asidePath + "/" + item.name);
        }
        // Back into files/, never over what stands there now; when its name was taken meanwhile, it
        // stays in the private folder, which the journal names.
        const auto putBack = [&](const std::exception& error) {
            if (platform::renameNoReplace(aside.get(), name, filesFD.get(), name) != 0) {
                failHeldAside(error, asidePath + "/" + item.name);
            }
        };
        try {
            ItemIdentity live;
            if (platform::readItemIdentity(aside.get(), name, live) != 0 || !arrivedAsConfirmed(live, item.identity)) {
                // Not the item confirmed (it came under this name after the plan): it stays.
                if (platform::renameNoReplace(aside.get(), name, filesFD.get(), name) != 0) {
                    failHeldAside(PlatformError("move back", entry.originalPath, errno), asidePath + "/" + item.name);
                }
                continue;
            }
            try {
                if (live.type == platform::ItemType::directory) {
                    platform::removeItemAt(aside.get(), item.name, entry.originalPath, run.seams().fileOperations);
                } else if (::unlinkat(aside.get(), name, 0) != 0) {
                    throw PlatformError("remove", entry.originalPath, errno);
                }
            } catch (const PlatformError& error) {
                putBack(error); // what is left of a folder goes back under its name
                dropAside();
                return endWithFailure(run, std::move(entry), error);
            }
        } catch (const Error& error) {
            return endWithFailure(run, std::move(entry), error); // held aside for good: the journal says where
        }
        if (infoFD) {
            // Its record goes with it; a record already gone is no failure.
            ::unlinkat(infoFD.get(), (item.name + ".trashinfo").c_str(), 0);
        }
        run.stepDone();
        entries.push_back(std::move(entry));
        if (entries.size() >= nextWrite) {
            run.write(false);
            nextWrite *= 2;
        }
    }
    dropAside();
    if (entries.empty()) {
        CleanupJournalEntry nothing = entryFor(operation.originalPath);
        nothing.errorMessage = QVStrings::value(kNothingEmptied);
        entries.push_back(std::move(nothing));
    }
    run.finish();
    return std::move(run.journal()); // its entries can be many: handed over, not copied
}

// A journal is read only up to this size: an entry takes some 200 to 300 bytes with ordinary paths,
// so a run of 100,000 operations stays well below it (the largest runs measured hold 10,000). A
// larger file is left alone and reported, so a planted one costs neither time nor memory at each
// start.
constexpr std::int64_t kMaximumJournalBytes = std::int64_t{64} << 20;
// A finished journal has "completedAt" near its start (keys are sorted, and the only keys before it
// are the action's id and the canonical path), so most finished ones are told by this much.
constexpr std::size_t kJournalHeadBytes = 16384;
// Read and checked a piece at a time: a file that fails its shape is dropped after the piece that
// shows it, not after all of it is in memory.
constexpr std::size_t kJournalReadStep = std::size_t{1} << 20;
// At the top level of a journal only: inside a text a line break is written "\n".
constexpr std::string_view kFinishedMark = "\n  \"completedAt\": ";
// How every journal the executor writes begins: the mark counts only in such a text.
constexpr std::string_view kJournalHead = "{\n  \"actionID\": \"";

// What reading a file named like a journal gave.
struct JournalFile {
    enum class Kind {
        text,         // the whole file, a journal of a run that may hold an item aside, to be parsed
        finished,     // a finished journal, or one holding no item aside: nothing to settle
        notAJournal,  // not a regular file (a link, a FIFO, a folder): left as it is
        notRead,      // a regular file too large, failing a read, or no journal (JournalShape): left as
                      // it is, and said so
        notPermitted, // a regular file its rights close to us: left as it is, and said so
    };
    Kind kind = Kind::notAJournal;
    std::string text;
};

bool deniedByRights(int error) { return error == EACCES || error == EPERM; }

// Appends from `fd` until `text` holds `limit` bytes or the file ends. Returns 0 or the errno.
int readUpTo(int fd, std::string& text, std::size_t limit) {
    char buffer[65536];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return 0;
}

// `name` in the journal folder, opened without following a link and without waiting for a writer (a
// FIFO), and read only when it is a regular file of at most kMaximumJournalBytes whose text, as far
// as it is read, has a journal's shape (JournalShape).
JournalFile readJournalFile(int folderFD, const std::string& name) {
    JournalFile out;
    const UniqueFd file(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!file) {
        const int error = errno;
        // Only a regular file is a journal closed to us; a FIFO or folder with the same rights is none.
        if (deniedByRights(error) && ::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(facts.st_mode)) {
            out.kind = JournalFile::Kind::notPermitted;
        }
        return out;
    }
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return out;
    }
    const auto failedRead = [&out](int error) {
        out.kind = deniedByRights(error) ? JournalFile::Kind::notPermitted : JournalFile::Kind::notRead;
        out.text.clear();
        return std::move(out);
    };
    if (const int error = readUpTo(file.get(), out.text, kJournalHeadBytes); error != 0) {
        return failedRead(error);
    }
    out.kind = JournalFile::Kind::notRead;
    if (out.text.starts_with(kJournalHead) && out.text.find(kFinishedMark) != std::string::npos) {
        out.kind = JournalFile::Kind::finished;
        out.text.clear();
        return out;
    }
    if (facts.st_size > kMaximumJournalBytes) {
        out.text.clear();
        return out;
    }
    JournalShape shape(facts.st_size);
    std::size_t checked = 0;
    while (true) {
        if (!shape.feed(std::string_view(out.text).substr(checked))) {
            out.text.clear();
            out.text.shrink_to_fit();
            return out;
        }
        checked = out.text.size();
        // One byte past the bound tells a file grown since fstat.
        if (checked > static_cast<std::size_t>(kMaximumJournalBytes)) {
            out.text.clear();
            out.text.shrink_to_fit();
            return out;
        }
        const std::size_t limit =
            std::min(checked + kJournalReadStep, static_cast<std::size_t>(kMaximumJournalBytes) + 1);
        if (const int error = readUpTo(file.get(), out.text, limit); error != 0) {
            return failedRead(error);
        }
        if (out.text.size() == checked) {
            break;
        }
    }
    // A text cut short is no journal either; one that holds no item aside, or is finished, needs
    // no document.
    if (!shape.passed() || !shape.mayHoldAnItemAside()) {
        out.kind = shape.passed() ? JournalFile::Kind::finished : JournalFile::Kind::notRead;
        out.text.clear();
        out.text.shrink_to_fit();
        return out;
    }
    out.kind = JournalFile::Kind::text;
    return out;
}

// Whether the record names what a permanent deletion leaves: an item renamed to a private name of
// its own name (platform::privateName) in its own folder, both paths spelt alike up to the name.
bool heldAsByThisSystem(const HeldAsideItem& held) {
    const std::size_t slash = held.originalPath.rfind('/');
    if (slash == std::string::npos || !held.originalPath.starts_with('/')) {
        return false;
    }
    const std::string_view folder = std::string_view(held.originalPath).substr(0, slash + 1);
    const std::string_view name = std::string_view(held.originalPath).substr(slash + 1);
    return held.heldAsidePath.starts_with(folder) &&
           platform::isPrivateNameOf(std::string_view(held.heldAsidePath).substr(folder.size()), name);
}

// The folder a held-aside record's two names share, opened without following a link, with each
// name in it; invalid when they are not in one folder as a run leaves them (a folder moved,
// unmounted or swapped since), in which case nothing is touched.
struct HeldNames {
    UniqueFd folder;
    std::string asideName;
    std::string name;
};
HeldNames heldNamesOf(const HeldAsideItem& held) {
    HeldNames out;
    out.folder = platform::openParentNoFollow(held.heldAsidePath, out.asideName);
    const UniqueFd originalFolder = platform::openParentNoFollow(held.originalPath, out.name);
    ItemIdentity folderIdentity;
    ItemIdentity originalFolderIdentity;
    if (!out.folder || !originalFolder || platform::readItemIdentity(out.folder.get(), "", folderIdentity) != 0 ||
        platform::readItemIdentity(originalFolder.get(), "", originalFolderIdentity) != 0 ||
        !folderIdentity.sameItem(originalFolderIdentity)) {
        out.folder = UniqueFd();
    }
    return out;
}

// What a run cut short while emptying a trash left in its private folder: each item there (at most
// the one it was removing) goes back into files/ under its own name, never over what stands there
// now, and the emptied private folder goes. Nothing is touched unless the folder is the one the
// journal names (device and inode) beside files/.
CleanupJournalEntry settleHeldContents(std::optional<HeldAsideItem>& held, SettledItem::Outcome& outcome) {
    CleanupJournalEntry entry{.id = held->id,
                              .originalPath = held->originalPath,
                              .trashedPath = std::nullopt,
                              .symbolicLinkCreated = false,
                              .errorMessage = kInterruptedPrefix + std::string(kHeldAsidePrefix) +
                                              text::shownPath(held->heldAsidePath)};
    outcome = SettledItem::Outcome::heldAside;
    const HeldNames heldNames = heldNamesOf(*held);
    const UniqueFd& folder = heldNames.folder;
    const std::string& asideName = heldNames.asideName;
    const std::string& name = heldNames.name;
    if (!folder) {
        return entry; // out of reach now: what it holds may still lie there
    }
    const UniqueFd aside(::openat(folder.get(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!aside) {
        if (errno == ENOENT) {
            // Emptied and removed before the run ended: nothing is held any more.
            entry.errorMessage = kInterruptedContentsRestored;
            outcome = SettledItem::Outcome::restored;
            held.reset();
        }
        return entry;
    }
    ItemIdentity asideIdentity;
    const UniqueFd files(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (platform::readItemIdentity(aside.get(), "", asideIdentity) != 0 ||
        asideIdentity.type != platform::ItemType::directory ||
        asideIdentity.device != static_cast<std::uint64_t>(held->device) ||
        asideIdentity.inode != static_cast<std::uint64_t>(held->inode) || !files) {
        return entry; // not the folder the run made: left as it is
    }
    std::vector<std::string> heldItems;
    const int listed = ::fcntl(aside.get(), F_DUPFD_CLOEXEC, 0);
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const dirent* item = ::readdir(listing)) {
            const std::string_view itemName = item->d_name;
            if (itemName != "." && itemName != "..") {
                heldItems.emplace_back(itemName);
            }
        }
        ::closedir(listing);
    } else {
        if (listed >= 0) {
            ::close(listed);
        }
        return entry;
    }
    bool allBack = true;
    for (const std::string& itemName : heldItems) {
        if (platform::renameNoReplace(aside.get(), itemName.c_str(), files.get(), itemName.c_str()) != 0 &&
            errno != ENOENT) {
            allBack = false;
        }
    }
    if (allBack && ::unlinkat(folder.get(), asideName.c_str(), AT_REMOVEDIR) == 0) {
        entry.errorMessage = kInterruptedContentsRestored;
        outcome = SettledItem::Outcome::restored;
        held.reset();
    }
    return entry;
}

// What a run cut short left of the item it held aside, with the item put back under its name where
// it can be; returns the entry that ends the interrupted operation, and clears `held` unless the
// item may still lie under the private name. `outcome` says which.
CleanupJournalEntry settleHeldAside(std::optional<HeldAsideItem>& held, SettledItem::Outcome& outcome) {
    if (held->type == kHeldContentsType) {
        return settleHeldContents(held, outcome);
    }
    CleanupJournalEntry entry{.id = held->id,
                              .originalPath = held->originalPath,
                              .trashedPath = std::nullopt,
                              .symbolicLinkCreated = false,
                              .errorMessage = std::nullopt};
    const auto isTheItem = [&](int folderFD, const std::string& name) {
        ItemIdentity live;
        return platform::readItemIdentity(folderFD, name.c_str(), live) == 0 &&
               live.device == static_cast<std::uint64_t>(held->device) &&
               live.inode == static_cast<std::uint64_t>(held->inode) &&
               (!held->type || *held->type == heldAsideTypeName(live.type));
    };
    // Both names in one folder, as a run leaves them; anything else is not touched.
    const HeldNames heldNames = heldNamesOf(*held);
    const UniqueFd& folder = heldNames.folder;
    const std::string& asideName = heldNames.asideName;
    const std::string& name = heldNames.name;
    if (!folder) {
        // Out of reach now (a folder moved or unmounted): it may still lie under the private name.
        entry.errorMessage = kInterruptedPrefix + std::string(kHeldAsidePrefix) + text::shownPath(held->heldAsidePath);
        outcome = SettledItem::Outcome::heldAside;
    } else if (isTheItem(folder.get(), asideName) &&
               platform::renameNoReplace(folder.get(), asideName.c_str(), folder.get(), name.c_str()) != 0) {
        entry.errorMessage = kInterruptedPrefix + std::string(kHeldAsidePrefix) + text::shownPath(held->heldAsidePath);
        outcome = SettledItem::Outcome::heldAside;
    } else if (isTheItem(folder.get(), name)) {
        // Put back just now, or cut short before the rename or after the item went back.
        entry.errorMessage = kInterruptedRestored;
        outcome = SettledItem::Outcome::restored;
        held.reset();
    } else {
        // Removed by the run cut short, or by someone else since.
        entry.errorMessage = kInterruptedGone;
        outcome = SettledItem::Outcome::gone;
        held.reset();
    }
    return entry;
}

// Journals of runs cut short while an item lay under a private name: the item is put back (or its
// place reported) and the journal ends as a failed operation ends a run. Everything goes through
// `folderFD`, the journal folder opened without following a link; `journalDirectory` only names it.
std::vector<SettledItem> settleJournals(int folderFD, const std::string& journalDirectory,
                                        const CleanupExecutorSeams& seams) {
    std::vector<SettledItem> settled;
    std::vector<std::string> names;
    // A listing of its own: closedir closes the descriptor it lists.
    const int listed = ::fcntl(folderFD, F_DUPFD_CLOEXEC, 0);
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kJournalPrefix) && name.ends_with(kJournalSuffix)) {
                names.emplace_back(name);
            }
        }
        ::closedir(listing);
    } else if (listed >= 0) {
        ::close(listed);
    }
    std::sort(names.begin(), names.end());
    const auto leftAlone = [&](std::string journalID, std::string originalPath, std::string heldAsidePath) {
        settled.push_back(SettledItem{.journalID = std::move(journalID),
                                      .originalPath = std::move(originalPath),
                                      .heldAsidePath = std::move(heldAsidePath),
                                      .outcome = SettledItem::Outcome::leftAlone});
    };
    for (const std::string& name : names) {
        const JournalFile file = readJournalFile(folderFD, name);
        const std::string fileID = name.substr(0, name.size() - std::string_view(kJournalSuffix).size());
        if (file.kind == JournalFile::Kind::notRead) {
            leftAlone(fileID, "", "");
        } else if (file.kind == JournalFile::Kind::notPermitted) {
            settled.push_back(SettledItem{.journalID = fileID,
                                          .originalPath = "",
                                          .heldAsidePath = "",
                                          .outcome = SettledItem::Outcome::notPermitted});
        }
        if (file.kind != JournalFile::Kind::text) {
            continue;
        }
        CleanupExecutionJournal journal;
        try {
            journal = CleanupExecutionJournal::fromJson(parseJson(file.text));
        } catch (const std::exception&) {
            leftAlone(fileID, "", ""); // not one this system wrote whole: left as it is, and said so
            continue;
        }
        // Finished, whatever the head showed: settled once, never again.
        if (journal.completedAt || journal.status != CleanupExecutionStatus::started || !journal.heldAside) {
            continue;
        }
        if (journalFileName(journal) != name) {
            // Another run's journal under this name: nothing it names is moved from here.
            leftAlone(fileID, journal.heldAside->originalPath, journal.heldAside->heldAsidePath);
            continue;
        }
        if (!heldAsByThisSystem(*journal.heldAside)) {
            // Not a private name the executor gives, or in another folder: nothing there is moved.
            leftAlone(journal.id, journal.heldAside->originalPath, journal.heldAside->heldAsidePath);
            continue;
        }
        SettledItem item{.journalID = journal.id,
                         .originalPath = journal.heldAside->originalPath,
                         .heldAsidePath = journal.heldAside->heldAsidePath,
                         .outcome = SettledItem::Outcome::restored};
        journal.entries.push_back(settleHeldAside(journal.heldAside, item.outcome));
        settled.push_back(std::move(item));
        journal.status = finalStatus(journal.entries);
        journal.completedAt = seams.now ? seams.now() : Timestamp::now();
        try {
            platform::atomicWriteFileAt(folderFD, journalDirectory, name, encodeJournal(journal), true,
                                        seams.fileOperations);
        } catch (const std::exception&) {
            // Left unfinished: the next run tries again, and the item is where the journal says.
        }
    }
    return settled;
}

// The journal folder, made when missing and locked for the run: shared while runs go on, and taken
// alone for a moment first to remove stray temporary files, which only then no run is writing.
UniqueFd openJournalFolder(const std::string& journalDirectory) {
    try {
        platform::ensureFolder(journalDirectory);
    } catch (const std::exception& error) {
        throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
    }
    // Not through a link: journals are written only into the folder itself.
    UniqueFd folder(::open(journalDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        throw CleanupExecutionError::journalUnavailable(
            cleanupFailureText(PlatformError("open", journalDirectory, errno)));
    }
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
        platform::removeStrayTemporaryFilesAt(folder.get(), kJournalPrefix, kJournalSuffix);
    }
    while (::flock(folder.get(), LOCK_SH) != 0 && errno == EINTR) {
    }
    return folder;
}

} // namespace

bool acceptsMethod(const PreparedCleanupPlan& plan, CleanupExecutionMethod method) {
    try {
        CleanupPlanPreparer::requireMethodFits(plan, method);
    } catch (const CleanupPlanPreparationError&) {
        return false;
    }
    return method != CleanupExecutionMethod::replaceWithSymbolicLink || !linkWouldPointIntoItself(plan);
}

std::vector<SettledItem> settleInterruptedRuns(const std::string& journalDirectory, const CleanupExecutorSeams& seams) {
    // One settling at a time in this process, whatever its folder: the journal folder's lock shuts
    // out other processes but, taken without waiting, would let a run of this one go ahead while the
    // application's own settling (on a thread of its own) still holds an item aside.
    static std::mutex settling;
    std::unique_lock lock(settling, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (seams.beforeWaitingForSettling) {
            seams.beforeWaitingForSettling();
        }
        lock.lock();
    }
    // A link in the folder's place is not followed: nothing is read or moved through it.
    const UniqueFd folder(::open(journalDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
        return settleJournals(folder.get(), journalDirectory, seams);
    }
    return {};
}

namespace {

// A text the JSON dump writes as it stands: valid UTF-8 without a quote, a backslash or a control
// character below U+0020 (a slash aside, which the journal escapes).
bool isPlainText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '"' || c == '\\') {
            return false;
        }
    }
    return unicode::isValidUTF8(text);
}

void appendPlainString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

bool JournalEncoding::appendPlainEntry(std::string& out, const CleanupJournalEntry& entry) {
    // Entries by the hundred thousand (a trash emptied) are written as the dump writes them without
    // building a document for each: keys sorted, six spaces deep inside the entries' array.
    if (!isPlainText(entry.id) || !isPlainText(entry.originalPath) ||
        (entry.trashedPath && !isPlainText(*entry.trashedPath)) ||
        (entry.errorMessage && !isPlainText(*entry.errorMessage))) {
        return false;
    }
    out += "    {\n";
    if (entry.errorMessage) {
        out += "      \"errorMessage\": ";
        appendPlainString(out, *entry.errorMessage);
        out += ",\n";
    }
    out += "      \"id\": ";
    appendPlainString(out, entry.id);
    out += ",\n      \"originalPath\": ";
    appendPlainString(out, entry.originalPath);
    out += entry.symbolicLinkCreated ? ",\n      \"symbolicLinkCreated\": true"
                                     : ",\n      \"symbolicLinkCreated\": false";
    if (entry.trashedPath) {
        out += ",\n      \"trashedPath\": ";
        appendPlainString(out, *entry.trashedPath);
    }
    out += "\n    }";
    return true;
}

std::string_view JournalEncoding::encode(const CleanupExecutionJournal& journal) {
    // Everything but the entries: small, encoded afresh each time.
    const std::string head = encodeJournal(CleanupExecutionJournal{.id = journal.id,
                                                                   .actionID = journal.actionID,
                                                                   .planID = journal.planID,
                                                                   .method = journal.method,
                                                                   .canonicalPath = journal.canonicalPath,
                                                                   .startedAt = journal.startedAt,
                                                                   .completedAt = journal.completedAt,
                                                                   .status = journal.status,
                                                                   .entries = {},
                                                                   .heldAside = journal.heldAside});
    // Outside texts the key appears once; inside a text its quotes would be escaped.
    constexpr std::string_view emptyEntries = "\n  \"entries\": []";
    const std::size_t split = head.find(emptyEntries) + emptyEntries.size() - 1;
    const std::string_view prefix(head.data(), split);
    const std::string_view suffix(head.data() + split + 1, head.size() - split - 1);

    m_buffer.resize(m_entriesEnd); // drops the last call's closing text, keeps the capacity
    if (journal.entries.size() < m_encodedCount) {
        m_buffer.clear();
        m_prefix.clear();
        m_encodedCount = 0;
    }
    if (prefix != m_prefix) {
        // Only the last write changes the prefix (it gains "completedAt"): the entries' text moves once.
        const std::string entries = m_buffer.substr(m_prefix.size());
        m_prefix.assign(prefix);
        m_buffer = m_prefix + entries;
    }
    for (; m_encodedCount < journal.entries.size(); ++m_encodedCount) {
        m_buffer += m_encodedCount == 0 ? "\n" : ",\n";
        if (appendPlainEntry(m_buffer, journal.entries[m_encodedCount])) {
            continue;
        }
        // The entry as it stands inside the journal: the same dump settings at the same depth.
        Json holder = Json::object();
        holder["entries"] = Json::array({journal.entries[m_encodedCount].toJson()});
        const std::string text = holder.dump(2, ' ', false, Json::error_handler_t::replace);
        constexpr std::string_view open = "\"entries\": [\n";
        constexpr std::string_view close = "\n  ]\n}";
        const std::size_t first = text.find(open) + open.size();
        const std::string_view element(text.data() + first, text.size() - close.size() - first);
        for (const char c : element) {
            if (c == '/') {
                m_buffer += "\\/";
            } else {
                m_buffer += c;
            }
        }
    }
    // The closing text goes after the entries for this call only.
    m_entriesEnd = m_buffer.size();
    m_buffer += m_encodedCount == 0 ? "]" : "\n  ]";
    m_buffer += suffix;
    return m_buffer;
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory) {
    return execute(action, preparedPlan, method, journalDirectory, CleanupExecutorSeams{});
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams) {
    const auto now = [&] { return seams.now ? seams.now() : Timestamp::now(); };
    // A trash, or a folder holding one, is never moved into a trash: refused before anything else.
    CleanupPlanPreparer::requireMethodFits(preparedPlan, method);
    // The rest of acceptsMethod: a link that would point at the item it replaces.
    if (method == CleanupExecutionMethod::replaceWithSymbolicLink && linkWouldPointIntoItself(preparedPlan)) {
        throw CleanupExecutionError::methodNotApplicable();
    }
    if (now().secondsSince1970 - preparedPlan.preparedAt.secondsSince1970 > kMaximumPlanAgeSeconds) {
        throw CleanupExecutionError::planChanged();
    }
    // Before the re-preparation, so an item a run cut short left under a private name is back in
    // place when this plan looks for it.
    settleInterruptedRuns(journalDirectory, seams);
    const CheckedPlan plan = prepareAgain(action, preparedPlan, method);
    const UniqueFd journalFolder = openJournalFolder(journalDirectory);

    Run run(seams, journalFolder.get(), journalDirectory,
            CleanupExecutionJournal{
                .id = newCleanupJournalID(),
                .actionID = action.id,
                .planID = preparedPlan.id,
                .method = method,
                .canonicalPath = preparedPlan.canonicalPath,
                .startedAt = now(),
                .completedAt = std::nullopt,
                .status = CleanupExecutionStatus::started,
                .entries = {},
                .heldAside = std::nullopt,
            });
    run.write(true);

    if (preparedPlan.emptiesTrash() && plan.targets.size() == 1) {
        return emptyTrash(run, *plan.targets.front().operation, *preparedPlan.confirmation->trash);
    }
    Guard guard(preparedPlan, method);
    for (const Target& target : plan.targets) {
        const std::string& path = target.operation->originalPath;
        CleanupJournalEntry entry{.id = target.operation->id,
                                  .originalPath = path,
                                  .trashedPath = std::nullopt,
                                  .symbolicLinkCreated = false,
                                  .errorMessage = std::nullopt};
        ReachedItem item;
        std::optional<platform::TrashedItem> trashed;
        try {
            if (method == CleanupExecutionMethod::deletePermanently) {
                deletePermanently(run, guard, target.operation->id, path, *target.confirmed);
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

        run.journal().entries.push_back(std::move(entry));
        run.write(false);
    }
    run.finish();
    return run.journal();
}

} // namespace quorvane::CleanupExecutor
