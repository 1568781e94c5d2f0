/*
 * Shows the scan tree as an indented list of rows, painted into a cached pixmap that is then
 * copied to the widget. setInputs builds the index through a memo and derives the visible rows
 * from it and the set of expanded ids; those rows refer to nodes by their place in that index, so
 * the two must change together. A paint reuses the cached frame, patches it after a scroll or
 * hover change, or paints it anew once it was invalidated. Mouse input is mapped to a row, then to
 * a node id, and passed to the shared interaction object, which holds hover and selection.
 */
#include "app/features/outline/views/outline_renderer.h"
#include "app/design/flattened_color.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "app/core/shown_text.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/treemap_color_resolver.h"
#include "app/features/shared/views/painting.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr double kOutlineInset = 10;
constexpr double kOutlineCornerRadius = 10;
constexpr double kOutlineListMargin = 4;
constexpr double kOutlineBarRadius = 4;
constexpr double kOutlinePercentInset = 6;
// Bounds of the text caches: about a hundred screens of rows; past it they start again.
constexpr qsizetype kOutlineMaxRowTexts = 4096;
// This bound applies to each font's cache separately, the one above to the rows' combined entries.
constexpr qsizetype kOutlineMaxTexts = 4096;

QString outlineText(const std::string& text) { return QString::fromStdString(text); }

// The format is set to plain text because QStaticText otherwise guesses it, and a file name that
// looks like markup would be drawn as rich text.
QStaticText outlineStaticText(const QString& text) {
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    return laidOut;
}

// Where drawText(rect, AlignLeft | AlignVCenter) puts a line's top left: the line box (ascent and
// descent) centred in the rectangle.
QPointF outlineTextOrigin(const QRectF& rect, const QFont& font) {
    // With a box 18 high, an ascent of 11 and a descent of 3, the line starts (18 - 14) / 2 = 2
    // below the box's top.
    const QFontMetricsF metrics(font);
    return {rect.left(), rect.top() + (rect.height() - (metrics.ascent() + metrics.descent())) / 2};
}

} // namespace

// The fonts are made once per renderer and used both to measure and to draw. Measuring with one
// font and drawing with another would break the elision and the box widths.
struct OutlineRenderer::Fonts {
    QFont chevron = symbolFont(TypeScale::caption.bold());
    QFont icon = symbolFont(TypeScale::text);
    QFont name = fontFor(TypeScale::text);
    QFont selectedName = fontFor(TypeScale::text.demiBold());
    QFont counts = fontFor(TypeScale::caption);
    QFont size = fontFor(TypeScale::text.medium());
    QFont percent = fontFor(TypeScale::caption.demiBold());
};

// A row limit makes a still picture of the list: no scroll bar is created, rows start at the
// canvas top without a margin, and at most that many are shown.
OutlineRenderer::OutlineRenderer(NodeInteraction& interaction, QWidget* parent,
                                 std::optional<std::size_t> snapshotRowLimit)
    : TreemapRenderer(interaction, parent), m_rowLimit(snapshotRowLimit), m_fonts(std::make_unique<Fonts>()),
      m_clicks([this](const std::string& id) { commitClick(id); }) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // work.
    setMouseTracking(true);
    if (!m_rowLimit) {
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setSingleStep(static_cast<int>(OutlineRow::kRowHeight));
        connect(m_scrollBar, &QScrollBar::valueChanged, this, [this] {
            // The cached frame is shifted and only the uncovered rows are painted.
            update();
            // Scrolling moves the rows under a resting pointer without a move event, so the node
            // below it is looked up again here.
            if (underMouse()) pointerAt(rowAt(mapFromGlobal(QCursor::pos())));
        });
    }
}

// Defined here, where Fonts is a complete type, because the unique_ptr needs that to delete it.
OutlineRenderer::~OutlineRenderer() = default;

// Before the first setInputs the memo holds nothing; the empty index built here once lets callers
// go on without a null check.
const OutlineIndex& OutlineRenderer::currentIndex() const {
    static const OutlineIndex empty = OutlineIndex::build(nullptr, std::nullopt, TreemapSizeMode::logical);
    const OutlineIndex* index = m_memo.current();
    return index ? *index : empty;
}

