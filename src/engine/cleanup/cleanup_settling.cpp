#include "engine/cleanup/cleanup_settling.h"

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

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

// Journals of runs cut short: the record beside each is folded in, what the run did since its last
// line is found, an item held under a private name is put back (or its place reported), and the
// journal ends as a failed operation ends a run. Everything goes through `folderFD`, the journal
// folder opened without following a link; `journalDirectory` only names it.
class Settling {
public:
    Settling(int folderFD, const std::string& journalDirectory, const CleanupExecutorSeams& seams)
        : m_folderFD(folderFD), m_directory(journalDirectory), m_seams(seams),
          m_refusedBefore(journalfile::readRefused(folderFD)) {}

    std::vector<SettledItem> run() && {
        const journalfolder::Listing listing = journalfolder::list(m_folderFD);
        for (const std::string& name : listing.journals) {
            settleFile(name, listing);
        }
        std::sort(m_refusedNow.begin(), m_refusedNow.end());
        m_refusedNow.erase(std::unique(m_refusedNow.begin(), m_refusedNow.end()), m_refusedNow.end());
        if (m_refusedNow != m_refusedBefore) {
            journalfile::writeRefused(m_folderFD, m_directory, m_refusedNow, m_seams.fileOperations);
        }
        return batchrunfold::fold(m_folderFD, listing.journals, std::move(m_settled));
    }

private:
    // A file refused is named the first time only, while it stays as it was.
    void leftAlone(const struct stat& facts, std::string journalID, std::string originalPath,
                   std::string heldAsidePath) {
        const RefusedKey key = journalfile::refusedKeyOf(facts);
        m_refusedNow.push_back(key);
        if (std::binary_search(m_refusedBefore.begin(), m_refusedBefore.end(), key)) {
            return;
        }
        m_settled.push_back(SettledItem{.journalID = std::move(journalID),
                                        .originalPath = std::move(originalPath),
                                        .heldAsidePath = std::move(heldAsidePath),
                                        .outcome = SettledItem::Outcome::leftAlone});
    }

    // Refused before and unchanged since: not read again, nor named again.
    bool refusedBefore(const std::string& name) {
        struct stat facts {};
        if (m_refusedBefore.empty() || ::fstatat(m_folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(facts.st_mode) ||
            !std::binary_search(m_refusedBefore.begin(), m_refusedBefore.end(), journalfile::refusedKeyOf(facts))) {
            return false;
        }
        m_refusedNow.push_back(journalfile::refusedKeyOf(facts));
        return true;
    }

    // The journal of a run left unfinished in `name`, decoded; none for every other file, each
    // reported as its kind asks.
    std::optional<CleanupExecutionJournal> unfinishedJournal(const std::string& name, const JournalFile& file,
                                                             const journalfolder::Listing& listing) {
        const std::string fileID = name.substr(0, name.size() - std::string_view(journalfolder::kJournalSuffix).size());
        if (file.kind == JournalFile::Kind::notRead) {
            leftAlone(file.facts, fileID, "", "");
        } else if (file.kind == JournalFile::Kind::notPermitted) {
            m_settled.push_back(SettledItem{.journalID = fileID,
                                            .originalPath = "",
                                            .heldAsidePath = "",
                                            .outcome = SettledItem::Outcome::notPermitted});
        } else if (file.kind == JournalFile::Kind::finished &&
                   listing.records.contains(fileID + cleanuprecord::kRecordSuffix)) {
            // Its record, had the run ended between its last write and removing it, is in it now.
            ::unlinkat(m_folderFD, (fileID + cleanuprecord::kRecordSuffix).c_str(), 0);
        }
        if (file.kind != JournalFile::Kind::text) {
            return std::nullopt;
        }
        CleanupExecutionJournal journal;
        try {
            journal = CleanupExecutionJournal::fromJson(parseJson(file.text));
        } catch (const std::exception&) {
            leftAlone(file.facts, fileID, "", ""); // not one this system wrote whole: left as it is, and said so
            return std::nullopt;
        }
        // Finished, whatever the head showed: settled once, never again.
        if (journal.completedAt || journal.status != CleanupExecutionStatus::started) {
            return std::nullopt;
        }
        return journal;
    }

    void settleFile(const std::string& name, const journalfolder::Listing& listing) {
        if (refusedBefore(name)) {
            return;
        }
        const JournalFile file = journalfile::readJournalFile(m_folderFD, name);
        std::optional<CleanupExecutionJournal> journal = unfinishedJournal(name, file, listing);
        if (!journal) {
            return;
        }
        const std::string heldOriginal = journal->heldAside ? journal->heldAside->originalPath : "";
        const std::string heldPath = journal->heldAside ? journal->heldAside->heldAsidePath : "";
        if (journalFileName(*journal) != name) {
            // Another run's journal under this name: nothing it names is moved from here.
            leftAlone(file.facts, name.substr(0, name.size() - 5), heldOriginal, heldPath);
            return;
        }
        if (journal->heldAside && !heldaside::heldAsByThisSystem(*journal->heldAside)) {
            // Not a private name a run gives, or in another folder: nothing there is moved.
            leftAlone(file.facts, journal->id, heldOriginal, heldPath);
            return;
        }
        ReadRecord record = cleanuprecord::readRecord(m_folderFD, journal->id);
        if (record.state == ReadRecord::State::refused ||
            (record.heldAside && !heldaside::heldAsByThisSystem(*record.heldAside))) {
            // A record this system did not write whole: neither it nor its journal is touched.
            leftAlone(file.facts, journal->id, heldOriginal, heldPath);
            return;
        }
        settleJournal(*journal, record, name);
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

    // The entry saying where the run stopped, when nothing else closes it.
    CleanupJournalEntry stoppedAt(const CleanupExecutionJournal& journal, const ReadRecord& record, std::size_t next,
                                  const std::string& name) const {
        const bool named = record.state == ReadRecord::State::read && next < record.plan.size() && !record.emptiesTrash;
        CleanupJournalEntry closing{.id = named ? record.plan[next].id : journal.actionID,
                                    .originalPath = named ? record.plan[next].path : journal.canonicalPath,
                                    .trashedPath = std::nullopt,
                                    .symbolicLinkCreated = false,
                                    .errorMessage = std::string(kInterruptedPrefix),
                                    .keptOtherFileSystems = std::nullopt};
        if (closing.id.empty()) {
            closing.id = journal.id;
        }
        if (closing.originalPath.empty()) {
            closing.originalPath = m_directory + "/" + name;
        }
        return closing;
    }

    void settleJournal(CleanupExecutionJournal& journal, ReadRecord& record, const std::string& name) {
        std::vector<CleanupJournalEntry>& entries = journal.entries;
        entries.insert(entries.end(), std::make_move_iterator(record.entries.begin()),
                       std::make_move_iterator(record.entries.end()));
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
