#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/platform_error.h"
#include "engine/text/qv_strings.h"

// German texts for the system's error numbers and for the engine's failed file operations. The
// system's own (English) words never reach the user: they stay in the error's description, which
// goes to the log. Header-only, so the credential store's library can use it as well.
namespace quorvane::app {

// The German cause of a system error number ("Zugriff verweigert"); a number without a text of its
// own gets a generic one that names it.
inline std::string systemErrorCause(int errorNumber) {
    switch (errorNumber) {
    case EPERM:
        return QVStrings::text("system_error.eperm", "Vorgang nicht erlaubt");
    case EACCES:
        return QVStrings::text("system_error.eacces", "Zugriff verweigert");
    case ENOENT:
        return QVStrings::text("system_error.enoent", "Datei oder Ordner nicht gefunden");
    case EIO:
        return QVStrings::text("system_error.eio", "Ein- oder Ausgabefehler des Datenträgers");
    case ENXIO:
        return QVStrings::text("system_error.enxio", "Gerät oder Adresse nicht vorhanden");
    case ENODEV:
        return QVStrings::text("system_error.enodev", "Gerät nicht vorhanden");
    case EAGAIN:
        return QVStrings::text("system_error.eagain", "Vorübergehend nicht verfügbar");
    case ENOMEM:
        return QVStrings::text("system_error.enomem", "Nicht genug Arbeitsspeicher");
    case EBUSY:
        return QVStrings::text("system_error.ebusy", "Datei oder Gerät wird gerade verwendet");
    case ETXTBSY:
        return QVStrings::text("system_error.etxtbsy", "Programmdatei wird gerade ausgeführt");
    case EEXIST:
        return QVStrings::text("system_error.eexist", "Datei existiert bereits");
    case EXDEV:
        return QVStrings::text("system_error.exdev", "Nicht über Dateisystemgrenzen hinweg möglich");
    case ENOTDIR:
        return QVStrings::text("system_error.enotdir", "Kein Ordner");
    case EISDIR:
        return QVStrings::text("system_error.eisdir", "Ist ein Ordner");
    case ENOTEMPTY:
        return QVStrings::text("system_error.enotempty", "Ordner ist nicht leer");
    case EINVAL:
        return QVStrings::text("system_error.einval", "Ungültige Angabe");
    case ENFILE:
    case EMFILE:
        return QVStrings::text("system_error.emfile", "Zu viele offene Dateien");
    case EFBIG:
        return QVStrings::text("system_error.efbig", "Datei zu groß");
    case ENOSPC:
        return QVStrings::text("system_error.enospc", "Kein Speicherplatz mehr auf dem Gerät");
    case EDQUOT:
        return QVStrings::text("system_error.edquot", "Speicherkontingent überschritten");
    case EROFS:
        return QVStrings::text("system_error.erofs", "Schreibgeschütztes Dateisystem");
    case EMLINK:
        return QVStrings::text("system_error.emlink", "Zu viele Verknüpfungen");
    case ENAMETOOLONG:
        return QVStrings::text("system_error.enametoolong", "Dateiname zu lang");
    case ELOOP:
        return QVStrings::text("system_error.eloop", "Zu viele Ebenen symbolischer Links");
    case ENOSYS:
    case EOPNOTSUPP:
        return QVStrings::text("system_error.eopnotsupp", "Vorgang wird nicht unterstützt");
    case ESTALE:
        // Also the engine's word for a file that is no longer the one it looked at.
        return QVStrings::text("system_error.estale", "Die Datei wurde inzwischen verändert oder ersetzt");
    case ETIMEDOUT:
        return QVStrings::text("system_error.etimedout", "Zeitüberschreitung");
    case ENOTCONN:
        return QVStrings::text("system_error.enotconn", "Das Dateisystem ist nicht mehr verbunden");
    default:
        return QVStrings::format("system_error.other", "Unbekannter Systemfehler (Nummer %@)",
                                 {std::to_string(errorNumber)});
    }
}

// What failed, said in German: the engine's name of a file operation, the path it acted on and the
// system error number. Operations the engine refuses on principle (trashing the trash) say why
// without a cause.
inline std::string fileOperationText(std::string_view operation, const std::string& path, int errorNumber) {
    const std::string cause = systemErrorCause(errorNumber);
    if (operation == "remove" || operation == "unlink") {
        return QVStrings::format("file_error.remove", "„%@“ konnte nicht gelöscht werden: %@", {path, cause});
    }
    if (operation == "trash") {
        return QVStrings::format("file_error.trash", "„%@“ konnte nicht in den Papierkorb gelegt werden: %@",
                                 {path, cause});
    }
    if (operation == "move back") {
        return QVStrings::format("file_error.move_back", "„%@“ konnte nicht aus dem Papierkorb zurückgelegt werden: %@",
                                 {path, cause});
    }
    if (operation == "trash the trash itself") {
        return QVStrings::format("file_error.trash_itself", "„%@“ ist der Papierkorb selbst.", {path});
    }
    if (operation == "trash a folder that holds the trash") {
        return QVStrings::format("file_error.trash_holder",
                                 "„%@“ enthält den Papierkorb und kann nicht hineingelegt werden.", {path});
    }
    if (operation == "trash an item inside the trash") {
        return QVStrings::format("file_error.inside_trash", "„%@“ liegt bereits im Papierkorb.", {path});
    }
    if (operation == "write" || operation == "fsync") {
        return QVStrings::format("file_error.write", "„%@“ konnte nicht geschrieben werden: %@", {path, cause});
    }
    if (operation == "create folder" || operation == "mkdir") {
        return QVStrings::format("file_error.create_folder", "Der Ordner „%@“ konnte nicht angelegt werden: %@",
                                 {path, cause});
    }
    if (operation == "symlink") {
        return QVStrings::format("file_error.symlink", "Der symbolische Link „%@“ konnte nicht angelegt werden: %@",
                                 {path, cause});
    }
    if (operation == "rename") {
        return QVStrings::format("file_error.rename", "„%@“ konnte nicht umbenannt werden: %@", {path, cause});
    }
    if (operation == "flock") {
        return QVStrings::format("file_error.lock", "„%@“ konnte nicht gesperrt werden: %@", {path, cause});
    }
    if (operation == "open" || operation == "opendir" || operation == "stat" || operation == "fstat" ||
        operation == "read" || operation == "readlink") {
        return QVStrings::format("file_error.read", "„%@“ konnte nicht gelesen werden: %@", {path, cause});
    }
    return QVStrings::format("file_error.other", "Der Dateizugriff auf „%@“ ist fehlgeschlagen: %@", {path, cause});
}

// A PlatformError in German.
inline std::string platformErrorText(const PlatformError& error) {
    return fileOperationText(error.operation(), error.path(), error.errorNumber());
}

// The parts of a PlatformError's description (a cleanup journal's line, a batch's error, the cause
// inside another error's text), found again; none for any other text. The error number is found
// again by the system's text, which this process wrote.
struct PlatformErrorLine {
    std::string operation;
    std::string path;
    int errorNumber = 0;
};
inline std::optional<PlatformErrorLine> parsePlatformErrorLine(const std::string& line) {
    // Operations with a space come first, so "trash" does not take "trash the trash itself".
    static constexpr std::string_view operations[] = {"trash the trash itself", "trash a folder that holds the trash",
                                                      "trash an item inside the trash", "create folder", "move back"};
    for (int errorNumber = 1; errorNumber < 256; ++errorNumber) {
        const std::string ending = "': " + systemErrorText(errorNumber);
        if (line.size() <= ending.size() || line.compare(line.size() - ending.size(), ending.size(), ending) != 0) {
            continue;
        }
        const std::string_view head = std::string_view(line).substr(0, line.size() - ending.size());
        std::string_view operation;
        for (const std::string_view known : operations) {
            if (head.substr(0, known.size() + 2) == std::string(known) + " '") operation = known;
        }
        if (operation.empty()) {
            // The engine names its operations in lower-case words; anything else is another text
            // that merely ends like one.
            const std::size_t quote = head.find(" '");
            if (quote == std::string_view::npos || quote == 0) continue;
            operation = head.substr(0, quote);
            if (operation.find_first_not_of("abcdefghijklmnopqrstuvwxyz ") != std::string_view::npos) {
                return std::nullopt;
            }
        }
        return PlatformErrorLine{std::string(operation), std::string(head.substr(operation.size() + 2)), errorNumber};
    }
    return std::nullopt;
}

// A PlatformError that reached the app only as its description, in German; any other text comes
// back unchanged.
inline std::string platformErrorLineText(const std::string& line) {
    if (const auto parsed = parsePlatformErrorLine(line)) {
        return fileOperationText(parsed->operation, parsed->path, parsed->errorNumber);
    }
    return line;
}

} // namespace quorvane::app
