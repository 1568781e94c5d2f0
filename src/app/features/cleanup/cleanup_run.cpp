/*
 * Takes progress off the worker and decides at the end whether an outcome still concerns the
 * sheet. The sink fills the mailbox and posts a drain to the main thread, while endsCurrent closes
 * the mailbox under the same mutex, so a drain still queued then delivers nothing. Two helpers
 * read journals and thrown errors for the window.
 */
#include "app/features/cleanup/cleanup_run.h"

#include "engine/cleanup/cleanup_plan_preparation_error.h"

namespace quorvane::app {

bool provedDifferent(const std::exception_ptr& thrown) {
    if (!thrown) return false;
    try {
        std::rethrow_exception(thrown);
    } catch (const CleanupPlanPreparationError& error) {
        return error.kind() == CleanupPlanPreparationError::Kind::notIdentical;
    } catch (...) {
        return false;
    }
}

std::optional<std::vector<std::string>> executedReport(const std::vector<CleanupExecutionJournal>& journals) {
    std::vector<std::string> completed;
    bool moved = false;
    for (const CleanupExecutionJournal& journal : journals) {
        if (journal.status == CleanupExecutionStatus::completed) completed.push_back(journal.actionID);
        for (const CleanupJournalEntry& entry : journal.entries) {
            moved = moved || !entry.errorMessage || entry.trashedPath;
        }
    }
    // None and an empty list differ: one entry moved in a partial run gives an empty list, while a
    // run whose entries failed with nothing in the trash gives none.
    if (!moved && completed.empty()) return std::nullopt;
    return completed;
}

CleanupRun::CleanupRun(QObject* owner, WorkerBridge::Poster outliving)
    : m_run(owner), m_outliving(std::move(outliving)), m_shared(std::make_shared<Shared>()) {}

CleanupRun::~CleanupRun() { m_shared->ownerAlive = false; }

bool CleanupRun::endsCurrent(Shared& shared, std::uint64_t generation) {
    // An older run must leave before the lock: setting ended here would silence the progress of
    // the newer run that shares this mailbox.
    if (!shared.ownerAlive || shared.generation != generation) return false;
    std::lock_guard lock(shared.mailboxMutex);
    shared.ended = true;
    shared.newest.reset();
    return true;
}

CleanupProgress CleanupRun::progressSink(const std::shared_ptr<Shared>& shared, const BackgroundRun::Context& context,
                                         std::function<void(const CleanupProgressValue&)> progress) {
    if (!progress) return {};
    return [shared, context, progress = std::move(progress)](std::int64_t completed, std::int64_t total,
                                                             const std::string& title) {
        {
            std::lock_guard lock(shared->mailboxMutex);
            shared->newest = CleanupProgressValue{completed, total, title};
            // A queued drain will pick up the value just stored, so reports 1, 2 and 3 before it
            // runs cause one call, with 3.
            if (shared->drainPosted) return;
            shared->drainPosted = true;
        }
        // Runs on the owner's thread only while the run is current and its owner alive.
        context.post([shared, progress] {
            std::optional<CleanupProgressValue> value;
            {
                std::lock_guard lock(shared->mailboxMutex);
                value = std::move(shared->newest);
                shared->newest.reset();
                shared->drainPosted = false;
                if (shared->ended) value.reset();
            }
            if (value) progress(*value);
        });
    };
}

} // namespace quorvane::app
