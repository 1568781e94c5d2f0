#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core/background_run.h"
#include "engine/ai/ai_advisor_client.h"
#include "engine/model/scan_snapshot.h"
#include "engine/net/http_client.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "shown_failure.h"
#include "support/language_scope.h"
#include "support/loopback_http_server.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;

using test::Shown;
using test::shownFor;

// An advisor request to a port nobody listens on: the user reads why in German, libcurl's own
// sentence goes to the log only.
TEST(LibraryFailureText, AFailedAdvisorConnectionReadsGermanAndLogsCurlsWords) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    int closedPort = 0;
    {
        LoopbackHttpServer gone([](const LoopbackRequest&) { return LoopbackReply{}; });
        closedPort = gone.port();
    }
    const AIProviderConfiguration configuration(AIProviderKind::ollama, "model-x",
                                                "http://127.0.0.1:" + std::to_string(closedPort), 640, false);
    try {
        (void)AIAdvisorClient::advise(configuration, std::nullopt, ScanSnapshot::preview(), CurlHttpClient());
        FAIL() << "answered";
    } catch (const AIAdvisorError& error) {
        ASSERT_EQ(error.kind(), AIAdvisorError::Kind::transport);
        const Shown shown = shownFor(error);
        EXPECT_EQ(shown.text, "Der KI-Provider ist nicht erreichbar: Der Server hat die Verbindung abgelehnt oder ist "
                              "nicht erreichbar.");
        ASSERT_FALSE(error.libraryDetail().empty());
        EXPECT_EQ(shown.text.find(error.libraryDetail()), std::string::npos);
        EXPECT_EQ(shown.log, "quorvane: " + shown.text + " (" + error.libraryDetail() + ")\n");
    }
}

// A history file the user may only read: SQLite opens it read-only and refuses the write. The
// user reads the cause in German; SQLite's sentence is kept for the log. Root ignores the file's
// mode, so an ordinary user runs the save.
TEST(LibraryFailureText, AReadOnlyHistoryReadsGermanAndLogsSQLitesWords) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    quorvane::test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string database = tree.path("scan-index.sqlite");
    { ScanSnapshotStore(database).save(ScanSnapshot::preview()); }
    ASSERT_EQ(::chmod(database.c_str(), 0444), 0);

    quorvane::test::runAsUnprivilegedUser([&] {
        ScanSnapshot next = ScanSnapshot::preview();
        next.scanID = "next";
        try {
            ScanSnapshotStore(database).save(next);
            ADD_FAILURE() << "saved into a read-only file";
        } catch (const ScanSnapshotStoreError& error) {
            const Shown shown = shownFor(error);
            // The save names the file that blocks it.
            EXPECT_EQ(shown.text, "Der lokale Scan-Index ist fehlgeschlagen: " + database +
                                      " ist schreibgeschützt und verhindert das Speichern.");
            EXPECT_NE(error.message().find("readonly"), std::string::npos) << error.message();
            EXPECT_EQ(shown.text.find(error.message()), std::string::npos);
            EXPECT_EQ(shown.log, "quorvane: " + shown.text + " (" + error.message() + ")\n");
        }
    });
}

// A failure the program did not describe itself reads as a German line; its words are logged.
TEST(LibraryFailureText, AForeignExceptionReadsGerman) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    const Shown shown = shownFor(std::runtime_error("basic_string::_M_create"));
    EXPECT_EQ(shown.text, "Ein unerwarteter Fehler ist aufgetreten.");
    EXPECT_EQ(shown.log, "quorvane: basic_string::_M_create\n");
}

} // namespace
} // namespace quorvane::app