// The inputs are stored first because the build function reads them from m_inputs. Only the
// revision, the zoom root and the size mode are in the memo's key, so a new palette or colour mode
// alone keeps the index and the rows.
void OutlineRenderer::setInputs(const RendererInputs& inputs) {
    m_inputs = inputs;
    const OutlineIndex& index =
        m_memo.value(OutlineIndex::memoKey(m_inputs.revision, m_inputs.zoomRootID, m_inputs.sizeMode),
                     [this] { return OutlineIndex::build(m_inputs.nodes, m_inputs.zoomRootID, m_inputs.sizeMode); });
    // The memo's counter tells whether value() really built an index. If it did, the row entries
    // and the texts cached by node number belong to the old one and must go.
    if (m_memo.computations() != m_rowsBuiltFrom) {
        m_rowsBuiltFrom = m_memo.computations();
        dropTexts(); // kept per node of the index, and the total the shares are of
        m_rows.rebuild(index, m_expanded);
        syncScrollBar();
    }
    // Needed even when the index was kept: colours and the set of related nodes are painted into
    // the frame too.
    invalidateFrame();
}

// Requests a repaint only; m_frameHover stays as it is, so that updateFrame can compare it with
// the new hover and patch the same rows.
void OutlineRenderer::hoverChanged() {
    // Only the rows of the hover the frame shows and of the new one change: nothing else of the
    // widget, the scroll bar among it, is repainted.
    if (!m_frameCurrent) return update();
    const std::optional<std::string>& hover = interaction().hoveredNodeID();
    QRegion changed;
    const std::optional<std::string>* ids[] = {&m_frameHover, &hover};
    for (const std::optional<std::string>* id : ids) {
        if (!*id) continue;
        for (std::size_t row : visibleRows()) {
            if (currentIndex().node(m_rows[row].node).id == **id) changed += rowRect(row).toAlignedRect();
        }
    }
    if (!changed.isEmpty()) update(changed);
}

// Expands the first root node once in the renderer's life, so that later inputs do not undo what
// the user opened or closed. It runs from showEvent and from the start of paintEvent, whichever
// first finds a non-empty index.
void OutlineRenderer::seedExpansion() {
    // A renderer shown before its first nodes arrive (the window shows it, then hands it the scan)
    // seeds when there is something to expand.
    const OutlineIndex* built = m_memo.current();
    if (m_seeded || !built || built->rootNodes().empty()) return;
    m_seeded = true;
    m_expanded.clear();
    const OutlineIndex& index = currentIndex();
    if (!index.rootNodes().empty()) m_expanded.insert(index.node(index.rootNodes().front()).id);
    m_rows.rebuild(index, m_expanded);
    syncScrollBar();
    // Only the flag is cleared, without update(): when called from paintEvent, the paint under way
    // draws the new rows itself.
    m_frameCurrent = false;
}

// The set is changed before the rows are spliced, since m_rows.toggled reads it. A node with no
// row at the moment only changes in the set. Rows below the toggled one shift, so a row number
// taken before this call must not be used after it.
void OutlineRenderer::toggle(const std::string& id) {
    if (!m_expanded.erase(id)) m_expanded.insert(id);
    const OutlineIndex& index = currentIndex();
    // Only the first row of the node is spliced: a node shows once in a tree.
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (index.node(m_rows[row].node).id == id) {
            m_rows.toggled(index, m_expanded, row);
            break;
        }
    }
    syncScrollBar();
    invalidateFrame();
}

// The inset is kept at the left, right and bottom but not at the top: a widget of 300 by 200 has a
// canvas of 280 by 190 at (10, 0). A widget smaller than the insets gives an empty canvas, not a
// negative one.
QRectF OutlineRenderer::canvasRect() const {
    return QRectF(kOutlineInset, 0, std::max(0.0, width() - 2 * kOutlineInset),
                  std::max(0.0, height() - kOutlineInset));
}

std::size_t OutlineRenderer::shownRowCount() const noexcept {
    return m_rowLimit ? std::min(*m_rowLimit, m_rows.size()) : m_rows.size();
}

double OutlineRenderer::scrollOffset() const { return m_scrollBar ? m_scrollBar->value() : 0; }

// The bar's width is set aside even when there is nothing to scroll, so expanding a folder does
// not change the row width and force every name to be elided again.
double OutlineRenderer::rowAreaWidth() const {
    const double bar = m_scrollBar ? m_scrollBar->sizeHint().width() : 0;
    return std::max(0.0, canvasRect().width() - bar);
}

