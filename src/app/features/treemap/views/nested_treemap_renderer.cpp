#include "app/features/treemap/views/nested_treemap_renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include "app/core/shown_text.h"
#include "app/design/color_scheme.h"
#include "app/design/flattened_color.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/node_context_menu_model.h"
#include "app/features/shared/views/click_forwarding.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/view_text.h"

namespace quorvane::app {

namespace {

constexpr double kPadding = 10;
constexpr double kCornerRadius = 10;
// Bands of a layer painted at once, at most (as many as there are processors up to this).
constexpr int kLayerBands = 8;
constexpr double kFadeSeconds = 0.14;
// The zoom's spring: response 0.22 s, damping fraction 0.85.
constexpr double kSpringResponse = 0.22;
constexpr double kSpringDamping = 0.85;
constexpr double kSpringSettleSeconds = 0.4;
// The largest layer kept for the next map (a 4K window at twice the pixels stays below it).
constexpr qsizetype kLargestSpareLayerBytes = qsizetype{64} << 20;

// The layer of the last map that went away, for the next one of the same size. The window ends its
// map when a scan starts and makes a new one for the scan's first nodes: painted into a fresh image,
// that first frame would wait for the image's memory to be made (a dozen megabytes at twice the
// pixels, tens of milliseconds on some machines). Every pixel is painted anew before use.
QImage& spareLayer() {
    static QImage spare;
    return spare;
}
// More changed tiles than this repaint the whole cached frame rather than each tile's area.
constexpr std::size_t kMaxPatchedTiles = 32;

double easeOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

// Step response of a damped spring from 0 towards 1.
double spring(double seconds) {
    if (seconds <= 0) return 0;
    const double omega = 2 * M_PI / kSpringResponse;
    const double decay = kSpringDamping * omega;
    const double damped = omega * std::sqrt(1 - kSpringDamping * kSpringDamping);
    return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

QRectF lerp(const QRectF& from, const QRectF& to, double t) {
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

QFont::Weight qtWeight(TileScene::FontWeight weight) {
    switch (weight) {
    case TileScene::FontWeight::regular:
        return QFont::Normal;
    case TileScene::FontWeight::medium:
        return QFont::Medium;
    case TileScene::FontWeight::semibold:
        return QFont::DemiBold;
    case TileScene::FontWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

// What a tile may touch: its rectangle and the half of its border line outside it, with antialiasing.
QRectF footprint(const QRectF& rect) { return rect.adjusted(-1, -1, 1, 1); }

} // namespace

// ---- painting ----------------------------------------------------------------------------------

const QFont& TileScenePainter::font(double size, TileScene::FontWeight weight, double tracking) {
    const int pixels = std::max(1, static_cast<int>(std::lround(size)));
    const auto key = std::tuple{pixels, static_cast<int>(weight), static_cast<int>(std::lround(tracking * 100))};
    auto found = m_fonts.find(key);
    if (found == m_fonts.end()) {
        QFont made = fontAtComputedSize(pixels, qtWeight(weight));
        if (tracking != 0) made.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        found = m_fonts.emplace(key, made).first;
    }
    return found->second;
}

const QFont& TileScenePainter::symbolFont(double size) {
    const int pixels = std::max(1, static_cast<int>(std::lround(size)));
    auto found = m_symbolFonts.find(pixels);
    if (found == m_symbolFonts.end()) {
        found = m_symbolFonts.emplace(pixels, quorvane::app::symbolFont(pixels)).first;
    }
    return found->second;
}

void TileScenePainter::paintText(QPainter& painter, const TileScene::Text& text, double opacity) {
    if (text.box.width() <= 0 || text.box.height() <= 0 || text.text.empty()) return;
    const QFont& f = font(text.size, text.weight, text.tracking);
    painter.setFont(f);
    painter.setPen(faded(text.color, text.opacity * opacity));
    const QString content = qs(text.text);
    const QFontMetricsF metrics(f);
    if (text.maxLines <= 1) {
        const QString shown = metrics.elidedText(content, Qt::ElideRight, text.box.width());
        const Qt::Alignment align = Qt::AlignVCenter | (text.alignRight ? Qt::AlignRight : Qt::AlignLeft);
        painter.drawText(text.box, shown, QTextOption(align));
        return;
    }
    // Wrap to the line limit; the last line takes the rest, elided.
    QTextLayout layout(content, f);
    layout.beginLayout();
    double y = text.box.top();
    int lines = 0;
    while (lines < text.maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(text.box.width());
        ++lines;
        QString part = content.mid(line.textStart(), line.textLength());
        if (lines == text.maxLines)
            part = metrics.elidedText(content.mid(line.textStart()), Qt::ElideRight, text.box.width());
        painter.drawText(QPointF(text.box.left(), y + metrics.ascent()), part.trimmed());
        y += metrics.lineSpacing();
    }
    layout.endLayout();
}

void TileScenePainter::paintTile(QPainter& painter, const TileScene::Tile& tile, ThumbnailSource* thumbnails,
                                 const Override* override, const std::optional<QRectF>& within,
                                 std::optional<QRgb> ground) {
    const QRectF& r = tile.rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    // Outside the area being painted only the clip would stop a part; skipping it is cheaper (a
    // label's shaping, a long border's stroke) and leaves the same pixels. Glyphs may reach past
    // their box by about their size.
    auto shows = [&](const QRectF& box, double reach) {
        return !within || box.adjusted(-reach, -reach, reach, reach).intersects(*within);
    };
    // Saves and clips only where a tile needs them: a frame holds thousands of tiles.
    const bool moved = override && override->rect && *override->rect != r;
    if (moved) {
        const QRectF& to = *override->rect;
        painter.save();
        QTransform move;
        move.translate(to.left(), to.top());
        move.scale(to.width() / r.width(), to.height() / r.height());
        move.translate(-r.left(), -r.top());
        painter.setTransform(move, true);
    }
    const double opacity = override ? override->opacity : tile.opacity;
    const double washAlpha = override ? override->washAlpha : (tile.wash ? tile.wash->alphaF() : 0.0);
    const QColor washColor = override ? override->washColor : (tile.wash ? *tile.wash : QColor());

    // The content, at the tile's opacity. On a known ground the fill (with the wash, when nothing lies
    // between them) is one opaque colour.
    bool washed = false;
    if (ground && !moved) {
        QRgb shown = rasterSourceOver(tile.fill, opacity, *ground);
        if (washAlpha > 0 && tile.dots.empty()) {
            QColor wash = washColor;
            wash.setAlphaF(static_cast<float>(washAlpha));
            shown = rasterSourceOver(wash, opacity, shown);
            washed = true;
        }
        painter.setOpacity(1);
        painter.fillRect(r, QColor::fromRgb(shown));
        painter.setOpacity(opacity);
    } else {
        painter.setOpacity(opacity);
        painter.fillRect(r, tile.fill);
    }
    if (!tile.dots.empty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile.dotColor);
        for (const QPointF& dot : tile.dots) {
            const QRectF box(dot, QSizeF(TileScene::kDotSize, TileScene::kDotSize));
            if (shows(box, 1)) painter.drawEllipse(box);
        }
    }
    if (washAlpha > 0 && !washed) {
        QColor wash = washColor;
        wash.setAlphaF(static_cast<float>(washAlpha));
        painter.fillRect(r, wash);
    }
    const bool labelled = std::any_of(tile.symbols.begin(), tile.symbols.end(),
                                      [&](const auto& symbol) { return shows(symbol.box, symbol.size); }) ||
                          std::any_of(tile.texts.begin(), tile.texts.end(),
                                      [&](const auto& text) { return shows(text.box, text.size); }) ||
                          (tile.badge && shows(*tile.badge, 1));
    if (labelled) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        for (const auto& symbol : tile.symbols) {
            if (!shows(symbol.box, symbol.size)) continue;
            painter.setFont(symbolFont(symbol.size));
            painter.setPen(faded(symbol.color, symbol.opacity));
            painter.drawText(symbol.box, Qt::AlignCenter, Symbols::text(symbol.name));
        }
        if (tile.badge) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tile.badgeColor);
            painter.drawEllipse(*tile.badge);
        }
        for (const auto& text : tile.texts) {
            if (shows(text.box, text.size)) paintText(painter, text, 1);
        }
        painter.restore();
    }
    painter.setOpacity(1);

