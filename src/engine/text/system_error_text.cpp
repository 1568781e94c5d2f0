#include "engine/text/system_error_text.h"

#include <cerrno>

#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane::text {

namespace {

struct Cause {
    int errorNumber;
    const char* key;
    const char* german;
};

// One row per number; numbers that share words share a key.
constexpr Cause kCauses[] = {
    {EPERM, "system_error.eperm", "Vorgang nicht erlaubt"},
    {EACCES, "system_error.eacces", "Zugriff verweigert"},
    {ENOENT, "system_error.enoent", "Datei oder Ordner nicht gefunden"},
    {EIO, "system_error.eio", "Ein- oder Ausgabefehler des Datenträgers"},
    {ENXIO, "system_error.enxio", "Gerät oder Adresse nicht vorhanden"},
    {ENODEV, "system_error.enodev", "Gerät nicht vorhanden"},
    {EAGAIN, "system_error.eagain", "Vorübergehend nicht verfügbar"},
    {ENOMEM, "system_error.enomem", "Nicht genug Arbeitsspeicher"},
    {EBUSY, "system_error.ebusy", "Datei oder Gerät wird gerade verwendet"},
    {ETXTBSY, "system_error.etxtbsy", "Programmdatei wird gerade ausgeführt"},
    {EEXIST, "system_error.eexist", "Datei existiert bereits"},
    {EXDEV, "system_error.exdev", "Nicht über Dateisystemgrenzen hinweg möglich"},
    {ENOTDIR, "system_error.enotdir", "Kein Ordner"},
    {EISDIR, "system_error.eisdir", "Ist ein Ordner"},
    {ENOTEMPTY, "system_error.enotempty", "Ordner ist nicht leer"},
    {EINVAL, "system_error.einval", "Ungültige Angabe"},
    {ENFILE, "system_error.emfile", "Zu viele offene Dateien"},
    {EMFILE, "system_error.emfile", "Zu viele offene Dateien"},
    {EFBIG, "system_error.efbig", "Datei zu groß"},
    {ENOSPC, "system_error.enospc", "Kein Speicherplatz mehr auf dem Gerät"},
    {EDQUOT, "system_error.edquot", "Speicherkontingent überschritten"},
    {EROFS, "system_error.erofs", "Schreibgeschütztes Dateisystem"},
    {EMLINK, "system_error.emlink", "Zu viele Verknüpfungen"},
    {ENAMETOOLONG, "system_error.enametoolong", "Dateiname zu lang"},
    {ELOOP, "system_error.eloop", "Zu viele Ebenen symbolischer Links"},
    {ENOSYS, "system_error.eopnotsupp", "Vorgang wird nicht unterstützt"},
    {EOPNOTSUPP, "system_error.eopnotsupp", "Vorgang wird nicht unterstützt"},
    // Also the engine's word for a file that is no longer the one it looked at.
    {ESTALE, "system_error.estale", "Die Datei wurde inzwischen verändert oder ersetzt"},
    {ETIMEDOUT, "system_error.etimedout", "Zeitüberschreitung"},
    {ENOTCONN, "system_error.enotconn", "Das Dateisystem ist nicht mehr verbunden"},
};

struct OperationText {
    std::string_view operation;
    const char* key;
    const char* german; // "%@" the path, then "%@" the cause where it has one
    bool withCause;
};

// The engine's operation names (PlatformError's first word or words), each with its sentence.
constexpr OperationText kOperations[] = {
    {"remove", "file_error.remove", "„%@“ konnte nicht gelöscht werden: %@", true},
    {"unlink", "file_error.remove", "„%@“ konnte nicht gelöscht werden: %@", true},
    {"trash", "file_error.trash", "„%@“ konnte nicht in den Papierkorb gelegt werden: %@", true},
    {"move back", "file_error.move_back", "„%@“ konnte nicht aus dem Papierkorb zurückgelegt werden: %@", true},
    // A permanent deletion's first step: the item renamed aside (or into the emptying's own folder).
    {"move aside", "file_error.move_aside", "„%@“ konnte vor dem Löschen nicht beiseitegelegt werden: %@", true},
    {"empty trash", "file_error.empty_trash", "Der Papierkorb „%@“ kann nicht geleert werden: %@", true},
    {"trash the trash itself", "file_error.trash_itself", "„%@“ ist der Papierkorb selbst.", false},
    {"trash a folder that holds the trash", "file_error.trash_holder",
     "„%@“ enthält den Papierkorb und kann nicht hineingelegt werden.", false},
    {"trash an item inside the trash", "file_error.inside_trash", "„%@“ liegt bereits im Papierkorb.", false},
    {"write", "file_error.write", "„%@“ konnte nicht geschrieben werden: %@", true},
    {"fsync", "file_error.write", "„%@“ konnte nicht geschrieben werden: %@", true},
    {"create folder", "file_error.create_folder", "Der Ordner „%@“ konnte nicht angelegt werden: %@", true},
    {"mkdir", "file_error.create_folder", "Der Ordner „%@“ konnte nicht angelegt werden: %@", true},
    {"symlink", "file_error.symlink", "Der symbolische Link „%@“ konnte nicht angelegt werden: %@", true},
    {"rename", "file_error.rename", "„%@“ konnte nicht umbenannt werden: %@", true},
    {"flock", "file_error.lock", "„%@“ konnte nicht gesperrt werden: %@", true},
    {"open", "file_error.read", "„%@“ konnte nicht gelesen werden: %@", true},
    {"opendir", "file_error.read", "„%@“ konnte nicht gelesen werden: %@", true},
    {"stat", "file_error.read", "„%@“ konnte nicht gelesen werden: %@", true},
    {"fstat", "file_error.read", "„%@“ konnte nicht gelesen werden: %@", true},
    {"read", "file_error.read", "„%@“ konnte nicht gelesen werden: %@", true},
    {"readlink", "file_error.read", "„%@“ konnte nicht gelesen werden: %@", true},
};

} // namespace