// The inverse of rowAt, and both must use the same margin and offset. Scrolled by 48, row 3 lies
// at 4 - 48 + 72 = 28 below the canvas top; a pointer at 30 gives (30 + 48 - 4) / 24 = 3.08, so
// row 3 again.
QRectF OutlineRenderer::rowRect(std::size_t row) const {
    const QRectF canvas = canvasRect();
    const double top = m_rowLimit ? 0 : kOutlineListMargin - scrollOffset();
    return QRectF(canvas.left(), canvas.top() + top + static_cast<double>(row) * OutlineRow::kRowHeight, rowAreaWidth(),
                  OutlineRow::kRowHeight);
}

std::optional<std::size_t> OutlineRenderer::rowAt(QPointF pos) const {
    const QRectF canvas = canvasRect();
    if (!canvas.contains(pos) || pos.x() >= canvas.left() + rowAreaWidth()) return std::nullopt;
    const double y = pos.y() - canvas.top() + (m_rowLimit ? 0 : scrollOffset() - kOutlineListMargin);
    // This is the margin above the first row. The check must come before the cast, as converting a
    // negative double to an unsigned type is undefined.
    if (y < 0) return std::nullopt;
    const auto row = static_cast<std::size_t>(std::floor(y / OutlineRow::kRowHeight));
    if (row >= shownRowCount()) return std::nullopt;
    return row;
}

// Caches the laid-out text with its width, so equal strings such as common percentages are shaped
// once per font. The result is returned by value and thus outlives a later clearing of the cache.
OutlineRenderer::LaidOutText OutlineRenderer::laidOut(TextFont font, const QString& text) const {
    QHash<QString, LaidOutText>& texts = m_texts[static_cast<int>(font)];
    if (const auto found = texts.constFind(text); found != texts.constEnd()) return *found;
    if (texts.size() >= kOutlineMaxTexts) texts.clear();
    const QFont& qfont = font == TextFont::counts ? m_fonts->counts
                         : font == TextFont::size ? m_fonts->size
                                                  : m_fonts->percent;
    return *texts.insert(text, {outlineStaticText(text), QFontMetricsF(qfont).horizontalAdvance(text)});
}

// Must run whenever something outside the cache checks changes: a rebuilt index, another device
// scale, or a font, style or palette change.
void OutlineRenderer::dropTexts() const {
    m_rowTexts.clear();
    for (auto& texts : m_texts) texts.clear();
}

// Builds or reuses all texts of a row together with its layout, keyed by the node and not by the
// row, so entries survive scrolling and toggling. The returned reference points into the hash and
// holds only until the next insertion or clearing.
const OutlineRenderer::RowTexts& OutlineRenderer::rowTexts(std::size_t row) const {
    const OutlineIndex& index = currentIndex();
    const OutlineRowEntry& entry = m_rows[row];
    const ScanNode& node = index.node(entry.node);
    const bool selected = interaction().selectedNodeID() == node.id;
    const double width = rowAreaWidth();
    const std::int64_t bytes = index.value(entry.node);
    if (const auto found = m_rowTexts.constFind(entry.node); found != m_rowTexts.constEnd()) {
        // These three can change without a rebuilt index or with an entry still present: selection
        // switches the name's font, and the width moves the boxes and the elision. An entry that
        // fails the test is replaced by the insert at the end.
        if (found->selected == selected && found->rowWidth == width && found->bytes == bytes) return *found;
    }
    if (m_rowTexts.size() >= kOutlineMaxRowTexts) m_rowTexts.clear();
    RowTexts texts;
    texts.selected = selected;
    texts.rowWidth = width;
    texts.bytes = bytes;
    const auto counts = OutlineRow::childCounts(index, entry.node);
    if (counts.shown()) texts.counts = laidOut(TextFont::counts, outlineText(OutlineRow::countsText(counts)));
    // One number formatter for the size and the share, in the window's locale.
    const NumberLocale locale = NumberLocale::current();
    texts.size = laidOut(TextFont::size, outlineText(formatBytes(bytes, locale)));
    texts.percent = laidOut(TextFont::percent, outlineText(OutlineRow::percentText(bytes, index.totalBytes(), locale)));
    // The selected name uses a heavier font, so it is measured and elided with that one; otherwise
    // it could run past its box.
    const QFontMetricsF nameMetrics(selected ? m_fonts->selectedName : m_fonts->name);
    const QString name = outlineText(shownName(node.name));
    texts.layout = OutlineRow::Layout::compute(width, entry.depth, nameMetrics.horizontalAdvance(name),
                                               texts.counts.width, texts.size.width);
    // Elided only now, because the room for the name is known once compute has placed the counts,
    // the size and the bar.
    texts.name = outlineStaticText(nameMetrics.elidedText(name, Qt::ElideRight, texts.layout.name.width()));
    return *m_rowTexts.insert(entry.node, std::move(texts));
}

