// A failed file operation reads the same in every text: one German wording per system error number
// and one sentence per operation, whether a journal's entry, an error a preparation threw or a
// window's notice says it. The system's English words stay in the error's description, for the log.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/support/platform_error.h"
#include "engine/text/system_error_text.h"

using namespace quorvane;

TEST(SystemErrorText, EachNumberHasOneGermanCauseThatEveryFailureTextUses) {
    struct Case {
        int errorNumber;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {EPERM, "Vorgang nicht erlaubt"},
        {EACCES, "Zugriff verweigert"},
        {ENOENT, "Datei oder Ordner nicht gefunden"},
        {EIO, "Ein- oder Ausgabefehler des Datenträgers"},
        {EBUSY, "Datei oder Gerät wird gerade verwendet"},
        {EEXIST, "Datei existiert bereits"},
        {EXDEV, "Nicht über Dateisystemgrenzen hinweg möglich"},
        {ENOTDIR, "Kein Ordner"},
        {ENOTEMPTY, "Ordner ist nicht leer"},
        {ENOSPC, "Kein Speicherplatz mehr auf dem Gerät"},
        {EROFS, "Schreibgeschütztes Dateisystem"},
        {ELOOP, "Zu viele Ebenen symbolischer Links"},
        {ENFILE, "Zu viele offene Dateien"},
        {EMFILE, "Zu viele offene Dateien"},
        {ESTALE, "Die Datei wurde inzwischen verändert oder ersetzt"},
        // A number without words of its own is named, never in the system's words.
        {EDOM, "Unbekannter Systemfehler (Nummer 33)"},
        {4000, "Unbekannter Systemfehler (Nummer 4000)"},
    };
    const std::string path = "/home/u/Fotos/bild.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errorNumber);
        EXPECT_EQ(text::systemErrorCause(c.errorNumber), c.cause);
        const std::string removal = "\u201E" + path + "\u201C konnte nicht gelöscht werden: " + c.cause;
        EXPECT_EQ(text::fileOperationText("remove", path, c.errorNumber), removal);
        // A journal's entry and a thrown error of a preparation's read say it the same way.
        EXPECT_EQ(cleanupFailureText(PlatformError("remove", path, c.errorNumber), &path), removal);
        EXPECT_EQ(cleanupFailureText(FileReadError(path, c.errorNumber)),
                  "\u201E" + path + "\u201C konnte nicht gelesen werden: " + c.cause);
        EXPECT_EQ(cleanupFailureText(PlatformError("remove", path, c.errorNumber)).find(systemErrorText(c.errorNumber)),
                  std::string::npos);
    }
}

TEST(SystemErrorText, EachOperationHasItsSentenceAndTheTrashsOwnFailureNamesTheTrash) {
    const std::string item = "/home/u/a.txt";
    struct Case {
        const char* operation;
        std::string path;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"trash", item, "\u201E/home/u/a.txt\u201C konnte nicht in den Papierkorb gelegt werden: Zugriff verweigert"},
        {"trash", "/home/u/.local/share/Trash/files",
         "Der Papierkorb kann nicht genutzt werden (\u201E/home/u/.local/share/Trash/files\u201C): Zugriff verweigert"},
        {"move back", item,
         "\u201E/home/u/a.txt\u201C konnte nicht aus dem Papierkorb zurückgelegt werden: Zugriff verweigert"},
        {"trash the trash itself", item, "\u201E/home/u/a.txt\u201C ist der Papierkorb selbst."},
        {"trash a folder that holds the trash", item,
         "\u201E/home/u/a.txt\u201C enthält den Papierkorb und kann nicht hineingelegt werden."},
        {"trash an item inside the trash", item, "\u201E/home/u/a.txt\u201C liegt bereits im Papierkorb."},
        {"create folder", item,
         "Der Ordner \u201E/home/u/a.txt\u201C konnte nicht angelegt werden: Zugriff verweigert"},
        {"symlink", item,
         "Der symbolische Link \u201E/home/u/a.txt\u201C konnte nicht angelegt werden: Zugriff verweigert"},
        {"write", item, "\u201E/home/u/a.txt\u201C konnte nicht geschrieben werden: Zugriff verweigert"},
        {"chmod", item, "Der Dateizugriff auf \u201E/home/u/a.txt\u201C ist fehlgeschlagen: Zugriff verweigert"},
        {"move aside", item,
         "\u201E/home/u/a.txt\u201C konnte vor dem Löschen nicht beiseitegelegt werden: Zugriff verweigert"},
        {"empty trash", "/m/.Trash-0",
         "Der Papierkorb \u201E/m/.Trash-0\u201C kann nicht geleert werden: Zugriff verweigert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.path);
        EXPECT_EQ(text::fileOperationText(c.operation, c.path, EACCES, &item), c.text);
        EXPECT_EQ(cleanupFailureText(PlatformError(c.operation, c.path, EACCES), &item), c.text);
    }
    // Without the item a move into the trash is said of the path it failed on.
    EXPECT_EQ(text::fileOperationText("trash", "/t/files", EACCES),
              "\u201E/t/files\u201C konnte nicht in den Papierkorb gelegt werden: Zugriff verweigert");
    // The path is shown as a name is: a line feed in it is a mark, the text stays one line.
    EXPECT_EQ(text::fileOperationText("remove", "/a/zwei\nZeilen", EACCES),
              "\u201E/a/zwei[U+000A]Zeilen\u201C konnte nicht gelöscht werden: Zugriff verweigert");
    // The engine's own errors are German already and pass as they are.
    EXPECT_EQ(cleanupFailureText(Error("Der vorbereitete Plan ist veraltet.")), "Der vorbereitete Plan ist veraltet.");
}

// A rename the volume refuses says so: "Ungültige Angabe" alone would not tell what failed or why.
// Other operations keep the number's one wording.
TEST(SystemErrorText, ARefusedRenameSaysTheVolumeRefusesIt) {
    const std::string refused = "Der Datenträger nimmt diese Umbenennung nicht an (ungültige Angabe)";
    for (const char* operation : {"rename", "move aside", "move back"}) {
        SCOPED_TRACE(operation);
        EXPECT_NE(text::fileOperationText(operation, "/s/p1.jpg", EINVAL).find(refused), std::string::npos);
    }
    EXPECT_EQ(text::fileOperationText("remove", "/s/p1.jpg", EINVAL),
              "\u201E/s/p1.jpg\u201C konnte nicht gelöscht werden: Ungültige Angabe");
}