    // The overlays: the thumbnail with its name, then the hairline border.
    if (tile.overlay && shows(r, 1)) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        paintMediaThumbnail(painter, r, thumbnails, tile.overlay->path);
        if (tile.overlay->nameBack && tile.overlay->name) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55f));
            painter.drawRoundedRect(*tile.overlay->nameBack, 4, 4);
            paintText(painter, *tile.overlay->name, 1);
        }
        painter.restore();
    }
    // The border's line lies on the edge: an area well inside the tile does not reach it.
    if (within && r.adjusted(1, 1, -1, -1).contains(*within)) {
        if (moved) painter.restore();
        return;
    }
    if (!ground || moved || !blendBorder(r, tile.border)) {
        QPen border(tile.border, 1);
        border.setCapStyle(Qt::FlatCap);
        border.setJoinStyle(Qt::MiterJoin);
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    }
    if (moved) painter.restore();
}

void TileScenePainter::useImagePixels(QPainter* painter, const std::optional<QRectF>& clip) {
    m_pixels = {};
    if (painter == nullptr || painter->device() == nullptr || painter->device()->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(painter->device());
    const QTransform device = painter->deviceTransform();
    // Scanning its lines must not copy the image away from under the painter.
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached() ||
        device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1 ||
        (painter->hasClipping() && !clip)) {
        return;
    }
    QRect pixels = image->rect();
    if (clip) {
        // Only pixels wholly inside the clip: the clip leaves the others' edge to the engine's rounding.
        const QRectF mapped = device.mapRect(*clip);
        const QPoint from(static_cast<int>(std::ceil(mapped.left())), static_cast<int>(std::ceil(mapped.top())));
        const QPoint to(static_cast<int>(std::floor(mapped.right())) - 1,
                        static_cast<int>(std::floor(mapped.bottom())) - 1);
        pixels &= QRect(from, to);
    }
    m_pixels = {image, device, pixels};
}