// Shifts a copy from row coordinates to widget coordinates. The cached layout stays relative to
// the row, which is why scrolling does not make it stale.
OutlineRow::Layout OutlineRenderer::rowLayout(std::size_t row) const {
    const QRectF rect = rowRect(row);
    auto layout = rowTexts(row).layout;
    for (QRectF* part : {&layout.chevron, &layout.icon, &layout.name, &layout.counts, &layout.size, &layout.bar}) {
        if (!part->isNull()) part->translate(rect.topLeft());
    }
    return layout;
}

// The bar covers the strip at the canvas's right edge that rowAreaWidth leaves out. Its range
// depends on the canvas height, so it is synced after each new placement.
void OutlineRenderer::layOutScrollBar() {
    if (!m_scrollBar) return;
    const QRectF canvas = canvasRect();
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(static_cast<int>(canvas.right()) - barWidth, static_cast<int>(canvas.top()), barWidth,
                             static_cast<int>(canvas.height()));
    syncScrollBar();
}

// Must follow every change of the row count or the canvas height. 100 rows give 2400 + 8 of
// content; with a viewport of 400 the range ends at 2008. If the range shrinks below the current
// value, Qt lowers the value and the valueChanged handler repaints.
void OutlineRenderer::syncScrollBar() {
    if (!m_scrollBar) return;
    const double content = static_cast<double>(m_rows.size()) * OutlineRow::kRowHeight + 2 * kOutlineListMargin;
    const double viewport = canvasRect().height();
    // The scroll bar works in int, so the range is capped before the cast; at 24 per row the cap
    // is reached near 89 million rows.
    const double most = std::max(0.0, std::min(content - viewport, static_cast<double>(INT32_MAX)));
    m_scrollBar->setRange(0, static_cast<int>(most));
    m_scrollBar->setPageStep(std::max(1, static_cast<int>(viewport)));
}

void OutlineRenderer::invalidateFrame() {
    m_frameCurrent = false;
    update();
}

void OutlineRenderer::paintEvent(QPaintEvent*) {
    // Comes first because it can change the rows and mark the frame stale, which the checks below
    // must see.
    seedExpansion();
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    // Only a plain scaled device takes the cached frame pixel for pixel; anything else is drawn directly.
    if (device.type() > QTransform::TxScale || ratio <= 0 || device.m22() != ratio) {
        paintDirect(painter, scheme);
        return;
    }
    if (pixels.isEmpty()) return;
    // The flag covers content only; scheme, pixel size and scale can change without
    // invalidateFrame and are compared here.
    const bool current =
        m_frameCurrent && scheme == m_frameScheme && m_frame.size() == pixels && m_frame.devicePixelRatio() == ratio;
    // updateFrame runs only on a current frame, as it patches what is already there. When it
    // returns false, the whole frame is painted below.
    if (!current || !updateFrame(ratio, scheme)) {
        if (m_frame.size() != pixels) {
            m_frame = QPixmap(pixels);
            m_frame.fill(Qt::transparent); // gives the frame its alpha channel
        }
        m_frame.setDevicePixelRatio(ratio);
        // paintArea sets every pixel of the frame (transparent around the canvas): no fill first.
        QPainter framePainter(&m_frame);
        paintArea(framePainter, rect(), scheme);
        m_frameScheme = scheme;
        m_frameCurrent = true;
        // Scroll offset and hover are recorded as painted; the next updateFrame works out its
        // patches from the difference to them.
        m_frameScroll = scrollOffset();
        m_frameHover = interaction().hoveredNodeID();
        ++m_framePaints;
    }
    blitFrame(painter);
}

