/*
 * Checks the banner content that updateBannerContent derives from an optional release, a dismissed
 * flag and an update phase: visibility, texts, buttons, progress and failure. The expectations are
 * literal German strings, so the fixture sets the language and passes a German locale with each
 * call. Releases come from one builder whose two arguments, the number of highlights and the
 * presence of a signature, decide which buttons and which status line are expected. The tests then
 * go through the phases, from the plain offer over the working phases to failure and manual
 * install.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QLocale>

#include "app/features/workspace/update_banner_content.h"
#include "engine/text/qv_strings.h"
#include "support/language_scope.h"

namespace quorvane::app {
namespace {

using Action = UpdateBannerControl::Action;
using Tint = UpdateBannerControl::Tint;
using Progress = UpdateBannerContent::Progress;

// Noon UTC, 2025-01-12: the same calendar day in every zone the tests run in.
constexpr double kBannerReleased = 1736683200;

// An empty optional leaves the highlights absent, while 0 gives a list that is present but empty.
// Signature and checksum are set or left out together, and leaving them out turns the expected
// main button from installNow into openDownload.
UpdateManifest::Release bannerRelease(std::optional<std::size_t> highlights, bool signedRelease = true) {
    UpdateManifest::Release release;
    release.version = "1.5";
    release.releasedAt = Timestamp{kBannerReleased};
    release.downloadURL = "https://downloads.example.org/Quorvane-1.5.zip";
    if (signedRelease) {
        release.signature = "c2lnbmF0dXJl";
        release.sha256 = std::string(64, 'a');
    }
    if (highlights) {
        // The list is created before the loop so that a count of 0 still yields a present list,
        // and because push_back through an empty optional would be undefined.
        release.highlights.emplace();
        for (std::size_t i = 0; i < *highlights; ++i) {
            release.highlights->push_back({"Neu " + std::to_string(i), "Detail", std::nullopt});
        }
    }
    return release;
}

// Keeps the order of the controls, so comparing the result with a list also checks the order of
// the buttons.
std::vector<Action> actionsOf(const UpdateBannerContent& content) {
    std::vector<Action> actions;
    for (const auto& control : content.controls) actions.push_back(control.action);
    return actions;
}

struct BannerContentTest : ::testing::Test {
    // Stays in force for the whole test, since gtest builds a fresh fixture for each one. The
    // locale below is handed over as an argument instead.
    quorvane::test::LanguageScope language{"de_DE.UTF-8"};
    QLocale german{QStringLiteral("de_DE")};

    // Passes false for the dismissed flag, so tests that go through here always look at an offer
    // that is still open.
    UpdateBannerContent of(const UpdateManifest::Release& release, const UpdatePhase& phase) const {
        return updateBannerContent(release, false, phase, german);
    }
};

TEST_F(BannerContentTest, ShownOnlyForAnOfferNotDismissedWhateverThePhase) {
    for (const UpdatePhase& phase : {UpdatePhase::idle(), UpdatePhase::downloading(0.5), UpdatePhase::failed("x")}) {
        EXPECT_FALSE(updateBannerContent(std::nullopt, false, phase, german).visible);
        // The same release and phase as in the next check; only the dismissed flag differs, so it
        // alone must hide the banner.
        EXPECT_FALSE(updateBannerContent(bannerRelease(3), true, phase, german).visible);
        EXPECT_TRUE(updateBannerContent(bannerRelease(3), false, phase, german).visible);
    }
}

// Runs each release through both phases with one set of expectations, so idle and finished must
// give the same banner.
TEST_F(BannerContentTest, IdleAndFinishedOfferTheReleaseLineAndTheirButtons) {
    struct Case {
        const char* name;
        UpdateManifest::Release release;
        const char* status;
        std::vector<Action> actions;
        const char* prominentTitle;
    };
    // An absent and an empty highlight list must read alike: the status names only the date,
    // without a count, and the whatsNew button is gone. A missing signature changes only the main
    // button, not the status line.
    const std::vector<Case> cases{
        {"three highlights",
         bannerRelease(3),
         "12. Jan. 2025 · 3 Neuerungen",
         {Action::whatsNew, Action::installNow, Action::later},
         "Jetzt aktualisieren"},
        {"highlights absent",
         bannerRelease(std::nullopt),
         "Erschienen am 12. Jan. 2025",
         {Action::installNow, Action::later},
         "Jetzt aktualisieren"},
        {"highlights empty",
         bannerRelease(0),
         "Erschienen am 12. Jan. 2025",
         {Action::installNow, Action::later},
         "Jetzt aktualisieren"},
        {"not auto-installable",
         bannerRelease(3, false),
         "12. Jan. 2025 · 3 Neuerungen",
         {Action::whatsNew, Action::openDownload, Action::later},
         "Download öffnen"},
    };
    for (const Case& c : cases) {
        for (const UpdatePhase& phase : {UpdatePhase::idle(), UpdatePhase::finished()}) {
            SCOPED_TRACE(std::string(c.name) + (phase == UpdatePhase::idle() ? " idle" : " finished"));
            const UpdateBannerContent content = of(c.release, phase);
            EXPECT_EQ(content.title, "Version 1.5 ist verfügbar");
            EXPECT_EQ(content.status, c.status);
            EXPECT_EQ(content.progress, Progress::none);
            EXPECT_FALSE(content.failure);
            EXPECT_EQ(actionsOf(content), c.actions);
            for (const auto& control : content.controls) {
                // Worked out from the action rather than stored per case: whichever of the two
                // main actions is present must be prominent and indigo, and the remaining buttons
                // must be neither.
                const bool prominent = control.action == Action::installNow || control.action == Action::openDownload;
                EXPECT_EQ(control.prominent, prominent);
                EXPECT_EQ(control.tint, prominent ? Tint::indigo : Tint::none);
                if (prominent) {
                    EXPECT_EQ(control.title, c.prominentTitle);
                }
            }
            EXPECT_EQ(content.controls.back().title, "Später");
        }
    }
}

TEST_F(BannerContentTest, WorkingPhasesShowProgressAndNoButton) {
    struct Case {
        UpdatePhase phase;
        const char* status;
        Progress progress;
    };
    // The percentage is cut off, not rounded: 0.999 is 99.9 percent and must read 99 %, so that
    // 100 % appears only for a complete download. 0 and 1 cover the two ends of the range.
    const std::vector<Case> cases{
        {UpdatePhase::downloading(0.999), "Wird geladen … 99 %", Progress::determinate},
        {UpdatePhase::downloading(0), "Wird geladen … 0 %", Progress::determinate},
        {UpdatePhase::downloading(1), "Wird geladen … 100 %", Progress::determinate},
        {UpdatePhase::verifying(), "Signatur und Prüfsumme werden geprüft", Progress::indeterminate},
        {UpdatePhase::installing(), "Wird installiert — die App startet gleich neu", Progress::indeterminate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const UpdateBannerContent content = of(bannerRelease(3), c.phase);
        EXPECT_EQ(content.status, c.status);
        EXPECT_EQ(content.progress, c.progress);
        EXPECT_TRUE(content.controls.empty());
        if (c.progress == Progress::determinate) {
            // The bar gets the exact fraction, for example 0.999, even though the text beside it
            // says 99 %.
            EXPECT_DOUBLE_EQ(content.fraction, c.phase.fraction);
        }
    }
}

TEST_F(BannerContentTest, FailureShowsItsReasonAndTheDownloadOnly) {
    // The release is signed, yet after a failure installNow is not offered again. The status line
    // stays that of the plain offer, because the reason travels in its own field.
    const UpdateBannerContent content =
        of(bannerRelease(3), UpdatePhase::failed("Das Update-Archiv ließ sich nicht entpacken."));
    EXPECT_EQ(content.status, "12. Jan. 2025 · 3 Neuerungen");
    EXPECT_EQ(content.failure, "Das Update-Archiv ließ sich nicht entpacken.");
    // Asserted rather than expected, because the lines below index the first control.
    ASSERT_EQ(actionsOf(content), std::vector<Action>{Action::openDownload});
    EXPECT_FALSE(content.controls[0].prominent);
    EXPECT_EQ(content.controls[0].title, "Download öffnen");
}

TEST_F(BannerContentTest, ManualInstallUsesTheShippedLinuxWording) {
    // Loads the string table named by the build definition, so the wording checked below comes
    // from that table. It is declared before the scope and therefore outlives it.
    const auto table = QVStrings::StringTable::load(QV_SHIPPED_STRING_TABLE);
    ASSERT_TRUE(table);
    QVStrings::TableScope scope(*table);
    // The content has to be built while the table scope is in force, since its texts are looked up
    // during this call.
    const UpdateBannerContent content = of(bannerRelease(3), UpdatePhase::readyForManualInstall("/tmp/Quorvane-1.5"));
    EXPECT_EQ(content.status, "Geprüft und bereit — bitte den angezeigten Ordner von Hand installieren");
    ASSERT_EQ(actionsOf(content), std::vector<Action>{Action::revealBundle});
    EXPECT_EQ(content.controls[0].title, "Im Dateimanager zeigen");
    EXPECT_TRUE(content.controls[0].prominent);
    EXPECT_EQ(content.controls[0].tint, Tint::teal);
    EXPECT_EQ(content.progress, Progress::none);
}

} // namespace
} // namespace quorvane::app
