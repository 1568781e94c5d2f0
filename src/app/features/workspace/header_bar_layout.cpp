/*
 * Computes the rectangles of the header bar, its status capsule and its scope button from sizes
 * measured beforehand, and paints nothing. The bar is filled from its right edge leftwards and the
 * scope button gets the remainder; HeaderBarLayout::make repeats this with one more fold each time
 * until the remainder is wide enough. In the scope button's first line, room tells how wide the
 * names may be and make places them at the widths it is given. In the second, fit picks text forms
 * and hands their widths to make. No function keeps state between calls.
 */
#include "app/features/workspace/header_bar_layout.h"

#include <algorithm>

namespace quorvane::app {

namespace {

// A rectangle of the size whose right edge is at `right`, centred on the bar's middle.
QRectF endingAt(double right, const QSizeF& size, double middle) {
    return QRectF(right - size.width(), middle - size.height() / 2, size.width(), size.height());
}

} // namespace

namespace {

// Lays out one fold step. `right` is the edge the next control has to end at, so a skipped control
// passes its width and its spacing on to the scope button and keeps its default, empty rectangle.
HeaderBarLayout layoutFolded(double width, const HeaderBarMeasures& measures, HeaderFold fold) {
    using L = HeaderBarLayout;
    L layout;
    layout.fold = fold;
    const double middle = L::kHeight / 2;
    // These comparisons rely on HeaderFold being declared in the order of folding; reordering the
    // enumerators would change which controls fold together.
    const bool foldsTitle = fold >= HeaderFold::toolsTitle;
    const bool foldsChoose = fold >= HeaderFold::choose;
    const bool foldsTools = fold >= HeaderFold::tools;
    const bool foldsAppearance = fold >= HeaderFold::appearance;
    if (foldsChoose) layout.overflow.push_back(HeaderOverflowItem::choose);
    if (foldsTools) {
        layout.overflow.push_back(HeaderOverflowItem::compare);
        layout.overflow.push_back(HeaderOverflowItem::diff);
    }
    if (foldsAppearance) layout.overflow.push_back(HeaderOverflowItem::appearance);

    // From the trailing end backwards: KPI, appearance, AI, capsule, then the "…" button or the
    // tools group and choose.
    double right = width - L::kSidePadding;
    layout.kpi = endingAt(right, L::kSmallButton, middle);
    right = layout.kpi.left() - L::kSpacing;
    if (!foldsAppearance) {
        layout.appearance = endingAt(right, L::kSmallButton, middle);
        right = layout.appearance.left() - L::kSpacing;
    }
    layout.ai = endingAt(right, L::kSmallButton, middle);
    right = layout.ai.left() - L::kSpacing;
    layout.capsule = endingAt(right, QSizeF(L::kCapsuleWidth, measures.capsuleHeight), middle);
    right = layout.capsule.left() - L::kSpacing;
    // The button costs 48 of the room that folding frees: with a choose button 140 wide, folding
    // it frees 156 and the scope button gains 108.
    if (!layout.overflow.empty()) {
        layout.overflowButton = endingAt(right, L::kSmallButton, middle);
        right = layout.overflowButton.left() - L::kSpacing;
    }
    if (!foldsTools) {
        layout.diff = endingAt(right, L::kSmallButton, middle);
        right = layout.diff.left() - L::kToolsSpacing;
        layout.compare = endingAt(right, L::kSmallButton, middle);
        right = layout.compare.left() - L::kToolsSpacing;
        if (!foldsTitle) {
            layout.toolsTitle = endingAt(right, QSizeF(measures.toolsTitleWidth, L::kSmallButton.height()), middle);
            right = layout.toolsTitle.left() - L::kToolsSpacing;
        }
        layout.toolsDivider = endingAt(right, L::kDivider, middle);
        right = layout.toolsDivider.left() - L::kSpacing;
    }
    if (!foldsChoose) {
        layout.choose = endingAt(right, QSizeF(measures.chooseWidth, L::kChooseHeight), middle);
        right = layout.choose.left() - L::kSpacing;
    }

    // The scope button takes what is left before the spacer, never more than it asks for.
    const double available = right - L::kMinimumSpacer - L::kSpacing - L::kSidePadding;
    // With a bar 1200 wide, a title of 40, a choose button of 140 and nothing folded, choose
    // starts at 469 and 397 remain here. The inner max is needed because std::clamp requires its
    // lower bound not to exceed its upper one.
    const double scopeWidth = std::clamp(measures.scope.width(), 0.0, std::max(0.0, available));
    layout.scope = QRectF(L::kSidePadding, middle - measures.scope.height() / 2, scopeWidth, measures.scope.height());
    return layout;
}

} // namespace

// The Tools title is no overflow item, so its folding can be read only from `fold` and its empty
// rectangle.
bool HeaderBarLayout::shows(HeaderOverflowItem item) const {
    return std::find(overflow.begin(), overflow.end(), item) == overflow.end();
}

HeaderBarLayout HeaderBarLayout::make(double width, const HeaderBarMeasures& measures) {
    // A scope button asking for 240 is satisfied with 240, one asking for 500 with 300.
    const double wanted = std::min(measures.scope.width(), kScopeMinimumWidth);
    HeaderBarLayout layout;
    for (const HeaderFold fold :
         {HeaderFold::none, HeaderFold::toolsTitle, HeaderFold::choose, HeaderFold::tools, HeaderFold::appearance}) {
        layout = layoutFolded(width, measures, fold);
        // Stops at the first step that suffices, so nothing folds needlessly. If none does, the
        // layout of the last step stands, and its scope button may shrink down to 0.
        if (layout.scope.width() >= wanted) break;
    }
    return layout;
}

HeaderCapsuleLayout HeaderCapsuleLayout::make(const QSizeF& capsule, const QSizeF& scanButton) {
    HeaderCapsuleLayout layout;
    const double middle = capsule.height() / 2;
    const double left = HeaderBarLayout::kCapsulePadding;
    // The right end follows from the fixed content width, not from capsule.width(), so the row
    // does not stretch with the capsule.
    const double right = left + HeaderBarLayout::kCapsuleContentWidth;
    layout.dot = QRectF(left, middle - kDotSize / 2, kDotSize, kDotSize);
    layout.scanButton =
        QRectF(right - scanButton.width(), middle - scanButton.height() / 2, scanButton.width(), scanButton.height());
    // With a scan button 24 wide the dot ends at 18 and the button starts at 237, which leaves the
    // text 25 to 230.
    const double textLeft = layout.dot.right() + kSpacing;
    const double textRight = layout.scanButton.left() - kSpacing;
    const double textHeight = std::max(0.0, capsule.height() - 2 * kVerticalPadding);
    layout.text = QRectF(textLeft, middle - textHeight / 2, std::max(0.0, textRight - textLeft), textHeight);
    return layout;
}

QRectF headerProgressBar(const QSizeF& capsule, double fraction) {
    // In a capsule 272 wide, 0.5 gives a bar of 136, while 0.01 gives 2.72 and is raised to 6.
    const double f = std::clamp(fraction, 0.0, 1.0);
    return QRectF(0, capsule.height() - 3, std::max(f * capsule.width(), 6.0), 2);
}

QSizeF ScopeButtonLayout::preferredSize(double firstLineWidth, double firstLineHeight, double secondLineWidth,
                                        double secondLineHeight) {
    const double column = std::max(firstLineWidth, secondLineWidth);
    const double columnHeight = firstLineHeight + kLineSpacing + secondLineHeight;
    return QSizeF(kHorizontalPadding + kTileSize + kSpacing + column + kHorizontalPadding,
                  std::max(kTileSize, columnHeight) + 2 * kVerticalPadding);
}

ScopeButtonLayout ScopeButtonLayout::make(const QSizeF& button, double firstLineHeight, double secondLineHeight) {
    ScopeButtonLayout layout;
    const double middle = button.height() / 2;
    layout.tile = QRectF(kHorizontalPadding, middle - kTileSize / 2, kTileSize, kTileSize);
    const double left = layout.tile.right() + kSpacing;
    // Subtracts the same 70 that preferredSize adds, so at the preferred width the longer line
    // fits exactly; a button 300 wide leaves 230.
    const double width = std::max(0.0, button.width() - kHorizontalPadding - left);
    const double top = middle - (firstLineHeight + kLineSpacing + secondLineHeight) / 2;
    layout.firstLine = QRectF(left, top, width, firstLineHeight);
    layout.secondLine = QRectF(left, layout.firstLine.bottom() + kLineSpacing, width, secondLineHeight);
    return layout;
}

ScopeFirstLine::Room ScopeFirstLine::room(double lineWidth, double volumeWidth, double rootWidth) {
    const double fixed = kGap + kPathChevronWidth + kGap + kGap + kScopeChevronWidth;
    const double room = std::max(0.0, lineWidth - fixed);
    Room result;
    result.volume = std::min(volumeWidth, room);
    // The fixed parts take 35, so a line of 230 leaves 195: names of 100 and 160 get 100 and 95,
    // while a volume name of 250 takes all 195 and leaves the scope name 0.
    result.root = std::min(rootWidth, std::max(0.0, room - result.volume));
    return result;
}

ScopeFirstLine ScopeFirstLine::make(const QRectF& line, double volumeWidth, double rootWidth) {
    ScopeFirstLine layout;
    double x = line.left();
    layout.volume = QRectF(x, line.top(), volumeWidth + 1, line.height());
    // Advances by the bare width, so the rectangle's extra 1 lies over the gap and does not count
    // in `width`.
    x += volumeWidth;
    x += kGap;
    if (rootWidth > 0) {
        layout.pathChevron = QRectF(x, line.top(), kPathChevronWidth, line.height());
        x += kPathChevronWidth;
        x += kGap;
        layout.root = QRectF(x, line.top(), rootWidth + 1, line.height());
        x += rootWidth;
        x += kGap;
    }
    layout.scopeChevron = QRectF(x, line.top(), kScopeChevronWidth, line.height());
    layout.width = layout.scopeChevron.right() - line.left();
    return layout;
}

ScopeSecondLine ScopeSecondLine::fit(const QRectF& line, const std::vector<std::vector<double>>& formWidths) {
    std::vector<std::size_t> forms(formWidths.size(), 0);
    std::size_t shown = formWidths.size();
    const auto widthOf = [&] {
        double width = 0;
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) width += kSpacing;
            width += kSymbolWidth + kSymbolGap + (formWidths[i].empty() ? 0.0 : formWidths[i][forms[i]]);
        }
        return width;
    };
    // Each pass shortens one text, drops one figure or breaks, so the loop ends. Take texts of 80
    // or 50, 90 or 60, and 70 in a line of 270: the total of 315 falls to 285 with the second
    // shortened, then to 255 with the first.
    while (widthOf() > line.width()) {
        std::size_t shorter = shown;
        for (std::size_t i = shown; i-- > 0;) {
            // Adding 1 on the left, rather than subtracting it from size(), keeps a figure without
            // texts from wrapping around below zero.
            if (forms[i] + 1 < formWidths[i].size()) {
                shorter = i;
                break;
            }
        }
        if (shorter < shown) {
            ++forms[shorter];
        } else if (shown > 1) {
            --shown;
        } else {
            // One figure is left in its shortest form; it stays even if it is wider than the line.
            break;
        }
    }
    std::vector<double> widths;
    for (std::size_t i = 0; i < shown; ++i) widths.push_back(formWidths[i].empty() ? 0.0 : formWidths[i][forms[i]]);
    ScopeSecondLine layout = make(line, widths);
    // make knows widths only and leaves each form at 0, so the chosen ones are entered afterwards.
    for (std::size_t i = 0; i < shown; ++i) layout.figures[i].form = forms[i];
    return layout;
}

ScopeSecondLine ScopeSecondLine::make(const QRectF& line, const std::vector<double>& textWidths) {
    ScopeSecondLine layout;
    double x = line.left();
    for (std::size_t i = 0; i < textWidths.size(); ++i) {
        if (i > 0) x += kSpacing;
        Figure figure;
        figure.symbol = QRectF(x, line.top(), kSymbolWidth, line.height());
        x += kSymbolWidth;
        x += kSymbolGap;
        figure.text = QRectF(x, line.top(), textWidths[i] + 1, line.height());
        x += textWidths[i];
        layout.figures.push_back(figure);
    }
    // Texts of 50 and 60 give 17 + 50 + 12 + 17 + 60 = 156, without the extra 1 of the text
    // rectangles.
    layout.width = x - line.left();
    return layout;
}

} // namespace quorvane::app