// Brings a current frame up to date with the scroll offset and the hover by repainting as little
// as possible. It returns false before touching a pixel when the scroll cannot be done by
// shifting, and true otherwise, also when nothing had changed.
bool OutlineRenderer::updateFrame(double ratio, ColorScheme scheme) {
    std::vector<QRect> dirty;
    const QRect canvas = canvasRect().toAlignedRect();
    const double offset = scrollOffset();
    if (offset != m_frameScroll) {
        const QRect rows(canvas.left(), canvas.top(), static_cast<int>(rowAreaWidth()), canvas.height());
        // Positive when scrolling up, as the rows then move down. From 100 to 124 it is -24, or
        // -36 device pixels at a ratio of 1.5. One step at a ratio of 1.25 gives -1.25, which is
        // no whole pixel and leads to a full repaint.
        const double shift = (m_frameScroll - offset) * ratio;
        const auto band = static_cast<int>(std::ceil(kOutlineCornerRadius));
        // Whole device pixels only, and less than the straight part of the list: else all is painted anew.
        if (shift != std::round(shift) || std::abs(m_frameScroll - offset) >= rows.height() - 2 * band) return false;
        const auto dy = static_cast<int>(m_frameScroll - offset);
        // QRect::right() and bottom() name the last pixel inside, so 1 is added before scaling and
        // taken off after. Otherwise a ratio of 2 would lose the last device column and row. The
        // area stops before the scroll bar's strip, which does not move.
        const QRect device(QPoint(static_cast<int>(std::lround(rows.left() * ratio)),
                                  static_cast<int>(std::lround(rows.top() * ratio))),
                           QPoint(static_cast<int>(std::lround((rows.right() + 1) * ratio)) - 1,
                                  static_cast<int>(std::lround((rows.bottom() + 1) * ratio)) - 1));
        // QPixmap::scroll leaves the uncovered strip with its old pixels, so that strip has to be
        // among the dirty areas below.
        m_frame.scroll(0, static_cast<int>(shift), device);
        // What came into view, and the rounded ends, whose corners moved with the rows.
        dirty.push_back(dy > 0 ? QRect(rows.left(), rows.top(), rows.width(), dy + band)
                               : QRect(rows.left(), rows.bottom() + 1 + dy - band, rows.width(), -dy + band));
        dirty.push_back(QRect(rows.left(), rows.top(), rows.width(), band));
        dirty.push_back(QRect(rows.left(), rows.bottom() + 1 - band, rows.width(), band));
        m_frameScroll = offset;
    }
    const std::optional<std::string>& hover = interaction().hoveredNodeID();
    if (hover != m_frameHover) {
        // Only the rows of the previous and the new hover change.
        const std::optional<std::string>* changed[] = {&m_frameHover, &hover};
        for (const std::optional<std::string>* id : changed) {
            if (!*id) continue;
            // By now the frame's pixels have moved and rowRect uses the new offset, so the old
            // hover is repainted where its row lies now. A row scrolled out of view needs no
            // patch.
            for (std::size_t row : visibleRows()) {
                if (currentIndex().node(m_rows[row].node).id == **id) dirty.push_back(rowRect(row).toAlignedRect());
            }
        }
        m_frameHover = hover;
    }
    if (dirty.empty()) return true;
    QPainter framePainter(&m_frame);
    // The areas may overlap; paintArea starts each one from a fresh canvas fill, so painting a
    // part twice does no harm.
    for (const QRect& area : dirty) paintArea(framePainter, area, scheme);
    ++m_framePatches;
    return true;
}

void OutlineRenderer::blitFrame(QPainter& painter) const {
    // The straight middle of the canvas is opaque and copied as it is; only the rounded ends blend.
    const QRect canvas = canvasRect().toAlignedRect();
    const auto band = static_cast<int>(std::ceil(kOutlineCornerRadius));
    const double ratio = m_frame.devicePixelRatio();
    // drawPixmap takes its source rectangle in the pixmap's own pixels, while the target is in
    // widget units, hence the scaling.
    auto source = [ratio](const QRect& area) {
        return QRectF(area.left() * ratio, area.top() * ratio, area.width() * ratio, area.height() * ratio);
    };
    // Such a low canvas has no straight middle, so the whole frame is blended in one go.
    if (canvas.height() <= 2 * band) {
        painter.drawPixmap(QPointF(0, 0), m_frame);
        return;
    }
    const QRect middle(canvas.left(), canvas.top() + band, canvas.width(), canvas.height() - 2 * band);
    const QRect top(canvas.left(), canvas.top(), canvas.width(), band);
    const QRect bottom(canvas.left(), middle.bottom() + 1, canvas.width(), band);
    painter.drawPixmap(top, m_frame, source(top));
    painter.drawPixmap(bottom, m_frame, source(bottom));
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(middle, m_frame, source(middle));
    painter.setCompositionMode(mode);
}