bool TileScenePainter::blendBorder(const QRectF& rect, const QColor& color) {
    if (m_pixels.image == nullptr) return false;
    // The engine strokes the ring between the rectangle grown and shrunk by half a line; its corners
    // follow the stroker's joins. A small ring with the same offsets within their pixels is stroked
    // instead, and its coverage spread along the tile's sides: the side columns and rows from its
    // sides, the corners from its corners.
    const double line = m_pixels.device.m11();
    // A line of a pixel or less takes the engine's thin-line path, whose pixels depend on the whole
    // line: only wider lines are spread.
    if (line <= 1) return false;
    const QRectF device = m_pixels.device.mapRect(rect);
    const int reach = static_cast<int>(std::ceil(line / 2));
    const double l = device.left(), r = device.right(), t = device.top(), b = device.bottom();
    // Columns and rows beyond these lie in the middle, untouched by the sides' lines.
    const int leftEnd = static_cast<int>(std::ceil(l + line / 2)),
              rightStart = static_cast<int>(std::floor(r - line / 2));
    const int topEnd = static_cast<int>(std::ceil(t + line / 2)),
              bottomStart = static_cast<int>(std::floor(b - line / 2));
    if (leftEnd >= rightStart || topEnd >= bottomStart) return false; // a tile narrower than its line
    const int margin = reach + 2;
    const int span = 2 * reach + 3; // the small ring's side, in whole pixels
    const int size = margin + span + reach + 3;
    // A tile hardly larger than the small ring is stroked as cheaply itself.
    if (device.width() < 4 * size && device.height() < 4 * size) return false;
    const double frameL = margin + (l - std::floor(l)), frameT = margin + (t - std::floor(t));
    const QRectF small(QPointF(frameL, frameT),
                       QPointF(margin + span + (r - std::floor(r)), margin + span + (b - std::floor(b))));
    if (m_ring.width() < size || m_ring.height() < size)
        m_ring = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    m_ring.fill(Qt::transparent);
    {
        QPainter ring(&m_ring);
        ring.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::black, line);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        ring.setPen(pen);
        ring.setBrush(Qt::NoBrush);
        ring.drawRect(small);
    }
    const int shiftL = static_cast<int>(std::floor(l)) - margin,
              shiftR = static_cast<int>(std::floor(r)) - margin - span;
    const int shiftT = static_cast<int>(std::floor(t)) - margin,
              shiftB = static_cast<int>(std::floor(b)) - margin - span;
    const int middleX = static_cast<int>(std::ceil(small.left() + line / 2));
    const int middleY = static_cast<int>(std::ceil(small.top() + line / 2));
    auto column = [&](int x) { return x < leftEnd ? x - shiftL : x >= rightStart ? x - shiftR : middleX; };
    auto row = [&](int y) { return y < topEnd ? y - shiftT : y >= bottomStart ? y - shiftB : middleY; };

    const QRect& clip = m_pixels.clip;
    const int left = std::max(clip.left(), static_cast<int>(std::floor(l)) - reach);
    const int right = std::min(clip.right() + 1, static_cast<int>(std::ceil(r)) + reach);
    const int top = std::max(clip.top(), static_cast<int>(std::floor(t)) - reach);
    const int bottom = std::min(clip.bottom() + 1, static_cast<int>(std::ceil(b)) + reach);
    const QRgb source = rasterPremultiplied(color, 1);
    for (int y = top; y < bottom; ++y) {
        const auto* coverage = reinterpret_cast<const QRgb*>(m_ring.constScanLine(row(y)));
        auto* pixels = reinterpret_cast<QRgb*>(m_pixels.image->scanLine(y));
        auto blend = [&](int x) {
            const auto c = static_cast<unsigned>(qAlpha(coverage[column(x)]));
            if (c > 0) pixels[x] = rasterBlend(source, c, pixels[x]);
        };
        if (y >= topEnd && y < bottomStart) {
            for (int x = left; x < std::min(right, leftEnd); ++x) blend(x);
            for (int x = std::max(left, rightStart); x < right; ++x) blend(x);
        } else {
            for (int x = left; x < right; ++x) blend(x);
        }
    }
    return true;
}

std::optional<QRgb> TileScenePainter::insideOf(const TileScene::Tile& tile, const Override* override, QRgb ground) {
    if (!tile.dots.empty() || (override && override->rect && *override->rect != tile.rect)) return std::nullopt;
    const double opacity = override ? override->opacity : tile.opacity;
    const double washAlpha = override ? override->washAlpha : (tile.wash ? tile.wash->alphaF() : 0.0);
    QRgb inside = rasterSourceOver(tile.fill, opacity, ground);
    if (washAlpha > 0) {
        QColor wash = override ? override->washColor : *tile.wash;
        wash.setAlphaF(static_cast<float>(washAlpha));
        inside = rasterSourceOver(wash, opacity, inside);
    }
    return inside;
}

void TileScenePainter::paint(QPainter& painter, const std::vector<TileScene::Tile>& tiles, ThumbnailSource* thumbnails,
                             const std::function<const Override*(const TileScene::Tile&)>& overrideOf,
                             std::optional<QRgb> canvas) {
    // Containers come first, so each tile's ground is known when it is painted.
    if (canvas) useImagePixels(&painter);
    std::vector<std::optional<QRgb>> insides(canvas ? tiles.size() : 0);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto& tile = tiles[i];
        const Override* override = overrideOf ? overrideOf(tile) : nullptr;
        std::optional<QRgb> ground;
        if (canvas) {
            ground = tile.parent ? insides[*tile.parent] : tile.depth == 0 ? canvas : std::nullopt;
            if (ground) insides[i] = insideOf(tile, override, *ground);
        }
        paintTile(painter, tile, thumbnails, override, std::nullopt, ground);
    }
    useImagePixels(nullptr);
}

// ---- accessibility: one element per tile, named "<name>, <bytes>" -------------------------------

class TileAccessible final : public QAccessibleInterface {
public:
    TileAccessible(NestedTreemapRenderer* view, std::string id) : m_view(view), m_id(std::move(id)) {}

