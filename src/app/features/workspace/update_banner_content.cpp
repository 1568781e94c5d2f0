/*
 * Works out what the update banner shows from the offered release, the dismissal and the
 * installer's phase, and keeps no state between calls. The phase picks the status line, the
 * progress style and the buttons, which are pushed in the order they appear. Phases with no
 * attempt running describe the release itself through updateReleaseLine.
 */
#include "app/features/workspace/update_banner_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/design/abbreviated_date.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The German text is both the key and the fallback, so rewording it in a call also changes the key
// a translation is found under.
std::string updateBannerText(std::string_view german) { return QVStrings::text(german, german); }

UpdateBannerControl updateBannerControl(UpdateBannerControl::Action action, std::string_view german,
                                        bool prominent = false,
                                        UpdateBannerControl::Tint tint = UpdateBannerControl::Tint::none) {
    return UpdateBannerControl{action, updateBannerText(german), prominent, tint};
}

// The download's whole percent, truncated: 0.999 is 99.
std::int64_t updateBannerPercent(double fraction) {
    // std::clamp lets NaN through, and converting NaN to an integer is undefined, so non-finite
    // values end here as 0.
    if (!std::isfinite(fraction)) return 0;
    const double percent = std::trunc(std::clamp(fraction, 0.0, 1.0) * 100.0);
    return static_cast<std::int64_t>(percent);
}

} // namespace

// An absent highlight list and an empty one read the same: the line then holds the date without a
// count.
std::string updateReleaseLine(const UpdateManifest::Release& release, const QLocale& locale) {
    const std::string date = abbreviatedDate(release.releasedAt, locale).toStdString();
    if (!release.highlights || release.highlights->empty()) {
        return QVStrings::format("update.released_at", "Erschienen am %@", {date});
    }
    // The count is argument 1 and the date argument 2, so the numbered placeholders put the date
    // first although it is passed last.
    return QVStrings::plural("update.highlights", static_cast<std::int64_t>(release.highlights->size()),
                             "%2$@ · %1$@ Neuerung", "%2$@ · %1$@ Neuerungen", {date});
}

UpdateBannerContent updateBannerContent(const std::optional<UpdateManifest::Release>& offered, bool dismissed,
                                        const UpdatePhase& phase, const QLocale& locale) {
    using Action = UpdateBannerControl::Action;
    using Tint = UpdateBannerControl::Tint;
    using Kind = UpdatePhase::Kind;
    UpdateBannerContent content;
    if (!offered || dismissed) return content;
    const UpdateManifest::Release& release = *offered;
    content.visible = true;
    content.title = QVStrings::format("update.available", "Version %@ ist verfügbar", {release.version});

    switch (phase.kind) {
    case Kind::downloading:
        content.status =
            QVStrings::format("update.downloading", "Wird geladen … %@ %%", {updateBannerPercent(phase.fraction)});
        content.progress = UpdateBannerContent::Progress::determinate;
        // The bar keeps the fraction that the text truncates: 0.456 reads as 45 while the bar
        // stands at 0.456. The finite check comes first here too, as clamping would keep a NaN.
        content.fraction = std::isfinite(phase.fraction) ? std::clamp(phase.fraction, 0.0, 1.0) : 0.0;
        break;
    case Kind::verifying:
        content.status = "Signatur und Prüfsumme werden geprüft";
        content.progress = UpdateBannerContent::Progress::indeterminate;
        break;
    case Kind::installing:
        content.status = "Wird installiert — die App startet gleich neu";
        content.progress = UpdateBannerContent::Progress::indeterminate;
        break;
    case Kind::readyForManualInstall:
        // Looked up, unlike the two above: the German line speaks of a drag into the programs folder.
        content.status = updateBannerText("Geprüft und bereit — bitte per Finder in den Programme-Ordner ziehen");
        content.controls.push_back(updateBannerControl(Action::revealBundle, "Im Finder zeigen", true, Tint::teal));
        break;
    case Kind::failed:
        content.status = updateReleaseLine(release, locale);
        // The release line stays as the status, and the reason goes into a field of its own beside
        // it.
        content.failure = QVStrings::text(phase.payload, phase.payload);
        content.controls.push_back(updateBannerControl(Action::openDownload, "Download öffnen"));
        break;
    case Kind::idle:
    case Kind::finished:
        content.status = updateReleaseLine(release, locale);
        if (release.highlights && !release.highlights->empty()) {
            content.controls.push_back(updateBannerControl(Action::whatsNew, "Was ist neu"));
        }
        // One of the two buttons is added, and it is the prominent one: a release that cannot
        // install itself offers its download page in the same place.
        if (release.isAutoInstallable()) {
            content.controls.push_back(
                updateBannerControl(Action::installNow, "Jetzt aktualisieren", true, Tint::indigo));
        } else {
            content.controls.push_back(
                updateBannerControl(Action::openDownload, "Download öffnen", true, Tint::indigo));
        }
        content.controls.push_back(updateBannerControl(Action::later, "Später"));
        break;
    }
    return content;
}

} // namespace quorvane::app
