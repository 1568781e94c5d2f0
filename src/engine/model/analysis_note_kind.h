#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvane {

// What an analysis note of a snapshot tells: that a limit cut something short (the figures it
// touches stand for part of the tree), or a plain fact of the run that limits nothing.
enum class AnalysisNoteKind { limit, information };

std::string_view toWire(AnalysisNoteKind value) noexcept;
// Exact match only: same letter case, no surrounding space.
bool fromWire(std::string_view wire, AnalysisNoteKind& value) noexcept;

} // namespace quorvane

template <>
struct std::hash<quorvane::AnalysisNoteKind> {
    std::size_t operator()(quorvane::AnalysisNoteKind value) const noexcept {
        return std::hash<std::string_view>{}(quorvane::toWire(value));
    }
};