    bool isValid() const override { return m_view && tile() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const NestedTreemapRenderer* view = m_view.data();
        const auto* layout = view ? view->layout() : nullptr;
        const ScanNode* node = layout ? layout->node(m_id) : nullptr;
        if (kind != QAccessible::Name || !node) return {};
        return qs(TileScene::accessibleName(*node, view->sizeMode(), NumberLocale::current()));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto* t = tile();
        if (!t) return {};
        const QRectF local = t->rect.translated(m_view->canvasRect().topLeft());
        return QRect(m_view->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const auto* t = tile();
        state.selectable = true;
        state.selected = t && t->selected;
        state.invisible = t == nullptr;
        return state;
    }

private:
    const TileScene::Tile* tile() const {
        const NestedTreemapRenderer* view = m_view.data();
        if (!view) return nullptr;
        for (const auto& t : view->tiles()) {
            if (t.id == m_id) return &t;
        }
        return nullptr;
    }

    QPointer<NestedTreemapRenderer> m_view;
    std::string m_id;
};

class MapAccessible final : public QAccessibleWidget {
public:
    explicit MapAccessible(NestedTreemapRenderer* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

    int childCount() const override { return static_cast<int>(view()->tiles().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto& tiles = view()->tiles();
        if (index < 0 || static_cast<std::size_t>(index) >= tiles.size()) return nullptr;
        return view()->accessibleTile(tiles[static_cast<std::size_t>(index)].id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto& tiles = view()->tiles();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (view()->accessibleTile(tiles[i].id) == child) return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto id = view()->nodeIDAt(view()->mapFromGlobal(QPoint(x, y)));
        return id ? view()->accessibleTile(*id) : nullptr;
    }

private:
    NestedTreemapRenderer* view() const { return static_cast<NestedTreemapRenderer*>(widget()); }
};

QAccessibleInterface* mapAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<NestedTreemapRenderer*>(object)) return new MapAccessible(view);
    return nullptr;
}

QAccessibleInterface* NestedTreemapRenderer::accessibleTile(const std::string& id) const {
    const auto found = m_accessibleTiles.find(id);
    if (found != m_accessibleTiles.end()) return QAccessible::accessibleInterface(found->second);
    auto* made = new TileAccessible(const_cast<NestedTreemapRenderer*>(this), id);
    m_accessibleTiles.emplace(id, QAccessible::registerAccessibleInterface(made));
    return made;
}

void NestedTreemapRenderer::dropStaleAccessibleTiles() {
    if (m_accessibleTiles.empty()) return;
    std::unordered_set<std::string> live;
    for (const auto& tile : m_tiles) live.insert(tile.id);
    for (auto it = m_accessibleTiles.begin(); it != m_accessibleTiles.end();) {
        if (live.count(it->first) == 0) {
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_accessibleTiles.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- the widget --------------------------------------------------------------------------------

NestedTreemapRenderer::NestedTreemapRenderer(NodeInteraction& interaction, QWidget* parent,
                                             std::shared_ptr<ThumbnailSource> thumbnails,
                                             PreviewablePathRule previewablePath)
    : TreemapRenderer(interaction, parent), m_thumbnails(std::move(thumbnails)),
      m_previewablePath(std::move(previewablePath)), m_clicks([this](const std::string& id) { commitClick(id); }) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(mapAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { onFrame(); });
    watchThumbnails();
}

void NestedTreemapRenderer::watchThumbnails() {
    disconnect(m_thumbnailArrivals);
    if (!m_thumbnails) return;
    m_thumbnailArrivals = connect(m_thumbnails.get(), &ThumbnailSource::thumbnailArrived, this,
                                  [this](const QString& path) { thumbnailArrived(path.toStdString()); });
}

void NestedTreemapRenderer::thumbnailArrived(const std::string& path) {
    // Only the tiles that show the path are painted again: no layout, no scene.
    const QPointF origin = canvasRect().topLeft();
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (!m_tiles[i].overlay || m_tiles[i].overlay->path != path) continue;
        m_arrivedTiles.push_back(i);
        update(footprint(m_tiles[i].rect).translated(origin).toAlignedRect());
    }
}

qsizetype NestedTreemapRenderer::spareLayerBytes() { return spareLayer().isNull() ? 0 : spareLayer().sizeInBytes(); }

NestedTreemapRenderer::~NestedTreemapRenderer() {
    for (const auto& [id, handle] : m_accessibleTiles) {
        (void)id;
        QAccessible::deleteAccessibleInterface(handle);
    }
    if (!m_layer.isNull() && m_layer.sizeInBytes() <= kLargestSpareLayerBytes) spareLayer() = std::move(m_layer);
}

QRectF NestedTreemapRenderer::canvasRect() const {
    return QRectF(kPadding, 0, std::max(width() - 2 * kPadding, 0.0), std::max(height() - kPadding, 0.0));
}

const NestedTreemapLayout::Result& NestedTreemapRenderer::currentLayout() {
    const QRectF canvas = canvasRect();
    const std::string key = NestedTreemapLayout::layoutKey(m_inputs.revision, m_inputs.zoomRootID, m_inputs.sizeMode,
                                                           m_inputs.viewMode, canvas.width(), canvas.height());
    // Another zoom root, size or basis lays out the same nodes: their index is the one the inputs carry
    // (shared with the other views), else the last layout's.
    const NestedTreemapLayout::Result* last = m_memo.current();
    std::shared_ptr<const NodeIndex> lastIndex = last && last->nodes == m_inputs.nodes ? last->index : nullptr;
    return m_memo.value(key, [&] {
        std::shared_ptr<const NodeIndex> index = nodeIndexOf(m_inputs);
        if (!index) index = std::move(lastIndex);
        return NestedTreemapLayout::compute({m_inputs.nodes, m_inputs.zoomRootID, m_inputs.sizeMode, m_inputs.viewMode,
                                             canvas.width(), canvas.height(), std::move(index)});
    });
}

std::optional<ZoomScope::Missing> NestedTreemapRenderer::missingContent() {
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty() || !currentLayout().placements.empty()) return std::nullopt;
    return ZoomScope::Missing::items;
}

bool NestedTreemapRenderer::animationsEnabled() const {
    return style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, this) > 0;
}

NestedTreemapRenderer::Visual NestedTreemapRenderer::targetOf(const TileScene::Tile& tile) const {
    return {tile.opacity, tile.wash ? tile.wash->alphaF() : 0.0, tile.wash ? *tile.wash : QColor(Qt::white), tile.rect};
}

NestedTreemapRenderer::Visual NestedTreemapRenderer::shownOf(const TileScene::Tile& tile) const {
    Visual shown = targetOf(tile);
    const auto from = m_from.find(tile.id);
    if (from == m_from.end()) return shown;
    if (m_fading) {
        const double t = easeOut(static_cast<double>(m_fadeClock.elapsed()) / 1000.0 / kFadeSeconds);
        shown.opacity = from->second.opacity + (shown.opacity - from->second.opacity) * t;
        // The free-space tile fades only its dimming; its hover shows at once.
        const double targetWash = shown.washAlpha;
        if (tile.content != TileScene::Content::freeSpace) {
            shown.washAlpha = from->second.washAlpha + (targetWash - from->second.washAlpha) * t;
            if (targetWash <= 0) shown.washColor = from->second.washColor;
        }
    }
    if (m_moving) {
        shown.rect = lerp(from->second.rect, shown.rect, spring(static_cast<double>(m_moveClock.elapsed()) / 1000.0));
    }
    return shown;
}

TileScene::Inputs NestedTreemapRenderer::sceneInputs() const {
    TileScene::Inputs in;
    in.colorMode = m_inputs.colorMode;
    in.sizeMode = m_inputs.sizeMode;
    in.labelMode = m_inputs.labelMode;
    in.palette = m_inputs.palette;
    in.scheme = colorSchemeOf(this);
    in.hoveredNodeID = interaction().hoveredNodeID();
    in.selectedNodeID = interaction().selectedNodeID();
    in.relatedNodeIDs = m_inputs.relatedNodeIDs.get();
    in.showsMediaPreviews = m_inputs.showsMediaPreviews;
    in.volumeCapacityBytes = m_inputs.volumeCapacityBytes;
    in.previewablePath = m_previewablePath;
    return in;
}

bool NestedTreemapRenderer::restyleHover() {
    // Only the tiles of the old and the new hover change; anything more (a new layout or scheme, a
    // running animation) builds the whole scene.
    if (m_tiles.empty() || m_moving || colorSchemeOf(this) != m_sceneScheme) return false;
    const bool animate = animationsEnabled() && isVisible();
    if (animate && !m_from.empty()) return false;
    const std::size_t computedBefore = m_memo.computations();
    const auto& layout = currentLayout();
    if (m_memo.computations() != computedBefore) return false;
    const TileScene::Inputs in = sceneInputs();
    std::vector<std::string> ids;
    if (m_sceneHover) ids.push_back(*m_sceneHover);
    if (in.hoveredNodeID && in.hoveredNodeID != m_sceneHover) ids.push_back(*in.hoveredNodeID);
    std::unordered_map<std::string, Visual> from;
    QRectF dirty;
    for (const auto& tile : m_tiles) {
        if (std::find(ids.begin(), ids.end(), tile.id) == ids.end()) continue;
        if (animate) from.emplace(tile.id, targetOf(tile));
        dirty |= footprint(tile.rect);
    }
    TileScene::restyle(m_tiles, layout, in, ids);
    m_sceneHover = in.hoveredNodeID;
    ++m_sceneBuilds;
    m_sceneChanged = true;
    bool fades = false;
    for (const auto& tile : m_tiles) {
        const auto old = from.find(tile.id);
        if (old == from.end()) continue;
        const Visual target = targetOf(tile);
        fades = fades || old->second.opacity != target.opacity || old->second.washAlpha != target.washAlpha;
    }
    // Only the changed tiles' area is repainted, in the window too: the lights and panels around the
    // map keep their pixels.
    m_dirty = dirty.translated(canvasRect().topLeft()).toAlignedRect();
    if (fades) {
        m_from = std::move(from);
        m_fading = true;
        m_fadeClock.start();
        startFrames();
    }
    update(m_dirty);
    return true;
}

void NestedTreemapRenderer::rebuild(bool hoverOnly) {
    if (hoverOnly && restyleHover()) return;
    m_dirty = rect();
    const std::size_t computedBefore = m_memo.computations();
    // What is on screen now, so an animation starts from there.
    std::unordered_map<std::string, Visual> before;
    const bool animate = animationsEnabled() && isVisible();
    if (animate) {
        before.reserve(m_tiles.size());
        for (const auto& tile : m_tiles) before.emplace(tile.id, shownOf(tile));
    }
    const bool hadTiles = !m_tiles.empty();

    const auto& layout = currentLayout();
    const TileScene::Inputs in = sceneInputs();
    m_sceneScheme = in.scheme;
    m_sceneHover = in.hoveredNodeID;
    const std::size_t tilesBefore = m_tiles.size();
    m_tiles = TileScene::build(layout, in);
    ++m_sceneBuilds;
    m_sceneChanged = true;
    // The hover changes only how tiles look, never which tiles there are or what they hold.
    if (!hoverOnly || m_tiles.size() != tilesBefore || m_memo.computations() != computedBefore) m_layerCurrent = false;
    m_paintOrder.resize(m_tiles.size());
    for (std::size_t i = 0; i < m_paintOrder.size(); ++i) m_paintOrder[i] = i;
    std::stable_sort(m_paintOrder.begin(), m_paintOrder.end(),
                     [&](std::size_t a, std::size_t b) { return m_tiles[a].depth < m_tiles[b].depth; });
    dropStaleAccessibleTiles();

    const bool relaid = m_memo.computations() != computedBefore;
    const bool zoomed = relaid && hadTiles && m_shownZoomRoot != m_inputs.zoomRootID;
    m_shownZoomRoot = m_inputs.zoomRootID;
    if (!animate) {
        m_from.clear();
        m_fading = m_moving = false;
        m_frameTimer.stop();
        update();
        return;
    }
    bool fades = false;
    bool moves = false;
    std::unordered_map<std::string, Visual> from;
    for (const auto& tile : m_tiles) {
        const auto old = before.find(tile.id);
        if (old == before.end()) continue;
        const Visual target = targetOf(tile);
        if (old->second.opacity != target.opacity || old->second.washAlpha != target.washAlpha) fades = true;
        // Only a zoom moves tiles; a resize or a new scan puts them in place at once.
        if (zoomed && old->second.rect != target.rect) moves = true;
        from.emplace(tile.id, old->second);
    }
    if (fades || moves) {
        m_from = std::move(from);
        m_fading = fades;
        m_moving = moves;
        if (fades) m_fadeClock.start();
        if (moves) m_moveClock.start();
        startFrames();
    } else {
        m_from.clear();
        m_fading = m_moving = false;
        m_frameTimer.stop();
    }
    update();
}

void NestedTreemapRenderer::startFrames() {
    if (!m_frameTimer.isActive()) m_frameTimer.start();
}

void NestedTreemapRenderer::onFrame() {
    // Every animation frame, the last one included, shows other visuals than the frame holds.
    m_sceneChanged = true;
    if (m_fading && static_cast<double>(m_fadeClock.elapsed()) / 1000.0 >= kFadeSeconds) m_fading = false;
    if (m_moving && static_cast<double>(m_moveClock.elapsed()) / 1000.0 >= kSpringSettleSeconds) m_moving = false;
    if (!m_fading && !m_moving) {
        m_from.clear();
        m_frameTimer.stop();
    }
    update(m_dirty);
}

void NestedTreemapRenderer::setInputs(const RendererInputs& inputs) {
    m_inputs = inputs;
    if (!m_inputs.nodes) m_inputs.nodes = std::make_shared<const std::vector<ScanNode>>();
    if (!m_inputs.relatedNodeIDs) m_inputs.relatedNodeIDs = std::make_shared<const std::set<std::string>>();
    rebuild();
}

void NestedTreemapRenderer::hoverChanged() {
    // New inputs with a new related set may have built the scene for this hover already.
    if (m_sceneHover == interaction().hoveredNodeID()) return;
    rebuild(true);
}

void NestedTreemapRenderer::setPreviewablePathRule(PreviewablePathRule rule) {
    m_previewablePath = std::move(rule);
    rebuild();
}

void NestedTreemapRenderer::setThumbnailSource(std::shared_ptr<ThumbnailSource> source) {
    m_thumbnails = std::move(source);
    watchThumbnails();
    m_layerCurrent = false;
    update();
}

std::optional<std::string> NestedTreemapRenderer::nodeIDAt(QPointF widgetPos) const {
    const auto* layout = m_memo.current();
    if (!layout) return std::nullopt;
    const QRectF canvas = canvasRect();
    if (!canvas.contains(widgetPos)) return std::nullopt;
    const auto index = layout->hit(widgetPos - canvas.topLeft());
    if (!index || layout->nodeFor[*index] == nullptr) return std::nullopt;
    return layout->placements[*index].id;
}

std::vector<NestedTreemapRenderer::Visual> NestedTreemapRenderer::shownVisuals() const {
    std::vector<Visual> shown;
    shown.reserve(m_tiles.size());
    const bool animating = !m_from.empty();
    for (const auto& tile : m_tiles) shown.push_back(animating ? shownOf(tile) : targetOf(tile));
    return shown;
}

namespace {

bool sameVisual(const NestedTreemapRenderer::Visual& a, const NestedTreemapRenderer::Visual& b) {
    return a.opacity == b.opacity && a.washAlpha == b.washAlpha && a.washColor == b.washColor && a.rect == b.rect;
}

// The rectangle grown to whole device pixels, so a clip to it cuts no pixel in part.
QRectF devicePixelAligned(const QRectF& rect, double ratio) {
    const double left = std::floor(rect.left() * ratio) / ratio;
    const double top = std::floor(rect.top() * ratio) / ratio;
    const double right = std::ceil(rect.right() * ratio) / ratio;
    const double bottom = std::ceil(rect.bottom() * ratio) / ratio;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool integral(double value) { return value == std::round(value); }

} // namespace

void NestedTreemapRenderer::paintCanvas(QPainter& painter, const std::vector<Visual>& shown,
                                        const std::optional<QRectF>& region) {
    paintCanvas(painter, shown, region, m_painter, m_insides);
}

void NestedTreemapRenderer::paintCanvas(QPainter& painter, const std::vector<Visual>& shown,
                                        const std::optional<QRectF>& region, TileScenePainter& tilePainter,
                                        std::vector<std::optional<QRgb>>& insides) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF canvas = canvasRect();
    // Away from the rounded corners the canvas's edge is straight: a region there needs no path clip.
    const QRectF straight = canvas.adjusted(kCornerRadius, 0, -kCornerRadius, 0);
    const QRectF tall = canvas.adjusted(0, kCornerRadius, 0, -kCornerRadius);
    const bool rounded = !(region && (straight.contains(*region) || tall.contains(*region)));
    if (!rounded) {
        painter.setClipRect(*region);
    } else {
        QPainterPath clip;
        clip.addRoundedRect(canvas, kCornerRadius, kCornerRadius);
        painter.setClipPath(clip);
        if (region) painter.setClipRect(*region, Qt::IntersectClip);
    }
    const QColor ground =
        m_sceneScheme == ColorScheme::dark ? QColor::fromRgbF(0.019f, 0.019f, 0.019f) : QColor(Qt::white);
    painter.fillRect(region ? canvas.intersected(*region) : canvas, ground);
    painter.translate(canvas.topLeft());
    if (m_tiles.empty()) {
        if (const auto missing = missingContent()) {
            drawEmptyNote(painter, QRectF(QPointF(0, 0), canvas.size()), ZoomScope::emptyNote(*missing),
                          secondaryForeground(m_sceneScheme));
        }
    }
    const QRectF within = region ? region->translated(-canvas.topLeft()) : QRectF();
    // Each tile's inside is one known colour (its ground under its fill and wash), so the tiles in it
    // are filled opaque. Not while tiles move, and not where the canvas's rounded corners clip a tile.
    const QSizeF corner(kCornerRadius, kCornerRadius);
    const QRectF corners[] = {QRectF(QPointF(0, 0), corner), QRectF(QPointF(canvas.width() - kCornerRadius, 0), corner),
                              QRectF(QPointF(0, canvas.height() - kCornerRadius), corner),
                              QRectF(QPointF(canvas.width() - kCornerRadius, canvas.height() - kCornerRadius), corner)};
    const QRgb canvasPixel = ground.rgba();
    insides.assign(m_tiles.size(), std::nullopt);
    // Away from its corner squares the rounded clip is the canvas's rectangle, which the raster engine
    // clips by at a fraction of a path's cost: a tile that reaches no corner is clipped so. Only where
    // the canvas lies on whole device pixels, so both clips take the same pixels.
    const QRectF device = painter.deviceTransform().mapRect(canvas);
    const bool rectangleServes =
        rounded && device == QRectF(device.toRect()) && painter.deviceTransform().type() <= QTransform::TxScale;
    bool clippedRound = rounded;
    const auto clipFor = [&](bool reachesCorner) {
        if (!rectangleServes || reachesCorner == clippedRound) return;
        if (reachesCorner) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), canvas.size()), kCornerRadius, kCornerRadius);
            painter.setClipPath(clip);
        } else {
            painter.setClipRect(QRectF(QPointF(0, 0), canvas.size()));
        }
        if (region) painter.setClipRect(within, Qt::IntersectClip);
        clippedRound = reachesCorner;
    };
    // The clip is the canvas (or the region in it): its rounded corners only touch tiles that are
    // stroked as before.
    tilePainter.useImagePixels(&painter, (region ? canvas.intersected(*region) : canvas).translated(-canvas.topLeft()));
    TileScenePainter::Override override;
    for (const std::size_t index : m_paintOrder) {
        const auto& tile = m_tiles[index];
        const Visual& visual = shown[index];
        const TileScenePainter::Override* use = nullptr;
        if (!sameVisual(visual, targetOf(tile))) {
            override = {visual.opacity, visual.washAlpha, visual.washColor,
                        m_moving ? std::optional(visual.rect) : std::nullopt};
            use = &override;
        }
        const QRectF reach = footprint(visual.rect);
        const bool reachesCorner =
            std::any_of(std::begin(corners), std::end(corners), [&](const QRectF& c) { return c.intersects(reach); });
        std::optional<QRgb> under;
        if (!m_moving) {
            under = tile.parent ? insides[*tile.parent] : tile.depth == 0 ? std::optional(canvasPixel) : std::nullopt;
            if (under) insides[index] = TileScenePainter::insideOf(tile, use, *under);
            if (reachesCorner) under.reset();
        }
        if (region && !reach.intersects(within)) continue;
        // A scaled thumbnail is sampled otherwise under a rectangle's clip than under a path's.
        clipFor(reachesCorner || tile.overlay != nullptr);
        tilePainter.paintTile(painter, tile, m_thumbnails.get(), use, region ? std::optional(within) : std::nullopt,
                              under);
    }
    tilePainter.useImagePixels(nullptr);
    painter.restore();
}

