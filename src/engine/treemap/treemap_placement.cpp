/*
 * Hashes a tile by mixing its rectangle's hash into its identifier's, the two fields equality
 * compares.
 */
#include "engine/treemap/treemap_placement.h"
#include "engine/support/hash_combine.h"

std::size_t
std::hash<quorvane::TreemapPlacement>::operator()(const quorvane::TreemapPlacement& placement) const noexcept {
    std::size_t h = std::hash<std::string>{}(placement.id);
    quorvane::hashCombine(h, std::hash<quorvane::Rect>{}(placement.rect));
    return h;
}
