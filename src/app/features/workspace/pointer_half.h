#pragma once

namespace quorvane::app {

// Whether the pointer was last seen in the lower half of the visualisation area. Starts in the
// upper half; the pointer leaving changes nothing, so the hover card stays where it was.
class PointerHalf {
public:
    bool isLower() const noexcept { return m_lower; }
    // A pointer location y in an area h high; the middle line counts as upper. True when the half
    // changed (only then is it stored).
    bool track(double y, double h) noexcept {
        const bool lower = y > h * 0.5;
        if (lower == m_lower) return false;
        m_lower = lower;
        return true;
    }

private:
    bool m_lower = false;
};

} // namespace quorvane::app
