#include "engine/cleanup/cleanup_failure_text.h"

#include <cerrno>
#include <string_view>

#include "engine/cleanup/file_read_error.h"
#include "engine/support/platform_error.h"
#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane {

namespace {

struct OperationText {
    std::string_view operation;
    const char* key;
    const char* german; // "%@" the path, then "%@" the reason where it has one
    bool withReason;
};

constexpr OperationText kOperationTexts[] = {
    {"trash", "cleanup.failure.trash", "%@ konnte nicht in den Papierkorb verschoben werden: %@", true},
    {"trash the trash itself", "cleanup.failure.trash_itself",
     "%@ ist ein Papierkorb und wird nicht in einen Papierkorb verschoben.", false},
    {"trash a folder that holds the trash", "cleanup.failure.trash_holder",
     "%@ enthält den Papierkorb und wird nicht in ihn verschoben.", false},
    {"trash an item inside the trash", "cleanup.failure.trash_inside", "%@ liegt bereits im Papierkorb.", false},
    {"remove", "cleanup.failure.remove", "%@ konnte nicht gelöscht werden: %@", true},
    {"move back", "cleanup.failure.move_back", "%@ konnte nicht zurückgelegt werden: %@", true},
    {"symlink", "cleanup.failure.symlink", "Der symbolische Link %@ konnte nicht angelegt werden: %@", true},
    {"read", "cleanup.failure.read", "%@ konnte nicht gelesen werden: %@", true},
    {"write", "cleanup.failure.write", "%@ konnte nicht geschrieben werden: %@", true},
    {"create folder", "cleanup.failure.create_folder", "Der Ordner %@ konnte nicht angelegt werden: %@", true},
    {"open", "cleanup.failure.open", "%@ konnte nicht geöffnet werden: %@", true},
};

} // namespace

std::string systemReasonText(int errorNumber) {
    const char* german = nullptr;
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        german = "keine Berechtigung";
        break;
    case ENOENT:
        german = "nicht mehr vorhanden";
        break;
    case EEXIST:
        german = "der Name ist bereits vergeben";
        break;
    case EBUSY:
        german = "wird gerade verwendet oder ist ein Einhängepunkt";
        break;
    case EXDEV:
        german = "liegt auf einem anderen Dateisystem oder Einhängepunkt";
        break;
    case EROFS:
        german = "das Dateisystem ist schreibgeschützt";
        break;
    case ENOSPC:
        german = "kein Speicherplatz mehr frei";
        break;
    case EDQUOT:
        german = "das Speicherkontingent ist erschöpft";
        break;
    case EIO:
        german = "Ein-/Ausgabefehler des Datenträgers";
        break;
    case ENOTEMPTY:
        german = "der Ordner ist nicht leer";
        break;
    case ENOTDIR:
        german = "ein Teil des Pfads ist kein Ordner";
        break;
    case ELOOP:
        german = "ein Teil des Pfads ist ein symbolischer Link";
        break;
    case ENAMETOOLONG:
        german = "der Name ist zu lang";
        break;
    case EINVAL:
        german = "der Vorgang ist hier nicht möglich";
        break;
    case EMFILE:
    case ENFILE:
        german = "zu viele offene Dateien";
        break;
    case ENOMEM:
        german = "nicht genug Arbeitsspeicher";
        break;
    default:
        break;
    }
    if (german != nullptr) {
        return QVStrings::value(german);
    }
    return QVStrings::format("cleanup.failure.system", "Systemfehler %@ (%@)",
                             {std::to_string(errorNumber), systemErrorText(errorNumber)});
}

std::string cleanupFailureText(const std::exception& error, const std::string* item) {
    const auto* platformError = dynamic_cast<const PlatformError*>(&error);
    if (platformError == nullptr) {
        return error.what();
    }
    const std::string path = text::shownPath(platformError->path());
    const std::string reason = systemReasonText(platformError->errorNumber());
    if (platformError->operation() == "trash" && item != nullptr && platformError->path() != *item) {
        return QVStrings::format("cleanup.error.trash_unusable", "Der Papierkorb kann nicht genutzt werden („%@“): %@",
                                 {path, reason});
    }
    for (const OperationText& known : kOperationTexts) {
        if (platformError->operation() == known.operation) {
            return known.withReason ? QVStrings::format(known.key, known.german, {path, reason})
                                    : QVStrings::format(known.key, known.german, {path});
        }
    }
    return QVStrings::format("cleanup.failure.other", "%@ konnte nicht bearbeitet werden: %@", {path, reason});
}

} // namespace quorvane