void NestedTreemapRenderer::updateLayer(const std::vector<Visual>& shown, QSize pixels, double ratio) {
    std::vector<QRectF> regions;
    bool whole = !m_layerCurrent || m_moving || m_layer.size() != pixels || m_layer.devicePixelRatio() != ratio ||
                 m_layerVisuals.size() != shown.size();
    if (!whole) {
        const QPointF origin = canvasRect().topLeft();
        for (std::size_t i = 0; i < shown.size() && !whole; ++i) {
            const bool arrived = std::find(m_arrivedTiles.begin(), m_arrivedTiles.end(), i) != m_arrivedTiles.end();
            if (!arrived && sameVisual(shown[i], m_layerVisuals[i])) continue;
            if (regions.size() == kMaxPatchedTiles) whole = true;
            regions.push_back(devicePixelAligned(footprint(shown[i].rect).translated(origin), ratio));
        }
    }
    m_arrivedTiles.clear();
    if (whole) {
        if (m_layer.size() != pixels) {
            QImage& spare = spareLayer();
            if (spare.size() == pixels && spare.format() == QImage::Format_ARGB32_Premultiplied) {
                m_layer = std::exchange(spare, QImage());
            } else {
                m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            }
        }
        m_layer.setDevicePixelRatio(ratio);
        m_layer.fill(Qt::transparent);
        // At twice the pixels and more the layer is painted in bands on several processors, each with a
        // tile painter and insides of its own. Not with thumbnails, whose source answers on this thread
        // only, nor while tiles move.
        const bool banded = ratio >= 2 && !m_tiles.empty() && !m_moving &&
                            std::none_of(m_tiles.begin(), m_tiles.end(),
                                         [](const TileScene::Tile& tile) { return tile.overlay != nullptr; });
        if (banded) {
            paintInBands(
                m_layer,
                [&](QPainter& painter, const QRectF& band) {
                    TileScenePainter own; // fonts of its own: a font shared across threads is not safe to draw with
                    std::vector<std::optional<QRgb>> insides;
                    paintCanvas(painter, shown, band, own, insides);
                },
                kLayerBands);
        } else {
            QPainter painter(&m_layer);
            paintCanvas(painter, shown, std::nullopt);
        }
        ++m_layerPaints;
    } else if (!regions.empty()) {
        // A region inside another is painted with it.
        QPainter painter(&m_layer);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            bool inside = false;
            for (std::size_t j = 0; j < regions.size() && !inside; ++j) {
                inside = j != i && regions[j].contains(regions[i]) && (regions[j] != regions[i] || j < i);
            }
            if (inside) continue;
            // Cleared first: the canvas's rounded edge is antialiased and would gain coverage twice.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(regions[i], Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintCanvas(painter, shown, regions[i]);
        }
        ++m_layerPatches;
    }
    m_layerVisuals = shown;
    m_layerCurrent = true;
    m_sceneChanged = false;
}

