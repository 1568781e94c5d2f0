#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include "app/design/app_appearance.h"
#include "app/features/shared/memo_box.h"
#include "engine/support/timestamp.h"
#include "engine/treemap/treemap_placement.h"

// The scan theatre's backdrop: 44 grey stones of a random squarified wall fall into place bottom
// row first, rest, drop out of the bottom edge in the same order, and a new wall follows, every
// 79.3 seconds. Pure: a frame is a function of the time, the size and the scheme.
namespace quorvane::app::FallingBlocks {

inline constexpr int kStoneCount = 44;
inline constexpr double kCycleSeconds = 79.3;
inline constexpr double kFallStagger = 1.3;
inline constexpr double kFallSeconds = 1.8;
inline constexpr double kFallEnd = 57.7; // 43 × 1.3 + 1.8
inline constexpr double kRestEnd = 62.7; // five seconds of rest
inline constexpr double kDropStagger = 0.3;
inline constexpr double kDropSeconds = 2.2;
inline constexpr double kDropEnd = 77.8;  // 62.7 + 43 × 0.3 + 2.2
inline constexpr double kStartAbove = 30; // a falling stone starts this far above the top
inline constexpr double kInset = 1.2;
inline constexpr double kCornerRadius = 3;
inline constexpr double kMinimumSide = 40; // a side of this or less draws nothing
// Seconds from 1970-01-01 to 2001-01-01 (UTC), where the clock counts from.
inline constexpr double kClockOrigin = 978307200;

// SplitMix64: a seeded source of doubles in [0, 1).
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) noexcept : m_state(seed + 0x9E3779B9ULL) {}
    std::uint64_t nextBits() noexcept;
    double next() noexcept;

private:
    std::uint64_t m_state;
};

// The 44 weights of a seed, largest first: u³ + 0.008 of 44 draws.
std::vector<double> weights(std::uint64_t seed);
// The wall: the weights laid out squarified in `rect`, "stone-0" the largest.
std::vector<TreemapPlacement> computeLayout(std::uint64_t seed, const QRectF& rect);
// Each stone's turn (0 falls first): by row from the bottom (rows max(H / 14, 24) high), then by
// left edge; equal ones keep their placement order.
std::vector<std::size_t> dropTurns(const std::vector<TreemapPlacement>& stones, double height);

// The clock of the animation: seconds since 2001-01-01 00:00 UTC.
double clockSeconds(Timestamp now) noexcept;
// The cycle a time falls in (negative times: the first), and the time within it.
std::uint64_t cycleSeed(double t) noexcept;
double cyclePhase(double t) noexcept;

// One stone as drawn.
struct Stone {
    std::size_t index = 0; // in the placement list
    std::size_t turn = 0;
    QRectF resting; // its place in the wall
    QRectF rect;    // where it is drawn: moved, then inset by 1.2
    QColor fill;
};

struct Frame {
    std::vector<Stone> stones; // in placement order; the ones not drawn are absent
    QColor edge;
};

// Where a stone is drawn in its place: inset by kInset on every side.
inline QRectF stoneInset(const QRectF& place) { return place.adjusted(kInset, kInset, -kInset, -kInset); }

// The grey of the i-th stone of the placement list.
QColor stoneFill(std::size_t index, ColorScheme scheme);
QColor stoneEdge(ColorScheme scheme);

// Frames over one backdrop's wall, kept under "seed-WxH" so that a wall is laid out once per cycle
// and size. Each backdrop has its own: nothing is shared between threads or windows.
class Wall {
public:
    Frame frame(double t, const QSizeF& size, ColorScheme scheme);
    // Every stone of the wall of time t's cycle at rest, in placement order (none where no wall is
    // drawn at that size).
    std::vector<Stone> restingStones(double t, const QSizeF& size, ColorScheme scheme);
    std::size_t layoutComputations() const noexcept { return m_memo.computations(); }

private:
    struct Laid {
        std::vector<TreemapPlacement> stones;
        std::vector<std::size_t> turns;
    };
    const Laid& laid(double t, double width, double height);
    MemoBox<Laid> m_memo;
};

} // namespace quorvane::app::FallingBlocks
