#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/http_client.h"
#include "engine/update/update_manifest.h"

namespace quorvane::app {

// Where an update attempt looks and how long it waits; standard() reads the running process.
struct UpdateInstallerEnvironment {
    // <root> of the install layout: versions/<version>/, the link "current", ".install.lock".
    std::string installRoot;
    // The program this process runs (/proc/self/exe).
    std::string runningExecutable;
    // Where a bundle for a manual install is prepared ($XDG_CACHE_HOME/Quorvane/updates).
    std::string cacheFolder;
    std::chrono::milliseconds selfTestTimeout{20'000};
    std::chrono::milliseconds quitDelay{300};

    // ~/.local/lib/quorvane, /proc/self/exe and $XDG_CACHE_HOME (else ~/.cache)/Quorvane/updates.
    static UpdateInstallerEnvironment standard();
};

// What the user sees of an attempt; equal by kind and payload.
struct UpdatePhase {
    enum class Kind { idle, downloading, verifying, installing, finished, readyForManualInstall, failed };

    Kind kind = Kind::idle;
    double fraction = 0;   // downloading
    std::string payload{}; // readyForManualInstall: the bundle's path; failed: the reason

    static UpdatePhase idle() { return {}; }
    static UpdatePhase downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
    static UpdatePhase verifying() { return {Kind::verifying, 0, {}}; }
    static UpdatePhase installing() { return {Kind::installing, 0, {}}; }
    static UpdatePhase finished() { return {Kind::finished, 0, {}}; }
    static UpdatePhase readyForManualInstall(std::string bundle) {
        return {Kind::readyForManualInstall, 0, std::move(bundle)};
    }
    static UpdatePhase failed(std::string reason) { return {Kind::failed, 0, std::move(reason)}; }

    bool operator==(const UpdatePhase&) const = default;
};

// The fixed texts of the attempts that never start.
inline constexpr std::string_view kUpdateUnsignedText =
    "Für diese Version fehlt die Signatur — bitte manuell herunterladen.";
inline constexpr std::string_view kUpdateBusyText = "Ein anderes Update wird gerade installiert.";

// What an attempt tells its runner while it runs.
struct UpdateAttemptHooks {
    // Each phase the attempt enters (downloading, verifying, installing), on the attempt's thread.
    std::function<void(const UpdatePhase&)> entered{};
    // After each named step: "staged", "downloaded", "verified", "unpacked", "self-tested",
    // "moved", "linked", "switched", "pruned" (the crash tests end the process there).
    std::function<void(std::string_view)> afterStep{};
};

// One whole update attempt, synchronous and without Qt (the installer runs it on a worker):
// download into a staging folder, verify, unpack, find the bundle, self-test it, and switch the
// install layout's "current" link to it by one rename. The old version stays until the new one is
// complete, fsynced and self-tested, so a crash at any step leaves the old or the whole new version.
class UpdateAttempt {
public:
    using Hooks = UpdateAttemptHooks;

    UpdateAttempt(std::string publicKeyBase64, std::shared_ptr<const HttpClient> http,
                  UpdateInstallerEnvironment environment, Hooks hooks = {});

    // The final phase: finished, readyForManualInstall(bundle) or failed(reason). Never throws.
    UpdatePhase run(const UpdateManifest::Release& release) const;

    // True for a version that may name a folder: [0-9A-Za-z._-]+, not "." or "..".
    static bool isVersionFolderName(std::string_view version);
    // Runs `program --version` without a shell (stdin /dev/null, QT_QPA_PLATFORM=offscreen) and
    // passes when it exits 0 within `timeout` having printed exactly "Quorvane <version>\n".
    static bool selfTestPasses(const std::string& program, const std::string& version,
                               std::chrono::milliseconds timeout);

private:
    std::string m_publicKey;
    std::shared_ptr<const HttpClient> m_http;
    UpdateInstallerEnvironment m_environment;
    Hooks m_hooks;
};

} // namespace quorvane::app
