/*
 * Describes the hovered node in a small card whose height depends on its content. setNode derives
 * the content, drops a preview that has no thumbnail ready or in the making, and asks for layout
 * and repaint only if the result differs from the content held. Sizing and painting both go
 * through headerHeight and detailRuns, so the runs are painted at the places heightForWidth
 * measured when the width and content are the same. A thumbnail that arrives later triggers a
 * repaint alone, because the strip's space was already counted while it was being made.
 */
#include "app/features/workspace/views/hover_insight_card.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/label_fit.h"
#include "app/features/shared/node_context_menu_model.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/view_text.h"

namespace quorvane::app {

namespace {

constexpr double kHoverIconGap = 6;
// Counted in headerHeight and again when paintEvent centres the left column, so the two must keep
// using the same value.
constexpr double kHoverColumnSpacing = 2;
constexpr double kHoverSizeSpacing = 1;
constexpr double kHoverMinimumGap = 12;
constexpr double kHoverDetailSpacing = 14;
constexpr double kHoverLabelGap = 4;
constexpr double kHoverDetailLineSpacing = 2;

QFont hoverNameFont() { return fontFor(TypeScale::body.demiBold()); }
QFont hoverPathFont() { return fontFor(TypeScale::note); }
QFont hoverSizeFont() { return fontFor(TypeScale::body.demiBold()); }
QFont hoverSecondarySizeFont() { return fontFor(TypeScale::caption.medium()); }
QFont hoverDetailFont() { return fontFor(TypeScale::text.medium()); }

// Rounded up to whole pixels: a font height of 16.3 gives a line of 17, so stacked lines do not
// start at fractional offsets.
double hoverLineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }
double hoverWidth(const QFont& font, const std::string& text) {
    return QFontMetricsF(font).horizontalAdvance(qs(text));
}

} // namespace

// The card keeps a share of the thumbnail source. Without one it still works, but setNode then
// drops the preview path and no strip is laid out.
HoverInsightCard::HoverInsightCard(std::shared_ptr<ThumbnailSource> thumbnails, QWidget* parent)
    : QWidget(parent), m_thumbnails(std::move(thumbnails)) {
    setObjectName(QStringLiteral("hoverInsightCard"));
    // Mouse events pass through to what lies beneath, so a card that appears under the pointer
    // does not take the hover away.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (m_thumbnails) {
        // Passing this as the context ends the connection when the card is destroyed, even if the
        // shared source lives on.
        connect(m_thumbnails.get(), &ThumbnailSource::thumbnailArrived, this, [this](const QString& path) {
            if (m_content && m_content->previewPath && *m_content->previewPath == path.toStdString()) update();
        });
    }
}

// Content is compared after the preview has been settled, so the same node can still change the
// card: once its thumbnail is being made, the next call keeps the path and the strip appears.
void HoverInsightCard::setNode(const ScanNode* node, TreemapSizeMode sizeMode, bool showsPreview,
                               const std::optional<NodePart>& part) {
    std::optional<HoverCardContent> content;
    if (node)
        content = deriveHoverCard(*node, sizeMode, showsPreview, currentHomeFolder(), NumberLocale::current(), part);
    if (content && content->previewPath) {
        // The strip is shown for a thumbnail there is or that is being made; a file that gives none
        // (unreadable, no decoder, no service) gets no empty strip.
        const bool coming = m_thumbnails && (m_thumbnails->thumbnail(*content->previewPath) ||
                                             m_thumbnails->isMaking(*content->previewPath));
        if (!coming) content->previewPath.reset();
    }
    // Repeated calls for an unchanged node stop here, without a new layout or repaint.
    if (content == m_content) return;
    m_content = std::move(content);
    // The detail row's length, and with it the card's height, follows the node.
    updateGeometry();
    update();
}

// The taller of the two columns, name over path and size over secondary size. It depends on fonts
// alone, so an empty card reports the same header height.
double HoverInsightCard::headerHeight() const {
    const double left = hoverLineHeight(hoverNameFont()) + kHoverColumnSpacing + hoverLineHeight(hoverPathFont());
    const double right =
        hoverLineHeight(hoverSizeFont()) + kHoverSizeSpacing + hoverLineHeight(hoverSecondarySizeFont());
    return std::max(left, right);
}

