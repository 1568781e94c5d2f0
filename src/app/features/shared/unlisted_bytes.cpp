/*
 * Supplies the texts, colour and symbol name for the entry of bytes without a category, keeping no
 * state.
 */
#include "app/features/shared/unlisted_bytes.h"

#include "engine/text/qv_strings.h"

namespace quorvane::app::UnlistedBytes {

std::string title() { return QVStrings::text("nicht einzeln erfasst", "nicht einzeln erfasst"); }

QColor color() { return QColor::fromRgbF(0.46f, 0.47f, 0.5f); }

std::string_view symbol() noexcept { return "square.stack.3d.down.right"; }

std::string notOpenableNote() {
    // One constant serves as both arguments, so the two cannot drift apart.
    constexpr const char* note = "Diese Elemente wurden nicht einzeln erfasst und lassen sich nicht öffnen.";
    return QVStrings::text(note, note);
}

} // namespace quorvane::app::UnlistedBytes
