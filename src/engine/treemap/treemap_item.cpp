/*
 * Hashes an item from its identifier and weight, the two fields its equality compares.
 */
#include "engine/treemap/treemap_item.h"
#include "engine/support/hash_combine.h"

std::size_t std::hash<quorvane::TreemapItem>::operator()(const quorvane::TreemapItem& item) const noexcept {
    std::size_t h = std::hash<std::string>{}(item.id);
    quorvane::hashCombine(h, std::hash<double>{}(item.value));
    return h;
}
