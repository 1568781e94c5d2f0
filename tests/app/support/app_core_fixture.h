#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "app/services/folder_chooser.h"
#include "app/services/memory_credential_store.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_services.h"
#include "app/state/workspace_view_model.h"
#include "support/temp_tree.h"

namespace quorvane::app::test {

// Runs the main thread's event loop until the condition holds; false after the time limit, which
// only bounds a hung test and is no speed claim.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

// Answers the folder panels from a script (then `answer`) and records each panel asked for.
class FakeFolderChooser final : public FolderChooser {
public:
    struct Panel {
        std::string title, message, prompt;
        bool operator==(const Panel&) const = default;
    };

    std::optional<std::string> choose(const std::string& title, const std::string& message, const std::string& prompt,
                                      const std::optional<std::string>& startPath) override {
        panels.push_back({title, message, prompt});
        startPaths.push_back(startPath);
        if (answers.empty()) return answer;
        auto next = answers.front();
        answers.pop_front();
        return next;
    }

    std::deque<std::optional<std::string>> answers;
    std::optional<std::string> answer;
    std::vector<Panel> panels;
    std::vector<std::optional<std::string>> startPaths;
};

// Grants or refuses access and logs every call.
class FakeScopeAccess final : public ScopeAccess {
public:
    bool start(const std::string& path) override {
        started.push_back(path);
        return !refuse;
    }
    void stop(const std::string& path) override { stopped.push_back(path); }

    bool refuse = false;
    std::vector<std::string> started;
    std::vector<std::string> stopped;
};

// Services over memory settings, a logging scope access and a history database in a temporary tree.
// Calls `onChange` after every published assignment of any of the workspace's concerns, the hover
// excepted: once per concern signal, in the order the concerns emit them.
inline void onAnyConcernChange(WorkspaceViewModel& model, QObject* context, const std::function<void()>& onChange) {
    const auto on = [&](const auto* concern, auto signal) { QObject::connect(concern, signal, context, onChange); };
    on(&model.scanSession(), &ScanSession::snapshotReplaced);
    on(&model.scanSession(), &ScanSession::runStateChanged);
    on(&model.scanSession(), &ScanSession::progressChanged);
    on(&model.scanSession(), &ScanSession::lastRefreshChanged);
    on(&model.scanSession(), &ScanSession::errorMessageChanged);
    on(&model.scanSession(), &ScanSession::historyWarningChanged);
    on(&model.scanSession(), &ScanSession::activeRootChanged);
    on(&model.scanSession(), &ScanSession::deltaChanged);
    on(&model.viewState(), &TreemapViewState::optionsChanged);
    on(&model.viewState(), &TreemapViewState::kpiRailToggled);
    on(&model.viewState(), &TreemapViewState::filtersChanged);
    on(&model.viewState(), &TreemapViewState::nodeSelectionChanged);
    on(&model.viewState(), &TreemapViewState::zoomChanged);
    on(&model.actionSelection(), &ActionSelection::selectionChanged);
    on(&model.actionSelection(), &ActionSelection::presentationChanged);
    on(&model.comparisonSession(), &ComparisonSession::comparisonChanged);
    on(&model.comparisonSession(), &ComparisonSession::folderDiffChanged);
    on(&model.comparisonSession(), &ComparisonSession::presentationChanged);
    on(&model.advisor(), &AdvisorModel::settingsChanged);
    on(&model.advisor(), &AdvisorModel::requestChanged);
    on(&model.advisor(), &AdvisorModel::presentationChanged);
    on(&model.scope(), &ScopeModel::noticeChanged);
}

// Counts the concerns' published assignments (see onAnyConcernChange).
class ConcernChanges {
public:
    explicit ConcernChanges(WorkspaceViewModel& model) {
        onAnyConcernChange(model, &m_context, [this] { ++m_count; });
    }
    int count() const noexcept { return m_count; }
    void clear() noexcept { m_count = 0; }

private:
    QObject m_context;
    int m_count = 0;
};

// libcurl as the program uses it, with each request's time-out cut to `limit`: a provider that never
// answers fails within a test's time rather than the client's own 90 seconds.
class ShortTimeoutHttpClient final : public HttpClient {
public:
    explicit ShortTimeoutHttpClient(std::chrono::milliseconds limit) : m_limit(limit) {}
    HttpResponse send(const HttpRequest& request) const override {
        HttpRequest sent = request;
        sent.timeout = std::min(request.timeout, m_limit);
        return m_curl.send(sent);
    }

private:
    std::chrono::milliseconds m_limit;
    CurlHttpClient m_curl;
};

struct WorkspaceFixture {
    quorvane::test::TempTree tree;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<FakeScopeAccess> access = std::make_shared<FakeScopeAccess>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::string databasePath = tree.path("data/scan-index.sqlite");
    // The HTTP client when not libcurl as it is.
    std::shared_ptr<HttpClient> http;

    // The engine's scan and comparison runners and libcurl, as the program wires them.
    WorkspaceServices services() const {
        WorkspaceServices result{settings,
                                 access,
                                 credentials,
                                 nullptr,
                                 AppDataLocations{databasePath, tree.path("data/content-hashes.sqlite")},
                                 makeNativeScanRunner()};
        result.comparisonRunner = makeComparisonRunner();
        result.http = http ? http : std::make_shared<CurlHttpClient>();
        return result;
    }

    std::unique_ptr<WorkspaceViewModel> make(std::optional<ScanSnapshot> snapshot = std::nullopt) const {
        return std::make_unique<WorkspaceViewModel>(services(), std::move(snapshot));
    }
};

inline NextBestAction action(std::string id, std::optional<ActionVerificationKind> kind, int targetCount,
                             std::int64_t savings = 0, SavingsBasis basis = SavingsBasis::physicalEstimate) {
    NextBestAction result;
    result.id = std::move(id);
    result.title = result.id;
    result.verificationKind = kind;
    result.savingsExpectedBytes = savings;
    result.savingsBasis = basis;
    for (int i = 0; i < targetCount; ++i) {
        ActionTarget target;
        target.id = result.id + "-t" + std::to_string(i);
        target.pathHint = "/data/" + target.id;
        result.targets.push_back(target);
    }
    return result;
}

// One action of every kind the lists tell apart, in the engine's ranking order.
inline ScanSnapshot actionFixture() {
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-fixture";
    snapshot.rootPath = "/data";
    snapshot.scannedAllocatedBytes = 1'000'000; // room for every action's savings together
    snapshot.actions = {
        action("kindless", std::nullopt, 1, 100, SavingsBasis::logicalOverlap),
        action("exact-file-single", ActionVerificationKind::exactFile, 1, 200),
        action("exact-dir-pair", ActionVerificationKind::exactDirectory, 2, 300, SavingsBasis::logicalOverlap),
        action("probable-file", ActionVerificationKind::probableFile, 2, 400),
        action("reclaimable", ActionVerificationKind::reclaimableDirectory, 1, 500),
        action("advisory-cold-a", ActionVerificationKind::advisory, 1, 600),
        action("advisory-outlier-b", ActionVerificationKind::advisory, 1, 700),
        action("advisory-x-advisory-cold-", ActionVerificationKind::advisory, 1, 800),
    };
    return snapshot;
}

inline std::vector<std::string> ids(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> result;
    for (const auto& a : actions) result.push_back(a.id);
    return result;
}

} // namespace quorvane::app::test
