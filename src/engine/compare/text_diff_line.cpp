/*
 * Translates line kinds to and from their wire names and hashes a whole diff line, using the
 * kind's wire name for the kind's part.
 */
#include "engine/compare/text_diff_line.h"

#include <array>

#include "engine/support/hash_combine.h"
#include "engine/support/wire_enum.h"

namespace quorvane::TextDiff {

namespace {

// Names stand in the order of the cases in Line::Kind; reorder or extend both together.
constexpr std::array<std::string_view, 3> kTextDiffLineWire = {"unchanged", "removed", "added"};

} // namespace

std::string_view toWire(Line::Kind value) noexcept { return wireName(kTextDiffLineWire, value); }

bool fromWire(std::string_view wire, Line::Kind& value) noexcept { return wireCase(kTextDiffLineWire, wire, value); }

} // namespace quorvane::TextDiff

std::size_t std::hash<quorvane::TextDiff::Line>::operator()(const quorvane::TextDiff::Line& line) const noexcept {
    // The hash takes in the same five fields that the defaulted equality compares, so equal lines
    // hash alike.
    std::size_t seed = 0;
    quorvane::hashCombine(seed, std::hash<std::int64_t>{}(line.id));
    quorvane::hashCombine(seed, std::hash<quorvane::TextDiff::Line::Kind>{}(line.kind));
    quorvane::hashCombineOptional(seed, line.leftNumber);
    quorvane::hashCombineOptional(seed, line.rightNumber);
    quorvane::hashCombine(seed, std::hash<std::string>{}(line.text));
    return seed;
}
