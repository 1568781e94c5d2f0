#include "engine/treemap/treemap_item.h"

std::size_t std::hash<quorvane::TreemapItem>::operator()(const quorvane::TreemapItem& item) const noexcept {
    std::size_t h = std::hash<std::string>{}(item.id);
    h ^= std::hash<double>{}(item.value) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}
