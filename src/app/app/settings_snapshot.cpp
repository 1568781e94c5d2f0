#include "app/app/settings_snapshot.h"

#include <memory>

#include "app/features/settings/views/settings_view.h"
#include "app/services/memory_credential_store.h"
#include "app/services/settings_store.h"

namespace quorvane::app {

namespace {

std::unique_ptr<QWidget> settingsSnapshotView(const QASnapshotFixtures& fixtures, bool failedDeletion) {
    auto credentials = std::make_shared<MemoryCredentialStore>();
    LocalDataServices services{fixtures.services.locations, credentials, std::make_shared<MemorySettingsStore>()};
    // Without a client: a snapshot never asks the feed.
    auto view =
        std::make_unique<SettingsView>(services, SettingsUpdateServices{std::string(kUpdateFeedBaseURL), nullptr});
    // Laid out as on screen, scroll bar included.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    if (failedDeletion) {
        // The keyring refuses: the line a failed deletion leaves, scrolled into view.
        credentials->failWith(-25308);
        view->model().perform(LocalDataDeletion::providerKeys);
    }
    return view;
}

} // namespace

void addSettingsSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders) {
    builders["settings-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return settingsSnapshotView(fixtures, false);
    };
    builders["settings-status-error-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return settingsSnapshotView(fixtures, true);
    };
}

} // namespace quorvane::app