void NestedTreemapRenderer::paintEvent(QPaintEvent*) {
    if (colorSchemeOf(this) != m_sceneScheme) rebuild();
    QPainter painter(this);
    // The cached frame is copied pixel for pixel, so only an unrotated, unskewed device at whole
    // pixel offsets takes it; anything else is painted directly.
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const QSizeF scaled(width() * ratio, height() * ratio);
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio || !integral(device.dx()) ||
        !integral(device.dy()) || !integral(scaled.width()) || !integral(scaled.height())) {
        paintCanvas(painter, shownVisuals(), std::nullopt);
        return;
    }
    if (scaled.isEmpty()) return; // nothing to draw, and no image to draw into
    // A repaint for anything else (the window's lights, an overlapping widget) copies the frame
    // without walking the tiles.
    const bool frameCurrent = m_layerCurrent && !m_sceneChanged && m_arrivedTiles.empty() && m_from.empty() &&
                              !m_moving && m_layer.size() == scaled.toSize() && m_layer.devicePixelRatio() == ratio;
    if (!frameCurrent) updateLayer(shownVisuals(), scaled.toSize(), ratio);
    // In device pixels, so the copy is a plain blit rather than a scaled draw. Away from the rounded
    // corners the canvas is opaque and is copied without blending.
    painter.scale(1 / ratio, 1 / ratio);
    const QRectF canvas = canvasRect();
    const QRectF inner = devicePixelAligned(QRectF(canvas.topLeft() * ratio, canvas.size() * ratio), 1);
    const double corner = std::ceil(kCornerRadius * ratio);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRectF& band : {inner.adjusted(0, corner, 0, -corner), inner.adjusted(corner, 0, -corner, 0)}) {
        if (band.isValid()) painter.drawImage(band, m_layer, band);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRectF& square :
         {QRectF(inner.topLeft(), QSizeF(corner, corner)), QRectF(inner.right() - corner, inner.top(), corner, corner),
          QRectF(inner.left(), inner.bottom() - corner, corner, corner),
          QRectF(inner.right() - corner, inner.bottom() - corner, corner, corner)}) {
        painter.drawImage(square, m_layer, square);
    }
}

