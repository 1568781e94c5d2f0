#pragma once

#include <QObject>

#include "app/services/update_attempt.h"
#include "engine/update/update_manifest.h"

namespace quorvane::app {

// What the window's update banner and start-up task drive of an installer: its phase, one attempt
// and the reveal of a prepared bundle. UpdateInstaller is the program's; tests put in fakes.
class AbstractUpdateInstaller : public QObject {
    Q_OBJECT

public:
    using Phase = UpdatePhase;

    explicit AbstractUpdateInstaller(QObject* parent = nullptr) : QObject(parent) {}
    ~AbstractUpdateInstaller() override = default;

    virtual const Phase& phase() const noexcept = 0;
    // One attempt, ending in a final phase; a call while one runs does nothing.
    virtual void install(const UpdateManifest::Release& release) = 0;
    // Selects the prepared bundle in the file manager while the phase is readyForManualInstall.
    virtual void revealPreparedBundle() = 0;

    // True while an attempt runs: its phase is downloading, verifying or installing.
    static bool isWorking(const Phase& phase) noexcept {
        return phase.kind == Phase::Kind::downloading || phase.kind == Phase::Kind::verifying ||
               phase.kind == Phase::Kind::installing;
    }

signals:
    void phaseChanged();
};

} // namespace quorvane::app
