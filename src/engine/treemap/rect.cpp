/*
 * Folds a rectangle's x, y, width and height, one after another, into a single hash value.
 */
#include "engine/treemap/rect.h"
#include "engine/support/hash_combine.h"

std::size_t std::hash<quorvane::Rect>::operator()(const quorvane::Rect& r) const noexcept {
    // Rect{10, 0, -4, 2} becomes {6, 0, 4, 2} here; the two compare equal, so they must hash
    // alike.
    const quorvane::Rect s = r.standardized();
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { quorvane::hashCombine(h, v); };
    // std::hash<double> maps 0.0 and -0.0 alike, as equality requires.
    for (double v : {s.x, s.y, s.width, s.height}) {
        mix(std::hash<double>{}(v));
    }
    return h;
}
