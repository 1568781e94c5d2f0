#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/core/background_run.h"
#include "app/core/system_error_text.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/features/settings/settings_screen_model.h"
#include "app/services/memory_credential_store.h"
#include "app/services/settings_store.h"
#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/platform/trash.h"
#include "engine/support/platform_error.h"
#include "engine/text/qv_strings.h"
#include "shown_failure.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

namespace quorvane::app {
namespace {

QVStrings::StringTable shippedTable() {
    std::string error;
    auto table = QVStrings::StringTable::load(QV_SHIPPED_STRING_TABLE, &error);
    if (!table) ADD_FAILURE() << error;
    return table.value_or(QVStrings::StringTable());
}

using test::Shown;
using test::shownFor;

// Every error number with a text of its own, as the shipped table says it, in every text of the
// engine and the window; the system's English words never stand in it.
TEST(SystemErrorCause, EachMappedNumberHasItsGermanCause) {
    QVStrings::TableScope scope(shippedTable());
    const std::vector<std::pair<int, const char*>> cases{
        {EPERM, "Vorgang nicht erlaubt"},
        {EACCES, "Zugriff verweigert"},
        {ENOENT, "Datei oder Ordner nicht gefunden"},
        {EIO, "Ein- oder Ausgabefehler des Datenträgers"},
        {ENXIO, "Gerät oder Adresse nicht vorhanden"},
        {ENODEV, "Gerät nicht vorhanden"},
        {EAGAIN, "Vorübergehend nicht verfügbar"},
        {ENOMEM, "Nicht genug Arbeitsspeicher"},
        {EBUSY, "Datei oder Gerät wird gerade verwendet"},
        {ETXTBSY, "Programmdatei wird gerade ausgeführt"},
        {EEXIST, "Datei existiert bereits"},
        {EXDEV, "Nicht über Dateisystemgrenzen hinweg möglich"},
        {ENOTDIR, "Kein Ordner"},
        {EISDIR, "Ist ein Ordner"},
        {ENOTEMPTY, "Ordner ist nicht leer"},
        {EINVAL, "Ungültige Angabe"},
        {ENFILE, "Zu viele offene Dateien"},
        {EMFILE, "Zu viele offene Dateien"},
        {EFBIG, "Datei zu groß"},
        {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät"},
        {EDQUOT, "Speicherkontingent überschritten"},
        {EROFS, "Schreibgeschütztes Dateisystem"},
        {EMLINK, "Zu viele Verknüpfungen"},
        {ENAMETOOLONG, "Dateiname zu lang"},
        {ELOOP, "Zu viele Ebenen symbolischer Links"},
        {ENOSYS, "Vorgang wird nicht unterstützt"},
        {EOPNOTSUPP, "Vorgang wird nicht unterstützt"},
        {ESTALE, "Die Datei wurde inzwischen verändert oder ersetzt"},
        {ETIMEDOUT, "Zeitüberschreitung"},
        {ENOTCONN, "Das Dateisystem ist nicht mehr verbunden"},
        // Numbers without a text of their own are named.
        {EDOM, "Unbekannter Systemfehler (Nummer 33)"},
        {0, "Unbekannter Systemfehler (Nummer 0)"},
        {4000, "Unbekannter Systemfehler (Nummer 4000)"},
    };
    const std::string path = "/home/anna/Fotos/bild.jpg";
    for (const auto& [number, cause] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(systemErrorCause(number), cause);
        EXPECT_EQ(systemErrorCause(number).find(systemErrorText(number)), std::string::npos);
        // One wording whichever way the failure came: the engine's journal line, the error thrown,
        // its description read back, a journal's entry in either form.
        const PlatformError error("trash", path, number);
        const std::string said = "„" + path + "“ konnte nicht in den Papierkorb gelegt werden: " + cause;
        EXPECT_EQ(cleanupFailureText(error, &path), said);
        EXPECT_EQ(platformErrorText(error), said);
        testing::internal::CaptureStderr();
        EXPECT_EQ(describeCleanupFailure(error), said);
        (void)testing::internal::GetCapturedStderr();
        std::vector<std::string> kept{cleanupFailureText(error, &path)};
        // A description is read back by the system's words, which only the numbers it knows have.
        if (number > 0 && number < 256) {
            EXPECT_EQ(platformErrorLineText(error.description()), said);
            EXPECT_EQ(shownCleanupFailure(error.description()), said);
            kept.push_back(error.description());
        }
        for (const std::string& line : kept) {
            CleanupExecutionJournal journal;
            journal.entries.push_back({.id = "op-1",
                                       .originalPath = path,
                                       .trashedPath = std::nullopt,
                                       .symbolicLinkCreated = false,
                                       .errorMessage = line,
                                       .keptOtherFileSystems = std::nullopt});
            EXPECT_EQ(journalFailureReason(journal), said) << line;
        }
    }
}

// Each of the engine's file operations in its German sentence: the path and the cause; the
// operations the trash refuses on principle say why without a cause.
TEST(PlatformErrorText, EachOperationIsSaidInGerman) {
    QVStrings::TableScope scope(shippedTable());
    const std::string path = "/home/anna/Fotos/bild's: 1.jpg";
    const std::vector<std::pair<PlatformError, std::string>> cases{
        {PlatformError("remove", path, EACCES), "„" + path + "“ konnte nicht gelöscht werden: Zugriff verweigert"},
        {PlatformError("unlink", path, EISDIR), "„" + path + "“ konnte nicht gelöscht werden: Ist ein Ordner"},
        {PlatformError("trash", path, EXDEV),
         "„" + path + "“ konnte nicht in den Papierkorb gelegt werden: Nicht über Dateisystemgrenzen hinweg möglich"},
        {PlatformError("move back", path, EEXIST),
         "„" + path + "“ konnte nicht aus dem Papierkorb zurückgelegt werden: Datei existiert bereits"},
        {PlatformError("write", path, ENOSPC),
         "„" + path + "“ konnte nicht geschrieben werden: Kein Speicherplatz mehr auf dem Gerät"},
        {PlatformError("create folder", path, EROFS),
         "Der Ordner „" + path + "“ konnte nicht angelegt werden: Schreibgeschütztes Dateisystem"},
        {PlatformError("symlink", path, EPERM),
         "Der symbolische Link „" + path + "“ konnte nicht angelegt werden: Vorgang nicht erlaubt"},
        {PlatformError("open", path, ENOENT),
         "„" + path + "“ konnte nicht gelesen werden: Datei oder Ordner nicht gefunden"},
        {PlatformError("flock", path, EBUSY),
         "„" + path + "“ konnte nicht gesperrt werden: Datei oder Gerät wird gerade verwendet"},
        {PlatformError("trash the trash itself", path, EINVAL), "„" + path + "“ ist der Papierkorb selbst."},
        {PlatformError("trash an item inside the trash", path, EINVAL), "„" + path + "“ liegt bereits im Papierkorb."},
        {PlatformError("chmod", path, EIO),
         "Der Dateizugriff auf „" + path + "“ ist fehlgeschlagen: Ein- oder Ausgabefehler des Datenträgers"},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(error.description());
        EXPECT_EQ(platformErrorText(error), expected);
        // Where only the description travelled (a journal's line, a batch's error), the same text.
        EXPECT_EQ(platformErrorLineText(error.description()), expected);
    }
    // Texts that only end like one stay as they are.
    const std::string refused = "Plan A: remove '/x': " + systemErrorText(EACCES);
    for (const std::string& other : {std::string("Der vorbereitete Plan ist veraltet."),
                                     std::string("remove '/x': no such thing"), refused, std::string()}) {
        EXPECT_EQ(platformErrorLineText(other), other);
    }
}

// The user reads the German sentence; the system's English words go to the log.
TEST(PlatformErrorText, DescribeShowsGermanAndLogsTheSystemsWords) {
    const PlatformError error("remove", "/data/a.txt", EROFS);
    const Shown shown = shownFor(error);
    EXPECT_EQ(shown.text, "„/data/a.txt“ konnte nicht gelöscht werden: Schreibgeschütztes Dateisystem");
    EXPECT_EQ(shown.log, "quorvane: " + error.description() + "\n");
    EXPECT_NE(shown.log.find(systemErrorText(EROFS)), std::string::npos);
}

// The journal's own text keeps its German lead; the file operation inside it gets its cause.
TEST(PlatformErrorText, AJournalThatCannotBeWrittenNamesTheCauseInGerman) {
    const std::string folder = "/data/Cleanup Journals";
    const auto error = CleanupExecutionError::journalUnavailable(PlatformError("create folder", folder, ENOSPC).what());
    const Shown shown = shownFor(error);
    EXPECT_EQ(shown.text, "Das Bereinigungsprotokoll konnte nicht geschrieben werden: Der Ordner „" + folder +
                              "“ konnte nicht angelegt werden: Kein Speicherplatz mehr auf dem Gerät");
    EXPECT_NE(shown.log.find(systemErrorText(ENOSPC)), std::string::npos) << shown.log;
    // The same text where a batch kept only the description.
    testing::internal::CaptureStderr();
    EXPECT_EQ(translatedErrorText(error.description()), shown.text);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(translatedErrorText(CleanupExecutionError::planChanged().description()),
              CleanupExecutionError::planChanged().description());
}

// A real trash move the system refuses: an ordinary user may not take a file out of root's folder.
// Root passes every permission check, so the move runs in a child at uid 65534.
TEST(PlatformErrorText, ARefusedTrashMoveReadsGerman) {
    quorvane::test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string file = tree.write("kept/report.pdf", "pdf");
    ASSERT_EQ(::chmod(tree.path("kept").c_str(), 0755), 0);
    // A trash of the child's own beside it, so the move reaches the rename.
    const std::string trashHome = tree.mkdir("home", 0777);
    quorvane::test::runAsUnprivilegedUser([&] {
        ::setenv("XDG_DATA_HOME", trashHome.c_str(), 1);
        try {
            (void)platform::moveToTrash(file);
            ADD_FAILURE() << "moved";
        } catch (const PlatformError& error) {
            ASSERT_EQ(error.errorNumber(), EACCES) << error.description();
            const Shown shown = shownFor(error);
            EXPECT_NE(shown.text.find("konnte nicht in den Papierkorb gelegt werden: Zugriff verweigert"),
                      std::string::npos)
                << shown.text;
            EXPECT_EQ(shown.text.find(systemErrorText(EACCES)), std::string::npos) << shown.text;
            EXPECT_NE(shown.log.find(systemErrorText(EACCES)), std::string::npos) << shown.log;
        }
    });
    struct stat facts {};
    EXPECT_EQ(::stat(file.c_str(), &facts), 0) << "the file stays where it was";
}

// The settings' deletion of the cleanup journals, refused by the system: the status line the
// settings show names the cause in German.
TEST(PlatformErrorText, ARefusedJournalDeletionShowsTheGermanCauseInTheSettings) {
    quorvane::test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.write("data/Cleanup Journals/run-1.json", "{}");
    for (const char* folder : {"data", "data/Cleanup Journals"}) ASSERT_EQ(::chmod(tree.path(folder).c_str(), 0755), 0);
    const std::string data = tree.path("data");
    quorvane::test::runAsUnprivilegedUser([&] {
        const LocalDataServices services{AppDataLocations{data + "/scan-index.sqlite", data + "/content-hashes.sqlite",
                                                          data, data + "/Cleanup Journals"},
                                         std::make_shared<MemoryCredentialStore>(),
                                         std::make_shared<MemorySettingsStore>()};
        testing::internal::CaptureStderr();
        const SettingsStatus status = performLocalDataDeletion(LocalDataDeletion::cleanupJournals, services);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(status.isError);
        EXPECT_EQ(status.message.rfind("Die lokalen Daten konnten nicht gelöscht werden: „" + data, 0), 0u)
            << status.message;
        EXPECT_NE(status.message.find("konnte nicht gelöscht werden: Zugriff verweigert"), std::string::npos)
            << status.message;
        EXPECT_EQ(status.message.find(systemErrorText(EACCES)), std::string::npos) << status.message;
        EXPECT_NE(log.find(systemErrorText(EACCES)), std::string::npos) << log;
    });
    struct stat facts {};
    EXPECT_EQ(::stat(tree.path("data/Cleanup Journals/run-1.json").c_str(), &facts), 0);
}

} // namespace
} // namespace quorvane::app