void NestedTreemapRenderer::resizeEvent(QResizeEvent* event) {
    TreemapRenderer::resizeEvent(event);
    rebuild();
}

void NestedTreemapRenderer::pointerAt(std::optional<std::string> id) {
    if (id == m_pointerID) return;
    const auto left = std::move(m_pointerID);
    m_pointerID = id;
    // The scene is rebuilt on the hover's notification (hoverChanged), not here: one build per change.
    if (id) {
        if (interaction().hoveredNodeID() != id) interaction().setHoveredNodeID(id);
    } else if (left && interaction().hoveredNodeID() == left) {
        // Leaving clears only what this view set; another view may have claimed the hover since.
        interaction().setHoveredNodeID(std::nullopt);
    }
}

void NestedTreemapRenderer::mouseMoveEvent(QMouseEvent* event) { pointerAt(nodeIDAt(event->position())); }

void NestedTreemapRenderer::leaveEvent(QEvent* event) {
    TreemapRenderer::leaveEvent(event);
    pointerAt(std::nullopt);
}

void NestedTreemapRenderer::mousePressEvent(QMouseEvent* event) {
    if (!forwardPress(m_clicks, *event)) TreemapRenderer::mousePressEvent(event);
}

void NestedTreemapRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (!forwardRelease(m_clicks, *event, [this](QPointF at) { return nodeIDAt(at); })) {
        TreemapRenderer::mouseReleaseEvent(event);
    }
}

void NestedTreemapRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!forwardDoubleClick(m_clicks, *event)) return TreemapRenderer::mouseDoubleClickEvent(event);
    if (const auto id = nodeIDAt(event->position())) interaction().zoomInto(*id);
}

void NestedTreemapRenderer::commitClick(const std::string& id) {
    if (interaction().selectedNodeID() == id) {
        interaction().setSelectedNodeID(std::nullopt);
    } else {
        interaction().setSelectedNodeID(id);
    }
    rebuild();
}

void NestedTreemapRenderer::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!m_contextMenu) return;
    const auto id = nodeIDAt(event->pos());
    const auto* layout = m_memo.current();
    if (!id || !layout) return;
    if (const ScanNode* node = layout->node(*id)) m_contextMenu(*node, event->globalPos());
}

bool NestedTreemapRenderer::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_layerCurrent = false;
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto id = nodeIDAt(help->pos());
        const auto* layout = m_memo.current();
        const ScanNode* node = id && layout ? layout->node(*id) : nullptr;
        if (node) {
            QToolTip::showText(help->globalPos(),
                               plainToolTip(qs(TileScene::tooltip(*node, m_inputs.sizeMode, NumberLocale::current()))),
                               this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return TreemapRenderer::event(event);
}

std::unique_ptr<TreemapRenderer> makeNestedTreemapRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<NestedTreemapRenderer>(
        interaction, parent, nullptr,
        [home = currentHomeFolder()](const ScanNode& node) { return previewablePath(node, home); });
}

RendererFactory nestedTreemapRendererFactory(PreviewablePathRule previewablePath,
                                             std::shared_ptr<ThumbnailSource> thumbnails) {
    return [previewablePath = std::move(previewablePath), thumbnails = std::move(thumbnails)](
               NodeInteraction& interaction, QWidget* parent) -> std::unique_ptr<TreemapRenderer> {
        return std::make_unique<NestedTreemapRenderer>(interaction, parent, thumbnails, previewablePath);
    };
}

} // namespace quorvane::app
