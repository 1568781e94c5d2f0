/*
 * Keeps the fixed texts of the reclaimable kinds in one table and answers lookups by kind from it.
 * Parsing compares the input with what toWire returns for each kind, so reading and writing share
 * one spelling. Titles and explanations go through the string lookup, while raw values and symbol
 * names are returned as they stand.
 */
#include "engine/scan/reclaimable_kind.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

struct KindTexts {
    std::string_view raw;
    std::string_view title;
    std::string_view systemImage;
    std::string_view explanation;
};

const KindTexts& texts(ReclaimableKind kind) {
    // Indexed by the enum's numeric value without a bounds check, so rows must follow its
    // declaration order: buildArtifacts (3) reads the fourth row. A new kind needs a row here and
    // an entry in allReclaimableKinds, or fromWire never finds it.
    static constexpr std::array<KindTexts, 5> table{{
        {"trash", "Papierkorb", "trash",
         "Bereits in den Papierkorb verschoben — belegt weiterhin Speicher, bis er geleert wird."},
        {"cache", "Cache", "arrow.triangle.2.circlepath",
         "Zwischenspeicher. Apps legen ihn bei Bedarf neu an; der erste Start danach kann etwas langsamer sein."},
        {"temporary", "Temporäre Daten", "clock.arrow.circlepath",
         "Temporäre Arbeitsdaten, die nach einem Neustart ohnehin verworfen werden."},
        {"buildArtifacts", "Build-Artefakte", "hammer",
         "Erzeugte Build-Daten (Caches, Abhängigkeiten, Zwischenstände). Werden beim nächsten Build neu erzeugt."},
        {"logs", "Protokolle", "doc.text.magnifyingglass", "Protokolldateien. Nur für Fehlersuche relevant."},
    }};
    return table[static_cast<std::size_t>(kind)];
}

} // namespace

std::string_view toWire(ReclaimableKind kind) { return texts(kind).raw; }

// `out` is written only on a match; after false it still holds the caller's value.
bool fromWire(std::string_view text, ReclaimableKind& out) {
    for (const ReclaimableKind k : allReclaimableKinds) {
        if (toWire(k) == text) {
            out = k;
            return true;
        }
    }
    return false;
}

std::optional<ReclaimableKind> reclaimableKind(std::string_view rawValue) {
    ReclaimableKind k{};
    return fromWire(rawValue, k) ? std::optional(k) : std::nullopt;
}

std::string title(ReclaimableKind kind) { return QVStrings::value(texts(kind).title); }

std::string explanation(ReclaimableKind kind) { return QVStrings::value(texts(kind).explanation); }

std::string_view systemImage(ReclaimableKind kind) { return texts(kind).systemImage; }

} // namespace quorvane