// Places the symbol first, then the title, then the texts, with x and y as a running pen. With
// width 366 and x at 300, a text 80 wide would end at 380, so it starts the next line and leaves x
// at 94, its width plus the 14 gap.
std::vector<HoverInsightCard::DetailRun> HoverInsightCard::detailRuns(double width) const {
    std::vector<DetailRun> runs;
    const QFont detailFont = hoverDetailFont();
    const double line = hoverLineHeight(detailFont);
    // Stands in while no node is set, so the size can be computed for an empty card too.
    const HoverCardContent empty;
    const HoverCardContent& card = m_content ? *m_content : empty;
    double x = 0;
    double y = 0;
    const auto newLine = [&] {
        x = 0;
        y += line + kHoverDetailLineSpacing;
    };
    // A piece goes after the last one when it fits there, else it starts a line; one wider than a
    // line from `indent` is broken at its blanks over as many lines as it needs.
    const auto flow = [&](const std::string& text, bool secondary, double indent) {
        const QString shown = qs(text);
        const double whole = LabelFit::textWidth(shown, detailFont);
        // At the indent itself a new line would give no more room, so the piece stays and is
        // wrapped below if it is too wide.
        if (x > indent && x + whole > width) newLine();
        if (x + whole <= width) {
            runs.push_back({QRectF(x, y, whole, line), shown, false, secondary});
            x += whole + kHoverDetailSpacing;
            return;
        }
        // The room is clamped at zero because a very narrow card can leave x beyond the width.
        const auto lines = LabelFit::wrapLines(shown, detailFont, std::max(0.0, width - x), 1e6);
        // When the text cannot be wrapped, the piece is left out and the pen stays where it was.
        if (!lines) return;
        // The first part stays on the current line at x; the later ones start at the indent.
        // Because x ends behind the last part, the next piece can follow on that same line.
        for (qsizetype i = 0; i < lines->size(); ++i) {
            if (i > 0) {
                newLine();
                x = indent;
            }
            const double w = LabelFit::textWidth((*lines)[i], detailFont);
            runs.push_back({QRectF(x, y, w, line), (*lines)[i], false, secondary});
            x += w;
        }
        x += kHoverDetailSpacing;
    };
    const QString icon = Symbols::text(card.detailSymbol);
    const double iconWidth = std::ceil(QFontMetricsF(symbolFont(TypeScale::text.medium())).horizontalAdvance(icon));
    runs.push_back({QRectF(0, 0, iconWidth, line), icon, true, false});
    x = iconWidth + kHoverLabelGap;
    // The title wraps beside its symbol, as one label.
    flow(card.detailTitle, false, x);
    for (std::size_t i = 0; i < card.detailTexts.size(); ++i) {
        // Only the last text can be secondary, and only when the content says so.
        flow(card.detailTexts[i], card.lastTextIsSecondary && i + 1 == card.detailTexts.size(), 0);
    }
    return runs;
}

// The lowest bottom edge among the runs, measured from the row's top; an empty list gives 0.
double HoverInsightCard::runsHeight(const std::vector<DetailRun>& runs) {
    double bottom = 0;
    for (const DetailRun& run : runs) bottom = std::max(bottom, run.rect.bottom());
    return bottom;
}

// Adds up the same blocks paintEvent walks through: padding, an optional strip with its spacing,
// header, spacing, detail row, padding. A preview adds 108 + 8 = 116. At width 390 the detail row
// wraps at 366.
int HoverInsightCard::heightForWidth(int width) const {
    const double inner = std::max(0.0, width - 2 * kPadding);
    double height = kPadding + headerHeight() + kSpacing + runsHeight(detailRuns(inner)) + kPadding;
    if (m_content && m_content->previewPath) height += kPreviewHeight + kSpacing;
    return int(std::ceil(height));
}

QSize HoverInsightCard::sizeHint() const { return QSize(int(kWidth), heightForWidth(int(kWidth))); }

