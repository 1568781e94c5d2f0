/*
 * Checks the settings screen from outside: each test opens a real view over in-memory settings and
 * credentials, a temporary data folder and a local HTTP server as update feed. Tests press widgets
 * found by object name or write straight to the store, then compare texts, visibility, recorded
 * writes, files and pixels. The shared fixture must be opened before its widget helpers are used,
 * and feed replies are set before the check that should receive them. The last test goes through
 * the application shell instead and checks that the same view sits in its settings window.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include "app/app/appearance_controller.h"
#include "app/app/quorvane_shell.h"
#include "app/design/abbreviated_date.h"
#include "app/design/app_theme.h"
#include "app/features/settings/views/settings_view.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/ai_sheet_parts.h"
#include "app/services/memory_credential_store.h"
#include "app_core_fixture.h"
#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/support/json.h"
#include "engine/text/qv_strings.h"
#include "pixel_probe.h"
#include "recording_desktop.h"
#include "support/loopback_http_server.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;

// 2025-01-12T10:00:00Z
constexpr double kSettingsFeedDay = 1736676000;

// The feed's reply with one release of the version.
LoopbackReply settingsFeedReply(const std::string& version) {
    // The status is left at the reply's default, and the version also goes into the download URL,
    // so a test can tell from the opened address which release was offered.
    UpdateManifest::Release release;
    release.version = version;
    release.releasedAt = Timestamp{kSettingsFeedDay};
    release.downloadURL = "https://downloads.example.org/Quorvane-" + version + ".zip";
    LoopbackReply reply;
    reply.body = dumpCompact(UpdateManifest{release}.toJson());
    return reply;
}

// The screen over memory settings and credentials and a data folder in a temporary tree, shown.
struct SettingsScreen {
    // Declaration order matters here: the server's handler reads the reply and the hold flag, and
    // the view gets a pointer to the desktop. Members are destroyed in reverse, so the view goes
    // first and the things it uses go after it.
    quorvane::test::TempTree tree;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    // Version 1.4 is also the version the view is told it runs, so by default a check finds
    // nothing newer. The handler reads this value without a lock; change it only while no request
    // is being answered.
    LoopbackReply reply = settingsFeedReply("1.4");
    // While set, the feed holds its answer back.
    std::atomic<bool> holdReplies{false};
    // The handler captures this, so the fixture has to stay where it was built. Waiting here
    // blocks only the request, and the test goes on pressing and reading widgets meanwhile.
    LoopbackHttpServer server{[this](const LoopbackRequest&) {
        while (holdReplies) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The reply is copied for each request, so a newly assigned one applies from the next
        // check on, without a restart of the server.
        return reply;
    }};
    // The feed the screen asks; the server above when not set.
    std::optional<std::string> feedURL;
    test::RecordingDesktop desktop;
    std::unique_ptr<SettingsView> view;

    // Runs before any member is destroyed, so a handler still waiting in its loop gets to return
    // even when a failed ASSERT leaves a test with the flag set.
    ~SettingsScreen() { holdReplies = false; }

    std::string databasePath() const { return tree.path("data/scan-index.sqlite"); }

    // Settings, credentials and feedURL are handed over here, so a different feed has to be set
    // before this call. Stored values may change later, as the view follows the store.
    SettingsScreen& open(ColorScheme scheme = ColorScheme::light) {
        const std::string data = tree.path("data");
        view = std::make_unique<SettingsView>(
            LocalDataServices{
                AppDataLocations{databasePath(), data + "/content-hashes.sqlite", data, data + "/Cleanup Journals"},
                credentials, settings},
            SettingsUpdateServices{feedURL.value_or(server.baseURL()), std::make_shared<CurlHttpClient>(), &desktop,
                                   "1.4"});
        // Sets the scheme on the widget directly and not through the settings, so the stored
        // appearance mode stays unset and "system" remains the checked segment in either scheme.
        applyColorScheme(view.get(), scheme);
        view->show();
        // Geometry and grabs are only meaningful once the window is exposed. EXPECT is used
        // because ASSERT needs a function returning void, and this one returns the fixture for
        // chaining.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *this;
    }

    template <class T>
    T* child(const QString& name) const {
        // Searches the whole tree below the view by object name and type. A name that is missing
        // or belongs to another type is reported with that name, and null is returned.
        T* found = view->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QAbstractButton* segment(const char* tag) const {
        return child<QAbstractButton>(QStringLiteral("appearanceSegment-") + QString::fromLatin1(tag));
    }
    QAbstractButton* depth(const char* tag) const {
        return child<QAbstractButton>(QStringLiteral("depthOption-") + QString::fromLatin1(tag));
    }
    // Collects every checked tag in a fixed order instead of returning the first, so comparing
    // with a single tag also proves that no other segment is checked, and an empty list means no
    // selection.
    std::vector<std::string> checkedSegments() const {
        std::vector<std::string> checked;
        for (const char* tag : {"system", "light", "dark"}) {
            if (segment(tag)->isChecked()) checked.emplace_back(tag);
        }
        return checked;
    }
    std::vector<std::string> checkedDepths() const {
        std::vector<std::string> checked;
        for (const char* tag : {"none", "auto", "exact"}) {
            if (depth(tag)->isChecked()) checked.emplace_back(tag);
        }
        return checked;
    }
    // isVisibleTo asks whether the row or a parent below the view is hidden. A row that is merely
    // scrolled out of sight still counts as shown.
    bool showsUpdate() const { return child<QWidget>(QStringLiteral("availableUpdateRow"))->isVisibleTo(view.get()); }
    // The line under the check button, empty while it is hidden.
    QString checkLine() const {
        // The label can keep old text while its row is hidden, so visibility is tested first. The
        // null string returned here compares equal to an empty one.
        if (!child<QWidget>(QStringLiteral("updateCheckRow"))->isVisibleTo(view.get())) return {};
        return text("updateCheckText");
    }
    ai_detail::Tone checkLineTone() const {
        return child<ai_detail::ToneLabel>(QStringLiteral("updateCheckText"))->tone();
    }
    // Presses "Nach Updates suchen" and waits for that check to end.
    void checkNow(bool asksTheServer = true) const {
        // Requests are counted as a difference, so the helper can be called several times in one
        // test: with one earlier request, a normal check must end at two. No other check may be
        // running, because its end would be counted too.
        const std::size_t before = server.requests().size();
        int finished = 0;
        // Connected before the click so that a check that ends at once is not missed.
        const auto connection =
            QObject::connect(&view->updateChecker(), &UpdateChecker::checkFinished, [&finished] { ++finished; });
        child<QAbstractButton>(QStringLiteral("checkForUpdatesButton"))->click();
        EXPECT_TRUE(test::waitUntil([&] { return finished == 1; }));
        // The lambda refers to a local variable, so the connection must not outlive this call; a
        // later check would otherwise write to a counter that is gone.
        QObject::disconnect(connection);
        // With asksTheServer false the count must stay as it was, which shows that the check ended
        // without reaching this fixture's server.
        EXPECT_EQ(server.requests().size(), before + (asksTheServer ? 1 : 0));
    }
    QString text(const char* name) const { return child<QLabel>(QString::fromLatin1(name))->text(); }
    bool showsStatus() const { return child<QWidget>(QStringLiteral("statusSection"))->isVisibleTo(view.get()); }
    void press(LocalDataDeletion deletion) const {
        // The button's object name ends in the deletion's wire text, so a change to that text also
        // changes which button is looked up.
        child<QAbstractButton>(QStringLiteral("deleteButton-") + QString::fromLatin1(toWire(deletion)))->click();
    }
    QAbstractButton* alertButton(const QString& text) const {
        // Buttons are matched by their exact visible text. An alert must be open, which the tests
        // assert before they call this.
        for (QAbstractButton* button : view->confirmation()->buttons()) {
            if (button->text() == text) return button;
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // Where a child is drawn in a grab of the whole view.
    QRect rectOf(const QWidget* widget) const { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); }
};

TEST(SettingsView, FirstOpeningShowsTheDefaultsAndWritesNothing) {
    SettingsScreen screen;
    screen.open();
    EXPECT_EQ(screen.view->size(), QSize(590, 620));
    EXPECT_EQ(screen.checkedSegments(), std::vector<std::string>{"system"});
    EXPECT_EQ(screen.checkedDepths(), std::vector<std::string>{"auto"});
    EXPECT_EQ(screen.depth("auto")->text(), QStringLiteral("Schnell — empfohlen"));
    EXPECT_FALSE(screen.child<QCheckBox>(QStringLiteral("automaticUpdatesToggle"))->isChecked());
    EXPECT_FALSE(screen.child<QCheckBox>(QStringLiteral("coldDataToggle"))->isChecked());
    EXPECT_EQ(screen.text("automaticUpdatesCaption"),
              QStringLiteral("Neue Versionen werden nur angezeigt — installiert wird erst auf Klick."));
    EXPECT_TRUE(screen.text("depthDescription").startsWith(QStringLiteral("Dateien bis 524 KB werden vollständig")));
    EXPECT_FALSE(screen.showsStatus());
    // Defaults must be shown without being stored; otherwise merely opening the screen would turn
    // them into choices of the user.
    EXPECT_TRUE(screen.settings->writes().empty());
}

TEST(SettingsView, EachControlWritesItsKeyAndTheFormFollows) {
    SettingsScreen screen;
    screen.open();
    // Sends real mouse events to the middle of the segment, so hit testing is covered too; the
    // click() calls below trigger the buttons directly.
    QTest::mouseClick(screen.segment("dark"), Qt::LeftButton);
    screen.depth("exact")->click();
    screen.child<QCheckBox>(QStringLiteral("automaticUpdatesToggle"))->click();
    screen.child<QCheckBox>(QStringLiteral("coldDataToggle"))->click();
    using Write = MemorySettingsStore::Write;
    // The whole list is compared, so the order counts and each press may write exactly once. A
    // control that wrote its value again while the form refreshed would fail here.
    EXPECT_EQ(screen.settings->writes(), (std::vector<Write>{{"appearanceMode", "dark"},
                                                             {"scan.verificationDepth", "exact"},
                                                             {"update.automatic", "true"},
                                                             {"recommendations.includeColdData", "true"}}));
    EXPECT_EQ(screen.checkedSegments(), std::vector<std::string>{"dark"});
    EXPECT_EQ(screen.checkedDepths(), std::vector<std::string>{"exact"});
    EXPECT_TRUE(screen.text("depthDescription").startsWith(QStringLiteral("Jeder Duplikatkandidat")));
    EXPECT_EQ(screen.text("automaticUpdatesCaption"),
              QStringLiteral("Geprüfte Updates werden im Hintergrund geladen und installiert; die App startet dabei "
                             "neu."));
}

TEST(SettingsView, AWriteElsewhereShowsAtOnce) {
    SettingsScreen screen;
    screen.open();
    // As the header bar's appearance menu writes it; a value of no segment selects none.
    screen.settings->setText("appearanceMode", "light");
    EXPECT_EQ(screen.checkedSegments(), std::vector<std::string>{"light"});
    // Values are matched with their case: "Dark" is not "dark", so no segment stays checked, not
    // even the previous one.
    screen.settings->setText("appearanceMode", "Dark");
    EXPECT_TRUE(screen.checkedSegments().empty());
    screen.settings->setText("scan.verificationDepth", "none");
    EXPECT_EQ(screen.checkedDepths(), std::vector<std::string>{"none"});
    EXPECT_TRUE(screen.text("depthDescription").startsWith(QStringLiteral("Der Scan erfasst nur")));
    // An unknown depth checks no option, yet the description falls back to the text that the
    // default "auto" shows. No events are processed in between, so the form must follow the store
    // within the setText call.
    screen.settings->setText("scan.verificationDepth", "quick");
    EXPECT_TRUE(screen.checkedDepths().empty());
    EXPECT_TRUE(screen.text("depthDescription").startsWith(QStringLiteral("Dateien bis 524 KB werden vollständig")));
}

TEST(SettingsView, CancellingTheAlertDeletesNothingAndLeavesNoStatus) {
    SettingsScreen screen;
    screen.open();
    // Runs a deletion through the model without an alert, only to have a status line on screen
    // that the next press must clear.
    screen.view->model().perform(LocalDataDeletion::folderBookmark);
    ASSERT_TRUE(screen.showsStatus());
    screen.press(LocalDataDeletion::scanHistory);
    EXPECT_FALSE(screen.showsStatus());
    // The press has already returned while the alert is open, so the alert does not block the
    // caller and can be inspected here.
    QMessageBox* alert = screen.view->confirmation();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Gesamten Scan-Verlauf löschen?"));
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Alle gespeicherten Scans")));
    EXPECT_EQ(screen.view->model().pendingDeletion(), LocalDataDeletion::scanHistory);
    screen.alertButton(QStringLiteral("Abbrechen"))->click();
    // Lets events queued by the closing alert run before the pending deletion and the alert itself
    // are checked.
    QApplication::processEvents();
    EXPECT_FALSE(screen.view->model().pendingDeletion());
    EXPECT_FALSE(screen.view->confirmation());
    EXPECT_FALSE(screen.showsStatus());
    // Cancelling must not even open the database, since the file was not there before and would
    // show up here.
    EXPECT_FALSE(fs::exists(screen.databasePath()));
}

TEST(SettingsView, EscapeClosesTheAlertAndClearsThePendingDeletion) {
    SettingsScreen screen;
    screen.open();
    // Gives the deletion something to remove; the key still being there at the end is the proof
    // that Escape ran nothing.
    screen.credentials->saveAPIKey("sk-test", AIProviderKind::openAI);
    screen.press(LocalDataDeletion::providerKeys);
    ASSERT_TRUE(screen.view->confirmation());
    QTest::keyClick(screen.view->confirmation(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(screen.view->model().pendingDeletion());
    EXPECT_EQ(screen.credentials->apiKey(AIProviderKind::openAI), "sk-test");
}

TEST(SettingsView, ThePrimaryButtonRunsTheDeletionAndShowsItsLine) {
    SettingsScreen screen;
    screen.open();
    {
        // The block ends the store's life before the deletion, so the test holds no connection to
        // the database when the view clears it.
        const ScanSnapshotStore store(screen.databasePath());
        ScanSnapshot snapshot = ScanSnapshot::empty();
        snapshot.scanID = "scan-1";
        store.save(snapshot);
    }
    const std::string cachePath = screen.tree.path("data/content-hashes.sqlite");
    ContentHashCache(cachePath).storeBatch({{"/home/anna/Fotos/a.jpg", 70000, 5, std::string(64, 'b')}}, "vol");
    // Without this, the later check that the file is gone would also pass if the cache had never
    // been written.
    ASSERT_TRUE(fs::exists(cachePath));
    screen.press(LocalDataDeletion::scanHistory);
    ASSERT_TRUE(screen.view->confirmation());
    EXPECT_TRUE(screen.view->confirmation()->informativeText().contains(QStringLiteral("Prüfsummen-Zwischenspeicher")));
    screen.alertButton(QStringLiteral("Löschen"))->click();
    QApplication::processEvents();
    // The history is checked by counting through a fresh store, the cache by its missing file: one
    // deletion covers both.
    EXPECT_EQ(ScanSnapshotStore(screen.databasePath()).snapshotCount(), 0);
    EXPECT_FALSE(fs::exists(cachePath));
    EXPECT_FALSE(screen.view->model().pendingDeletion());
    ASSERT_TRUE(screen.showsStatus());
    EXPECT_EQ(screen.text("statusText"), QStringLiteral("Scan-Verlauf und Prüfsummen-Zwischenspeicher gelöscht."));

    // The folder bookmark's alert uses its own word.
    screen.press(LocalDataDeletion::folderBookmark);
    ASSERT_TRUE(screen.view->confirmation());
    EXPECT_EQ(screen.view->confirmation()->text(), QStringLiteral("Dauerhaften Ordnerzugriff vergessen?"));
    EXPECT_TRUE(screen.alertButton(QStringLiteral("Vergessen")));
    screen.alertButton(QStringLiteral("Abbrechen"))->click();
}

TEST(SettingsView, EveryWrappedTextGetsTheLinesItNeeds) {
    // With the shipped table: its wording for this system's stores is longer than the built-in one.
    const auto table = QVStrings::StringTable::load(QT_TESTCASE_SOURCEDIR "/resources/Localizable.json");
    ASSERT_TRUE(table);
    // Declared outside the loop so that the table is in force while both screens are built and
    // measured.
    QVStrings::TableScope scope{*table};
    for (const bool failed : {false, true}) {
        SettingsScreen screen;
        screen.open();
        // The second pass makes the credential store fail, so the status section with its failure
        // text is measured as well.
        if (failed) {
            screen.credentials->failWith(-25308);
            screen.view->model().perform(LocalDataDeletion::providerKeys);
        }
        QApplication::processEvents();
        for (const QLabel* label : screen.view->findChildren<QLabel*>()) {
            // Hidden labels are skipped, because their layout has not given them a height that
            // means anything.
            if (!label->wordWrap() || !label->isVisibleTo(screen.view.get())) continue;
            // heightForWidth gives the height the wrapped text needs at the label's actual width;
            // anything lower would cut off lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

TEST(SettingsView, RendersSectionsSegmentAndStatusLinesInBothSchemes) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        SettingsScreen screen;
        screen.open(scheme);
        QImage frame = screen.view->grab().toImage();
        // A section's card fill beside its title.
        const QWidget* picker = screen.child<QWidget>(QStringLiteral("appearancePicker"));
        const QRect pickerRect = screen.rectOf(picker);
        // Samples 30 pixels left of the picker at half its height, where the card is expected to
        // show without any control on it.
        EXPECT_TRUE(
            test::near(frame.pixelColor(pickerRect.left() - 30, pickerRect.center().y()), sheetCardFill(scheme)));
        // The selected segment is filled, the others are not.
        const QRect system = screen.rectOf(screen.segment("system"));
        const QRect dark = screen.rectOf(screen.segment("dark"));
        // Six pixels in from the left edge lies inside the segment but away from its centred text,
        // so the fill is what gets sampled.
        EXPECT_TRUE(test::near(frame.pixelColor(system.left() + 6, system.center().y()), AppTheme::indigo()));
        EXPECT_FALSE(test::near(frame.pixelColor(dark.left() + 6, dark.center().y()), AppTheme::indigo()));

        // The status line's symbol in teal after a success, amber after a failure.
        for (const bool failed : {false, true}) {
            // nullopt takes the failure away again. Success comes first and failure second on the
            // same screen, so the second status must also replace the first.
            screen.credentials->failWith(failed ? std::optional<std::int32_t>(-25308) : std::nullopt);
            screen.view->model().perform(LocalDataDeletion::providerKeys);
            QApplication::processEvents();
            ASSERT_TRUE(screen.showsStatus());
            frame = screen.view->grab().toImage();
            const QRect symbol = screen.rectOf(screen.child<QWidget>(QStringLiteral("statusSymbol")));
            // Symbol coordinates are used as pixel positions in the grab, so the symbol has to lie
            // fully inside the view. This also checks that a new status is scrolled to.
            ASSERT_TRUE(QRect(QPoint(0, 0), screen.view->size()).contains(symbol)) << "scrolled into view";
            const QColor expected = failed ? AppTheme::amber() : AppTheme::teal();
            bool found = false;
            // One matching pixel is enough, since the symbol does not fill its rectangle. The
            // bounds are inclusive because QRect's bottom and right are the last pixels inside;
            // both loops stop at the first hit.
            for (int y = symbol.top(); y <= symbol.bottom() && !found; ++y) {
                for (int x = symbol.left(); x <= symbol.right() && !found; ++x) {
                    found = test::near(frame.pixelColor(x, y), expected);
                }
            }
            EXPECT_TRUE(found) << (failed ? "amber" : "teal");
            EXPECT_EQ(screen.text("statusText").startsWith(QStringLiteral("Die lokalen Daten konnten nicht")), failed);
        }
    }
}

TEST(SettingsView, AForcedCheckShowsAnOfferUntilACheckFindsNothingNewer) {
    SettingsScreen screen;
    screen.open();
    EXPECT_FALSE(screen.showsUpdate());
    // The main window's checker stands beside it on the same feed.
    UpdateChecker mainWindowChecker(screen.server.baseURL(), std::make_shared<CurlHttpClient>(), screen.settings,
                                    "1.4");

    screen.reply = settingsFeedReply("1.5");
    screen.checkNow();
    ASSERT_TRUE(screen.showsUpdate());
    const QString expected = QStringLiteral("Version 1.5 ist verfügbar (erschienen %1)")
                                 .arg(abbreviatedDate(Timestamp{kSettingsFeedDay}, QLocale()));
    // The date is formatted with the same helper and default locale as the expectation, so the
    // test does not depend on the machine's language.
    EXPECT_EQ(screen.text("availableUpdateText"), expected);
    EXPECT_FALSE(mainWindowChecker.availableUpdate()) << "a release found here is shown here only";

    screen.child<QAbstractButton>(QStringLiteral("downloadLink"))->click();
    // The recording desktop notes the call instead of opening a browser, and the exact list shows
    // that one click opened one address.
    EXPECT_EQ(screen.desktop.calls, std::vector<std::string>{"web https://downloads.example.org/Quorvane-1.5.zip"});

    // A failing check keeps the row as it was.
    screen.reply = LoopbackReply{};
    screen.reply.status = 500;
    screen.checkNow();
    EXPECT_TRUE(screen.showsUpdate());
    EXPECT_EQ(screen.text("availableUpdateText"), expected);

    // A check that finds nothing newer removes it.
    screen.reply = settingsFeedReply("1.4");
    screen.checkNow();
    EXPECT_FALSE(screen.showsUpdate());
}

TEST(SettingsView, TheCheckSaysThatItRunsAndHowItEnded) {
    SettingsScreen screen;
    screen.open();
    EXPECT_EQ(screen.checkLine(), QString()) << "nothing before the first press";

    // The feed holds its answer: the line says that the check runs, and the button stays usable.
    screen.holdReplies = true;
    auto* button = screen.child<QAbstractButton>(QStringLiteral("checkForUpdatesButton"));
    // Clicked directly and not through checkNow, which would wait for an end that cannot come
    // while the reply is held.
    button->click();
    // Read before any event is processed, so the line must change within the click itself.
    EXPECT_EQ(screen.checkLine(), QStringLiteral("Wird gesucht …"));
    EXPECT_TRUE(button->isEnabled());
    // Once the server has counted the request, the check is known to be under way, and the line
    // must still say so.
    ASSERT_TRUE(test::waitUntil([&] { return screen.server.requests().size() == 1; }));
    EXPECT_EQ(screen.checkLine(), QStringLiteral("Wird gesucht …"));
    screen.holdReplies = false;
    ASSERT_TRUE(test::waitUntil([&] { return screen.view->updateChecker().checksInFlight() == 0; }));
    EXPECT_EQ(screen.checkLine(), QStringLiteral("Quorvane ist aktuell."));
    EXPECT_EQ(screen.checkLineTone(), ai_detail::Tone::teal);

    // A failing feed: our words with the cause, in amber; the next success replaces them.
    screen.reply = LoopbackReply{};
    screen.reply.status = 503;
    screen.checkNow();
    EXPECT_EQ(screen.checkLine(), QStringLiteral("Die Suche nach Updates ist fehlgeschlagen: Der Update-Server hat mit "
                                                 "dem Status 503 geantwortet."));
    EXPECT_EQ(screen.checkLineTone(), ai_detail::Tone::amber);

    // A newer release: its own row says so, the line goes.
    screen.reply = settingsFeedReply("1.5");
    screen.checkNow();
    EXPECT_TRUE(screen.showsUpdate());
    // Empty because the row is hidden: a found release and a result line are not shown together.
    EXPECT_EQ(screen.checkLine(), QString());
}

TEST(SettingsView, ACheckWithoutAnAnsweringFeedSaysWhyInGerman) {
    SettingsScreen screen;
    {
        // A port that was just served and is closed now: no answer, as without a network.
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply{}; });
        // The address outlives the server, whose port closes at the end of this block. It has to
        // be stored before open(), which reads it once.
        screen.feedURL = gone.baseURL();
    }
    screen.open();
    // The check must still signal its end once, although no server answers, and the fixture's own
    // server must see no request.
    screen.checkNow(false);
    EXPECT_EQ(screen.checkLine(),
              QStringLiteral("Die Suche nach Updates ist fehlgeschlagen: Der Update-Server ist nicht erreichbar."));
    EXPECT_EQ(screen.checkLineTone(), ai_detail::Tone::amber);
    EXPECT_FALSE(screen.showsUpdate());
}

TEST(SettingsView, TwoQuickPressesAskTheFeedTwice) {
    SettingsScreen screen;
    screen.open();
    auto* button = screen.child<QAbstractButton>(QStringLiteral("checkForUpdatesButton"));
    int finished = 0;
    QObject::connect(&screen.view->updateChecker(), &UpdateChecker::checkFinished, [&finished] { ++finished; });
    button->click();
    EXPECT_TRUE(button->isEnabled());
    // Pressed again with no events processed in between, so the first check is still running. The
    // second press must neither be dropped nor joined to the first.
    button->click();
    ASSERT_TRUE(test::waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(screen.server.requests().size(), 2u);
}

TEST(SettingsView, TurningAutomaticUpdatesOnInstallsNothingNow) {
    SettingsScreen screen;
    screen.open();
    screen.reply = settingsFeedReply("1.5");
    screen.checkNow();
    ASSERT_TRUE(screen.showsUpdate());
    // Forgets whatever was written up to here, so the list below holds only what the toggle
    // causes.
    screen.settings->clearWrites();
    screen.child<QCheckBox>(QStringLiteral("automaticUpdatesToggle"))->click();
    QApplication::processEvents();
    using Write = MemorySettingsStore::Write;
    EXPECT_EQ(screen.settings->writes(), (std::vector<Write>{{"update.automatic", "true"}}));
    // Nothing was fetched: no archive, no further feed request.
    EXPECT_EQ(screen.server.requests().size(), 1u);
    EXPECT_TRUE(screen.desktop.calls.empty());
}

TEST(SettingsView, TheShellPutsTheScreenIntoTheSettingsWindow) {
    const auto settings = std::make_shared<MemorySettingsStore>();
    // Stored before the shell is built, so the window has to pick the mode up from the store on
    // opening and not from a change signal.
    settings->setText(kAppearanceModeKey, "dark");
    QuorvaneShell shell(settings, false);
    shell.openSettings();
    ASSERT_TRUE(shell.settingsWindow());
    // The cast gives null if the window's content is some other widget, which the next line
    // reports.
    auto* view = qobject_cast<SettingsView*>(shell.settingsWindow()->content());
    ASSERT_TRUE(view);
    EXPECT_EQ(shell.settingsWindow()->size(), QSize(590, 620));
    EXPECT_EQ(colorSchemeOf(view), ColorScheme::dark);
    // A segment's write restyles the windows at once.
    QTest::mouseClick(view->findChild<QAbstractButton*>(QStringLiteral("appearanceSegment-light")), Qt::LeftButton);
    EXPECT_EQ(settings->text(kAppearanceModeKey), "light");
    EXPECT_EQ(colorSchemeOf(view), ColorScheme::light);
    EXPECT_EQ(colorSchemeOf(&shell.mainWindow()), ColorScheme::light);
}

} // namespace
} // namespace quorvane::app
