/*
 * Gives tests a WorkspaceViewModel that runs on memory stores, a fake scope access and database
 * paths inside a temporary tree. Models made from one fixture share its stores, so a test can look
 * into them afterwards or build a second model over the same settings. The free functions supply
 * matching data: action builds a single entry, actionFixture a ranked snapshot, and ids reduces a
 * list to what a test compares.
 */
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/workspace/workspace_services.h"
#include "app/features/workspace/workspace_view_model.h"
#include "app/services/memory_credential_store.h"
#include "app/services/settings_store.h"
#include "support/temp_tree.h"

namespace quorvane::app::test {

// Grants or refuses access and logs every call.
class FakeScopeAccess final : public ScopeAccess {
public:
    bool start(const std::string& path) override {
        // Logged before the answer is given, so refused attempts are in the list too.
        started.push_back(path);
        return !refuse;
    }
    void stop(const std::string& path) override { stopped.push_back(path); }

    bool refuse = false;
    std::vector<std::string> started;
    std::vector<std::string> stopped;
};

// Services over memory settings, a logging scope access and a history database in a temporary tree.
struct WorkspaceFixture {
    // Declared first because databasePath below is initialised from it, and members are
    // initialised in order of declaration.
    quorvane::test::TempTree tree;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<FakeScopeAccess> access = std::make_shared<FakeScopeAccess>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    std::string databasePath = tree.path("data/scan-index.sqlite");

    WorkspaceServices services() const {
        return WorkspaceServices{settings, access, credentials, nullptr,
                                 AppDataLocations{databasePath, tree.path("data/content-hashes.sqlite")}};
    }

    // Keep the fixture alive as long as the model, whose database paths lie in the fixture's tree.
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
        // Targets are numbered from 0, so exact-dir-pair gets exact-dir-pair-t0 and
        // exact-dir-pair-t1.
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
    // Tests pick actions by position, such as 5 for advisory-cold-a, and add up these savings.
    // Inserting or reordering entries breaks them.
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

// Keeps order and repetitions, so comparing the result checks the ranking as well.
inline std::vector<std::string> ids(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> result;
    for (const auto& a : actions) result.push_back(a.id);
    return result;
}

} // namespace quorvane::app::test
