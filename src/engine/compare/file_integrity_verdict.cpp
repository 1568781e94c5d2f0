/*
 * Maps each integrity verdict to its wire name and its localised title, and reads a verdict back
 * from the wire name, through constant tables shared by these functions.
 */
#include "engine/compare/file_integrity_verdict.h"

#include <array>

#include "engine/support/wire_enum.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

// This table and the two below follow the enum's declaration order; a new case needs its entry at
// the same position in each.
constexpr std::array<std::string_view, 3> kFileIntegrityVerdictWire = {"intact", "damaged", "unknown"};

constexpr std::array<std::string_view, 3> kTitle = {"unversehrt", "beschädigt", "nicht prüfbar"};

constexpr std::array<FileIntegrityVerdict, 3> kFileIntegrityVerdictAll = {
    FileIntegrityVerdict::intact,
    FileIntegrityVerdict::damaged,
    FileIntegrityVerdict::unknown,
};

} // namespace

std::string_view toWire(FileIntegrityVerdict value) noexcept { return wireName(kFileIntegrityVerdictWire, value); }

bool fromWire(std::string_view wire, FileIntegrityVerdict& value) noexcept {
    return wireCase(kFileIntegrityVerdictWire, wire, value);
}

std::span<const FileIntegrityVerdict> allFileIntegrityVerdicts() noexcept { return kFileIntegrityVerdictAll; }

std::string title(FileIntegrityVerdict value) {
    // The German title is also the lookup key, so rewording it in kTitle changes which translation
    // is found.
    const std::string_view german = wireName(kTitle, value);
    return QVStrings::text(german, german);
}

} // namespace quorvane
