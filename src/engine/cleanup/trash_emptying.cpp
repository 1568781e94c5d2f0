#include "engine/cleanup/trash_emptying.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_run_texts.h"
#include "engine/cleanup/item_checks.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/remove_item.h"
#include "engine/platform/trash.h"
#include "engine/platform/trash_names.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"
#include "engine/text/qv_strings.h"

namespace quorvane::trashemptying {

namespace {

using platform::ItemIdentity;
namespace names = platform::trash_names;
using namespace itemchecks;
using cleanuprun::endWithFailure;
using cleanuprun::Run;

constexpr const char* kNothingEmptied =
    "Keines der bestätigten Objekte lag noch unverändert im Papierkorb; es wurde nichts gelöscht.";

// Removes the .trashinfo of each item removed, through info/, on a thread of its own: info/ is
// neither files/ nor the private folder, so these removals run beside the items' own, and an
// emptying takes about what removing its items takes. Names are handed over in batches, so the
// thread is woken once a batch, not once an item. In the order handed; a record already gone is no
// failure. Destroyed, it removes what was handed, then ends.
class RecordRemoval {
public:
    explicit RecordRemoval(int infoFD) : m_infoFD(infoFD), m_thread([this] { work(); }) {}

    ~RecordRemoval() {
        handBatch();
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    RecordRemoval(const RecordRemoval&) = delete;
    RecordRemoval& operator=(const RecordRemoval&) = delete;

    // The record of the item `name`, to go once its batch is handed over.
    void hand(std::string name) {
        m_batch.push_back(std::move(name));
        if (m_batch.size() >= kBatch) handBatch();
    }

    // How many names were given, and how many of their records are gone.
    std::size_t given() const { return m_handed + m_batch.size(); }
    std::size_t done() const { return m_done.load(); }

    void waitForAll() {
        handBatch();
        std::unique_lock lock(m_mutex);
        m_progress.wait(lock, [&] { return m_done.load() == m_handed; });
    }

private:
    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kMaximumWaiting = 16 * kBatch;

    // Waits while many wait already, so the names held stay few.
    void handBatch() {
        if (m_batch.empty()) return;
        std::unique_lock lock(m_mutex);
        m_progress.wait(lock, [&] { return m_handed - m_done.load() < kMaximumWaiting; });
        const bool idle = m_waiting.empty();
        m_handed += m_batch.size();
        m_waiting.insert(m_waiting.end(), std::make_move_iterator(m_batch.begin()),
                         std::make_move_iterator(m_batch.end()));
        m_batch.clear();
        lock.unlock();
        if (idle) m_wake.notify_one();
    }

    void work() {
        std::vector<std::string> taken;
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [&] { return m_stop || !m_waiting.empty(); });
            if (m_waiting.empty()) return;
            taken.swap(m_waiting);
            lock.unlock();
            for (const std::string& name : taken) {
                ::unlinkat(m_infoFD, names::infoNameOf(name).c_str(), 0);
            }
            const std::size_t removed = taken.size();
            taken.clear();
            lock.lock();
            m_done.store(m_done.load() + removed);
            m_progress.notify_all();
        }
    }

    const int m_infoFD;
    std::vector<std::string> m_batch; // the emptying's thread alone
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_progress;
    std::vector<std::string> m_waiting;
    std::size_t m_handed = 0; // written under the lock, by the emptying's thread alone
    std::atomic<std::size_t> m_done{0};
    bool m_stop = false;
    std::thread m_thread; // last: started once everything it uses is made
};

} // namespace

namespace {

// One emptying: the trash's folders, opened once and checked, and the private folder it holds each
// item in while it checks and removes it.
class Emptying {
public:
    Emptying(Run& run, const PreparedCleanupOperation& operation, const TrashContents& trash)
        : m_run(run), m_operation(operation), m_trash(trash), m_filesPath(names::filesFolderOf(trash.folder)),
          m_asideName(platform::privateName(std::string(names::kFiles))),
          m_asidePath(trash.folder + "/" + m_asideName) {}

    CleanupJournalEntry entryFor(std::string path) const {
        return CleanupJournalEntry{.id = m_operation.id,
                                   .originalPath = std::move(path),
                                   .trashedPath = std::nullopt,
                                   .symbolicLinkCreated = false,
                                   .errorMessage = std::nullopt,
                                   .keptOtherFileSystems = std::nullopt};
    }

