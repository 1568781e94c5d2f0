/*
 * Turns a time, a size and a colour scheme into the stones to draw. The time gives a cycle number,
 * which seeds the weights; these are laid out as a wall and ranked into turns, and Wall memoises
 * both. A frame then shifts each resting stone by an amount computed from the phase and its turn
 * alone, so no motion carries over from one frame to the next.
 */
#include "app/features/theater/falling_blocks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>

#include "engine/treemap/squarified_treemap.h"

namespace quorvane::app::FallingBlocks {

std::uint64_t SplitMix64::nextBits() noexcept {
    // The state only steps by an odd constant, so it visits all 2^64 values before repeating; the
    // mixing below touches just the copy returned.
    m_state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result stays below 1.
double SplitMix64::next() noexcept { return double(nextBits() >> 11) / 9007199254740992.0; }

std::vector<double> weights(std::uint64_t seed) {
    SplitMix64 random(seed);
    std::vector<double> result;
    result.reserve(kStoneCount);
    for (int i = 0; i < kStoneCount; ++i) {
        const double u = random.next();
        // Cubing makes many small stones and a few large ones: 0.5 becomes 0.133, 0.1 becomes
        // 0.009. The added 0.008 keeps a draw of 0 from giving a stone without area.
        result.push_back(u * u * u + 0.008);
    }
    std::sort(result.begin(), result.end(), std::greater<>());
    return result;
}

std::vector<TreemapPlacement> computeLayout(std::uint64_t seed, const QRectF& rect) {
    const std::vector<double> sorted = weights(seed);
    std::vector<TreemapItem> items;
    items.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        items.push_back(TreemapItem{"stone-" + std::to_string(i), sorted[i]});
    return SquarifiedTreemap::layout(items, Rect{rect.x(), rect.y(), rect.width(), rect.height()});
}

std::vector<std::size_t> dropTurns(const std::vector<TreemapPlacement>& stones, double height) {
    const double rowHeight = std::max(height / 14, 24.0);
    std::vector<long long> rows(stones.size());
    for (std::size_t i = 0; i < stones.size(); ++i) {
        // At height 700 a row is 50 high: a bottom edge at 640 gives 60 / 50, row 1. Truncation
        // also puts an edge slightly below the wall, from rounding, in row 0 instead of row -1.
        rows[i] = static_cast<long long>(std::trunc((height - stones[i].rect.maxY()) / rowHeight));
    }
    std::vector<std::size_t> order(stones.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rows[a] != rows[b]) return rows[a] < rows[b];
        return stones[a].rect.minX() < stones[b].rect.minX();
    });
    std::vector<std::size_t> turns(stones.size());
    // Inverts the order, from stone by turn to turn by stone: {2, 0, 1} becomes {1, 2, 0}.
    for (std::size_t k = 0; k < order.size(); ++k) turns[order[k]] = k;
    return turns;
}

double clockSeconds(Timestamp now) noexcept { return now.secondsSince1970 - kClockOrigin; }

std::uint64_t cycleSeed(double t) noexcept {
    const double cycle = t / kCycleSeconds;
    // Written as a negation so that NaN ends here too; the next check stops values too large for
    // the cast, which would be undefined. A time of 200 gives 2.52, cycle 2.
    if (!(cycle > 0)) return 0;
    if (cycle >= 1.8e19) return UINT64_MAX;
    return static_cast<std::uint64_t>(cycle);
}

// fmod keeps the sign, so a negative time gives a negative phase, at which no stone has begun to
// fall.
double cyclePhase(double t) noexcept { return std::fmod(t, kCycleSeconds); }

QColor stoneFill(std::size_t index, ColorScheme scheme) {
    const double step = double(index % 6);
    const double grey = scheme == ColorScheme::dark ? 0.085 + 0.013 * step : 0.905 - 0.022 * step;
    return QColor::fromRgbF(float(grey), float(grey), float(grey));
}

QColor stoneEdge(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.11f);
}

namespace {

QRectF restingPlace(const TreemapPlacement& placement) {
    const Rect& r = placement.rect;
    return QRectF(r.minX(), r.minY(), r.maxX() - r.minX(), r.maxY() - r.minY());
}

} // namespace

const Wall::Laid& Wall::laid(double t, double width, double height) {
    const std::uint64_t seed = cycleSeed(t);
    const std::string key = std::to_string(seed) + "-" + std::to_string(static_cast<long long>(width)) + "x" +
                            std::to_string(static_cast<long long>(height));
    // Stones and turns are stored together under one key, so turns[i] belongs to stones[i], as
    // both callers assume.
    return m_memo.value(key, [&] {
        Laid result;
        result.stones = computeLayout(seed, QRectF(0, 0, width, height));
        result.turns = dropTurns(result.stones, height);
        return result;
    });
}

std::vector<Stone> Wall::restingStones(double t, const QSizeF& size, ColorScheme scheme) {
    std::vector<Stone> stones;
    if (!(size.width() > kMinimumSide && size.height() > kMinimumSide) || !std::isfinite(t)) return stones;
    const Laid& laid = this->laid(t, size.width(), size.height());
    stones.reserve(laid.stones.size());
    for (std::size_t i = 0; i < laid.stones.size(); ++i) {
        const QRectF resting = restingPlace(laid.stones[i]);
        stones.push_back(Stone{i, laid.turns[i], resting, stoneInset(resting), stoneFill(i, scheme)});
    }
    return stones;
}

Frame Wall::frame(double t, const QSizeF& size, ColorScheme scheme) {
    Frame frame;
    frame.edge = stoneEdge(scheme);
    const double width = size.width();
    const double height = size.height();
    if (!(width > kMinimumSide && height > kMinimumSide) || !std::isfinite(t)) return frame;
    const double p = cyclePhase(t);
    // The last 1.5 seconds of a cycle are empty, which hides the change to the next wall.
    if (p >= kDropEnd) return frame;

    const Laid& laid = this->laid(t, width, height);

    // Chosen so that a stone falls 1.3 heights in kDropSeconds; even one resting at the top edge
    // is out of sight before its time is up.
    const double gravity = 0.5 * 2.6 * height / (kDropSeconds * kDropSeconds);
    frame.stones.reserve(laid.stones.size());
    for (std::size_t i = 0; i < laid.stones.size(); ++i) {
        const QRectF resting = restingPlace(laid.stones[i]);
        const double k = double(laid.turns[i]);
        double shift = 0;
        if (p < kFallEnd) {
            // Turn 2 starts at 2.6 s and lands at 4.4 s. At 3.5 s f is 0.5, and the cube below
            // leaves an eighth of the way to go, so stones slow down as they land.
            const double f = (p - kFallStagger * k) / kFallSeconds;
            if (f <= 0) continue;
            if (f < 1) shift = -(resting.bottom() + kStartAbove) * std::pow(1 - f, 3);
        } else if (p >= kRestEnd) {
            const double d = p - kRestEnd - kDropStagger * k;
            if (d > 0) {
                shift = gravity * d * d;
                if (resting.top() + shift > height) continue;
            }
        }
        const QRectF inset = stoneInset(resting.translated(0, shift));
        // Insetting takes 2.4 off each side length, so a stone 3.4 or less across is left out.
        if (!(inset.width() > 1 && inset.height() > 1)) continue;
        frame.stones.push_back(Stone{i, laid.turns[i], resting, inset, stoneFill(i, scheme)});
    }
    return frame;
}

} // namespace quorvane::app::FallingBlocks
