#include "engine/cleanup/cleanup_executor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_item_type.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/cleanup/journal_path.h"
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
// modification time (the move itself sets the change time). `movedFrom`: the file clock just before
// the move, after the item was checked unchanged; a modification time the move itself stamped (as
// the FAT drivers through FUSE do) is then no change. A permanent deletion proves the bytes besides.
bool arrivedAsConfirmed(const ItemIdentity& live, const ItemIdentity& confirmed,
                        std::optional<std::int64_t> movedFrom = std::nullopt) {
    if (confirmed.type != platform::ItemType::regular) {
        return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
    }
    return movedFrom ? live.sameAfterStampingMove(confirmed, *movedFrom) : live.sameAfterMove(confirmed);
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

// A text the JSON dump writes as it stands: valid UTF-8 without a quote, a backslash or a control
// character below U+0020 (a slash aside, which the journal escapes).
bool isPlainText(std::string_view text);
void appendPlainString(std::string& out, std::string_view text);

// One item of the plan as the record lists it before the first: enough to find later whether a run
// cut short moved or removed it.
struct RecordedPlanItem {
    std::string id;
    std::string path;
    std::int64_t device = 0;
    std::int64_t inode = 0;
};

// The record beside a journal ("cleanup-<uuid>.record"): one line of JSON per fact, appended as it
// happens, so a run costs one short write per item however long it grows. Its first line names the
// journal, how many items the plan holds and of which kind; then one line per item of the plan, in
// the order the run takes them; then, as the run goes, "heldAside" before a permanent deletion
// renames an item aside, "entry" after each item done and "skip" for an item of a trash passed over.
// The journal file itself is written whole only at the start and at the end, when it takes every
// entry and the record goes; settling folds a record left behind into its journal.
constexpr const char* kRecordSuffix = ".record";
// A record is made durable at its start and then at most this often: each sync costs a
// disk's round trip, and what a run did since the last one is found again by settling.
constexpr double kRecordSyncSeconds = 1.0;

std::string recordEntryLine(const CleanupJournalEntry& entry) {
    std::string line;
    if (isPlainText(entry.id) && isPlainText(entry.originalPath) &&
        (!entry.trashedPath || isPlainText(*entry.trashedPath)) &&
        (!entry.errorMessage || isPlainText(*entry.errorMessage)) && !entry.keptOtherFileSystems) {
        // Items by the hundred thousand (a trash emptied): written without building a document each.
        line = "{\"entry\":{";
        if (entry.errorMessage) {
            line += "\"errorMessage\":";
            appendPlainString(line, *entry.errorMessage);
            line += ',';
        }
        line += "\"id\":";
        appendPlainString(line, entry.id);
        line += ",\"originalPath\":";
        appendPlainString(line, entry.originalPath);
        line += entry.symbolicLinkCreated ? ",\"symbolicLinkCreated\":true" : ",\"symbolicLinkCreated\":false";
        if (entry.trashedPath) {
            line += ",\"trashedPath\":";
            appendPlainString(line, *entry.trashedPath);
        }
        line += "}}\n";
        return line;
    }
    Json holder = Json::object();
    holder["entry"] = entry.toJson();
    return dumpCompact(holder) + "\n";
}

// One run: the journal as it grows, its file, its record and the step count.
class Run {
public:
    // `folderFD` is the journal folder, open for the whole run; `folder` names it in errors.
    Run(const CleanupExecutorSeams& seams, int folderFD, std::string folder, CleanupExecutionJournal journal)
        : m_seams(seams), m_folderFD(folderFD), m_folder(std::move(folder)), m_journal(std::move(journal)),
          m_fileName(journalFileName(m_journal)), m_recordName(m_journal.id + kRecordSuffix) {}

    CleanupExecutionJournal& journal() { return m_journal; }
    const CleanupExecutorSeams& seams() const { return m_seams; }

    Timestamp now() const { return m_seams.now ? m_seams.now() : Timestamp::now(); }

    void stepDone() {
        ++m_step;
        if (m_seams.afterStep) {
            m_seams.afterStep(m_step);
        }
    }

    // The first write: the journal, started, and its record with the plan, both durable before any
    // item is touched. Throws journalUnavailable (the record, when it cannot be made, is removed).
    void begin(const std::vector<RecordedPlanItem>& plan, bool copies, bool emptiesTrash) {
        write(true, false);
        try {
            m_record = UniqueFd(::openat(m_folderFD, m_recordName.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!m_record) {
                throw PlatformError("write", m_folder + "/" + m_recordName, errno);
            }
            Json head = Json::object();
            head["record"] = m_journal.id;
            head["planned"] = static_cast<std::int64_t>(plan.size());
            head["items"] = copies ? "copies" : "elements";
            head["emptiesTrash"] = emptiesTrash;
            std::string text = dumpCompact(head) + "\n";
            for (const RecordedPlanItem& item : plan) {
                Json line = Json::object();
                Json planned = Json::object();
                planned["id"] = item.id;
                journalpath::put(planned, "path", item.path);
                planned["device"] = item.device;
                planned["inode"] = item.inode;
                line["plan"] = std::move(planned);
                text += dumpCompact(line);
                text += '\n';
            }
            appendToRecord(text);
            if (::fsync(m_record.get()) != 0 || ::fsync(m_folderFD) != 0) {
                throw PlatformError("write", m_folder + "/" + m_recordName, errno);
            }
            m_lastSync = std::chrono::steady_clock::now();
        } catch (const std::exception& error) {
            // Nothing was touched: neither file is left to tell of a run that never began.
            m_record = UniqueFd();
            ::unlinkat(m_folderFD, m_recordName.c_str(), 0);
            ::unlinkat(m_folderFD, m_fileName.c_str(), 0);
            throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
        }
        stepDone();
    }

    // An item done: its entry, in memory and on record. Throws journalUnavailable.
    void recordEntry(CleanupJournalEntry entry) {
        record(recordEntryLine(entry));
        m_journal.entries.push_back(std::move(entry));
    }
    // An item of a trash passed over (gone since, or not the one confirmed).
    void recordSkip() { record("{\"skip\":true}\n"); }
    // The item a permanent deletion is about to rename aside.
    void recordHeldAside(const HeldAsideItem& held) {
        Json line = Json::object();
        line["heldAside"] = held.toJson();
        record(dumpCompact(line) + "\n");
    }

    // Throws journalUnavailable.
    void write(bool durable, bool countStep = true) {
        try {
            const std::string_view bytes = m_encoding.encode(m_journal);
            platform::atomicWriteFileAt(m_folderFD, m_folder, m_fileName, bytes, durable, m_seams.fileOperations);
        } catch (const std::exception& error) {
            throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
        }
        if (countStep) {
            stepDone();
        }
    }

    // The final state: status from the entries, the end time, a durable write of the whole journal;
    // then its record goes, which the journal now holds.
    void finish() {
        m_journal.status = finalStatus(m_journal.entries);
        m_journal.completedAt = now();
        write(true);
        if (m_record) {
            m_record = UniqueFd();
            ::unlinkat(m_folderFD, m_recordName.c_str(), 0);
        }
    }

private:
    void appendToRecord(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = m_seams.fileOperations.write
                                  ? m_seams.fileOperations.write(m_record.get(), bytes.data(), bytes.size())
                                  : ::write(m_record.get(), bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw PlatformError("write", m_folder + "/" + m_recordName, n < 0 ? errno : EIO);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void record(std::string_view line) {
        try {
            appendToRecord(line);
            const auto now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - m_lastSync).count() >= kRecordSyncSeconds) {
                if (::fdatasync(m_record.get()) != 0) {
                    throw PlatformError("write", m_folder + "/" + m_recordName, errno);
                }
                m_lastSync = now;
            }
        } catch (const std::exception& error) {
            throw CleanupExecutionError::journalUnavailable(cleanupFailureText(error));
        }
        stepDone();
    }

    const CleanupExecutorSeams& m_seams;
    int m_folderFD;
    std::string m_folder;
    CleanupExecutionJournal m_journal;
    std::string m_fileName;
    std::string m_recordName;
    UniqueFd m_record;
    std::chrono::steady_clock::time_point m_lastSync;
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

// An error whose item could not be put back: the message says where it lies.
[[noreturn]] void failHeldAside(const std::exception& error, const std::string& where) {
    throw Error(cleanupFailureText(error) + std::string(kHeldAsidePrefix) + text::shownPath(where));
}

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
// left there; it holds one item at a time. Each item removed is one line of the record, each item
// passed over one too: a trash of n items costs O(n) journal bytes, not one rewrite per item, and a
// run cut short leaves word of every item it removed. A run that removed nothing ends failed, saying
// so.
CleanupExecutionJournal emptyTrash(Run& run, const PreparedCleanupOperation& operation, const TrashContents& trash) {
    const auto entryFor = [&](std::string path) {
        return CleanupJournalEntry{.id = operation.id,
                                   .originalPath = std::move(path),
                                   .trashedPath = std::nullopt,
                                   .symbolicLinkCreated = false,
                                   .errorMessage = std::nullopt,
                                   .keptOtherFileSystems = std::nullopt};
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
        // The private folder is none of the user's business: the trash is what cannot be emptied,
        // for the cause the system gave (EROFS on a read-only snapshot, not a word of its own).
        return endWithFailure(run, entryFor(filesPath), PlatformError("empty trash", trash.folder, errno));
    }
    const UniqueFd aside(::openat(trashFD.get(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ItemIdentity asideIdentity;
    if (!aside || platform::readItemIdentity(aside.get(), "", asideIdentity) != 0) {
        const int error = errno;
        ::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR);
        return endWithFailure(run, entryFor(filesPath), PlatformError("empty trash", trash.folder, error));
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
    for (const ConfirmedTrashItem& item : trash.items) {
        const char* name = item.name.c_str();
        CleanupJournalEntry entry = entryFor(filesPath + "/" + item.name);
        if (run.seams().beforeAct) {
            run.seams().beforeAct(entry.originalPath);
        }
        // Into the private folder, made empty just now and holding one item at a time: its name
        // there is free, also where the file system refuses RENAME_NOREPLACE and it is checked.
        const std::int64_t movedFrom = platform::fileClockNanoseconds();
        if (platform::renameNoReplace(filesFD.get(), name, aside.get(), name) != 0) {
            if (errno == ENOENT) {
                run.recordSkip(); // gone since it was confirmed: nothing of it to remove
                continue;
            }
            const PlatformError error("move aside", entry.originalPath, errno);
            dropAside();
            return endWithFailure(run, std::move(entry), error);
        }
        run.stepDone();
        if (run.seams().afterMove) {
            run.seams().afterMove(asidePath + "/" + item.name);
        }
        // Back into files/, never over what stands there now; when its name was taken meanwhile, it
        // stays in the private folder, which the journal names. Its own name, no private one: where
        // the file system refuses RENAME_NOREPLACE it is checked free just before.
        const auto putBack = [&](const std::exception& error) {
            if (platform::renameNoReplace(aside.get(), name, filesFD.get(), name) != 0) {
                failHeldAside(error, asidePath + "/" + item.name);
            }
        };
        try {
            ItemIdentity live;
            if (platform::readItemIdentity(aside.get(), name, live) != 0 ||
                !arrivedAsConfirmed(live, item.identity, movedFrom)) {
                // Not the item confirmed (it came under this name after the plan): it stays.
                if (platform::renameNoReplace(aside.get(), name, filesFD.get(), name) != 0) {
                    failHeldAside(PlatformError("move back", entry.originalPath, errno), asidePath + "/" + item.name);
                }
                run.recordSkip();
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
        run.recordEntry(std::move(entry));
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
        text,         // the whole file, a journal of a run left unfinished, to be parsed
        finished,     // a finished journal: nothing to settle
        notAJournal,  // not a regular file (a link, a FIFO, a folder): left as it is
        notRead,      // a regular file too large, failing a read, or no journal (JournalShape): left as
                      // it is, and said so
        notPermitted, // a regular file its rights close to us: left as it is, and said so
    };
    Kind kind = Kind::notAJournal;
    std::string text;
    struct stat facts {}; // of the regular file read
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
    out.facts = facts;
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
    // Checked a piece at a time and the pieces dropped: a file that fails costs one read of it up to
    // where it shows it, in memory no more than a piece. Only a journal left unfinished is read again
    // whole, for its document, and checked again as it then stands.
    JournalShape shape(facts.st_size);
    std::string piece = std::move(out.text);
    out.text.clear();
    std::size_t read = piece.size();
    while (true) {
        if (!shape.feed(piece)) {
            out.text.clear();
            out.text.shrink_to_fit();
            return out;
        }
        // One byte past the bound tells a file grown since fstat.
        if (read > static_cast<std::size_t>(kMaximumJournalBytes)) {
            return out;
        }
        piece.clear();
        const std::size_t limit = std::min(kJournalReadStep, static_cast<std::size_t>(kMaximumJournalBytes) + 1 - read);
        if (const int error = readUpTo(file.get(), piece, limit); error != 0) {
            return failedRead(error);
        }
        if (piece.empty()) {
            break;
        }
        read += piece.size();
    }
    // A text cut short is no journal either; a finished one needs no document.
    if (!shape.passed() || !shape.isUnfinished()) {
        out.kind = shape.passed() ? JournalFile::Kind::finished : JournalFile::Kind::notRead;
        return out;
    }
    piece = {};
    if (::lseek(file.get(), 0, SEEK_SET) != 0) {
        return failedRead(errno);
    }
    if (const int error = readUpTo(file.get(), out.text, static_cast<std::size_t>(kMaximumJournalBytes) + 1);
        error != 0) {
        return failedRead(error);
    }
    JournalShape again(facts.st_size);
    if (out.text.size() != read || !again.feed(out.text) || !again.passed() || !again.isUnfinished()) {
        out.text.clear();
        out.text.shrink_to_fit();
        return out; // changed between the reads: left as it is, and said so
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
                                              text::shownPath(held->heldAsidePath),
                              .keptOtherFileSystems = std::nullopt};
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
    // Each under its own name in files/, checked free just before where the file system refuses
    // RENAME_NOREPLACE; an item whose name was taken stays where the journal names.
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
                              .errorMessage = std::nullopt,
                              .keptOtherFileSystems = std::nullopt};
    const auto isTheItem = [&](int folderFD, const std::string& name) {
        ItemIdentity live;
        return platform::readItemIdentity(folderFD, name.c_str(), live) == 0 &&
               live.device == static_cast<std::uint64_t>(held->device) &&
               live.inode == static_cast<std::uint64_t>(held->inode) &&
               (!held->type || *held->type == toWire(live.type));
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
               // Its own name, checked free just before where the flag is refused.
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

// A record is read only up to this size: a plan of 500,000 items with long paths stays below it.
constexpr std::int64_t kMaximumRecordBytes = std::int64_t{1} << 30;
// No line a run writes is longer: an entry names at most two paths and an error text.
constexpr std::size_t kMaximumRecordLine = std::size_t{256} << 10;
// The file beside the journals that remembers those refused once, so each is named once.
constexpr const char* kRefusedJournalsName = "refused-journals";
constexpr std::int64_t kMaximumRefusedBytes = std::int64_t{1} << 20;

// What the record beside a journal left unfinished holds.
struct ReadRecord {
    enum class State { absent, refused, read };
    State state = State::absent;
    std::int64_t planned = 0;
    bool copies = false;
    bool emptiesTrash = false;
    std::vector<RecordedPlanItem> plan;
    std::vector<CleanupJournalEntry> entries;
    std::size_t taken = 0;                  // items of the plan the run took up: each an entry or a skip
    std::optional<HeldAsideItem> heldAside; // named by the last line, not followed by its entry
};

// The record `journalID`.record in the journal folder, read line by line: a regular file of at most
// kMaximumRecordBytes whose first line names the journal, followed by at most its plan's count of
// plan lines and then facts of a run, each line short and one this system writes. Anything else is
// refused whole: a record is folded into its journal only when every line of it is one a run writes.
ReadRecord readRecord(int folderFD, const std::string& journalID) {
    ReadRecord out;
    const std::string name = journalID + kRecordSuffix;
    const UniqueFd file(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        struct stat facts {};
        out.state = errno == ENOENT && ::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0
                        ? ReadRecord::State::absent
                        : ReadRecord::State::refused;
        return out;
    }
    out.state = ReadRecord::State::refused;
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > kMaximumRecordBytes) {
        return out;
    }
    std::size_t lineNumber = 0;
    std::size_t planLines = 0;
    std::size_t skips = 0;
    const auto takeLine = [&](std::string_view line) -> bool {
        ++lineNumber;
        Json json;
        try {
            json = parseJson(line);
            if (!json.is_object() || json.size() != 1) {
                return false;
            }
            if (lineNumber == 1) {
                return false; // the head has several keys: handled below
            }
            if (const auto plan = json.find("plan"); plan != json.end()) {
                if (planLines >= static_cast<std::size_t>(out.planned) || lineNumber != planLines + 2) {
                    return false;
                }
                ++planLines;
                RecordedPlanItem item{.id = plan->at("id").get<std::string>(),
                                      .path = journalpath::required(*plan, "path"),
                                      .device = plan->at("device").get<std::int64_t>(),
                                      .inode = plan->at("inode").get<std::int64_t>()};
                if (item.id.empty() || item.path.empty()) {
                    return false;
                }
                out.plan.push_back(std::move(item));
                return true;
            }
            if (planLines != static_cast<std::size_t>(out.planned)) {
                return false;
            }
            if (const auto entry = json.find("entry"); entry != json.end()) {
                CleanupJournalEntry value = CleanupJournalEntry::fromJson(*entry);
                if (value.id.empty() || value.originalPath.empty() ||
                    out.entries.size() >= JournalShape::kMaximumEntries) {
                    return false;
                }
                out.entries.push_back(std::move(value));
                out.heldAside.reset();
                return true;
            }
            if (json.contains("heldAside")) {
                out.heldAside = HeldAsideItem::fromJson(json.at("heldAside"));
                return true;
            }
            if (json.contains("skip")) {
                ++skips;
                return skips <= static_cast<std::size_t>(out.planned);
            }
        } catch (const std::exception&) {
        }
        return false;
    };
    const auto takeHead = [&](std::string_view line) -> bool {
        ++lineNumber;
        try {
            const Json head = parseJson(line);
            out.planned = head.at("planned").get<std::int64_t>();
            out.copies = head.at("items").get<std::string>() == "copies";
            out.emptiesTrash = head.value("emptiesTrash", false);
            return head.at("record").get<std::string>() == journalID && out.planned >= 0 &&
                   out.planned <= static_cast<std::int64_t>(JournalShape::kMaximumEntries);
        } catch (const std::exception&) {
            return false;
        }
    };
    std::string pending;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return out;
        }
        if (n == 0) {
            break;
        }
        std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                pending.append(piece);
                if (pending.size() > kMaximumRecordLine) {
                    return out;
                }
                break;
            }
            pending.append(piece.substr(0, end));
            piece.remove_prefix(end + 1);
            if (pending.size() > kMaximumRecordLine || !(lineNumber == 0 ? takeHead(pending) : takeLine(pending))) {
                return out;
            }
            pending.clear();
        }
    }
    // A last line cut short by the end of the run is no fact; a record without its whole plan is none.
    if (lineNumber == 0 || planLines != static_cast<std::size_t>(out.planned)) {
        return out;
    }
    out.taken = out.entries.size() + skips;
    if (out.taken > static_cast<std::size_t>(out.planned)) {
        return out;
    }
    out.state = ReadRecord::State::read;
    return out;
}

// The trashes an item of `path` on `device` goes to: the home trash, and at the top of the item's
// file system its ".Trash/<uid>" and ".Trash-<uid>".
std::vector<std::string> trashesFor(const std::string& path, std::uint64_t device) {
    // The home trash as the move chose it, then the trashes at the top of the item's file system.
    std::vector<std::string> out{platform::homeTrashFolder()};
    std::string top = path;
    while (true) {
        const std::size_t slash = top.rfind('/');
        if (slash == std::string::npos || top.size() <= 1) {
            break;
        }
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        struct stat facts {};
        if (::lstat(parent.c_str(), &facts) != 0 || facts.st_dev != device) {
            break;
        }
        top = parent;
        if (top == "/") {
            break;
        }
    }
    if (top != path) {
        const std::string uid = std::to_string(::geteuid());
        const std::string base = top == "/" ? "" : top;
        out.push_back(base + "/.Trash/" + uid);
        out.push_back(base + "/.Trash-" + uid);
    }
    return out;
}

// The items of the trashes a settling looks into, by inode, each trash listed once.
class TrashLookup {
public:
    // Where the item (device and inode) lies in one of `trashes`, under files/ with its info/
    // record beside it; absent when it lies in none.
    std::optional<std::string> find(const std::vector<std::string>& trashes, std::uint64_t device,
                                    std::uint64_t inode) {
        for (const std::string& trash : trashes) {
            Listing& listing = listed(trash);
            const auto [first, last] = listing.byInode.equal_range(inode);
            for (auto match = first; match != last; ++match) {
                struct stat facts {};
                struct stat info {};
                if (listing.files &&
                    ::fstatat(listing.files.get(), match->second.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                    facts.st_dev == device && facts.st_ino == inode && listing.info &&
                    ::fstatat(listing.info.get(), (match->second + ".trashinfo").c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
                        0 &&
                    S_ISREG(info.st_mode)) {
                    return trash + "/files/" + match->second;
                }
            }
        }
        return std::nullopt;
    }

private:
    struct Listing {
        UniqueFd files;
        UniqueFd info;
        std::unordered_multimap<std::uint64_t, std::string> byInode;
    };
    Listing& listed(const std::string& trash) {
        auto found = m_listings.find(trash);
        if (found != m_listings.end()) {
            return found->second;
        }
        Listing& listing = m_listings[trash];
        const UniqueFd folder(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            return listing;
        }
        listing.files = UniqueFd(::openat(folder.get(), "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        listing.info = UniqueFd(::openat(folder.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int listedFD = listing.files ? ::fcntl(listing.files.get(), F_DUPFD_CLOEXEC, 0) : -1;
        if (DIR* entries = listedFD >= 0 ? ::fdopendir(listedFD) : nullptr) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    listing.byInode.emplace(entry->d_ino, std::string(name));
                }
            }
            ::closedir(entries);
        } else if (listedFD >= 0) {
            ::close(listedFD);
        }
        return listing;
    }
    std::unordered_map<std::string, Listing> m_listings;
};

// The items of the plan a run cut short had done after its record's last line, from `next` on, as
// entries: a run takes them in order, so they are the next ones gone from their place: for a trash
// emptied, gone from its files/ (their .trashinfo goes too); for a move into the trash or a link,
// lying in the trash under their .trashinfo. Stops at the first still in place (or not found where
// the run puts it). Returns how many it found.
std::size_t findItemsDone(const CleanupExecutionJournal& journal, const ReadRecord& record, std::size_t next,
                          std::vector<CleanupJournalEntry>& found) {
    std::size_t count = 0;
    TrashLookup lookup;
    for (std::size_t i = next; i < record.plan.size(); ++i) {
        const RecordedPlanItem& item = record.plan[i];
        CleanupJournalEntry entry{.id = item.id,
                                  .originalPath = item.path,
                                  .trashedPath = std::nullopt,
                                  .symbolicLinkCreated = false,
                                  .errorMessage = std::nullopt,
                                  .keptOtherFileSystems = std::nullopt};
        std::string name;
        const UniqueFd folder = platform::openParentNoFollow(item.path, name);
        if (!folder) {
            break;
        }
        struct stat facts {};
        const bool present = ::fstatat(folder.get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
        if (record.emptiesTrash) {
            if (present || errno != ENOENT) {
                break;
            }
            // Its record goes with it, as the run would have removed it.
            std::string filesName;
            const std::string filesPath = item.path.substr(0, item.path.size() - name.size() - 1);
            const UniqueFd trash = platform::openParentNoFollow(filesPath, filesName);
            const UniqueFd info(trash ? ::openat(trash.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1);
            if (info) {
                ::unlinkat(info.get(), (name + ".trashinfo").c_str(), 0);
            }
        } else {
            if (present && facts.st_dev == static_cast<dev_t>(item.device) &&
                facts.st_ino == static_cast<ino_t>(item.inode)) {
                break; // still in place: never taken up
            }
            const auto trashed =
                lookup.find(trashesFor(item.path, static_cast<std::uint64_t>(item.device)),
                            static_cast<std::uint64_t>(item.device), static_cast<std::uint64_t>(item.inode));
            if (!trashed) {
                break;
            }
            entry.trashedPath = *trashed;
            if (journal.method == CleanupExecutionMethod::replaceWithSymbolicLink && present &&
                S_ISLNK(facts.st_mode)) {
                std::string target(4096, '\0');
                const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
                entry.symbolicLinkCreated =
                    length >= 0 && std::string_view(target.data(), static_cast<std::size_t>(length)) ==
                                       std::string_view(journal.canonicalPath);
            }
        }
        found.push_back(std::move(entry));
        ++count;
    }
    return count;
}

// The files settling refused before and has named once, by device, inode, size and modification
// time: while a file stays as it was, it is not named again.
struct RefusedKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const RefusedKey&) const = default;
    bool operator<(const RefusedKey& other) const {
        return std::tie(device, inode, size, modifiedNanoseconds) <
               std::tie(other.device, other.inode, other.size, other.modifiedNanoseconds);
    }
};

RefusedKey refusedKeyOf(const struct stat& facts) {
    return RefusedKey{.device = static_cast<std::uint64_t>(facts.st_dev),
                      .inode = static_cast<std::uint64_t>(facts.st_ino),
                      .size = static_cast<std::int64_t>(facts.st_size),
                      .modifiedNanoseconds =
                          static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec};
}

// The remembered keys: a small regular file of lines "device inode size mtime"; anything else counts
// as none remembered (every refused file is named again, which is the safe side).
std::vector<RefusedKey> readRefused(int folderFD) {
    std::vector<RefusedKey> out;
    const UniqueFd file(::openat(folderFD, kRefusedJournalsName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > kMaximumRefusedBytes) {
        return out;
    }
    std::string text;
    if (readUpTo(file.get(), text, static_cast<std::size_t>(kMaximumRefusedBytes)) != 0) {
        return out;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        RefusedKey key;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long modified = 0;
        const std::string line = text.substr(at, end - at);
        if (std::sscanf(line.c_str(), "%llu %llu %lld %lld", &device, &inode, &size, &modified) == 4) {
            key = RefusedKey{.device = device, .inode = inode, .size = size, .modifiedNanoseconds = modified};
            out.push_back(key);
        }
        at = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

void writeRefused(int folderFD, const std::string& journalDirectory, const std::vector<RefusedKey>& keys,
                  const CleanupExecutorSeams& seams) {
    if (keys.empty()) {
        ::unlinkat(folderFD, kRefusedJournalsName, 0);
        return;
    }
    std::string text;
    for (const RefusedKey& key : keys) {
        text += std::to_string(key.device) + ' ' + std::to_string(key.inode) + ' ' + std::to_string(key.size) + ' ' +
                std::to_string(key.modifiedNanoseconds) + '\n';
    }
    try {
        platform::atomicWriteFileAt(folderFD, journalDirectory, kRefusedJournalsName, text, false,
                                    seams.fileOperations);
    } catch (const std::exception&) {
        // Unwritten: the files are named again next time, which loses nothing.
    }
}

// Journals of runs cut short: the record beside each is folded in, what the run did since its last
// line is found, an item held under a private name is put back (or its place reported), and the
// journal ends as a failed operation ends a run. Everything goes through `folderFD`, the journal
// folder opened without following a link; `journalDirectory` only names it.
std::vector<SettledItem> settleJournals(int folderFD, const std::string& journalDirectory,
                                        const CleanupExecutorSeams& seams) {
    std::vector<SettledItem> settled;
    std::vector<std::string> names;
    std::unordered_set<std::string> records; // the records beside journals, by file name
    // A listing of its own: closedir closes the descriptor it lists.
    const int listed = ::fcntl(folderFD, F_DUPFD_CLOEXEC, 0);
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kJournalPrefix) && name.ends_with(kJournalSuffix)) {
                names.emplace_back(name);
            } else if (name.starts_with(kJournalPrefix) && name.ends_with(kRecordSuffix)) {
                records.emplace(name);
            }
        }
        ::closedir(listing);
    } else if (listed >= 0) {
        ::close(listed);
    }
    std::sort(names.begin(), names.end());
    const std::vector<RefusedKey> refusedBefore = readRefused(folderFD);
    std::vector<RefusedKey> refusedNow;
    // A file refused is named the first time only, while it stays as it was.
    const auto leftAlone = [&](const struct stat& facts, std::string journalID, std::string originalPath,
                               std::string heldAsidePath) {
        const RefusedKey key = refusedKeyOf(facts);
        refusedNow.push_back(key);
        if (std::binary_search(refusedBefore.begin(), refusedBefore.end(), key)) {
            return;
        }
        settled.push_back(SettledItem{.journalID = std::move(journalID),
                                      .originalPath = std::move(originalPath),
                                      .heldAsidePath = std::move(heldAsidePath),
                                      .outcome = SettledItem::Outcome::leftAlone});
    };
    for (const std::string& name : names) {
        // Refused before and unchanged since: not read again, nor named again.
        if (struct stat facts{}; !refusedBefore.empty() &&
                                 ::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 S_ISREG(facts.st_mode) &&
                                 std::binary_search(refusedBefore.begin(), refusedBefore.end(), refusedKeyOf(facts))) {
            refusedNow.push_back(refusedKeyOf(facts));
            continue;
        }
        const JournalFile file = readJournalFile(folderFD, name);
        const std::string fileID = name.substr(0, name.size() - std::string_view(kJournalSuffix).size());
        if (file.kind == JournalFile::Kind::notRead) {
            leftAlone(file.facts, fileID, "", "");
        } else if (file.kind == JournalFile::Kind::notPermitted) {
            settled.push_back(SettledItem{.journalID = fileID,
                                          .originalPath = "",
                                          .heldAsidePath = "",
                                          .outcome = SettledItem::Outcome::notPermitted});
        } else if (file.kind == JournalFile::Kind::finished && records.contains(fileID + kRecordSuffix)) {
            // Its record, had the run ended between its last write and removing it, is in it now.
            ::unlinkat(folderFD, (fileID + kRecordSuffix).c_str(), 0);
        }
        if (file.kind != JournalFile::Kind::text) {
            continue;
        }
        CleanupExecutionJournal journal;
        try {
            journal = CleanupExecutionJournal::fromJson(parseJson(file.text));
        } catch (const std::exception&) {
            leftAlone(file.facts, fileID, "", ""); // not one this system wrote whole: left as it is, and said so
            continue;
        }
        // Finished, whatever the head showed: settled once, never again.
        if (journal.completedAt || journal.status != CleanupExecutionStatus::started) {
            continue;
        }
        const std::string heldOriginal = journal.heldAside ? journal.heldAside->originalPath : "";
        const std::string heldPath = journal.heldAside ? journal.heldAside->heldAsidePath : "";
        if (journalFileName(journal) != name) {
            // Another run's journal under this name: nothing it names is moved from here.
            leftAlone(file.facts, fileID, heldOriginal, heldPath);
            continue;
        }
        if (journal.heldAside && journal.heldAside->type != kHeldContentsType &&
            !heldAsByThisSystem(*journal.heldAside)) {
            // Not a private name the executor gives, or in another folder: nothing there is moved.
            leftAlone(file.facts, journal.id, heldOriginal, heldPath);
            continue;
        }
        ReadRecord record = readRecord(folderFD, journal.id);
        if (record.state == ReadRecord::State::refused ||
            (record.heldAside && !heldAsByThisSystem(*record.heldAside))) {
            // A record this system did not write whole: neither it nor its journal is touched.
            leftAlone(file.facts, journal.id, heldOriginal, heldPath);
            continue;
        }
        std::vector<CleanupJournalEntry>& entries = journal.entries;
        entries.insert(entries.end(), std::make_move_iterator(record.entries.begin()),
                       std::make_move_iterator(record.entries.end()));
        std::size_t next = record.taken;
        std::optional<CleanupJournalEntry> closing;
        // The item a permanent deletion held aside (named in the record, or in the journal itself by
        // older runs), or the private folder of a trash being emptied.
        const bool fromRecord = record.heldAside.has_value();
        std::optional<HeldAsideItem>& held = fromRecord ? record.heldAside : journal.heldAside;
        const bool contents = held && held->type == kHeldContentsType;
        bool contentsBack = false;
        if (held) {
            SettledItem item{.journalID = journal.id,
                             .originalPath = held->originalPath,
                             .heldAsidePath = held->heldAsidePath,
                             .outcome = SettledItem::Outcome::restored};
            CleanupJournalEntry entry = settleHeldAside(held, item.outcome);
            contentsBack = contents && item.outcome == SettledItem::Outcome::restored;
            if (fromRecord && item.outcome == SettledItem::Outcome::gone) {
                // Under neither name after the run renamed it aside: the run removed it.
                entry.errorMessage.reset();
                entries.push_back(std::move(entry));
                ++next;
            } else {
                closing = std::move(entry);
            }
            // Items back in a trash's files/ are no news (the trash itself never moved), nor is an
            // item the run removed, which the run's own line counts.
            if (!contentsBack && !(fromRecord && item.outcome == SettledItem::Outcome::gone)) {
                settled.push_back(std::move(item));
            }
        }
        if (fromRecord && record.heldAside) {
            journal.heldAside = record.heldAside; // still under the private name: the journal says where
        }
        // A trash emptied: only once its private folder was named and is empty again. A permanent
        // deletion of other items names each before it moves it, so nothing else is to be found.
        if (record.state == ReadRecord::State::read &&
            (record.emptiesTrash ? contentsBack : journal.method != CleanupExecutionMethod::deletePermanently)) {
            next += findItemsDone(journal, record, next, entries);
        }
        if (!closing && (record.state != ReadRecord::State::read || next < record.plan.size())) {
            const bool named =
                record.state == ReadRecord::State::read && next < record.plan.size() && !record.emptiesTrash;
            closing = CleanupJournalEntry{.id = named ? record.plan[next].id : journal.actionID,
                                          .originalPath = named ? record.plan[next].path : journal.canonicalPath,
                                          .trashedPath = std::nullopt,
                                          .symbolicLinkCreated = false,
                                          .errorMessage = std::string(kInterruptedPrefix),
                                          .keptOtherFileSystems = std::nullopt};
            if (closing->id.empty()) {
                closing->id = journal.id;
            }
            if (closing->originalPath.empty()) {
                closing->originalPath = journalDirectory + "/" + name;
            }
        }
        if (closing) {
            entries.push_back(std::move(*closing));
        }
        journal.status = finalStatus(entries);
        journal.completedAt = seams.now ? seams.now() : Timestamp::now();
        std::int64_t done = 0;
        for (const CleanupJournalEntry& entry : entries) {
            done += entry.errorMessage ? 0 : 1;
        }
        settled.push_back(SettledItem{.journalID = journal.id,
                                      .originalPath = journal.canonicalPath,
                                      .heldAsidePath = "",
                                      .outcome = SettledItem::Outcome::interrupted,
                                      .method = journal.method,
                                      .itemsDone = done,
                                      .itemsPlanned = record.state == ReadRecord::State::read
                                                          ? std::optional<std::int64_t>(record.planned)
                                                          : std::nullopt,
                                      .copies = record.state == ReadRecord::State::read && record.copies});
        try {
            JournalEncoding encoding;
            platform::atomicWriteFileAt(folderFD, journalDirectory, name, encoding.encode(journal), true,
                                        seams.fileOperations);
            ::unlinkat(folderFD, (journal.id + kRecordSuffix).c_str(), 0);
        } catch (const std::exception&) {
            // Left unfinished: the next settling tries again, and the items are where the journal says.
        }
    }
    std::sort(refusedNow.begin(), refusedNow.end());
    refusedNow.erase(std::unique(refusedNow.begin(), refusedNow.end()), refusedNow.end());
    if (refusedNow != refusedBefore) {
        writeRefused(folderFD, journalDirectory, refusedNow, seams);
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
        (entry.errorMessage && !isPlainText(*entry.errorMessage)) || entry.keptOtherFileSystems) {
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
    const bool emptiesTrash = preparedPlan.emptiesTrash() && plan.targets.size() == 1;
    std::vector<RecordedPlanItem> recorded;
    if (emptiesTrash) {
        const TrashContents& trash = *preparedPlan.confirmation->trash;
        recorded.reserve(trash.items.size());
        for (const ConfirmedTrashItem& item : trash.items) {
            recorded.push_back(RecordedPlanItem{.id = plan.targets.front().operation->id,
                                                .path = trash.folder + "/files/" + item.name,
                                                .device = static_cast<std::int64_t>(item.identity.device),
                                                .inode = static_cast<std::int64_t>(item.identity.inode)});
        }
    } else {
        recorded.reserve(plan.targets.size());
        for (const Target& target : plan.targets) {
            recorded.push_back(RecordedPlanItem{.id = target.operation->id,
                                                .path = target.operation->originalPath,
                                                .device = static_cast<std::int64_t>(target.confirmed->item.device),
                                                .inode = static_cast<std::int64_t>(target.confirmed->item.inode)});
        }
    }
    run.begin(recorded, preparedPlan.verificationKind != CleanupVerificationKind::reclaimableDirectory, emptiesTrash);
    recorded = {};

    if (emptiesTrash) {
        return emptyTrash(run, *plan.targets.front().operation, *preparedPlan.confirmation->trash);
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