// May include one row past the lower edge, which callers clip or skip. Scrolled by 100 with a
// canvas 240 high, top is 96 and rows 4 to 14 are returned, though row 14 starts right at the
// edge. At offset 0 top is -4, and the max keeps the first row at 0.
std::vector<std::size_t> OutlineRenderer::visibleRows() const {
    std::vector<std::size_t> rows;
    const QRectF canvas = canvasRect();
    const std::size_t shown = shownRowCount();
    if (canvas.isEmpty() || shown == 0) return rows;
    const double top = m_rowLimit ? 0 : scrollOffset() - kOutlineListMargin;
    const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(top / OutlineRow::kRowHeight)));
    const auto last =
        static_cast<std::size_t>(std::max(0.0, std::ceil((top + canvas.height()) / OutlineRow::kRowHeight)));
    for (std::size_t row = first; row < std::min(last + 1, shown); ++row) rows.push_back(row);
    return rows;
}

// Bypasses the cached frame and leaves it untouched. A clip path does the rounding here, since
// cutting corners out afterwards would erase what the window has already painted below.
void OutlineRenderer::paintDirect(QPainter& painter, ColorScheme scheme) {
    // Onto a device the window has painted already: clipped by the rounded canvas, nothing erased.
    const QRectF canvas = canvasRect();
    if (canvas.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(canvas, kOutlineCornerRadius, kOutlineCornerRadius);
    painter.fillPath(clip, OutlineRow::canvasColor(scheme));
    painter.setClipPath(clip);
    if (const auto missing = missingContent()) {
        drawEmptyNote(painter, canvas, ZoomScope::emptyNote(*missing), secondaryForeground(scheme));
        return;
    }
    for (std::size_t row : visibleRows()) paintRow(painter, row, scheme);
}

std::optional<ZoomScope::Missing> OutlineRenderer::missingContent() {
    if (m_rows.size() > 0) return std::nullopt;
    return ZoomScope::Missing::items;
}

// Paints one rectangle of the frame completely, so it may be called for the whole widget or for a
// patch. It relies on nothing that was in the area before.
void OutlineRenderer::paintArea(QPainter& painter, const QRect& area, ColorScheme scheme) {
    const QRect canvas = canvasRect().toAlignedRect();
    painter.save();
    painter.setClipRect(area);
    // Around the canvas the window shows through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Source mode writes the transparent pixels themselves; blending them over the old content
    // would change nothing.
    for (const QRect& outside : QRegion(area).subtracted(QRegion(canvas))) painter.fillRect(outside, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect inside = area.intersected(canvas);
    if (!inside.isEmpty()) {
        painter.fillRect(inside, OutlineRow::canvasColor(scheme));
        painter.setClipRect(inside);
        painter.setRenderHint(QPainter::Antialiasing);
        for (std::size_t row : visibleRows()) {
            if (rowRect(row).intersects(inside)) paintRow(painter, row, scheme);
        }
        if (const auto missing = missingContent()) {
            drawEmptyNote(painter, canvasRect(), ZoomScope::emptyNote(*missing), secondaryForeground(scheme));
        }
        // The rounded corners are cut out afterwards: a clip path would slow every row down.
        const auto band = static_cast<int>(std::ceil(kOutlineCornerRadius));
        // Patches that stay between the two rounded ends skip the corner cut, which spares most
        // hover changes the path work.
        const QRect straight = canvas.adjusted(0, band, 0, -band);
        if (!straight.contains(inside)) {
            QPainterPath outsideCorners;
            outsideCorners.addRect(QRectF(canvas));
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(canvas), kOutlineCornerRadius, kOutlineCornerRadius);
            // DestinationOut removes the frame's own pixels where the path is drawn, in proportion
            // to its alpha; the black itself is not seen. The area was filled anew above, so the
            // smoothed corner edges are not thinned a second time.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.fillPath(outsideCorners.subtracted(rounded), Qt::black);
        }
    }
    painter.restore();
}

// Draws one row in widget coordinates: wash, chevron, icon, name, counts, size, then the bar with
// its percentage on top. The scale check comes before rowTexts is called, since dropping the texts
// later would leave a dangling reference.
void OutlineRenderer::paintRow(QPainter& painter, std::size_t row, ColorScheme scheme) {
    // The texts are laid out for the device's scale: another ratio lays them out anew.
    if (const double ratio = painter.deviceTransform().m11(); ratio != m_textRatio) {
        dropTexts();
        m_textRatio = ratio;
    }
    const OutlineIndex& index = currentIndex();
    const OutlineRowEntry& entry = m_rows[row];
    const ScanNode& node = index.node(entry.node);
    const std::int64_t bytes = index.value(entry.node);
    const std::int64_t total = index.totalBytes();
    const bool selected = interaction().selectedNodeID() == node.id;
    const bool hovered = interaction().hoveredNodeID() == node.id;
    const bool expanded = m_expanded.contains(node.id);
    // Nothing is dimmed while the set of related nodes is empty. The pointer to it is followed for
    // every row, so the inputs must carry a set, even an empty one.
    const bool dimmed = !m_inputs.relatedNodeIDs->empty() && !m_inputs.relatedNodeIDs->contains(node.id);
    const QColor color = TreemapColorResolver::color(node, m_inputs.colorMode, m_inputs.palette);
    const RowTexts& texts = rowTexts(row);
    // This asks rowTexts for the same row again and finds the entry just made, so the reference in
    // texts stays valid.
    const OutlineRow::Layout layout = rowLayout(row);

    // Rows lie on the canvas: the wash is painted as the opaque colour it shows, and so is the bar's
    // track on it, unless the row is dimmed (then all of it is translucent).
    const QColor background = OutlineRow::rowBackground(selected, hovered, scheme);
    const QColor ground = flattenedOnto(background, OutlineRow::canvasColor(scheme));
    // Painted before the opacity is set, so the selection or hover of a dimmed row keeps its full
    // strength.
    if (background.alpha() > 0) painter.fillRect(rowRect(row), ground);
    painter.save();
    painter.setOpacity(dimmed ? OutlineRow::kDimmedOpacity : 1);

    // A node without children leaves the chevron's box blank, and the icons of one level stay
    // aligned.
    if (entry.hasChildren) {
        painter.setFont(m_fonts->chevron);
        painter.setPen(secondaryForeground(scheme));
        painter.drawText(layout.chevron, Qt::AlignCenter, Symbols::text(expanded ? "chevron.down" : "chevron.right"));
    }
    painter.setFont(m_fonts->icon);
    painter.setPen(color);
    painter.drawText(layout.icon, Qt::AlignCenter, Symbols::text(OutlineRow::symbol(node, expanded)));

    // The texts fit their boxes (the name is elided to its box, the others are measured), so each
    // is drawn from its box's left edge as drawText would place it.
    const QFont& nameFont = selected ? m_fonts->selectedName : m_fonts->name;
    painter.setFont(nameFont);
    painter.setPen(primaryForeground(scheme));
    painter.drawStaticText(outlineTextOrigin(layout.name, nameFont), texts.name);

    if (!layout.counts.isNull()) {
        painter.setFont(m_fonts->counts);
        painter.setPen(tertiaryForeground(scheme));
        painter.drawStaticText(outlineTextOrigin(layout.counts, m_fonts->counts), texts.counts.text);
    }
    painter.setFont(m_fonts->size);
    painter.setPen(secondaryForeground(scheme));
    painter.drawStaticText(outlineTextOrigin(layout.size, m_fonts->size), texts.size.text);

    painter.setPen(Qt::NoPen);
    const QColor track = withAlphaScaled(color, 0.18);
    painter.setBrush(dimmed ? track : flattenedOnto(track, ground));
    painter.drawRoundedRect(layout.bar, kOutlineBarRadius, kOutlineBarRadius);
    painter.setBrush(color);
    QRectF fill = layout.bar;
    fill.setWidth(OutlineRow::fillWidth(bytes, total));
    // A fill at its minimum width of 2 gets a horizontal radius of 1 instead of 4, so the two
    // rounded sides just meet.
    painter.drawRoundedRect(fill, std::min(kOutlineBarRadius, fill.width() / 2), kOutlineBarRadius);
    painter.setFont(m_fonts->percent);
    painter.setPen(OutlineRow::percentOnFill(bytes, total) ? QColor(Qt::white) : primaryForeground(scheme));
    // The percentage starts 6 from the bar's left end and so lies over the fill, which is why its
    // colour depends on the fill's length.
    painter.drawStaticText(outlineTextOrigin(layout.bar.adjusted(kOutlinePercentInset, 0, 0, 0), m_fonts->percent),
                           texts.percent.text);
    painter.restore();
}

void OutlineRenderer::resizeEvent(QResizeEvent* event) {
    TreemapRenderer::resizeEvent(event);
    layOutScrollBar();
    invalidateFrame();
}

void OutlineRenderer::showEvent(QShowEvent* event) {
    TreemapRenderer::showEvent(event);
    // Seeding before the scroll bar is laid out lets its range include the rows of the expanded
    // root.
    seedExpansion();
    layOutScrollBar();
}

// Remembers the node last under the pointer, so moves within one row do not set the shared hover
// again. Ids are compared and not row numbers, because a scroll or a toggle can bring another node
// to the same row.
void OutlineRenderer::pointerAt(std::optional<std::size_t> row) {
    std::optional<std::string> id;
    if (row) id = currentIndex().node(m_rows[*row].node).id;
    if (id == m_pointerID) return;
    m_pointerID = id;
    // Leaving a row clears the hover whichever node it names by then.
    if (interaction().hoveredNodeID() != id) interaction().setHoveredNodeID(std::move(id));
}

void OutlineRenderer::mouseMoveEvent(QMouseEvent* event) { pointerAt(rowAt(event->position())); }

void OutlineRenderer::leaveEvent(QEvent* event) {
    TreemapRenderer::leaveEvent(event);
    pointerAt(std::nullopt);
}

// The chevron's box exists in each row's layout, so a row without children has to be ruled out
// first.
bool OutlineRenderer::onChevron(QPointF pos, std::size_t row) const {
    return m_rows[row].hasChildren && rowLayout(row).chevron.contains(pos);
}

// The chevron acts on press, other parts of the row on release. m_pressOnChevron carries this to
// mouseReleaseEvent, which then drops the release instead of treating it as a click on whatever
// row now lies there.
void OutlineRenderer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mousePressEvent(event);
    event->accept();
    m_clicks.press();
    m_pressOnChevron = false;
    const auto row = rowAt(event->position());
    if (row && onChevron(event->position(), *row)) {
        // The chevron toggles and selects nothing.
        m_pressOnChevron = true;
        toggle(currentIndex().node(m_rows[*row].node).id);
    }
}

