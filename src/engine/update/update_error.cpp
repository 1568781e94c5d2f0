/*
 * Builds each update error by pairing its kind with the text shown to the user. Sentences with a
 * value to insert go through QVStrings::format with a key and a German text; the fixed ones are
 * handed to QVStrings::value as the German sentence itself. The constructor is private, so these
 * factories are the way to a new error and keep kind and text matched.
 */
#include "engine/update/update_error.h"

#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

UpdateError UpdateError::downloadFailed(const std::string& reason) {
    return UpdateError(Kind::downloadFailed,
                       QVStrings::format("update.error.download", "Der Download ist fehlgeschlagen (%@).", {reason}));
}

UpdateError UpdateError::sizeMismatch(std::int64_t expected, std::int64_t actual) {
    const NumberLocale locale = NumberLocale::current();
    // The sentence names the actual size first, the reverse of the parameter order: 900 bytes
    // received of 1000 expected reads "900 statt 1000".
    return UpdateError(Kind::sizeMismatch,
                       QVStrings::format("update.error.size",
                                         "Die geladene Datei ist %@ statt %@ Bytes groß — Download abgebrochen.",
                                         {locale.integer(actual, true), locale.integer(expected, true)}));
}

// The one factory that fills the path, which callers need to find the waiting bundle.
UpdateError UpdateError::cannotReplace(std::string bundlePath) {
    return UpdateError(
        Kind::cannotReplace,
        QVStrings::value("Das Update ist geprüft und liegt bereit, konnte aber nicht automatisch installiert werden."),
        std::move(bundlePath));
}

UpdateError UpdateError::hashMismatch() {
    return UpdateError(Kind::hashMismatch,
                       QVStrings::value("Die Prüfsumme des Downloads stimmt nicht. Die Datei wurde verworfen."));
}

UpdateError UpdateError::badSignature() {
    return UpdateError(Kind::badSignature,
                       QVStrings::value("Die Signatur des Updates ist ungültig. Es wurde nichts installiert."));
}

UpdateError UpdateError::unpackFailed() {
    return UpdateError(Kind::unpackFailed, QVStrings::value("Das Update-Archiv ließ sich nicht entpacken."));
}

UpdateError UpdateError::noBundleInArchive() {
    return UpdateError(Kind::noBundleInArchive, QVStrings::value("Im Update-Archiv war keine App enthalten."));
}

UpdateError UpdateError::selfTestFailed() {
    return UpdateError(Kind::selfTestFailed,
                       QVStrings::value("Die neue Version ließ sich nicht starten. Es wurde nichts installiert."));
}

} // namespace quorvane
