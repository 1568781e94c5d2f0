#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QLocale>

#include "app/services/update_attempt.h"
#include "engine/update/update_manifest.h"

namespace quorvane::app {

// One button of the update banner, left to right.
struct UpdateBannerControl {
    enum class Action { revealBundle, openDownload, whatsNew, installNow, later };
    enum class Tint { none, indigo, teal };

    Action action = Action::later;
    // Looked up with the German title as its own key.
    std::string title;
    // Bordered prominent (filled with the tint), else bordered.
    bool prominent = false;
    Tint tint = Tint::none;

    bool operator==(const UpdateBannerControl&) const = default;
};

// What the update banner shows for the offered release and the installer's phase.
struct UpdateBannerContent {
    enum class Progress { none, determinate, indeterminate };

    // A release is offered and its version was not dismissed; the phase plays no part.
    bool visible = false;
    // "Version 1.5 ist verfügbar".
    std::string title;
    // The phase's status line, one line.
    std::string status;
    Progress progress = Progress::none;
    // The determinate bar's value, 0…1.
    double fraction = 0;
    // failed: the reason looked up with itself as the key; shown red before the controls.
    std::optional<std::string> failure;
    std::vector<UpdateBannerControl> controls;
};

// `locale` formats the release date (abbreviated, no time); numbers follow the string table's locale.
UpdateBannerContent updateBannerContent(const std::optional<UpdateManifest::Release>& offered, bool dismissed,
                                        const UpdatePhase& phase, const QLocale& locale = QLocale());

// The status line's release part: "12. Jan. 2025" or "12. Jan. 2025 · 3 Neuerungen".
std::string updateReleaseLine(const UpdateManifest::Release& release, const QLocale& locale);

} // namespace quorvane::app
