/*
 * Declares the choices a user can make for a visualisation and one uniform interface over them:
 * option to text, text to option, and the list of all options of a kind. The text functions are
 * overloaded on the enum, while allCases takes no argument and must be called with the type named,
 * as in allCases<TreemapViewMode>(). Hashing goes through rawValue too, so an option's hash is
 * that of its text.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "app/core/localized_string_option.h"

// The six view options of the workspace's visualisations. Each raw value is the German menu title,
// also the key of its localised title; parsing matches a raw value exactly (letter case included).
namespace quorvane::app {

// The order is significant: the name table and the case list in the source file both go by the
// numeric value. Insert or move an enumerator only together with its title there. The names do not
// always mirror the titles: icicle is "Ebenen" and spatial is "3D-Welt".
enum class TreemapViewMode {
    hierarchical,
    outline,
    flat,
    sunburst,
    icicle,
    allFiles,
    typeCluster,
    typeBars,
    voronoi,
    circlePacking,
    sankey,
    forceGraph,
    radialTree,
    spatial
};
enum class TreemapColorMode { category, fileExtension, size, ontology, duplicateShare, risk, folderEquivalence };
enum class TreemapSizeMode { physical, logical };
enum class TreemapLabelMode { name, nameAndSize, size, none };
enum class TreemapRelationMode { duplicates, exactFolders, all, none };
enum class TreemapFilterMode { none, duplicates, reclaimable, review };

std::string_view rawValue(TreemapViewMode value) noexcept;
std::string_view rawValue(TreemapColorMode value) noexcept;
std::string_view rawValue(TreemapSizeMode value) noexcept;
std::string_view rawValue(TreemapLabelMode value) noexcept;
std::string_view rawValue(TreemapRelationMode value) noexcept;
std::string_view rawValue(TreemapFilterMode value) noexcept;

// The case whose raw value equals the text exactly; false (and `out` untouched) otherwise.
bool fromRawValue(std::string_view text, TreemapViewMode& out) noexcept;
bool fromRawValue(std::string_view text, TreemapColorMode& out) noexcept;
bool fromRawValue(std::string_view text, TreemapSizeMode& out) noexcept;
bool fromRawValue(std::string_view text, TreemapLabelMode& out) noexcept;
bool fromRawValue(std::string_view text, TreemapRelationMode& out) noexcept;
bool fromRawValue(std::string_view text, TreemapFilterMode& out) noexcept;

// These specialisations are declared here so that every user of the header calls the ones defined
// in the source file and does not instantiate the primary template.
template <>
std::span<const TreemapViewMode> allCases() noexcept;
template <>
std::span<const TreemapColorMode> allCases() noexcept;
template <>
std::span<const TreemapSizeMode> allCases() noexcept;
template <>
std::span<const TreemapLabelMode> allCases() noexcept;
template <>
std::span<const TreemapRelationMode> allCases() noexcept;
template <>
std::span<const TreemapFilterMode> allCases() noexcept;

} // namespace quorvane::app

// Writes one std::hash specialisation per enum. It has to stand outside the quorvane::app
// namespace, since a specialisation of a std template cannot be declared from within an unrelated
// namespace. Equal values share one raw value, so they hash alike.
#define QV_APP_OPTION_HASH(Type)                                                                                       \
    template <>                                                                                                        \
    struct std::hash<quorvane::app::Type> {                                                                            \
        std::size_t operator()(quorvane::app::Type value) const noexcept {                                             \
            return std::hash<std::string_view>{}(quorvane::app::rawValue(value));                                      \
        }                                                                                                              \
    };
// Code that hashes one of these enums must include this header first: an explicit specialisation
// has to be declared before the first use that would instantiate the general one.
QV_APP_OPTION_HASH(TreemapViewMode)
QV_APP_OPTION_HASH(TreemapColorMode)
QV_APP_OPTION_HASH(TreemapSizeMode)
QV_APP_OPTION_HASH(TreemapLabelMode)
QV_APP_OPTION_HASH(TreemapRelationMode)
QV_APP_OPTION_HASH(TreemapFilterMode)
#undef QV_APP_OPTION_HASH
