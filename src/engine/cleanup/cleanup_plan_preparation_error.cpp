/*
 * Turns the kind of a refusal, with the path or name it concerns, into a German message and the
 * fields the exception keeps. Each constructor has describe build the text first, because the base
 * class takes it, and then stores the kind and the unaltered payload for callers that branch on
 * them. describe asks hasPayload whether a value is filled in, germanText for the default wording
 * and textKey for the lookup key. These three must agree: a kind whose wording holds %@ needs an
 * entry in hasPayload and a key of its own.
 */
#include "engine/cleanup/cleanup_plan_preparation_error.h"

#include "engine/text/qv_strings.h"
#include "engine/text/shown_text.h"

namespace quorvane {

namespace {

// Runs before the exception's members exist, so it works from its arguments and the static
// functions alone.
std::string describe(CleanupPlanPreparationError::Kind kind, const std::optional<std::string>& path) {
    const char* german = CleanupPlanPreparationError::germanText(kind);
    if (kind == CleanupPlanPreparationError::Kind::linksUnsupported) {
        // A file system's name, not a path; without one the sentence ends without it.
        if (!path || path->empty()) {
            // The named wording ends in "(%@)", so an empty name would leave bare brackets; this
            // sentence has its own key and no placeholder.
            return QVStrings::text("cleanup.error.links_unsupported_unnamed",
                                   "Dieser Datenträger kann keine symbolischen Links speichern.");
        }
        return QVStrings::format(CleanupPlanPreparationError::textKey(kind), german, {text::shownName(*path)});
    }
    // A payload kind thrown without a path is formatted here too, from an empty string.
    if (CleanupPlanPreparationError::hasPayload(kind)) {
        // A line feed or direction control in a name never breaks or reorders the message.
        return QVStrings::format(CleanupPlanPreparationError::textKey(kind), german,
                                 {text::shownPath(path.value_or(std::string()))});
    }
    // Nothing is filled in here, so a wording that holds %@ must not reach this line.
    return QVStrings::value(german);
}

} // namespace

// Decides both how the message is built and whether path() is set. A kind whose wording has %@ but
// which is not listed here would lose its path and be looked up without one.
bool CleanupPlanPreparationError::hasPayload(Kind kind) noexcept {
    return kind == Kind::pathUnavailable || kind == Kind::targetIsNotDirectory || kind == Kind::targetIsNotFile ||
           kind == Kind::protectedTarget || kind == Kind::targetInTrash || kind == Kind::trashIntoTrash ||
           kind == Kind::folderWithTrashIntoTrash || kind == Kind::targetHoldsTrash || kind == Kind::trashEmpty ||
           kind == Kind::trashUnreadable || kind == Kind::otherFileSystemIntoTrash ||
           kind == Kind::lowerLayerIntoTrash || kind == Kind::volumeReadOnly || kind == Kind::linksUnsupported;
}

const char* CleanupPlanPreparationError::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::pathUnavailable:
        return "Das Ziel ist nicht mehr verfügbar: %@";
    case Kind::targetIsNotDirectory:
        return "Das Ziel ist kein regulärer Ordner mehr: %@";
    case Kind::targetIsNotFile:
        return "Das Ziel ist keine reguläre Datei mehr: %@";
    case Kind::insufficientTargets:
        return "Mindestens zwei geprüfte Ordnerkopien sind erforderlich.";
    case Kind::missingKeeper:
        return "Bitte die beizubehaltende Kopie auswählen.";
    case Kind::duplicateTarget:
        return "Der Plan enthält dasselbe Dateisystemziel mehrfach.";
    case Kind::targetsChanged:
        return "Die Ziele wurden seit dem Scan verändert oder sind nicht mehr byte-identisch. Vor der Vorbereitung "
               "dieser Aktion bitte neu scannen.";
    // prepareExactFileTrash reports differing digests this way for a probableFile action; for an
    // exactFile one the same mismatch is targetsChanged.
    case Kind::notIdentical:
        return "Die byte-genaue Prüfung zeigt: Diese Dateien sind trotz gleicher Größe und Stichproben NICHT identisch. "
               "Sie werden nicht bereinigt — die Schnellprüfung hat hier nur eine Ähnlichkeit gefunden.";
    case Kind::notExecutable:
        return "Dieser Hinweis lässt sich nicht automatisch ausführen — er zeigt nur, wo sich ein Blick lohnt.";
    case Kind::protectedTarget:
        return "Dieses Ziel ist geschützt und wird nicht bereinigt: %@";
    case Kind::targetInTrash:
        return "%@ liegt im Papierkorb und wird weder behalten noch entfernt.";
    case Kind::trashIntoTrash:
        return "Ein Papierkorb wird nicht in einen Papierkorb verschoben, sondern nur endgültig geleert: %@";
    case Kind::folderWithTrashIntoTrash:
        return "%@ enthält einen Papierkorb und wird nicht in einen Papierkorb verschoben.";
    case Kind::targetHoldsTrash:
        return "%@ enthält einen Papierkorb und wird weder behalten noch entfernt.";
    case Kind::trashEmpty:
        return "Der Papierkorb ist bereits leer: %@";
    case Kind::trashUnreadable:
        return "Der Papierkorb lässt sich nicht lesen und wird nicht geleert: Sein Ordner fehlt, ist ein Link oder "
               "ist nicht lesbar: %@";
    case Kind::otherFileSystemIntoTrash:
        return "„%@“ liegt auf einem anderen Dateisystem; in den Papierkorb verschoben käme es mit und ließe sich "
               "dort nicht leeren. Nur endgültiges Löschen ist möglich, es bleibt dabei an seinem Platz.";
    case Kind::lowerLayerIntoTrash:
        return "„%@“ liegt in der unteren Schicht eines Overlays; in den Papierkorb verschoben würde es kopiert, "
               "nicht entfernt.";
    case Kind::volumeReadOnly:
        return "Der Datenträger „%@“ ist schreibgeschützt eingehängt; es kann nichts entfernt werden.";
    case Kind::linksUnsupported:
        return "Dieser Datenträger kann keine symbolischen Links speichern (%@).";
    }
    // Reached only by a value outside the enum, since each named kind returns its own text above.
    return "";
}