void OutlineRenderer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseReleaseEvent(event);
    event->accept();
    if (m_pressOnChevron) {
        m_pressOnChevron = false;
        return;
    }
    std::optional<std::string> id;
    // A release off the rows passes on no id.
    if (const auto row = rowAt(event->position())) id = currentIndex().node(m_rows[*row].node).id;
    // A single click waits out the double-click interval, so a double click zooms without selecting.
    m_clicks.release(std::move(id), QApplication::doubleClickInterval());
}

// Qt sends this event in place of the second press, so the sequence is press, release, double
// click, release. The chevron therefore has to be handled here as well, or fast clicking would
// lose every other toggle.
void OutlineRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return TreemapRenderer::mouseDoubleClickEvent(event);
    event->accept();
    const auto row = rowAt(event->position());
    if (row && onChevron(event->position(), *row)) {
        // A second press of the chevron is a second toggle.
        m_pressOnChevron = true;
        toggle(currentIndex().node(m_rows[*row].node).id);
        return;
    }
    // Tells the click tracker about the double click before zooming, so that the waiting single
    // click does not select the node.
    m_clicks.doubleClick();
    if (row) interaction().zoomInto(currentIndex().node(m_rows[*row].node).id);
}

// Runs through m_clicks once a single click is settled. Clicking the selected node clears the
// selection. The whole frame is invalidated because updateFrame compares only the scroll offset
// and the hover, not the selection.
void OutlineRenderer::commitClick(const std::string& id) {
    interaction().setSelectedNodeID(interaction().selectedNodeID() == id ? std::nullopt : std::optional(id));
    invalidateFrame();
}

