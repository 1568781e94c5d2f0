/*
 * Builds the scan engine's exception, with a message chosen by its kind.
 */
#include "engine/vocabulary/native_scan_error.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

const char* NativeScanError::germanText(Kind kind) noexcept {
    switch (kind) {
    case Kind::rootIsNotDirectory:
        return "Der ausgewählte Bereich ist weder ein Ordner noch ein Volume.";
    case Kind::rootIsInaccessible:
        return "Der ausgewählte Bereich kann nicht gelesen werden. Bitte erneut auswählen oder die Zugriffsrechte prüfen.";
    case Kind::cancelled:
        return "Der Scan wurde abgebrochen.";
    }
    // Reached only by a value outside the enum, since each declared case returns above.
    return "";
}

// The German text is passed twice, as the lookup key and as the default text.
NativeScanError::NativeScanError(Kind kind)
    : Error(QVStrings::text(germanText(kind), std::string_view(germanText(kind)))), m_kind(kind) {}

} // namespace quorvane
