/*
 * Gives the six option enums their text form, the way back from text, and a list of their cases.
 * Each enum has one table of names, which the shared helpers wireName and wireCase read, and one
 * array of cases generated at compile time. A table is tied to its enum by position alone, so a
 * change to an enum has to be matched in its table and in the count passed to casesOf. Everything
 * here is constant data, so calls need no set-up and no particular order.
 */
#include "app/core/treemap_options.h"

#include <array>

#include "engine/support/wire_enum.h"

namespace quorvane::app {

namespace {

// The entries stand in enumerator order: "Sunburst" is at index 3, the value of
// TreemapViewMode::sunburst. One name too many for the stated size fails to compile, but one too
// few compiles and leaves an empty string at the end.
constexpr std::array<std::string_view, 14> kViewModes{
    "Treemap",    "Verzeichnisbaum", "Flache Treemap", "Sunburst", "Ebenen",      "Alle Dateien", "Typ-Cluster",
    "Typ-Balken", "Voronoi",         "Kreis-Packung",  "Sankey",   "Kraft-Graph", "Stammbaum",    "3D-Welt"};
constexpr std::array<std::string_view, 7> kColorModes{"Typ",       "Endung", "Größe", "Ontologie",
                                                      "Duplikate", "Risiko", "Ordner"};
constexpr std::array<std::string_view, 2> kSizeModes{"Physische Größe", "Logische Größe"};
constexpr std::array<std::string_view, 4> kLabelModes{"Name", "Name und Größe", "Nur Größe", "Ohne Beschriftung"};
constexpr std::array<std::string_view, 4> kRelationModes{"Duplikate", "Gleiche Ordner", "Alle Beziehungen",
                                                         "Keine Beziehungen"};
constexpr std::array<std::string_view, 4> kFilterModes{"Kein Filter", "Nur Duplikate", "Nur Einsparpotenzial",
                                                       "Nur Prüfbedarf"};

// Builds the case list by casting 0 to N-1 to the enum, so it relies on enumerators that count up
// from 0 without gaps. N is not checked against the enum: too small a count drops the last cases,
// too large a one yields values that have no enumerator.
template <class E, std::size_t N>
constexpr std::array<E, N> casesOf() {
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i) cases[i] = static_cast<E>(i);
    return cases;
}

constexpr auto kAllViewModes = casesOf<TreemapViewMode, 14>();
constexpr auto kAllColorModes = casesOf<TreemapColorMode, 7>();
constexpr auto kAllSizeModes = casesOf<TreemapSizeMode, 2>();
constexpr auto kAllLabelModes = casesOf<TreemapLabelMode, 4>();
constexpr auto kAllRelationModes = casesOf<TreemapRelationMode, 4>();
constexpr auto kAllFilterModes = casesOf<TreemapFilterMode, 4>();

} // namespace

std::string_view rawValue(TreemapViewMode value) noexcept { return wireName(kViewModes, value); }
std::string_view rawValue(TreemapColorMode value) noexcept { return wireName(kColorModes, value); }
std::string_view rawValue(TreemapSizeMode value) noexcept { return wireName(kSizeModes, value); }
std::string_view rawValue(TreemapLabelMode value) noexcept { return wireName(kLabelModes, value); }
std::string_view rawValue(TreemapRelationMode value) noexcept { return wireName(kRelationModes, value); }
std::string_view rawValue(TreemapFilterMode value) noexcept { return wireName(kFilterModes, value); }

// The type of `out` picks the table, which matters where two tables share a title: "Duplikate"
// becomes duplicateShare for a TreemapColorMode and duplicates for a TreemapRelationMode.
bool fromRawValue(std::string_view text, TreemapViewMode& out) noexcept { return wireCase(kViewModes, text, out); }
bool fromRawValue(std::string_view text, TreemapColorMode& out) noexcept { return wireCase(kColorModes, text, out); }
bool fromRawValue(std::string_view text, TreemapSizeMode& out) noexcept { return wireCase(kSizeModes, text, out); }
bool fromRawValue(std::string_view text, TreemapLabelMode& out) noexcept { return wireCase(kLabelModes, text, out); }
bool fromRawValue(std::string_view text, TreemapRelationMode& out) noexcept {
    return wireCase(kRelationModes, text, out);
}
bool fromRawValue(std::string_view text, TreemapFilterMode& out) noexcept { return wireCase(kFilterModes, text, out); }

template <>
std::span<const TreemapViewMode> allCases() noexcept {
    // The span only points at the array. It stays valid for the whole run because the array has
    // static storage.
    return kAllViewModes;
}
template <>
std::span<const TreemapColorMode> allCases() noexcept {
    return kAllColorModes;
}
template <>
std::span<const TreemapSizeMode> allCases() noexcept {
    return kAllSizeModes;
}
template <>
std::span<const TreemapLabelMode> allCases() noexcept {
    return kAllLabelModes;
}
template <>
std::span<const TreemapRelationMode> allCases() noexcept {
    return kAllRelationModes;
}
template <>
std::span<const TreemapFilterMode> allCases() noexcept {
    return kAllFilterModes;
}

} // namespace quorvane::app
