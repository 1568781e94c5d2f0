#include "engine/treemap/treemap_placement.h"

std::size_t std::hash<quorvane::TreemapPlacement>::operator()(
    const quorvane::TreemapPlacement& placement) const noexcept {
    std::size_t h = std::hash<std::string>{}(placement.id);
    h ^= std::hash<quorvane::Rect>{}(placement.rect) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
