#include "app/features/theater/views/falling_block_backdrop.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/design/color_scheme.h"
#include "app/features/shared/views/painting.h"

namespace quorvane::app {

namespace {

// What a stone's pixels can reach: its 1-point edge is centred on its rectangle, and one more pixel
// of smoothing.
QRect backdropReach(const QRectF& rect) { return rect.adjusted(-1.5, -1.5, 1.5, 1.5).toAlignedRect(); }

bool backdropSameStone(const FallingBlocks::Stone& a, const FallingBlocks::Stone& b) {
    return a.rect == b.rect && a.fill == b.fill;
}

} // namespace

FallingBlockBackdrop::FallingBlockBackdrop(std::optional<double> debugTime, QWidget* parent)
    : QWidget(parent), m_debugTime(debugTime) {
    setObjectName(QStringLiteral("fallingBlockBackdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // A fixed time draws one still frame: nothing ticks.
    m_ticker = new ActiveWindowTicker(
        *this, kTickMilliseconds, Qt::PreciseTimer,
        [this] {
            const QRegion changed = advance();
            if (!changed.isEmpty()) update(changed);
        },
        [this] {
            m_shown.reset();
            update();
        },
        !m_debugTime);
}

double FallingBlockBackdrop::time() const {
    if (m_debugTime) return *m_debugTime;
    return FallingBlocks::clockSeconds(m_clock ? m_clock() : Timestamp::now());
}

QRegion FallingBlockBackdrop::advance() {
    m_pending = m_wall.frame(time(), QSizeF(size()), colorSchemeOf(this));
    if (!m_shown || m_shown->edge != m_pending->edge) return QRegion(rect());
    // Both lists are in placement order; a stone only in one of them came or went.
    QRegion changed;
    const auto& before = m_shown->stones;
    const auto& after = m_pending->stones;
    std::size_t b = 0;
    std::size_t a = 0;
    while (b < before.size() || a < after.size()) {
        if (a == after.size() || (b < before.size() && before[b].index < after[a].index)) {
            changed += backdropReach(before[b++].rect);
        } else if (b == before.size() || after[a].index < before[b].index) {
            changed += backdropReach(after[a++].rect);
        } else {
            if (!backdropSameStone(before[b], after[a])) {
                changed += backdropReach(before[b].rect);
                changed += backdropReach(after[a].rect);
            }
            ++a;
            ++b;
        }
    }
    return changed;
}

FallingBlockBackdrop::StoneImage FallingBlockBackdrop::drawStoneImage(const FallingBlocks::Stone& stone,
                                                                      const QColor& edge, double ratio) {
    // The image reaches as far as the stone's pixels do and starts on a whole device pixel, so the
    // shape keeps the fraction of a pixel it has in the widget and copies 1:1.
    const QRectF rect = FallingBlocks::stoneInset(stone.resting);
    const QRectF device(rect.topLeft() * ratio, rect.size() * ratio);
    const int margin = int(std::ceil(1.5 * ratio)) + 1;
    const QPoint origin(int(std::floor(device.left())) - margin, int(std::floor(device.top())) - margin);
    const QSize size(int(std::ceil(device.right())) + margin - origin.x(),
                     int(std::ceil(device.bottom())) + margin - origin.y());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(-QPointF(origin) / ratio);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(stone.fill);
        painter.drawRoundedRect(rect, FallingBlocks::kCornerRadius, FallingBlocks::kCornerRadius);
    }
    return StoneImage{rect, stone.fill, edge, ratio, origin, std::move(image)};
}

const FallingBlockBackdrop::StoneImage* FallingBlockBackdrop::stoneImage(const FallingBlocks::Stone& stone,
                                                                         const QColor& edge, double ratio) const {
    if (stone.index >= m_stoneImages.size()) return nullptr;
    const StoneImage& image = m_stoneImages[stone.index];
    if (image.image.isNull() || image.rect != FallingBlocks::stoneInset(stone.resting) || image.fill != stone.fill ||
        image.edge != edge || image.ratio != ratio) {
        return nullptr;
    }
    return &image;
}

std::size_t FallingBlockBackdrop::stoneImageCount() const {
    return std::size_t(std::count_if(m_stoneImages.begin(), m_stoneImages.end(),
                                     [](const StoneImage& image) { return !image.image.isNull(); }));
}

void FallingBlockBackdrop::prepareStoneImages(const QColor& edge, double ratio) {
    const double t = time();
    const StoneImagesKey key{FallingBlocks::cycleSeed(t), size(), ratio, edge.rgba()};
    if (m_stoneImagesKey == key) return;
    std::vector<FallingBlocks::Stone> stones = m_wall.restingStones(t, QSizeF(size()), colorSchemeOf(this));
    if (stones.empty()) return;
    m_stoneImagesKey = key;
    m_stoneImages.clear();
    // The stones in the order they move from now on (falling in, or dropping out, by turn); the
    // ones that have moved already last.
    const double phase = FallingBlocks::cyclePhase(t);
    const bool falling = phase < FallingBlocks::kFallEnd;
    const auto order = [&](const FallingBlocks::Stone& stone) {
        const double k = double(stone.turn);
        const double start =
            falling ? FallingBlocks::kFallStagger * k : FallingBlocks::kRestEnd + FallingBlocks::kDropStagger * k;
        const double end = start + (falling ? FallingBlocks::kFallSeconds : FallingBlocks::kDropSeconds);
        return end < phase ? start + FallingBlocks::kCycleSeconds : start;
    };
    std::stable_sort(stones.begin(), stones.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
    // On its own worker, each image handed over as it is done: until a stone's arrives it is drawn
    // as a shape, and the window's thread never waits for one.
    m_stoneImageRun.start(BackgroundRun::Job<bool>{
        [this, stones = std::move(stones), edge, ratio](const BackgroundRun::Context& context) {
            for (const FallingBlocks::Stone& stone : stones) {
                if (context.token().isCancelled()) return false;
                context.post([this, index = stone.index, image = drawStoneImage(stone, edge, ratio)]() mutable {
                    if (m_stoneImages.size() <= index) m_stoneImages.resize(index + 1);
                    m_stoneImages[index] = std::move(image);
                });
            }
            return true;
        },
        [](bool) {}, [this](const BackgroundRun::Failure&) { m_stoneImagesKey.reset(); }, nullptr, nullptr});
}

void FallingBlockBackdrop::paintEvent(QPaintEvent* event) {
    ++m_paints;
    const QRegion area = event->region();
    // QRegion::contains(QRect) only says the two overlap.
    const bool whole = QRegion(rect()).subtracted(area).isEmpty();
    // A tick's frame, drawn where it changed; a paint of part of the backdrop for any other reason
    // draws the frame shown, so that no stone shows half here and half where it was.
    FallingBlocks::Frame frame = m_pending           ? std::move(*m_pending)
                                 : m_shown && !whole ? *m_shown
                                                     : m_wall.frame(time(), QSizeF(size()), colorSchemeOf(this));
    m_pending.reset();
    m_shown = frame;
    if (frame.stones.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(frame.edge, 1));
    // Only a stone reaching into a rounded corner needs the rounded clip: a path clip costs a mask
    // over everything drawn, the widget's own rectangle clips the rest for free.
    const QRectF bounds(rect());
    const double corner = kCornerRadius;
    const auto inCorner = [&](const QRectF& r) {
        const bool left = r.left() < bounds.left() + corner;
        const bool right = r.right() > bounds.right() - corner;
        const bool top = r.top() < bounds.top() + corner;
        const bool bottom = r.bottom() > bounds.bottom() - corner;
        return (left || right) && (top || bottom);
    };
    QPainterPath clip;
    clip.addRoundedRect(bounds, corner, corner);
    // A shown backdrop that ticks, on a painter that maps it onto whole device pixels by a plain
    // scale, puts a falling stone on the nearest device pixel and copies the stone from its image
    // once the wall's images are drawn. Copies go one rectangle of the repainted area at a time:
    // under a clip of several rectangles, or of a path, the raster engine blends an image line by
    // line; the rounded clip only bites in the four corner squares. A still frame or a render of a
    // hidden backdrop (a reference image) draws the same shapes every time.
    const std::optional<double> scale = wholePixelScale(painter);
    const bool animated = !m_debugTime && isVisible();
    const int side = int(std::ceil(corner));
    const QRegion corners = QRegion(0, 0, side, side) + QRegion(width() - side, 0, side, side) +
                            QRegion(0, height() - side, side, side) +
                            QRegion(width() - side, height() - side, side, side);
    for (const FallingBlocks::Stone& stone : frame.stones) {
        if (!area.intersects(backdropReach(stone.rect))) continue;
        QRectF drawn = stone.rect;
        const QRectF resting = FallingBlocks::stoneInset(stone.resting);
        if (scale && animated) {
            drawn = resting.translated(0, std::round((stone.rect.top() - resting.top()) * *scale) / *scale);
        }
        if (const StoneImage* image = scale && animated ? stoneImage(stone, frame.edge, *scale) : nullptr) {
            const QPointF at = QPointF(image->origin) / *scale + QPointF(0, drawn.top() - image->rect.top());
            const QRegion part = area & QRectF(at, QSizeF(image->image.size()) / *scale).toAlignedRect();
            for (const QRect& piece : part - corners) {
                painter.setClipRect(piece);
                painter.drawImage(at, image->image);
            }
            if (const QRegion rounded = part & corners; !rounded.isEmpty()) {
                painter.setClipPath(clip);
                painter.setClipRegion(rounded, Qt::IntersectClip);
                painter.drawImage(at, image->image);
            }
            painter.setClipping(false);
            continue;
        }
        const bool clipped = inCorner(drawn);
        painter.setBrush(stone.fill);
        if (clipped) painter.setClipPath(clip);
        painter.drawRoundedRect(drawn, FallingBlocks::kCornerRadius, FallingBlocks::kCornerRadius);
        if (clipped) painter.setClipping(false);
    }
    // After the frame, so that the worker's drawing does not hold up the first one.
    if (scale && animated) prepareStoneImages(frame.edge, *scale);
}

void FallingBlockBackdrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_ticker->widgetShown();
}

void FallingBlockBackdrop::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_stoneImageRun.cancel();
    m_stoneImageRun.supersede();
    m_stoneImages.clear();
    m_stoneImagesKey.reset();
    m_ticker->widgetHidden();
}

void FallingBlockBackdrop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_pending.reset();
    m_shown.reset();
    m_stoneImages.clear();
}

} // namespace quorvane::app
