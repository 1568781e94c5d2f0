/*
 * Checks the update checker against a feed on the loopback interface, with settings kept in memory
 * and a clock the test can move, so throttling and stored dates come out the same on each run. A
 * test sets the reply, runs a check until its finished signal, and then looks at the offer, the
 * settings and the number of requests. The last tests cover short dates in two locales and the
 * filter on web addresses that may be opened.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QSignalSpy>

#include "app/design/abbreviated_date.h"
#include "app/services/desktop_services.h"
#include "app/services/update_checker.h"
#include "app_core_fixture.h"
#include "engine/net/http_client.h"
#include "engine/support/json.h"
#include "support/loopback_http_server.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;

// 2025-01-12T10:00:00Z
constexpr double kCheckerNow = 1736676000;

// Builds a release that differs from others only in its version and the download address made from
// it, dated one day before the fixed clock.
UpdateManifest::Release checkerRelease(const std::string& version) {
    UpdateManifest::Release release;
    release.version = version;
    release.releasedAt = Timestamp{kCheckerNow - 86400};
    release.downloadURL = "https://downloads.example.org/Quorvane-" + version + ".zip";
    return release;
}

// A loopback feed whose manifest (or failure) a test sets, an in-memory store and a fixed clock.
struct CheckerFixture {
    std::string version = "1.4";
    LoopbackReply reply{};
    // The handler returns whatever `reply` holds when a request arrives, so a test can change the
    // feed between two checks. It captures `this`, which ties the server to this very object.
    LoopbackHttpServer server{[this](const LoopbackRequest&) { return reply; }};
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    double now = kCheckerNow;

    CheckerFixture() { serve(checkerRelease("1.5")); }

    void serve(const UpdateManifest::Release& release) {
        // Starts from a fresh reply, so that a status or content type set for a failure doesn't
        // linger.
        reply = LoopbackReply{};
        reply.body = dumpCompact(UpdateManifest{release}.toJson());
    }

    // The clock reads `now` at each call, so a test can advance the time under an existing
    // checker. It refers to the fixture, which must therefore outlive the checker; the tests get
    // this by declaring the fixture first.
    std::unique_ptr<UpdateChecker> make(const std::string& running) {
        return std::make_unique<UpdateChecker>(server.baseURL(), std::make_shared<CurlHttpClient>(), settings, running,
                                               [this] { return Timestamp{now}; });
    }

    // Runs one check to its end; false when it never finished.
    static bool check(UpdateChecker& checker, bool force) {
        // The spy is connected before the check starts, so a finish signalled straight from the
        // call, with no request made, isn't missed. It is new for each check and hence waits for a
        // count of 1.
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkForUpdates(force);
        return test::waitUntil([&] { return finished.count() == 1; });
    }

    std::size_t requests() const { return server.requests().size(); }
};

TEST(UpdateChecker, ThrottlesUnforcedChecksForADayAfterTheLastSuccess) {
    struct Case {
        const char* name;
        std::optional<std::string> lastCheck;
        bool force;
        bool fetches;
    };
    // The clock stands at 10:00:00 on 12 January. A check at 10:00:01 the day before is 86,399 s
    // old and blocks the fetch; one second more allows it. 11:00:01+01:00 is the same moment as
    // 10:00:01Z. A date in the future blocks, while text that is no date counts as never checked.
    const std::vector<Case> cases{
        {"never checked", std::nullopt, false, true},
        {"86,399 s ago", "2025-01-11T10:00:01Z", false, false},
        {"86,400 s ago", "2025-01-11T10:00:00Z", false, true},
        {"an hour ago, forced", "2025-01-12T09:00:00Z", true, true},
        {"in the future", "2025-01-13T10:00:00Z", false, false},
        {"not a date", "yesterday", false, true},
        {"a zoned date 86,399 s ago", "2025-01-11T11:00:01+01:00", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerFixture fixture;
        if (c.lastCheck) fixture.settings->setText("update.lastCheck", *c.lastCheck);
        auto checker = fixture.make("1.4");
        // A throttled check must signal its end as well, otherwise this wait would fail.
        ASSERT_TRUE(CheckerFixture::check(*checker, c.force));
        EXPECT_EQ(fixture.requests(), c.fetches ? 1u : 0u);
        if (c.fetches) {
            // The condition guards the index: if no request arrived, the comparison fails instead
            // of reading past the end.
            EXPECT_EQ(fixture.requests() ? fixture.server.requests()[0].path : "", "/updates.json");
            EXPECT_EQ(fixture.settings->text("update.lastCheck"), "2025-01-12T10:00:00Z");
            ASSERT_TRUE(checker->availableUpdate());
            EXPECT_EQ(checker->availableUpdate()->version, "1.5");
        } else {
            EXPECT_EQ(fixture.settings->text("update.lastCheck"), c.lastCheck);
            EXPECT_FALSE(checker->availableUpdate());
        }
    }
}

TEST(UpdateChecker, AFailedFetchLeavesTheOfferAndTheLastCheckAloneAndSaysWhy) {
    using Kind = UpdateCheckFailure::Kind;
    struct Case {
        LoopbackReply reply;
        Kind kind;
        int status;
    };
    // The status is reported only for an unexpected one. The last body is valid JSON but lacks the
    // rest of a release, which counts as unreadable just like HTML.
    const std::vector<Case> cases{
        {LoopbackReply{.status = 500, .body = "{}", .contentType = "application/json"}, Kind::unexpectedStatus, 500},
        {LoopbackReply{.status = 200, .body = "<html>not json</html>", .contentType = "text/html"},
         Kind::unreadableManifest, 0},
        {LoopbackReply{.status = 200, .body = R"({"latest":{"version":"2.0"}})"}, Kind::unreadableManifest, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body);
        CheckerFixture fixture;
        auto checker = fixture.make("1.4");
        int succeeded = 0;
        std::vector<UpdateCheckFailure> failures;
        QObject::connect(checker.get(), &UpdateChecker::checkSucceeded, [&] { ++succeeded; });
        QObject::connect(checker.get(), &UpdateChecker::checkFailed,
                         [&](const UpdateCheckFailure& failure) { failures.push_back(failure); });
        // A good check comes first, so that there is an offer and a stored date which the failing
        // one could spoil.
        ASSERT_TRUE(CheckerFixture::check(*checker, true));
        ASSERT_TRUE(checker->availableUpdate());
        EXPECT_EQ(succeeded, 1);
        const auto stored = fixture.settings->text("update.lastCheck");

        fixture.reply = c.reply;
        // Moves the clock so that a date written by the failing check would differ from the stored
        // one.
        fixture.now += 10;
        ASSERT_TRUE(CheckerFixture::check(*checker, true));
        EXPECT_EQ(fixture.requests(), 2u);
        ASSERT_TRUE(checker->availableUpdate());
        EXPECT_EQ(checker->availableUpdate()->version, "1.5");
        EXPECT_EQ(fixture.settings->text("update.lastCheck"), stored);
        EXPECT_EQ(succeeded, 1);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].kind, c.kind);
        EXPECT_EQ(failures[0].status, c.status);
        // The two manifest failures carry a detail text; for an unexpected status the number has
        // to be enough.
        EXPECT_EQ(failures[0].detail.empty(), c.kind == Kind::unexpectedStatus);
    }
}

TEST(UpdateChecker, AFeedNobodyAnswersIsATransportFailureWithItsCause) {
    std::string deadURL;
    {
        // A port that was just served and is closed now.
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply{}; });
        deadURL = gone.baseURL();
    }
    // No clock is passed here; the forced check doesn't depend on the date of an earlier one.
    UpdateChecker checker(deadURL, std::make_shared<CurlHttpClient>(), std::make_shared<MemorySettingsStore>(), "1.4");
    std::vector<UpdateCheckFailure> failures;
    QObject::connect(&checker, &UpdateChecker::checkFailed,
                     [&](const UpdateCheckFailure& failure) { failures.push_back(failure); });
    ASSERT_TRUE(CheckerFixture::check(checker, true));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].kind, UpdateCheckFailure::Kind::transport);
    EXPECT_EQ(failures[0].transportCause, HttpError::Cause::cannotConnect);
    EXPECT_EQ(failures[0].detail, HttpError::causeText(HttpError::Cause::cannotConnect));
    EXPECT_FALSE(checker.availableUpdate());
}

TEST(UpdateChecker, OffersOnlyANewerVersionAndWithdrawsAnOlderOffer) {
    struct Case {
        const char* running;
        const char* feed;
        bool offered;
    };
    // Versions are compared part by part as numbers, so 1.10 is newer than 1.9, and a missing part
    // counts as zero, which makes 1.2 equal to 1.2.0. An equal version isn't offered.
    const std::vector<Case> cases{
        {"1.9", "1.10", true},  {"1.2", "1.2.0", false}, {"0", "0.1", true},
        {"1.10", "1.9", false}, {"1.4", "1.4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.running) + " / " + c.feed);
        CheckerFixture fixture;
        auto checker = fixture.make(c.running);
        // An earlier offer is withdrawn by a check that finds nothing newer.
        checker->setAvailableUpdate(checkerRelease("99"));
        fixture.serve(checkerRelease(c.feed));
        ASSERT_TRUE(CheckerFixture::check(*checker, true));
        // Version 99 was on offer before the check. If it were left standing, the cases that
        // expect no offer would fail here.
        EXPECT_EQ(checker->availableUpdate().has_value(), c.offered);
        if (c.offered) {
            EXPECT_EQ(checker->availableUpdate()->version, c.feed);
        }
    }
}

TEST(UpdateChecker, OverlappingChecksEachRunToTheirEnd) {
    CheckerFixture fixture;
    auto checker = fixture.make("1.4");
    QSignalSpy finished(checker.get(), &UpdateChecker::checkFinished);
    checker->checkForUpdates(true);
    checker->checkForUpdates(true);
    // Both calls return before the event loop runs again, so neither check can have ended yet, and
    // the second is not folded into the first.
    EXPECT_EQ(checker->checksInFlight(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(fixture.requests(), 2u);
    EXPECT_EQ(checker->checksInFlight(), 0);
    EXPECT_TRUE(checker->availableUpdate());
}

TEST(UpdateChecker, RemembersADismissalOnlyWhileSomethingIsOffered) {
    CheckerFixture fixture;
    auto checker = fixture.make("1.4");
    // With nothing on offer there is no version to remember, so the call must leave the settings
    // untouched.
    checker->dismissUpdate();
    EXPECT_FALSE(fixture.settings->text("update.lastSeenVersion"));
    EXPECT_FALSE(checker->isUpdateAlreadyDismissed());

    ASSERT_TRUE(CheckerFixture::check(*checker, true));
    EXPECT_FALSE(checker->isUpdateAlreadyDismissed());
    // Dismissing stores the offered version and also clears the offer. A later check may offer 1.5
    // again; the stored version is what marks it as already dismissed.
    checker->dismissUpdate();
    EXPECT_EQ(fixture.settings->text("update.lastSeenVersion"), "1.5");
    EXPECT_FALSE(checker->availableUpdate());

    // The same version offered again is known as dismissed; a newer one is not.
    ASSERT_TRUE(CheckerFixture::check(*checker, true));
    EXPECT_TRUE(checker->isUpdateAlreadyDismissed());
    fixture.serve(checkerRelease("1.5.1"));
    ASSERT_TRUE(CheckerFixture::check(*checker, true));
    EXPECT_FALSE(checker->isUpdateAlreadyDismissed());
}

TEST(UpdateChecker, ConsumesThePendingWhatsNewOnlyOnTheFirstLaunchOfThatVersion) {
    struct Case {
        const char* name;
        std::optional<std::string> lastLaunched;
        std::optional<std::string> pending;
        const char* running;
        std::optional<std::string> returned;
        std::optional<std::string> pendingAfter;
    };
    // The marker is handed out and removed only if an earlier launch is on record, its version
    // differs from the running one, and the marker names the running version. Going from 1.4 to
    // 1.5 with 1.6 stored returns nothing and keeps 1.6 for later.
    const std::vector<Case> cases{
        {"first launch", std::nullopt, std::nullopt, "1.4", std::nullopt, std::nullopt},
        {"first launch with a marker", std::nullopt, "1.4", "1.4", std::nullopt, "1.4"},
        {"same version again", "1.5", "1.5", "1.5", std::nullopt, "1.5"},
        {"1.4 to 1.5, 1.5 stored", "1.4", "1.5", "1.5", "1.5", std::nullopt},
        {"1.4 to 1.5, 1.6 stored", "1.4", "1.6", "1.5", std::nullopt, "1.6"},
        {"1.4 to 1.5, nothing stored", "1.4", std::nullopt, "1.5", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckerFixture fixture;
        if (c.lastLaunched) fixture.settings->setText("update.lastLaunchedVersion", *c.lastLaunched);
        if (c.pending) fixture.settings->setText("update.pendingWhatsNew", *c.pending);
        auto checker = fixture.make(c.running);
        EXPECT_EQ(checker->consumePendingWhatsNew(), c.returned);
        // The running version is recorded in each case, even when nothing is returned.
        EXPECT_EQ(fixture.settings->text("update.lastLaunchedVersion"), c.running);
        EXPECT_EQ(fixture.settings->text("update.pendingWhatsNew"), c.pendingAfter);
        // Twice in one launch: the second call finds this version already recorded.
        EXPECT_EQ(checker->consumePendingWhatsNew(), std::nullopt);
    }
}

TEST(UpdateChecker, FeedBaseURLComesFromTheEnvironmentWhenSet) {
    const char* saved = std::getenv("QUORVANE_UPDATE_FEED");
    // Copied before the variable is changed, because the pointer from getenv() may not survive
    // that.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("QUORVANE_UPDATE_FEED");
    EXPECT_EQ(updateFeedBaseURL(), std::string(kUpdateFeedBaseURL));
    EXPECT_TRUE(std::string(kUpdateFeedBaseURL).starts_with("https://"));
    ::setenv("QUORVANE_UPDATE_FEED", "", 1);
    // A variable that is set but empty counts as not set.
    EXPECT_EQ(updateFeedBaseURL(), std::string(kUpdateFeedBaseURL));
    ::setenv("QUORVANE_UPDATE_FEED", "http://127.0.0.1:8123/feed/", 1);
    // The value is taken as it stands, including the slash at its end.
    EXPECT_EQ(updateFeedBaseURL(), "http://127.0.0.1:8123/feed/");
    if (previous) {
        ::setenv("QUORVANE_UPDATE_FEED", previous->c_str(), 1);
    } else {
        ::unsetenv("QUORVANE_UPDATE_FEED");
    }
}

TEST(AbbreviatedDate, UsesTheLocalesAbbreviatedMonthWithoutWeekday) {
    const QDate date(2025, 1, 12);
    EXPECT_EQ(abbreviatedDate(date, QLocale(QStringLiteral("de_DE"))).toStdString(), "12. Jan. 2025");
    EXPECT_EQ(abbreviatedDate(date, QLocale(QStringLiteral("en_US"))).toStdString(), "Jan 12, 2025");
    // March is "März" in the German short form, without the full stop that "Jan." has, so a stop
    // can't simply be appended to each month.
    EXPECT_EQ(abbreviatedDate(QDate(2025, 3, 1), QLocale(QStringLiteral("de_DE"))).toStdString(), "1. März 2025");
    // Noon UTC lies on the same calendar day in every zone from UTC-11 to UTC+11.
    EXPECT_EQ(abbreviatedDate(Timestamp{1736683200}, QLocale(QStringLiteral("de_DE"))).toStdString(), "12. Jan. 2025");
    // A time far beyond what a calendar date can hold gives an empty string.
    EXPECT_TRUE(abbreviatedDate(Timestamp{1e300}, QLocale(QStringLiteral("de_DE"))).isEmpty());
}

TEST(DesktopServices, OpensOnlyHttpAndHttpsAddresses) {
    // Records what gets through instead of starting a browser. It overrides the protected hook but
    // not openWebURL(), so the filter under test is the real one.
    class WebRecorder final : public DesktopServices {
    public:
        void reveal(const std::string&) override {}
        void open(const std::string&) override {}
        void copyPath(const std::string&) override {}
        std::vector<std::string> opened;

    protected:
        void openWebPage(const std::string& url) override { opened.push_back(url); }
    };
    struct Case {
        const char* url;
        bool opened;
    };
    const std::vector<Case> cases{
        {"https://quorvane.example/notes/1.5", true},
        {"http://quorvane.example/download", true},
        {"HTTPS://quorvane.example/x", true},
        {"file:///etc/passwd", false},
        {"javascript:x", false},
        {"qv-evil://a", false},
        {"https:///no-host", false},
        {"", false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WebRecorder desktop;
        desktop.openWebURL(c.url);
        EXPECT_EQ(desktop.opened.size(), c.opened ? 1u : 0u);
    }
}

} // namespace
} // namespace quorvane::app
