/*
 * Builds a sheet that sets two scans side by side. The constructor turns the comparison into ready
 * text, makes the close button, the tiles and the two treemaps, then gives each map its own copy
 * of one scan's nodes. placeChildren computes a layout from the current size and keeps it in
 * m_layout; paintEvent draws titles, cards and group rows from that same layout, so painted parts
 * and child widgets line up. Hover and selection go from each map into its own interaction, whose
 * callback returns to that map alone.
 */
#include "app/features/comparison/views/comparison_sheet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/state/comparison_session.h"

namespace quorvane::app {

namespace {

QString comparisonQString(const std::string& text) { return QString::fromStdString(text); }

// Draws a single line, centred vertically in the rect. Text wider than the rect ends in an
// ellipsis, which keeps it out of the next column.
void comparisonDrawText(QPainter& painter, const QRectF& rect, const std::string& text, const TextStyle& style,
                        const QColor& color, Qt::Alignment alignment = Qt::AlignLeft) {
    const QFont font = fontFor(style);
    painter.setFont(font);
    painter.setPen(color);
    const QString elided = QFontMetricsF(font).elidedText(comparisonQString(text), Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, elided);
}

// The map's inputs, made once: every node of the scan, shared with nothing that changes.
RendererInputs comparisonMapInputs(const ScanSnapshot& snapshot) {
    RendererInputs inputs;
    // The nodes are copied into a vector held by shared pointer, so the map does not need the
    // snapshot's own vector afterwards.
    inputs.nodes = std::make_shared<const std::vector<ScanNode>>(snapshot.nodes);
    inputs.colorMode = TreemapColorMode::category;
    inputs.viewMode = TreemapViewMode::hierarchical;
    inputs.sizeMode = TreemapSizeMode::physical;
    inputs.labelMode = TreemapLabelMode::name;
    inputs.palette = AppTheme::TreemapPalette::klassisch;
    // No zoom root is set, and LocalNodeInteraction ignores zoom requests, so nothing here moves
    // the map to a subfolder.
    inputs.zoomRootID = std::nullopt;
    inputs.showsMediaPreviews = false;
    inputs.volumeCapacityBytes = snapshot.totalCapacityBytes;
    inputs.revision = 0;
    return inputs;
}

} // namespace

// m_layout takes its row count from m_content. Members are initialised in the order the header
// declares them, so m_content must stay declared first.
ComparisonSheet::ComparisonSheet(const PathComparisonResult& comparison, const RendererRegistry& renderers,
                                 std::function<void()> dismiss, QWidget* parent)
    : SheetSurface(parent), m_content(comparisonSheetContent(comparison, NumberLocale::current())),
      m_layout(
          ComparisonSheetLayout::make(QSizeF(kComparisonSheetWidth, kComparisonSheetHeight), m_content.groups.size())),
      m_dismiss(std::move(dismiss)) {
    setObjectName(QStringLiteral("comparisonSheet"));
    // Never larger than designed; over a smaller window the layout reflows down to the least size.
    setMinimumSize(kComparisonSheetMinimumWidth, kComparisonSheetMinimumHeight);
    setMaximumSize(kComparisonSheetWidth, kComparisonSheetHeight);
    // The sheet is still hidden here, so Qt holds back the resize event until it is shown.
    // placeChildren needs the children that are only made below.
    resize(kComparisonSheetWidth, kComparisonSheetHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    m_close = new SheetCloseButton(this);
    m_close->setAccessibleName(comparisonQString(m_content.closeAccessibleName));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss) m_dismiss();
    });
    // The content must supply a metric for each tile, four in all.
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i] = new PlanMetric(comparisonQString(m_content.metrics[i].label),
                                    comparisonQString(m_content.metrics[i].value), this);
    }
    m_leftMap = new StorageTreemap(renderers, m_leftInteraction, this);
    m_leftMap->setObjectName(QStringLiteral("comparisonLeftMap"));
    m_rightMap = new StorageTreemap(renderers, m_rightInteraction, this);
    m_rightMap->setObjectName(QStringLiteral("comparisonRightMap"));
    // A change of one side repaints only that side's map.
    m_leftInteraction.setOnChange([map = m_leftMap] { map->hoverChanged(); });
    // The lambda captures the pointer's value, so the map has to exist before this call.
    m_rightInteraction.setOnChange([map = m_rightMap] { map->hoverChanged(); });
    placeChildren();
    m_leftMap->setInputs(comparisonMapInputs(comparison.left));
    m_rightMap->setInputs(comparisonMapInputs(comparison.right));
}

// Left to Qt, the child maps would be deleted by the base class destructor, when the interaction
// members are already gone.
ComparisonSheet::~ComparisonSheet() {
    // The maps write through the interactions: they go first.
    delete m_leftMap;
    delete m_rightMap;
}

QSize ComparisonSheet::sizeHint() const { return {kComparisonSheetWidth, kComparisonSheetHeight}; }

void ComparisonSheet::resizeEvent(QResizeEvent*) { placeChildren(); }