    // The trash folder, its files/ and info/, each still the confirmed one. Throws planChanged.
    void openFolders() {
        std::string name;
        const UniqueFd parent = platform::openParentNoFollow(m_trash.folder, name);
        if (!parent) {
            throw CleanupExecutionError::planChanged();
        }
        m_trashFD = openConfirmedFolder(parent.get(), name.c_str(), m_trash.trash);
        m_filesFD = openConfirmedFolder(m_trashFD.get(), names::kFilesName, m_trash.files);
        if (m_trash.info) {
            m_infoFD = openConfirmedFolder(m_trashFD.get(), names::kInfoName, *m_trash.info);
            m_records.emplace(m_infoFD.get());
        }
    }

    // The private folder, made and named in the journal before the first item goes in. A failure
    // ends the run (the returned journal).
    std::optional<CleanupExecutionJournal> holdAside() {
        if (::mkdirat(m_trashFD.get(), m_asideName.c_str(), 0700) != 0) {
            // The private folder is none of the user's business: the trash is what cannot be emptied,
            // for the cause the system gave (EROFS on a read-only snapshot, not a word of its own).
            return endWithFailure(m_run, entryFor(m_filesPath), PlatformError("empty trash", m_trash.folder, errno));
        }
        m_aside =
            UniqueFd(::openat(m_trashFD.get(), m_asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        ItemIdentity asideIdentity;
        if (!m_aside || platform::readItemIdentity(m_aside.get(), "", asideIdentity) != 0) {
            const int error = errno;
            ::unlinkat(m_trashFD.get(), m_asideName.c_str(), AT_REMOVEDIR);
            return endWithFailure(m_run, entryFor(m_filesPath), PlatformError("empty trash", m_trash.folder, error));
        }
        std::optional<HeldAsideItem>& held = m_run.journal().heldAside;
        held = HeldAsideItem{.id = m_operation.id,
                             .originalPath = m_filesPath,
                             .heldAsidePath = m_asidePath,
                             .device = static_cast<std::int64_t>(asideIdentity.device),
                             .inode = static_cast<std::int64_t>(asideIdentity.inode),
                             .type = std::string(cleanuptexts::kHeldContentsType)};
        try {
            m_run.write(false);
        } catch (const std::exception&) {
            held.reset();
            ::unlinkat(m_trashFD.get(), m_asideName.c_str(), AT_REMOVEDIR);
            throw;
        }
        return std::nullopt;
    }

    // One item: into the private folder, checked, removed with its .trashinfo, on record; an item
    // gone since, or not the confirmed one, passed over. A failure ends the run (the returned journal).
    std::optional<CleanupExecutionJournal> emptyItem(const ConfirmedTrashItem& item) {
        const char* name = item.name.c_str();
        CleanupJournalEntry entry = entryFor(names::itemPathIn(m_trash.folder, item.name));
        if (m_run.seams().beforeAct) {
            m_run.seams().beforeAct(entry.originalPath);
        }
        // Into the private folder, made empty just now and holding one item at a time: its name
        // there is free, also where the file system refuses RENAME_NOREPLACE and it is checked.
        const std::int64_t movedFrom = platform::fileClockNanoseconds();
        if (platform::renameNoReplace(m_filesFD.get(), name, m_aside.get(), name) != 0) {
            if (errno == ENOENT) {
                note(std::nullopt); // gone since it was confirmed: nothing of it to remove
                return std::nullopt;
            }
            const PlatformError error("move aside", entry.originalPath, errno);
            dropAside();
            return fail(std::move(entry), error);
        }
        m_run.stepDone();
        if (m_run.seams().afterMove) {
            m_run.seams().afterMove(m_asidePath + "/" + item.name);
        }
        try {
            if (!removeHeld(item, entry, movedFrom)) {
                note(std::nullopt);
                return std::nullopt;
            }
        } catch (const PlatformError& error) {
            dropAside();
            return fail(std::move(entry), error);
        } catch (const Error& error) {
            return fail(std::move(entry), error); // held aside for good: the journal says where
        }
        if (m_records) {
            m_records->hand(item.name); // its record goes with it
        }
        m_run.stepDone();
        note(std::move(entry));
        return std::nullopt;
    }

    // The private folder goes; a run that removed nothing ends failed, saying so.
    CleanupExecutionJournal finish() {
        recordAll();
        dropAside();
        std::vector<CleanupJournalEntry>& entries = m_run.journal().entries;
        if (entries.empty()) {
            CleanupJournalEntry nothing = entryFor(m_operation.originalPath);
            nothing.errorMessage = QVStrings::value(kNothingEmptied);
            entries.push_back(std::move(nothing));
        }
        m_run.finish();
        return std::move(m_run.journal()); // its entries can be many: handed over, not copied
    }

private:
    // A fact waiting for the records handed over before it to be gone: an item removed (its entry) or
    // one passed over (none).
    struct PendingFact {
        std::optional<CleanupJournalEntry> removed;
        std::size_t after = 0;
    };

    // Each fact goes on record once the .trashinfo of its item, and of every item before it, is gone:
    // a line on record names an item removed whole, and settling finds one removed after the last
    // line by its absence from files/ (removing its .trashinfo then).
    void note(std::optional<CleanupJournalEntry> removed) {
        m_pending.push_back(PendingFact{.removed = std::move(removed), .after = m_records ? m_records->given() : 0});
        recordGone();
    }

    void recordGone() {
        const std::size_t gone = m_records ? m_records->done() : 0;
        while (!m_pending.empty() && m_pending.front().after <= gone) {
            PendingFact fact = std::move(m_pending.front());
            m_pending.pop_front();
            if (fact.removed) {
                m_run.recordRemovedFromTrash(std::move(*fact.removed));
            } else {
                m_run.recordSkip();
            }
        }
    }

    void recordAll() {
        if (m_records) m_records->waitForAll();
        recordGone();
    }

    // The run ends on this item's failure, after every fact before it.
    CleanupExecutionJournal fail(CleanupJournalEntry entry, const std::exception& error) {
        recordAll();
        return endWithFailure(m_run, std::move(entry), error);
    }

    // The item now in the private folder: removed when it is the confirmed one (true), else back into
    // files/ (false). Throws PlatformError when the removal fails (what is left of a folder goes back
    // under its name), Error when it cannot go back (it stays where the journal says).
    bool removeHeld(const ConfirmedTrashItem& item, const CleanupJournalEntry& entry, std::int64_t movedFrom) {
        const char* name = item.name.c_str();
        // Back into files/, never over what stands there now; when its name was taken meanwhile, it
        // stays in the private folder, which the journal names. Its own name, no private one: where
        // the file system refuses RENAME_NOREPLACE it is checked free just before.
        const auto putBack = [&](const std::exception& error) {
            if (platform::renameNoReplace(m_aside.get(), name, m_filesFD.get(), name) != 0) {
                failHeldAside(error, m_asidePath + "/" + item.name);
            }
        };
        ItemIdentity live;
        if (platform::readItemIdentity(m_aside.get(), name, live) != 0 ||
            !arrivedAsConfirmed(live, item.identity, movedFrom)) {
            // Not the item confirmed (it came under this name after the plan): it stays.
            if (platform::renameNoReplace(m_aside.get(), name, m_filesFD.get(), name) != 0) {
                failHeldAside(PlatformError("move back", entry.originalPath, errno), m_asidePath + "/" + item.name);
            }
            return false;
        }
        try {
            if (live.type == platform::ItemType::directory) {
                platform::removeItemAt(m_aside.get(), item.name, entry.originalPath, m_run.seams().fileOperations);
            } else if (::unlinkat(m_aside.get(), name, 0) != 0) {
                throw PlatformError("remove", entry.originalPath, errno);
            }
        } catch (const PlatformError& error) {
            putBack(error); // what is left of a folder goes back under its name
            throw;
        }
        return true;
    }

    void dropAside() {
        if (::unlinkat(m_trashFD.get(), m_asideName.c_str(), AT_REMOVEDIR) == 0) {
            m_run.journal().heldAside.reset();
        }
    }

    Run& m_run;
    const PreparedCleanupOperation& m_operation;
    const TrashContents& m_trash;
    const std::string m_filesPath;
    const std::string m_asideName;
    const std::string m_asidePath;
    UniqueFd m_trashFD;
    UniqueFd m_filesFD;
    UniqueFd m_infoFD;
    UniqueFd m_aside;
    std::deque<PendingFact> m_pending;
    std::optional<RecordRemoval> m_records; // last: it ends before the folder it removes in closes
};

} // namespace

CleanupExecutionJournal emptyTrash(Run& run, const PreparedCleanupOperation& operation, const TrashContents& trash) {
    Emptying emptying(run, operation, trash);
    try {
        emptying.openFolders();
    } catch (const std::exception& error) {
        return endWithFailure(run, emptying.entryFor(operation.originalPath), error);
    }
    if (auto ended = emptying.holdAside()) {
        return std::move(*ended);
    }
    run.journal().entries.reserve(trash.items.size());
    for (const ConfirmedTrashItem& item : trash.items) {
        if (auto ended = emptying.emptyItem(item)) {
            return std::move(*ended);
        }
    }
    return emptying.finish();
}

} // namespace quorvane::trashemptying
