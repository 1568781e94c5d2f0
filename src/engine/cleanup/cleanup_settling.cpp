#include "engine/cleanup/cleanup_settling.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "engine/cleanup/batch_run_fold.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_record.h"
#include "engine/cleanup/cleanup_run_texts.h"
#include "engine/cleanup/held_aside_settling.h"
#include "engine/cleanup/items_done.h"
#include "engine/cleanup/journal_encoding.h"
#include "engine/cleanup/journal_file.h"
#include "engine/cleanup/journal_folder.h"
#include "engine/cleanup/journal_leftovers.h"
#include "engine/platform/atomic_write.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/support/json.h"
#include "engine/support/unique_fd.h"

namespace quorvane::CleanupSettling {

namespace {

using namespace cleanuptexts;
using cleanuprecord::ReadRecord;
using journalfile::JournalFile;
using journalfile::RefusedKey;

// One journal's settling: the entries it gains and where its run stopped.
struct Folding {
    std::size_t next = 0; // the first item of the record's plan not yet accounted for
    std::optional<CleanupJournalEntry> closing;
    bool contentsBack = false; // a trash's private folder emptied back into files/
    bool stoppedHere = false;  // the last entry found says where the run stopped
};

std::string stemOf(const std::string& journalName) {
    return journalName.substr(0, journalName.size() - std::string_view(journalfolder::kJournalSuffix).size());
}

std::optional<CleanupExecutionJournal> decodedJournal(const std::string& text) {
    try {
        return CleanupExecutionJournal::fromJson(parseJson(text));
    } catch (const std::exception&) {
        return std::nullopt; // not one this system wrote whole
    }
}

bool allIn(const std::vector<RefusedKey>& keys, const std::vector<RefusedKey>& sorted) {
    return std::all_of(keys.begin(), keys.end(),
                       [&](const RefusedKey& key) { return std::binary_search(sorted.begin(), sorted.end(), key); });
}

// The trash an emptying's journal names, as it stands: this user's trash in use, or out of reach
// (an unmounted volume), where nothing will be touched. Any other folder is none a run empties.
bool isTrashOrOutOfReach(const std::string& trash) {
    struct stat facts {};
    if (::lstat(trash.c_str(), &facts) != 0) {
        return errno == ENOENT;
    }
    return platform::KnownTrashes::current().isTrashFolderNow(trash);
}

// The entries of `record` that `journal` does not hold (by id and path).
std::vector<CleanupJournalEntry> entriesOnlyIn(ReadRecord& record, const CleanupExecutionJournal& journal) {
    std::unordered_set<std::string> held;
    held.reserve(journal.entries.size());
    for (const CleanupJournalEntry& entry : journal.entries) {
        held.insert(entry.id + '\0' + entry.originalPath);
    }
    std::vector<CleanupJournalEntry> missing;
    for (CleanupJournalEntry& entry : record.entries) {
        if (!held.contains(entry.id + '\0' + entry.originalPath)) {
            missing.push_back(std::move(entry));
        }
    }
    return missing;
}

// Journals of runs cut short: the record beside each is folded in, what the run did since its last
// line is found, an item held under a private name is put back (or its place reported), and the
// journal ends as a failed operation ends a run. Everything goes through `folderFD`, the journal
// folder opened without following a link; `journalDirectory` only names it.
class Settling {
public:
    Settling(int folderFD, const std::string& journalDirectory, const CleanupExecutorSeams& seams)
        : m_folderFD(folderFD), m_directory(journalDirectory), m_seams(seams),
          m_refusedBefore(journalfile::readRefused(folderFD)), m_listing(journalfolder::list(folderFD)) {}