void OutlineRenderer::wheelEvent(QWheelEvent* event) {
    if (!m_scrollBar) return TreemapRenderer::wheelEvent(event);
    // The scroll bar turns the wheel into a new value itself, and its valueChanged handler then
    // repaints and updates the hover.
    QCoreApplication::sendEvent(m_scrollBar, event);
}

// Font, style and palette changes make the painted frame and the measured texts stale; the event
// still goes on to the base class. A tooltip request is answered here.
bool OutlineRenderer::event(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        m_frameCurrent = false;
        dropTexts();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto row = rowAt(help->pos());
        // Only the counts have a tooltip. A row with hidden counts has a null box there, which
        // contains no point.
        if (row && rowLayout(*row).counts.contains(help->pos())) {
            const std::string tip =
                OutlineRow::countsTooltip(OutlineRow::childCounts(currentIndex(), m_rows[*row].node));
            QToolTip::showText(help->globalPos(), plainToolTip(outlineText(tip)), this);
        } else {
            QToolTip::hideText();
            // With nothing to show, an earlier tooltip is hidden and the event is ignored, yet
            // true is returned so that the base class does not handle it again.
            event->ignore();
        }
        return true;
    }
    return TreemapRenderer::event(event);
}

std::unique_ptr<TreemapRenderer> makeOutlineRenderer(NodeInteraction& interaction, QWidget* parent) {
    return std::make_unique<OutlineRenderer>(interaction, parent);
}

} // namespace quorvane::app
