/*
 * Replaces the workspace's background services with ones a test steers and inspects. A comparison
 * started on a worker blocks inside the fake runner, while the test thread queues progress, a
 * result or an error for it; one mutex and one condition variable carry both directions. Tests
 * wait for a run to start before addressing it by its index, then wait for its end before checking
 * what it left behind. The fixture puts these fakes into the workspace services and releases runs
 * still held when it is destroyed.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QCoreApplication>

#include "app/services/folder_chooser.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/state/comparison_runner.h"
#include "app_core_fixture.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app::test {

// Scope access logged under a lock: the folder diff starts and every run stops access on its worker.
class LockedScopeAccess final : public ScopeAccess {
public:
    // Grants access to whatever path is asked for. Repeats stay in the log in call order, so
    // starts can be matched against stops.
    bool start(const std::string& path) override {
        const std::lock_guard lock(m_mutex);
        m_started.push_back(path);
        return true;
    }
    void stop(const std::string& path) override {
        const std::lock_guard lock(m_mutex);
        m_stopped.push_back(path);
    }
    std::vector<std::string> started() const {
        const std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, as a worker may append while the test reads.
        return m_started;
    }
    std::vector<std::string> stopped() const {
        const std::lock_guard lock(m_mutex);
        return m_stopped;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_started, m_stopped;
};

// Counts the reads, so a test sees when the session cache spared the store.
class CountingCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> apiKey(AIProviderKind provider) override {
        // Counted before the store is asked, so a read that finds no key counts too.
        ++reads;
        return store.apiKey(provider);
    }
    void saveAPIKey(const std::string& key, AIProviderKind provider) override { store.saveAPIKey(key, provider); }
    void deleteAPIKey(AIProviderKind provider) override { store.deleteAPIKey(provider); }

    MemoryCredentialStore store;
    int reads = 0;
};

// Holds every run open on its worker until the test tells it what to do. A run ends as cancelled
// once its token is cancelled, unless it was told to ignore the token (an engine that finishes
// its last step before it polls again).
class FakeComparisonRunner final : public ComparisonRunner {
public:
    struct Run {
        std::string kind, left, right;
        // Points to the caller's token while the run is held and is null afterwards, which is also
        // how waitForEnd() recognises the end.
        const NativeScanCancellation* token = nullptr;
        bool ignoresCancellation = false;
        // The token's state when the run ended; the token itself may be gone by then.
        bool cancelledAtEnd = false;
        // Taken from the front in the order queued: a string reports progress and the run goes on,
        // each of the other three ends it.
        std::deque<std::variant<std::string, PathComparisonResult, FolderDiffResult, std::exception_ptr>> steps;
    };

    PathComparisonResult compare(const std::string& left, const std::string& right,
                                 const NativeScanCancellation& cancellation, const Progress& progress) override {
        // The result queued must fit the kind of run: a FolderDiffResult given to a "compare" run
        // makes std::get throw std::bad_variant_access.
        return std::get<PathComparisonResult>(hold("compare", left, right, cancellation, progress));
    }
    FolderDiffResult folderDiff(const std::string& left, const std::string& right,
                                const NativeScanCancellation& cancellation, const Progress& progress) override {
        return std::get<FolderDiffResult>(hold("diff", left, right, cancellation, progress));
    }

    bool waitForRuns(std::size_t count) {
        std::unique_lock lock(m_mutex);
        // Ended runs stay in the list, so this counts all runs started so far. Once waitForRuns(2)
        // returns true, indexes 0 and 1 are valid; false means 20 seconds passed.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_runs.size() >= count; });
    }
    // Waits until no run is held any more.
    bool waitIdle() {
        // True at once if no run has started yet, so wait for the run first.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_active == 0; });
    }
    // Waits until the run has returned or thrown.
    bool waitForEnd(std::size_t run) {
        std::unique_lock lock(m_mutex);
        // An index whose run has not started makes at() throw std::out_of_range instead of
        // waiting.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_runs.at(run)->token == nullptr; });
    }
    bool isCancelled(std::size_t run) {
        const std::lock_guard lock(m_mutex);
        const Run& held = *m_runs.at(run);
        return held.token ? held.token->isCancelled() : held.cancelledAtEnd;
    }
    std::string kindOf(std::size_t run) {
        const std::lock_guard lock(m_mutex);
        return m_runs.at(run)->kind;
    }
    void ignoreCancellation(std::size_t run) {
        // Set this before cancelling the token, or the worker's next poll may already have ended
        // the run.
        edit(run, [](Run& r) { r.ignoresCancellation = true; });
    }
    void progress(std::size_t run, std::string text) {
        edit(run, [&](Run& r) { r.steps.emplace_back(text); });
    }
    void finish(std::size_t run, PathComparisonResult result) {
        edit(run, [&](Run& r) { r.steps.emplace_back(std::move(result)); });
    }
    void finish(std::size_t run, FolderDiffResult result) {
        edit(run, [&](Run& r) { r.steps.emplace_back(std::move(result)); });
    }
    template <class E>
    void fail(std::size_t run, E error) {
        // The exception is stored as the static type E, so pass the concrete type the code under
        // test catches.
        edit(run, [&](Run& r) { r.steps.emplace_back(std::make_exception_ptr(std::move(error))); });
    }
    // Ends every run still held, so no worker outlives the test.
    void releaseAll() {
        {
            const std::lock_guard lock(m_mutex);
            // Never reset: a run started later also ends as cancelled. It overrides
            // ignoresCancellation and drops steps the worker has not yet reached.
            m_releasing = true;
        }
        m_changed.notify_all();
        waitIdle();
    }

private:
    template <class F>
    void edit(std::size_t run, F&& change) {
        {
            const std::lock_guard lock(m_mutex);
            change(*m_runs.at(run));
        }
        // Wakes the worker after the lock is given up, so it need not block on it again at once.
        m_changed.notify_all();
    }

    std::variant<PathComparisonResult, FolderDiffResult> hold(const char* kind, const std::string& left,
                                                              const std::string& right,
                                                              const NativeScanCancellation& cancellation,
                                                              const Progress& progress) {
        std::unique_lock lock(m_mutex);
        // Held by pointer, so the references used below stay valid when another run makes m_runs
        // grow.
        auto run = std::make_shared<Run>(Run{kind, left, right, &cancellation, false, false, {}});
        m_runs.push_back(run);
        ++m_active;
        m_changed.notify_all();
        // Declared after the lock and so destroyed before it: when a result is returned, the token
        // is read and cleared with the mutex still held.
        struct Leave {
            FakeComparisonRunner& runner;
            Run& run;
            ~Leave() {
                run.cancelledAtEnd = run.token->isCancelled();
                run.token = nullptr;
                --runner.m_active;
                runner.m_changed.notify_all();
            }
        } leave{*this, *run};
        for (;;) {
            // The token has no way to wake us, so the wait polls it.
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
            if (m_releasing || (!run->ignoresCancellation && cancellation.isCancelled())) {
                throw NativeScanError(NativeScanError::Kind::cancelled);
            }
            // The token is not checked between steps of one batch: with "a" and a result queued, a
            // cancellation during the progress call for "a" still lets the result through.
            while (!run->steps.empty()) {
                auto step = std::move(run->steps.front());
                run->steps.pop_front();
                if (auto* text = std::get_if<std::string>(&step)) {
                    // The callback runs unlocked, so it may call the runner and the test can queue
                    // more steps meanwhile. The step was moved out of the queue beforehand.
                    lock.unlock();
                    progress(*text);
                    lock.lock();
                } else if (auto* comparison = std::get_if<PathComparisonResult>(&step)) {
                    return std::move(*comparison);
                } else if (auto* diff = std::get_if<FolderDiffResult>(&step)) {
                    return std::move(*diff);
                } else {
                    std::rethrow_exception(std::get<std::exception_ptr>(step));
                }
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Run>> m_runs;
    int m_active = 0;
    bool m_releasing = false;
};

// The workspace fixture with the fakes of background work in its services.
struct BackgroundFixture : WorkspaceFixture {
    std::shared_ptr<LockedScopeAccess> lockedAccess = std::make_shared<LockedScopeAccess>();
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    std::shared_ptr<FakeComparisonRunner> runner = std::make_shared<FakeComparisonRunner>();
    // Read when backgroundServices() is called, so a test that wants another store, such as the
    // counting one, assigns it before makeModel().
    std::shared_ptr<CredentialStore> credentialStore = credentials;

    // The body runs before the members and the base are destroyed, so held workers leave while the
    // runner and the other fakes still exist.
    ~BackgroundFixture() { runner->releaseAll(); }

    WorkspaceServices backgroundServices() const {
        WorkspaceServices result = services();
        result.scopeAccess = lockedAccess;
        result.folderChooser = chooser;
        result.credentials = credentialStore;
        result.comparisonRunner = runner;
        return result;
    }
    std::unique_ptr<WorkspaceViewModel> makeModel(std::optional<ScanSnapshot> snapshot = std::nullopt) const {
        return std::make_unique<WorkspaceViewModel>(backgroundServices(), std::move(snapshot));
    }
};

} // namespace quorvane::app::test