const char* CleanupPlanPreparationError::textKey(Kind kind) noexcept {
    switch (kind) {
    case Kind::pathUnavailable:
        return "cleanup.error.path_unavailable";
    case Kind::targetIsNotDirectory:
        return "cleanup.error.not_directory";
    case Kind::targetIsNotFile:
        return "cleanup.error.not_file";
    case Kind::protectedTarget:
        return "cleanup.error.protected_target";
    case Kind::targetInTrash:
        return "cleanup.error.target_in_trash";
    case Kind::trashIntoTrash:
        return "cleanup.error.trash_into_trash";
    case Kind::folderWithTrashIntoTrash:
        return "cleanup.error.folder_with_trash_into_trash";
    case Kind::targetHoldsTrash:
        return "cleanup.error.target_holds_trash";
    case Kind::trashEmpty:
        return "cleanup.error.trash_empty";
    case Kind::trashUnreadable:
        return "cleanup.error.trash_unreadable";
    case Kind::otherFileSystemIntoTrash:
        return "cleanup.error.other_file_system_into_trash";
    case Kind::lowerLayerIntoTrash:
        return "cleanup.error.lower_layer_into_trash";
    case Kind::volumeReadOnly:
        return "cleanup.error.volume_read_only";
    case Kind::linksUnsupported:
        return "cleanup.error.links_unsupported";
    // describe asks for a key only after hasPayload, so the kinds without a payload do not come
    // here from it. A payload kind left out of this switch would quietly use its German sentence
    // as the key.
    default:
        return germanText(kind);
    }
}

// A payload kind built this way gets an empty path, not an absent one, so path() holds a value
// exactly when hasPayload(kind) is true: pathUnavailable gives an empty string, targetsChanged
// gives nullopt.
CleanupPlanPreparationError::CleanupPlanPreparationError(Kind kind)
    : Error(describe(kind, std::nullopt)), m_kind(kind),
      m_path(hasPayload(kind) ? std::optional<std::string>(std::string()) : std::nullopt) {}

// The base class is initialised before the members, so describe reads the path before it is moved
// from. A kind without a payload drops the path: targetsChanged with "/a" compares equal to
// targetsChanged alone.
CleanupPlanPreparationError::CleanupPlanPreparationError(Kind kind, std::string path)
    : Error(describe(kind, path)), m_kind(kind),
      m_path(hasPayload(kind) ? std::optional<std::string>(std::move(path)) : std::nullopt) {}

} // namespace quorvane