void HoverInsightCard::paintEvent(QPaintEvent* /*event*/) {
    if (!m_content) return;
    const HoverCardContent& card = *m_content;
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    paintHoverCardSurface(painter, QRectF(rect()), kCornerRadius, scheme);

    const QRectF content = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    double y = content.top();
    if (card.previewPath) {
        const QRectF strip(content.left(), y, content.width(), kPreviewHeight);
        // Fills the strip, aspect kept, cut to its rounded shape.
        QPainterPath clip;
        clip.addRoundedRect(strip, kPreviewRadius, kPreviewRadius);
        // The save and restore pair confines the rounded clip to the strip; otherwise the header
        // and detail row would be cut by it.
        painter.save();
        painter.setClipPath(clip);
        paintMediaThumbnail(painter, strip, m_thumbnails.get(), *card.previewPath);
        painter.restore();
        y += kPreviewHeight + kSpacing;
    }

    // Header: icon and name over the path at the left, the sizes at the right.
    const double header = headerHeight();
    const QFont sizeFont = hoverSizeFont();
    const QFont secondaryFont = hoverSecondarySizeFont();
    // The sizes are measured first and get their full width; the name and path share what is left
    // and are elided.
    const double rightWidth =
        std::ceil(std::max(hoverWidth(sizeFont, card.sizeText), hoverWidth(secondaryFont, card.secondarySizeText)));
    const double rightLeft = content.right() - rightWidth;
    const double sizeLine = hoverLineHeight(sizeFont);
    const double secondaryLine = hoverLineHeight(secondaryFont);
    // Centres the column in the header. If the header is 36 high and this column 30, it starts 3
    // lower; the taller column starts at the top.
    const double rightTop = y + (header - sizeLine - kHoverSizeSpacing - secondaryLine) / 2;
    painter.setFont(sizeFont);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QRectF(rightLeft, rightTop, rightWidth + 1, sizeLine), Qt::AlignRight | Qt::AlignVCenter,
                     qs(card.sizeText));
    painter.setFont(secondaryFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(QRectF(rightLeft, rightTop + sizeLine + kHoverSizeSpacing, rightWidth + 1, secondaryLine),
                     Qt::AlignRight | Qt::AlignVCenter, qs(card.secondarySizeText));

    // On a card 390 wide the content spans 12 to 378. Sizes 80 wide begin at 298, which leaves 298
    // - 12 - 12 = 274 for the left column.
    const double leftWidth = std::max(0.0, rightLeft - kHoverMinimumGap - content.left());
    const QFont nameFont = hoverNameFont();
    const QFont pathFont = hoverPathFont();
    const double nameLine = hoverLineHeight(nameFont);
    const double pathLine = hoverLineHeight(pathFont);
    const double leftTop = y + (header - nameLine - kHoverColumnSpacing - pathLine) / 2;
    const QFont iconFont = symbolFont(TypeScale::text.demiBold());
    const double iconWidth = std::ceil(QFontMetricsF(iconFont).horizontalAdvance(Symbols::text(card.iconSymbol)));
    painter.setFont(iconFont);
    painter.setPen(card.iconColor);
    painter.drawText(QRectF(content.left(), leftTop, iconWidth, nameLine), Qt::AlignCenter,
                     Symbols::text(card.iconSymbol));
    const double nameLeft = content.left() + iconWidth + kHoverIconGap;
    // The icon and its gap come out of the name's share only. The path below starts at the
    // content's left edge and uses the whole column.
    const double nameWidth = std::max(0.0, content.left() + leftWidth - nameLeft);
    painter.setFont(nameFont);
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QRectF(nameLeft, leftTop, nameWidth + 1, nameLine), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont).elidedText(qs(card.name), Qt::ElideRight, nameWidth));
    painter.setFont(pathFont);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(QRectF(content.left(), leftTop + nameLine + kHoverColumnSpacing, leftWidth + 1, pathLine),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(pathFont).elidedText(qs(card.pathHint), Qt::ElideRight, leftWidth));
    y += header + kSpacing;

    // Detail row: the label, then its texts, wrapped within the card.
    const QColor tint = hoverDetailColor(card.tint, scheme).value_or(primaryForeground(scheme));
    painter.save();
    // If the card gets less height than it asked for, the lower runs are cut at the bottom padding
    // instead of running into it.
    painter.setClipRect(QRectF(content.left(), y, content.width(), content.bottom() - y));
    const QFont detailFont = hoverDetailFont();
    const QFont labelIconFont = symbolFont(TypeScale::text.medium());
    for (const DetailRun& run : detailRuns(content.width())) {
        painter.setFont(run.symbol ? labelIconFont : detailFont);
        painter.setPen(run.secondary ? secondaryForeground(scheme) : tint);
        const QRectF at = run.rect.translated(content.left(), y);
        const int across = run.symbol ? int(Qt::AlignHCenter) : int(Qt::AlignLeft);
        painter.drawText(at.adjusted(0, 0, 1, 0), across | int(Qt::AlignVCenter), run.text);
    }
    painter.restore();
}

} // namespace quorvane::app
