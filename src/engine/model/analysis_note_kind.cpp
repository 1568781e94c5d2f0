/*
 * Translates analysis note kinds to and from their wire names, using one table for both
 * directions.
 */
#include "engine/model/analysis_note_kind.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// Same order as the enum's cases: limit, then information.
constexpr std::array<std::string_view, 2> kAnalysisNoteKindWire = {
    "limit",
    "information",
};

} // namespace

std::string_view toWire(AnalysisNoteKind value) noexcept { return wireName(kAnalysisNoteKindWire, value); }

bool fromWire(std::string_view wire, AnalysisNoteKind& value) noexcept {
    return wireCase(kAnalysisNoteKindWire, wire, value);
}

} // namespace quorvane
