/*
 * Builds the errors of the history store, each carrying two texts: a localised German description
 * for the user and SQLite's own message for the log. The factories for a failed opening and a
 * failed operation pass their result code through causeText() to fill in the cause, then keep the
 * code as given, so that a caller can still tell a busy file from a full disk. The read-only
 * factory names the file in place of a cause, and the corrupt-snapshot one has neither code nor
 * message.
 */
#include "engine/store/scan_snapshot_store_error.h"

#include <sqlite3.h>

#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane {

// The header repeats SQLite's numbers as literals and so does not need sqlite3.h. Should one of
// them differ from the library's, the build stops here instead of causeText() naming the wrong
// cause.
static_assert(ScanSnapshotStoreError::readOnly == SQLITE_READONLY && ScanSnapshotStoreError::full == SQLITE_FULL &&
              ScanSnapshotStoreError::busy == SQLITE_BUSY && ScanSnapshotStoreError::locked == SQLITE_LOCKED &&
              ScanSnapshotStoreError::cannotOpen == SQLITE_CANTOPEN &&
              ScanSnapshotStoreError::permission == SQLITE_PERM && ScanSnapshotStoreError::corrupt == SQLITE_CORRUPT &&
              ScanSnapshotStoreError::notADatabase == SQLITE_NOTADB &&
              ScanSnapshotStoreError::ioError == SQLITE_IOERR && ScanSnapshotStoreError::noMemory == SQLITE_NOMEM &&
              ScanSnapshotStoreError::tooBig == SQLITE_TOOBIG);

std::string ScanSnapshotStoreError::causeText(int resultCode) {
    // Tested before the mask below: -1 & 0xff is 255, which would end in the general sentence.
    if (resultCode == notARegularFile) {
        return QVStrings::text("scan_history.cause.not_a_file",
                               "An der Stelle der Datenbankdatei liegt keine gewöhnliche Datei.");
    }
    // The low byte of an extended code is its primary code, so 522 (SQLITE_IOERR_SHORT_READ) &
    // 0xff gives 10 and gets the sentence for ioError.
    switch (resultCode & 0xff) {
    case readOnly:
        return QVStrings::text("scan_history.cause.read_only",
                               "Die Datenbank ist nur lesbar geöffnet, weil die Datei oder ihr Ordner "
                               "schreibgeschützt ist.");
    case full:
        return QVStrings::text("scan_history.cause.full", "Auf dem Datenträger ist kein Platz mehr frei.");
    case busy:
    case locked:
        return QVStrings::text("scan_history.cause.busy",
                               "Die Datenbank wird gerade von einem anderen Vorgang benutzt.");
    case cannotOpen:
        return QVStrings::text("scan_history.cause.cannot_open",
                               "Die Datenbankdatei lässt sich nicht öffnen oder anlegen.");
    case permission:
        return QVStrings::text("scan_history.cause.permission", "Der Zugriff auf die Datenbank wurde verweigert.");
    case corrupt:
    case notADatabase:
        return QVStrings::text("scan_history.cause.corrupt", "Die Datei ist beschädigt oder keine Datenbank.");
    case ioError:
        return QVStrings::text("scan_history.cause.io",
                               "Beim Lesen oder Schreiben der Datenbankdatei ist ein Ein-/Ausgabefehler aufgetreten.");
    case noMemory:
        return QVStrings::text("scan_history.cause.memory", "Es ist nicht genug Arbeitsspeicher frei.");
    case tooBig:
        return QVStrings::text("scan_history.cause.too_big", "Der Eintrag ist zu groß für die Datenbank.");
    // Reached by 0 too, the code given when none is known.
    default:
        return QVStrings::text("scan_history.cause.other", "Die Datenbank hat einen Fehler gemeldet.");
    }
}

ScanSnapshotStoreError ScanSnapshotStoreError::cannotOpenDatabase(const std::string& message, int resultCode) {
    return ScanSnapshotStoreError(Kind::cannotOpenDatabase, message,
                                  QVStrings::format("scan_history.error.open",
                                                    "Der lokale Scan-Index kann nicht geöffnet werden: %@",
                                                    {causeText(resultCode)}),
                                  resultCode);
}

ScanSnapshotStoreError ScanSnapshotStoreError::databaseFailure(const std::string& message, int resultCode) {
    return ScanSnapshotStoreError(Kind::databaseFailure, message,
                                  QVStrings::format("scan_history.error.database",
                                                    "Der lokale Scan-Index ist fehlgeschlagen: %@",
                                                    {causeText(resultCode)}),
                                  resultCode);
}

// The kind and code are those of an ordinary read-only failure, so callers that test them need no
// extra case; the description alone differs, as it names the file through shownPath().
ScanSnapshotStoreError ScanSnapshotStoreError::readOnlyFile(const std::string& message, const std::string& file) {
    return ScanSnapshotStoreError(
        Kind::databaseFailure, message,
        QVStrings::format("scan_history.error.read_only_file",
                          "Der lokale Scan-Index ist fehlgeschlagen: %@ ist schreibgeschützt und verhindert das "
                          "Speichern.",
                          {text::shownPath(file)}),
        readOnly);
}

// With code 0 and its own kind this never counts as busy in storedb::isBusy(): reading the same
// damaged payload again would not help.
ScanSnapshotStoreError ScanSnapshotStoreError::corruptSnapshot() {
    return ScanSnapshotStoreError(Kind::corruptSnapshot, {},
                                  QVStrings::value("Ein gespeicherter Scan ist nicht lesbar."), 0);
}

} // namespace quorvane
