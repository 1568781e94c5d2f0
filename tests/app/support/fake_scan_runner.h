#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "app/services/folder_chooser.h"
#include "app/services/scope_access.h"
#include "app/state/scan_runner.h"
#include "app_core_fixture.h"
#include "engine/platform/thread_priority.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app::test {

// The scan shown and its run over: the history is written (or its warning set) only once the
// result is on show, and the run ends with that.
inline bool scanRunEnded(const WorkspaceViewModel& model) {
    return !model.scanSession().isScanning() && !model.scanSession().isRefreshing() &&
           model.scanCancellation() == nullptr;
}

// Grants access (unless refused) and logs starts and stops from any thread, in order.
class ScopeLog final : public ScopeAccess {
public:
    bool start(const std::string& path) override {
        const std::lock_guard lock(m_mutex);
        m_events.push_back("start " + path);
        return !refuse.load();
    }
    void stop(const std::string& path) override {
        const std::lock_guard lock(m_mutex);
        m_events.push_back("stop " + path);
    }
    std::vector<std::string> events() const {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }
    bool contains(const std::string& event) const {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    void clear() {
        const std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    std::atomic<bool> refuse{false};

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

inline NativeScanProgress progressOf(NativeScanStage stage, std::int64_t items, std::int64_t files = 0) {
    NativeScanProgress progress;
    progress.stage = stage;
    progress.discoveredItems = items;
    progress.discoveredFiles = files;
    return progress;
}

// A result of the fake scan: `files` files, no folder count, the given actions.
inline ScanSnapshot fakeSnapshot(const std::string& root, const std::string& scanID, std::int64_t files = 120,
                                 std::vector<NextBestAction> actions = {}) {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = scanID;
    snapshot.rootPath = root;
    snapshot.rootName = "fake";
    snapshot.volumeName = "FakeVolume";
    snapshot.totalFileCount = files;
    snapshot.totalFolderCount = std::nullopt;
    snapshot.scannedAllocatedBytes = files * 1000;
    snapshot.actions = std::move(actions);
    return snapshot;
}

// A scripted scan engine. Each scan takes the next script (the default one when none is queued):
// it reports the script's progress and preliminary snapshot, then waits until the test releases
// that call (unless the script says not to wait), honouring the token while it waits, and then
// throws the script's error or returns its result. Every call is recorded with its handlers, so a
// test may report through a scan's handlers after the scan has ended.
class FakeScanRunner final : public ScanRunner {
public:
    struct Script {
        std::vector<NativeScanProgress> progress = {};
        std::optional<ScanSnapshot> partial = std::nullopt;
        bool waits = true;
        bool honoursCancellation = true;
        std::exception_ptr error = nullptr;
        // Default: fakeSnapshot(root, "scan-<call number>").
        std::function<ScanSnapshot(const std::string& root)> result = nullptr;
        // Runs on the worker before the progress above, with the call's progress handler.
        std::function<void(const NativeScanProgressHandler&)> beforeWait = nullptr;
    };
    struct Call {
        std::string root;
        NativeScanOptions options;
        NativeScanProgressHandler progress;
        NativeFileScanner::PartialResultHandler partial;
        int niceValue = 0; // of the thread that called
    };
    struct Count {
        std::string root;
        bool includeHidden = false;
        int niceValue = 0;
    };

    std::atomic<bool> knownNonLocal{false};
    std::atomic<std::int64_t> countResult{500};
    // Counting waits for releaseCounting() (honouring the token) when set.
    std::atomic<bool> countingWaits{false};
    // The counts countItems reports, in order, before it waits; set before the scan starts.
    std::vector<std::int64_t> countingProgress;

    void enqueue(Script script) {
        const std::lock_guard lock(m_mutex);
        m_scripts.push_back(std::move(script));
    }
    void release(std::size_t callIndex) {
        const std::lock_guard lock(m_mutex);
        m_released.insert(callIndex);
        m_condition.notify_all();
    }
    void releaseAll() {
        const std::lock_guard lock(m_mutex);
        m_releaseAll = true;
        m_condition.notify_all();
    }
    void releaseCounting() {
        const std::lock_guard lock(m_mutex);
        m_countingReleased = true;
        m_condition.notify_all();
    }
    std::vector<Call> calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<Count> counts() const {
        const std::lock_guard lock(m_mutex);
        return m_counts;
    }
    std::size_t callCount() const {
        const std::lock_guard lock(m_mutex);
        return m_calls.size();
    }

    // How many runs have read the previous scan for their delta so far.
    int previousReads() const { return m_previousReads.load(); }
    void previousScanRead() override { ++m_previousReads; }

    bool volumeIsKnownNonLocal(const std::string&) override { return knownNonLocal.load(); }

    std::int64_t countItems(const std::string& root, bool includeHidden, const NativeScanCancellation& cancellation,
                            const NativeFileScanner::ItemCountHandler& progress,
                            std::shared_ptr<const platform::CountedListings>*) override {
        if (progress)
            for (const std::int64_t counted : countingProgress) progress(counted);
        std::unique_lock lock(m_mutex);
        m_counts.push_back({root, includeHidden, platform::currentNiceValue()});
        while (countingWaits.load() && !m_countingReleased && !m_releaseAll) {
            if (cancellation.isCancelled()) throw NativeScanError(NativeScanError::Kind::cancelled);
            m_condition.wait_for(lock, std::chrono::milliseconds(2));
        }
        return countResult.load();
    }

    ScanSnapshot scan(const std::string& root, const NativeScanOptions& options,
                      const NativeScanCancellation& cancellation, const NativeScanProgressHandler& progress,
                      const NativeFileScanner::PartialResultHandler& partialResult,
                      const platform::CountedListings*) override {
        Script script;
        std::size_t index = 0;
        {
            const std::lock_guard lock(m_mutex);
            index = m_calls.size();
            m_calls.push_back({root, options, progress, partialResult, platform::currentNiceValue()});
            if (!m_scripts.empty()) {
                script = std::move(m_scripts.front());
                m_scripts.erase(m_scripts.begin());
            }
        }
        if (script.beforeWait) script.beforeWait(progress);
        for (const NativeScanProgress& value : script.progress) progress(value);
        if (script.partial && partialResult) partialResult(*script.partial);
        if (script.waits) {
            std::unique_lock lock(m_mutex);
            while (!m_released.contains(index) && !m_releaseAll) {
                if (script.honoursCancellation && cancellation.isCancelled()) {
                    throw NativeScanError(NativeScanError::Kind::cancelled);
                }
                m_condition.wait_for(lock, std::chrono::milliseconds(2));
            }
        }
        if (script.error) std::rethrow_exception(script.error);
        if (script.result) return script.result(root);
        return fakeSnapshot(root, "scan-" + std::to_string(index));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<Script> m_scripts;
    std::vector<Call> m_calls;
    std::vector<Count> m_counts;
    std::set<std::size_t> m_released;
    bool m_releaseAll = false;
    bool m_countingReleased = false;
    std::atomic<int> m_previousReads{0};
};

// Workspace services with the fake runner, the logging scope access and a fake chooser; the view
// models it makes refresh for 50 ms instead of 1.2 s. On destruction it lets every waiting scan end
// and waits until the workers have let go of the runner.
struct ScanRunFixture {
    WorkspaceFixture base;
    std::shared_ptr<ScopeLog> scope = std::make_shared<ScopeLog>();
    std::shared_ptr<FakeScanRunner> runner = std::make_shared<FakeScanRunner>();
    std::shared_ptr<FakeFolderChooser> chooser = std::make_shared<FakeFolderChooser>();
    std::optional<std::vector<std::string>> arguments = std::vector<std::string>{"quorvane"};
    // Null: the native runner.
    bool realRunner = false;

    ScanRunFixture() = default;
    ScanRunFixture(const ScanRunFixture&) = delete;
    ScanRunFixture& operator=(const ScanRunFixture&) = delete;
    ~ScanRunFixture() {
        runner->releaseAll();
        waitUntil([this] { return runner.use_count() == 1; });
    }

    WorkspaceServices services() const {
        WorkspaceServices services = base.services();
        services.scopeAccess = scope;
        services.folderChooser = chooser;
        if (!realRunner) services.scanRunner = runner;
        if (arguments) services.launch = launchModeFrom(*arguments, currentWorkingDirectory());
        return services;
    }

    std::unique_ptr<WorkspaceViewModel> make(std::optional<ScanSnapshot> snapshot = std::nullopt) const {
        auto model = std::make_unique<WorkspaceViewModel>(services(), std::move(snapshot));
        model->setSimulatedRefreshInterval(std::chrono::milliseconds(50));
        return model;
    }

    MemorySettingsStore& settings() const { return *base.settings; }

    // No worker holds the runner any more; `holders` counts this fixture and live view models.
    bool workersDone(long holders = 2) const { return runner.use_count() == holders; }

    // Waits until the runner has been called `n` times in all.
    bool waitForScans(std::size_t n) const {
        return waitUntil([this, n] { return runner->callCount() >= n; });
    }
};

} // namespace quorvane::app::test
