#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/services/abstract_update_installer.h"

namespace quorvane::app::test {

// An installer whose phase a test sets; records each install and reveal, and what a hook saw then.
class FakeUpdateInstaller final : public AbstractUpdateInstaller {
public:
    const Phase& phase() const noexcept override { return m_phase; }
    void install(const UpdateManifest::Release& release) override {
        installed.push_back(release.version);
        if (onInstall) onInstall(release);
    }
    void revealPreparedBundle() override { ++reveals; }

    void setPhase(Phase phase) {
        m_phase = std::move(phase);
        emit phaseChanged();
    }

    std::vector<std::string> installed;
    int reveals = 0;
    std::function<void(const UpdateManifest::Release&)> onInstall;

private:
    Phase m_phase{};
};

} // namespace quorvane::app::test
