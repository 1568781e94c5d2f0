#include "engine/treemap/hierarchical_treemap_placement.h"
#include "engine/support/hash_combine.h"

std::size_t std::hash<quorvane::HierarchicalTreemapPlacement>::operator()(
    const quorvane::HierarchicalTreemapPlacement& p) const noexcept {
    std::size_t h = std::hash<std::string>{}(p.id);
    auto mix = [&h](std::size_t v) { quorvane::hashCombine(h, v); };
    // A presence flag first, so an absent parent is kept apart from every text.
    mix(p.parentID.has_value() ? 1 : 0);
    if (p.parentID) {
        mix(std::hash<std::string>{}(*p.parentID));
    }
    mix(std::hash<quorvane::Rect>{}(p.rect));
    mix(std::hash<std::int64_t>{}(p.depth));
    mix(std::hash<bool>{}(p.isContainer));
    mix(std::hash<double>{}(p.headerHeight));
    return h;
}
