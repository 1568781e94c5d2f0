#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

namespace quorvane {

// A rectangle in points: origin plus size. A negative width or height extends the rectangle to the
// left of or above its origin; the edges and the equality below always read the standardised form.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The same rectangle with non-negative width and height.
    Rect standardized() const noexcept {
        Rect r = *this;
        if (r.width < 0) {
            r.x += r.width;
            r.width = -r.width;
        }
        if (r.height < 0) {
            r.y += r.height;
            r.height = -r.height;
        }
        return r;
    }

    double minX() const noexcept { return standardized().x; }
    double minY() const noexcept { return standardized().y; }
    double maxX() const noexcept {
        const Rect r = standardized();
        return r.x + r.width;
    }
    double maxY() const noexcept {
        const Rect r = standardized();
        return r.y + r.height;
    }

    bool isFinite() const noexcept {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
    }

    // Equal when the standardised rectangles are equal.
    friend bool operator==(const Rect& a, const Rect& b) noexcept {
        const Rect sa = a.standardized();
        const Rect sb = b.standardized();
        return sa.x == sb.x && sa.y == sb.y && sa.width == sb.width && sa.height == sb.height;
    }
};

} // namespace quorvane

template <>
struct std::hash<quorvane::Rect> {
    // Hashes the standardised rectangle, so equal rectangles hash alike.
    std::size_t operator()(const quorvane::Rect& r) const noexcept;
};
