/*
 * Makes the executor's own errors, each with its finished message. Only journalUnavailable has a
 * placeholder in its text and a payload.
 */
#include "engine/cleanup/cleanup_execution_error.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

const char* CleanupExecutionError::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::journalUnavailable:
        return "Das Bereinigungsprotokoll konnte nicht geschrieben werden: %@";
    case Kind::planChanged:
        return "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.";
    case Kind::methodNotApplicable:
        return "Diese Ausführungsart ist für diesen Plan nicht möglich.";
    }
    return "";
}

// The underlying description goes both into the message and into the payload, where equality also
// compares it.
CleanupExecutionError CleanupExecutionError::journalUnavailable(const std::string& underlying) {
    return CleanupExecutionError(
        Kind::journalUnavailable, underlying,
        QVStrings::format("cleanup.error.journal_unavailable", germanText(Kind::journalUnavailable), {underlying}));
}

CleanupExecutionError CleanupExecutionError::planChanged() {
    // No key here, unlike journalUnavailable: the German text itself is handed to the lookup.
    // nullopt marks that there is no underlying error.
    return CleanupExecutionError(Kind::planChanged, std::nullopt, QVStrings::value(germanText(Kind::planChanged)));
}

CleanupExecutionError CleanupExecutionError::methodNotApplicable() {
    return CleanupExecutionError(Kind::methodNotApplicable, std::nullopt,
                                 QVStrings::value(germanText(Kind::methodNotApplicable)));
}

} // namespace quorvane