    std::vector<SettledItem> run() && {
        for (const std::string& name : m_listing.journals) {
            settleFile(name);
        }
        std::sort(m_refusedNow.begin(), m_refusedNow.end());
        m_refusedNow.erase(std::unique(m_refusedNow.begin(), m_refusedNow.end()), m_refusedNow.end());
        if (m_refusedNow != m_refusedBefore) {
            journalfile::writeRefused(m_folderFD, m_directory, m_refusedNow, m_seams.fileOperations);
        }
        return batchrunfold::fold(m_folderFD, m_listing.journals, std::move(m_settled));
    }

private:
    // The keys of a journal and of the record beside it, as they stand now.
    std::vector<RefusedKey> keysOf(const struct stat& journalFacts, const std::string& fileID) const {
        std::vector<RefusedKey> keys{journalfile::refusedKeyOf(journalFacts)};
        const std::string record = fileID + cleanuprecord::kRecordSuffix;
        struct stat facts {};
        if (m_listing.records.contains(record) &&
            ::fstatat(m_folderFD, record.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) {
            keys.push_back(journalfile::refusedKeyOf(facts));
        }
        return keys;
    }

    // A journal left as it is (and its record), named the first time only: one refused for what it
    // holds is remembered while it and its record stay as they are; one a read failed on is not (it
    // is read again next time, and named again).
    void leftAlone(const std::string& fileID, const struct stat& facts, bool remember, std::string originalPath = "",
                   std::string heldAsidePath = "") {
        const std::vector<RefusedKey> keys = keysOf(facts, fileID);
        if (remember) {
            m_refusedNow.insert(m_refusedNow.end(), keys.begin(), keys.end());
            if (allIn(keys, m_refusedBefore)) {
                return;
            }
        }
        m_settled.push_back(SettledItem{.journalID = fileID,
                                        .originalPath = std::move(originalPath),
                                        .heldAsidePath = std::move(heldAsidePath),
                                        .outcome = SettledItem::Outcome::leftAlone});
    }

    // Refused before and unchanged since, with its record: not read again, nor named again.
    bool refusedBefore(const std::string& name, const std::string& fileID) {
        struct stat facts {};
        if (m_refusedBefore.empty() || ::fstatat(m_folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(facts.st_mode)) {
            return false;
        }
        const std::vector<RefusedKey> keys = keysOf(facts, fileID);
        if (!allIn(keys, m_refusedBefore)) {
            return false;
        }
        m_refusedNow.insert(m_refusedNow.end(), keys.begin(), keys.end());
        return true;
    }

    void settleFile(const std::string& name) {
        const std::string fileID = stemOf(name);
        if (refusedBefore(name, fileID)) {
            return;
        }
        const JournalFile file = journalfile::readJournalFile(m_folderFD, name);
        switch (file.kind) {
        case JournalFile::Kind::notAJournal:
            return;
        case JournalFile::Kind::notPermitted:
            m_settled.push_back(SettledItem{.journalID = fileID,
                                            .originalPath = "",
                                            .heldAsidePath = "",
                                            .outcome = SettledItem::Outcome::notPermitted});
            return;
        case JournalFile::Kind::refused:
        case JournalFile::Kind::unreadable:
            leftAlone(fileID, file.facts, file.kind == JournalFile::Kind::refused);
            return;
        case JournalFile::Kind::finished:
            if (m_listing.records.contains(fileID + cleanuprecord::kRecordSuffix)) {
                foldIntoFinished(name, fileID, file.facts);
            }
            return;
        case JournalFile::Kind::text:
            break;
        }
        std::optional<CleanupExecutionJournal> journal = decodedJournal(file.text);
        if (!journal) {
            leftAlone(fileID, file.facts, true); // not one this system wrote whole: left as it is, and said so
        } else if (!journal->completedAt && journal->status == CleanupExecutionStatus::started) {
            settleUnfinished(*journal, file, name); // finished, whatever the head showed: settled once, never again
        }
    }

    // A record beside a finished journal: the run ended between its journal's last write and
    // removing it, or an older version finished the journal without it. Entries only the record
    // holds go into the journal first; then the record goes.
    void foldIntoFinished(const std::string& name, const std::string& fileID, const struct stat& facts) {
        ReadRecord record = cleanuprecord::readRecord(m_folderFD, fileID);
        if (record.state != ReadRecord::State::read) {
            if (record.state != ReadRecord::State::absent) {
                leftAlone(fileID, facts, record.state == ReadRecord::State::refused);
            }
            return;
        }
        const JournalFile whole = journalfile::readJournalFile(m_folderFD, name, true);
        std::optional<CleanupExecutionJournal> journal =
            whole.kind == JournalFile::Kind::finished ? decodedJournal(whole.text) : std::nullopt;
        if (!journal || journal->id != fileID) {
            leftAlone(fileID, facts, whole.kind != JournalFile::Kind::unreadable);
            return;
        }
        std::vector<CleanupJournalEntry> missing = entriesOnlyIn(record, *journal);
        if (!missing.empty()) {
            // Done before what ended the run: in front of its first entry with an error.
            std::vector<CleanupJournalEntry>& entries = journal->entries;
            const auto failed = std::find_if(entries.begin(), entries.end(),
                                             [](const CleanupJournalEntry& entry) { return entry.errorMessage; });
            entries.insert(failed, std::make_move_iterator(missing.begin()), std::make_move_iterator(missing.end()));
            journal->status = finalStatus(entries);
            try {
                JournalEncoding encoding;
                platform::atomicWriteFileAt(m_folderFD, m_directory, name, encoding.encode(*journal), true,
                                            m_seams.fileOperations);
            } catch (const std::exception&) {
                return; // the record stays: the next settling tries again
            }
        }
        ::unlinkat(m_folderFD, (fileID + cleanuprecord::kRecordSuffix).c_str(), 0);
    }

    // Whether what the journal and its record name is what their own run leaves. A trash's emptying
    // (its record says so, or the journal holds the trash's contents aside) is a permanent deletion
    // of the trash its journal names, a trash in use: every item of its plan lies in that trash's
    // files/ (the reader checks each is a single name there), the files/ it held is named, and its
    // only hold is the private folder beside that files/ (a record never holds one).
    bool trustedAsItsOwn(const CleanupExecutionJournal& journal, const ReadRecord& record) const {
        const auto holdsContents = [](const std::optional<HeldAsideItem>& held) {
            return held && held->type == kHeldContentsType;
        };
        const bool read = record.state == ReadRecord::State::read;
        if (!(read && record.emptiesTrash) && !holdsContents(journal.heldAside) && !holdsContents(record.heldAside)) {
            return true;
        }
        const std::string& trash = journal.canonicalPath;
        return !holdsContents(record.heldAside) && journal.method == CleanupExecutionMethod::deletePermanently &&
               trash.starts_with('/') && platform::lexicallyNormalized(trash) == trash &&
               (!read || (record.emptiesTrash && record.trashFolder == trash && record.files)) &&
               (!journal.heldAside || heldaside::isEmptyingHold(*journal.heldAside, trash)) &&
               isTrashOrOutOfReach(trash);
    }

    // A journal left started, decoded: settled only when it and its record are what their own run
    // leaves; else both are left as they are, and said so.
    void settleUnfinished(CleanupExecutionJournal& journal, const JournalFile& file, const std::string& name) {
        const std::string heldOriginal = journal.heldAside ? journal.heldAside->originalPath : "";
        const std::string heldPath = journal.heldAside ? journal.heldAside->heldAsidePath : "";
        const std::string fileID = stemOf(name);
        // Another run's journal under this name, or a held item under no private name a run gives (or
        // in another folder): nothing it names is moved from here.
        if (journalFileName(journal) != name ||
            (journal.heldAside && !heldaside::heldAsByThisSystem(*journal.heldAside))) {
            leftAlone(fileID, file.facts, true, heldOriginal, heldPath);
            return;
        }
        ReadRecord record = cleanuprecord::readRecord(m_folderFD, journal.id);
        if (record.state == ReadRecord::State::unreadable) {
            leftAlone(fileID, file.facts, false, heldOriginal, heldPath); // another time may read it
            return;
        }
        if (record.state == ReadRecord::State::refused ||
            (record.heldAside && !heldaside::heldAsByThisSystem(*record.heldAside)) ||
            !trustedAsItsOwn(journal, record)) {
            // A record or journal this system did not write as it stands: neither is touched.
            leftAlone(fileID, file.facts, true, heldOriginal, heldPath);
            return;
        }
        settleJournal(journal, record, name);
    }

    // The item a permanent deletion held aside (named in the record, or in the journal itself by
    // older runs), or the private folder of a trash being emptied.
    void settleHeld(CleanupExecutionJournal& journal, ReadRecord& record, Folding& folding) {
        const bool fromRecord = record.heldAside.has_value();
        std::optional<HeldAsideItem>& held = fromRecord ? record.heldAside : journal.heldAside;
        if (!held) {
            return;
        }
        const bool contents = held->type == kHeldContentsType;
        SettledItem item{.journalID = journal.id,
                         .originalPath = held->originalPath,
                         .heldAsidePath = held->heldAsidePath,
                         .outcome = SettledItem::Outcome::restored};
        CleanupJournalEntry entry = heldaside::settle(held, item.outcome);
        folding.contentsBack = contents && item.outcome == SettledItem::Outcome::restored;
        const bool removedByRun = fromRecord && item.outcome == SettledItem::Outcome::gone;
        if (removedByRun) {
            // Under neither name after the run renamed it aside: the run removed it.
            entry.errorMessage.reset();
            journal.entries.push_back(std::move(entry));
            ++folding.next;
        } else {
            folding.closing = std::move(entry);
        }
        // Items back in a trash's files/ are no news (the trash itself never moved), nor is an
        // item the run removed, which the run's own line counts.
        if (!folding.contentsBack && !removedByRun) {
            m_settled.push_back(std::move(item));
        }
        if (fromRecord && record.heldAside) {
            journal.heldAside = record.heldAside; // still under the private name: the journal says where
        }
    }

    // The entry saying where the run stopped, when nothing else closes it: the next item of its
    // plan; for a trash emptied, the trash; without a record to tell (a run of an older version),
    // the first item the run removed, else the folder it worked in. Never the kept copy, which a
    // run of copies names as its canonical path.
    CleanupJournalEntry stoppedAt(const CleanupExecutionJournal& journal, const ReadRecord& record, std::size_t next,
                                  const std::string& name) const {
        CleanupJournalEntry closing{.id = journal.actionID,
                                    .originalPath =
                                        std::string(platform::deletingLastPathComponent(journal.canonicalPath)),
                                    .trashedPath = std::nullopt,
                                    .symbolicLinkCreated = false,
                                    .errorMessage = std::string(kInterruptedPrefix),
                                    .keptOtherFileSystems = std::nullopt};
        if (record.state == ReadRecord::State::read && next < record.plan.size()) {
            closing.id = record.plan[next].id;
            closing.originalPath = record.emptiesTrash ? journal.canonicalPath : record.plan[next].path;
        } else if (!journal.entries.empty()) {
            closing.id = journal.entries.front().id;
            closing.originalPath = journal.entries.front().originalPath;
        }
        if (closing.id.empty()) {
            closing.id = journal.id;
        }
        if (closing.originalPath.empty()) {
            closing.originalPath = m_directory + "/" + name;
        }
        return closing;
    }

    void settleJournal(CleanupExecutionJournal& journal, ReadRecord& record, const std::string& name) {
        // The record's entries first (a run of this version writes none into its journal until the end).
        std::vector<CleanupJournalEntry>& entries = journal.entries;
        if (entries.empty()) {
            entries = std::move(record.entries);
        } else {
            entries.insert(entries.end(), std::make_move_iterator(record.entries.begin()),
                           std::make_move_iterator(record.entries.end()));
        }
        Folding folding;
        folding.next = record.taken;
        settleHeld(journal, record, folding);
        // A trash emptied: only once its private folder was named and is empty again. A permanent
        // deletion of other items names each before it moves it, so nothing else is to be found.
        if (record.state == ReadRecord::State::read &&
            (record.emptiesTrash ? folding.contentsBack
                                 : journal.method != CleanupExecutionMethod::deletePermanently)) {
            const itemsdone::Found found = itemsdone::find(journal, record, folding.next, entries);
            folding.next += found.count;
            folding.stoppedHere = found.stoppedHere;
        }
        if (!folding.closing && !folding.stoppedHere &&
            (record.state != ReadRecord::State::read || folding.next < record.plan.size())) {
            folding.closing = stoppedAt(journal, record, folding.next, name);
        }
        if (folding.closing) {
            entries.push_back(std::move(*folding.closing));
        }
        close(journal, record, name);
    }

    // The journal's end: a final status, an end time, its whole text; then its record goes.
    void close(CleanupExecutionJournal& journal, const ReadRecord& record, const std::string& name) {
        journal.status = finalStatus(journal.entries);
        journal.completedAt = m_seams.now ? m_seams.now() : Timestamp::now();
        std::int64_t done = 0;
        for (const CleanupJournalEntry& entry : journal.entries) {
            done += entry.errorMessage ? 0 : 1;
        }
        const bool read = record.state == ReadRecord::State::read;
        m_settled.push_back(
            SettledItem{.journalID = journal.id,
                        .originalPath = journal.canonicalPath,
                        .heldAsidePath = "",
                        .outcome = SettledItem::Outcome::interrupted,
                        .method = journal.method,
                        .itemsDone = done,
                        .itemsPlanned = read ? std::optional<std::int64_t>(record.planned) : std::nullopt,
                        .copies = read && record.copies,
                        .batchRun = journal.batchRun});
        try {
            JournalEncoding encoding;
            platform::atomicWriteFileAt(m_folderFD, m_directory, name, encoding.encode(journal), true,
                                        m_seams.fileOperations);
            ::unlinkat(m_folderFD, (journal.id + cleanuprecord::kRecordSuffix).c_str(), 0);
        } catch (const std::exception&) {
            // Left unfinished: the next settling tries again, and the items are where the journal says.
        }
    }

    int m_folderFD;
    const std::string& m_directory;
    const CleanupExecutorSeams& m_seams;
    std::vector<SettledItem> m_settled;
    std::vector<RefusedKey> m_refusedBefore;
    journalfolder::Listing m_listing;
    std::vector<RefusedKey> m_refusedNow;
};

} // namespace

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
        journalleftovers::removeUnfinishedWrites(folder.get());
        return Settling(folder.get(), journalDirectory, seams).run();
    }
    return {};
}

} // namespace quorvane::CleanupSettling