void ComparisonSheet::placeChildren() {
    // The layout is renewed before any child is moved, and paintEvent reads the stored copy. It
    // must hold as many group rows as the content has groups.
    m_layout = ComparisonSheetLayout::make(QSizeF(size()), m_content.groups.size());
    const QSize close = m_close->sizeHint();
    // The button sits flush with the header's right edge: with the edge at 1020 and a button 24
    // wide, its left is 996.
    m_close->setGeometry(int(m_layout.header.right()) - close.width(), int(m_layout.header.top()), close.width(),
                         close.height());
    for (std::size_t i = 0; i < m_tiles.size(); ++i) m_tiles[i]->setGeometry(m_layout.tiles[i].toRect());
    const auto placeMap = [](StorageTreemap* map, const QRectF& rect) {
        map->setGeometry(rect.toRect());
        QPainterPath clip;
        // A mask uses the map's own coordinates, so the rounded shape starts at 0, 0 and not at
        // the map's place in the sheet. It has to be rebuilt at each new size.
        clip.addRoundedRect(QRectF(0, 0, rect.width(), rect.height()), 9, 9);
        map->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    };
    placeMap(m_leftMap, m_layout.leftMap);
    placeMap(m_rightMap, m_layout.rightMap);
}

void ComparisonSheet::paintEvent(QPaintEvent* event) {
    // The surface is painted first, since it lies beneath everything below. The painter is opened
    // only afterwards, because a widget takes one active painter at a time.
    SheetSurface::paintEvent(event);
    const ColorScheme scheme = colorSchemeOf(this);
    const QColor primary = primaryForeground(scheme);
    const QColor secondary = secondaryForeground(scheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // 40 points at the right stay free for the close button, so a long title is cut before it.
    const QRectF header = m_layout.header.adjusted(0, 0, -40, 0);
    comparisonDrawText(painter, QRectF(header.left(), header.top(), header.width(), 24), m_content.title,
                       TextRole::sheetTitle, primary);
    comparisonDrawText(painter, QRectF(header.left(), header.top() + 28, header.width(), 14), m_content.subtitle,
                       TextRole::sheetFinePrint, secondary);

    const auto scopeCard = [&](const QRectF& card, const QRectF& titles, const ComparisonScopeContent& scope) {
        AppTheme::surfaceCard(painter, card, scheme, 12);
        comparisonDrawText(painter, QRectF(titles.left(), titles.top(), titles.width(), 16), scope.title,
                           TextRole::sheetHeading, primary);
        comparisonDrawText(painter, QRectF(titles.left(), titles.top() + 18, titles.width(), 13), scope.subtitle,
                           TextRole::sheetCaption, secondary);
    };
    scopeCard(m_layout.leftCard, m_layout.leftTitle, m_content.left);
    scopeCard(m_layout.rightCard, m_layout.rightTitle, m_content.right);

    AppTheme::surfaceCard(painter, m_layout.groupsCard, scheme, 11);
    comparisonDrawText(painter, m_layout.groupsHeading, m_content.groupsHeading, TextRole::sheetHeading, primary);
    if (m_content.noMatchLine) {
        comparisonDrawText(painter, m_layout.noMatchLine, *m_content.noMatchLine, TextRole::sheetFinePrint, secondary);
    }
    // Groups and layout rows share one index.
    for (std::size_t i = 0; i < m_content.groups.size(); ++i) {
        const ComparisonGroupRow& row = m_content.groups[i];
        const QRectF rect = m_layout.groupRows[i];
        const QRectF symbol(rect.left(), rect.top(), 16, rect.height());
        drawSymbol(painter, symbol, "equal.circle.fill", 14, AppTheme::teal());
        // The row is filled from the right: a fixed 90 for the bytes, then the counts at their
        // measured width, and the name gets what is left.
        const QRectF bytes(rect.right() - 90, rect.top(), 90, rect.height());
        comparisonDrawText(painter, bytes, row.bytes, TextRole::sheetEmphasis, primary, Qt::AlignRight);
        const QFont countsFont = fontFor(TextRole::sheetCaption);
        // The 2 extra points keep rounding from cutting a text that just fits.
        const double countsWidth = QFontMetricsF(countsFont).horizontalAdvance(comparisonQString(row.counts)) + 2;
        const QRectF counts(bytes.left() - 9 - countsWidth, rect.top(), countsWidth, rect.height());
        comparisonDrawText(painter, counts, row.counts, TextRole::sheetCaption, secondary, Qt::AlignRight);
        // In a row from 0 to 600 with counts 80 wide, bytes start at 510 and counts at 421. The
        // name then runs from 25 for 387 points and ends at 412, 9 before the counts. In a very
        // narrow row the width stops at 0 instead of turning negative.
        const QRectF name(symbol.right() + 9, rect.top(), std::max(0.0, counts.left() - 9 - symbol.right() - 9),
                          rect.height());
        comparisonDrawText(painter, name, row.fileName, TypeScale::note.medium(), primary);
    }
}

// Returns nullptr when the session holds no comparison, so test the result before use. The sheet
// is made without a parent, which leaves its ownership to the caller.
QWidget* makeComparisonSheet(const SheetRequest& request, const RendererRegistry& renderers) {
    const std::optional<PathComparisonResult>& comparison = request.context.comparisonSession.comparison();
    if (!comparison) return nullptr;
    return new ComparisonSheet(*comparison, renderers, request.dismiss);
}

} // namespace quorvane::app