namespace {

// The operations that are a rename and nothing else. A file system that refuses a rename's flag is
// taken care of where the rename is made; an EINVAL that still comes back is the volume refusing the
// rename itself, which "Ungültige Angabe" alone would not say. (A move into the trash fails with
// EINVAL for reasons of its own too: it keeps the number's wording.)
bool renames(std::string_view operation) {
    return operation == "rename" || operation == "move aside" || operation == "move back";
}

std::string causeOf(std::string_view operation, int errorNumber) {
    if (errorNumber == EINVAL && renames(operation)) {
        return QVStrings::text("system_error.einval_rename",
                               "Der Datenträger nimmt diese Umbenennung nicht an (ungültige Angabe)");
    }
    return systemErrorCause(errorNumber);
}

} // namespace

std::string systemErrorCause(int errorNumber) {
    for (const Cause& cause : kCauses) {
        if (cause.errorNumber == errorNumber) return QVStrings::text(cause.key, cause.german);
    }
    return QVStrings::format("system_error.other", "Unbekannter Systemfehler (Nummer %@)",
                             {std::to_string(errorNumber)});
}

std::string fileOperationText(std::string_view operation, std::string_view path, int errorNumber,
                              const std::string* item) {
    const std::string shown = shownPath(path);
    if (operation == "trash" && item != nullptr && path != *item) {
        return QVStrings::format("cleanup.error.trash_unusable", "Der Papierkorb kann nicht genutzt werden („%@“): %@",
                                 {shown, causeOf(operation, errorNumber)});
    }
    for (const OperationText& known : kOperations) {
        if (operation != known.operation) continue;
        return known.withCause ? QVStrings::format(known.key, known.german, {shown, causeOf(operation, errorNumber)})
                               : QVStrings::format(known.key, known.german, {shown});
    }
    return QVStrings::format("file_error.other", "Der Dateizugriff auf „%@“ ist fehlgeschlagen: %@",
                             {shown, systemErrorCause(errorNumber)});
}

} // namespace quorvane::text
