#include "app/features/sankey/sankey_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/unlisted_bytes.h"
#include "app/features/shared/zoom_scope.h"
#include "engine/platform/processor_count.h"
#include "engine/support/parallel_for.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr std::size_t kSankeyCategoryCount = 11;
// The categories' places, then the unlisted bytes'.
constexpr std::size_t kSankeyUnlisted = kSankeyCategoryCount;
constexpr std::size_t kSankeyFlowKinds = kSankeyCategoryCount + 1;

std::size_t sankeyPlace(const SankeyModel::Flow& flow) noexcept {
    return flow.unlisted ? kSankeyUnlisted : static_cast<std::size_t>(flow.category);
}

using SankeyFlow = SankeyModel::Flow;

// value − walked, held at the top of the range; only called when walked < value.
std::int64_t sankeyRemainder(std::int64_t value, std::int64_t walked) noexcept {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(value, walked, &difference)) return std::numeric_limits<std::int64_t>::max();
    return difference;
}

// Categories by total, largest first, equal totals in category order, the unlisted bytes last.
std::vector<SankeyFlow> sankeySortedFlows(const std::array<std::int64_t, kSankeyFlowKinds>& totals) {
    std::vector<SankeyFlow> flows;
    for (std::size_t c = 0; c < kSankeyCategoryCount; ++c) {
        if (totals[c] > 0) flows.push_back({static_cast<FileCategory>(c), totals[c], false});
    }
    if (totals[kSankeyUnlisted] > 0) flows.push_back({FileCategory::other, totals[kSankeyUnlisted], true});
    std::stable_sort(flows.begin(), flows.end(),
                     [](const SankeyFlow& a, const SankeyFlow& b) { return a.bytes > b.bytes; });
    return flows;
}

} // namespace

std::string SankeyModel::categoryID(FileCategory category, bool unlisted) {
    return std::string(kCategoryIDPrefix) + std::string(unlisted ? UnlistedBytes::kRawValue : toWire(category));
}

SankeyModel::Flows SankeyModel::flows(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                                      TreemapSizeMode sizeMode, const ChildIndex* given) {
    Flows out;
    const std::string_view root = zoomRootID ? std::string_view(*zoomRootID) : std::string_view("root");
    std::optional<AnalyticViews::ParentIndex> local;
    const AnalyticViews::ParentIndex& index = AnalyticViews::parentIndexFor(nodes, given, local);
    std::vector<std::size_t> candidates;
    std::vector<std::int64_t> values;
    for (const std::size_t i : index.children(root)) {
        const ScanNode& node = nodes[i];
        if (!node.parentID) continue; // the index keeps these under ""
        if (!holdsChildren(node.kind)) continue;
        candidates.push_back(i);
        values.push_back(AnalyticViews::sizeValue(node, sizeMode));
    }
    // The zoom root's own files compete for a bar like one more folder, after folders of equal size.
    const std::optional<AnalyticViews::CategoryBytes> ownFiles = ZoomScope::ownFiles(index, zoomRootID, sizeMode);
    if (ownFiles) values.push_back(ownFiles->walkedTotal);
    const std::vector<std::size_t> kept = AnalyticViews::largestFirstCut(values, kMaxFolders);
    if (kept.empty()) return out;

    // Each folder's flows: its file bytes by category (each folder walked once, so a damaged list
    // with a parent cycle ends), a roll-up's by its parts, and what its own value holds beyond them
    // as unlisted bytes. The folders' subtrees are apart: walked at once on several threads, each
    // reading the shared index only.
    std::vector<AnalyticViews::CategoryBytes> below(kept.size());
    parallelFor(kept.size(), platform::computeThreadCount(), [&](std::size_t k, std::size_t) {
        below[k] = kept[k] == candidates.size()
                       ? *ownFiles
                       : AnalyticViews::categoryBytesOf(index, nodes[candidates[kept[k]]], sizeMode);
    });
    std::array<std::int64_t, kSankeyFlowKinds> grand{};
    for (std::size_t j = 0; j < kept.size(); ++j) {
        const std::size_t k = kept[j];
        std::array<std::int64_t, kSankeyFlowKinds> totals{};
        std::copy(below[j].bytes.begin(), below[j].bytes.end(), totals.begin());
        totals[kSankeyUnlisted] = below[j].unlisted;
        const std::int64_t own = values[k];
        if (below[j].walkedTotal < own) {
            auto& unlisted = totals[kSankeyUnlisted];
            unlisted = AnalyticViews::saturatingAdd(unlisted, sankeyRemainder(own, below[j].walkedTotal));
        }
        FolderFlows entry;
        entry.flows = sankeySortedFlows(totals);
        if (k == candidates.size()) {
            // Coloured by what most of its bytes are.
            entry.id = std::string(ZoomScope::kOwnFilesID);
            entry.title = ZoomScope::ownFilesTitle();
            entry.category = entry.flows.empty() ? FileCategory::other : entry.flows.front().category;
            entry.ownFiles = true;
        } else {
            const ScanNode& folder = nodes[candidates[k]];
            entry.id = folder.id;
            entry.title = folder.name;
            entry.category = folder.category;
        }
        for (const Flow& flow : entry.flows) {
            entry.bytes = AnalyticViews::saturatingAdd(entry.bytes, flow.bytes);
            auto& sum = grand[sankeyPlace(flow)];
            sum = AnalyticViews::saturatingAdd(sum, flow.bytes);
        }
        out.total = AnalyticViews::saturatingAdd(out.total, entry.bytes);
        out.folders.push_back(std::move(entry));
    }
    out.categories = sankeySortedFlows(grand);
    return out;
}

namespace {

// How one column of bars fits the canvas's height: the gap between bars, and the points per byte
// at which the bars, each at least kMinBarHeight high, fill the room left. Scaled by the total
// alone, every small bar raised to the least height would push the column past the canvas's edge.
struct SankeyColumnFit {
    double gap = SankeyModel::kBarGap;
    double scale = 0;
};

SankeyColumnFit sankeyColumnFit(const std::vector<std::int64_t>& values, double room) {
    SankeyColumnFit fit;
    const double count = static_cast<double>(values.size());
    if (values.empty()) return fit;
    // Too many bars for their gaps: the gaps give way first.
    if (values.size() > 1 && count * SankeyModel::kMinBarHeight + (count - 1) * fit.gap > room)
        fit.gap = std::max(0.0, (room - count * SankeyModel::kMinBarHeight) / (count - 1));
    const double available = room - (count - 1) * fit.gap;
    // The bars below the least height take it; the others share what is left. Each round can only
    // add bars to the first kind, so it ends within as many rounds as there are bars.
    std::vector<bool> least(values.size(), false);
    for (;;) {
        double fixed = 0;
        double rest = 0;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (least[i])
                fixed += SankeyModel::kMinBarHeight;
            else
                rest += static_cast<double>(std::max<std::int64_t>(values[i], 0));
        }
        if (!(rest > 0) || available - fixed <= 0) return fit;
        fit.scale = (available - fixed) / rest;
        bool raised = false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!least[i] && fit.scale * static_cast<double>(values[i]) < SankeyModel::kMinBarHeight) {
                least[i] = true;
                raised = true;
            }
        }
        if (!raised) return fit;
    }
}

} // namespace

SankeyModel SankeyModel::place(const Flows& flows, QSizeF size) {
    SankeyModel model;
    const double width = size.width();
    const double height = size.height();
    if (!(width > kMinWidth && height > kMinHeight) || flows.folders.empty()) return model;

    const std::vector<Flow>& categories = flows.categories;
    std::vector<std::int64_t> folderBytes;
    for (const FolderFlows& folder : flows.folders) folderBytes.push_back(folder.bytes);
    std::vector<std::int64_t> categoryBytes;
    for (const Flow& category : categories) categoryBytes.push_back(category.bytes);
    const SankeyColumnFit folderFit = sankeyColumnFit(folderBytes, height - 2 * kMargin);
    const SankeyColumnFit categoryFit = sankeyColumnFit(categoryBytes, height - 2 * kMargin);
    const double folderScale = folderFit.scale;
    const double categoryScale = categoryFit.scale;

    std::vector<double> folderCursor;
    double y = kMargin;
    for (const FolderFlows& folder : flows.folders) {
        const double barHeight = std::max(folderScale * static_cast<double>(folder.bytes), kMinBarHeight);
        model.m_nodes.push_back({folder.id, folder.title, folder.bytes, QRectF(kMargin, y, kBarBoxWidth, barHeight),
                                 folder.category, true, folder.ownFiles, std::nullopt, false});
        folderCursor.push_back(y);
        y += barHeight + folderFit.gap;
    }
    std::array<std::optional<double>, kSankeyFlowKinds> categoryCursor{};
    y = kMargin;
    const double categoryX = width - kMargin - kBarBoxWidth;
    for (const Flow& category : categories) {
        const double barHeight = std::max(categoryScale * static_cast<double>(category.bytes), kMinBarHeight);
        const bool unlisted = category.unlisted;
        model.m_nodes.push_back(
            {categoryID(category.category, unlisted),
             unlisted ? UnlistedBytes::title() : typeClusterTitle(category.category), category.bytes,
             QRectF(categoryX, y, kBarBoxWidth, barHeight), category.category, false, false,
             unlisted ? UnlistedBytes::symbol() : AppTheme::categorySymbol(category.category), unlisted});
        categoryCursor[sankeyPlace(category)] = y;
        y += barHeight + categoryFit.gap;
    }

    const double left = kMargin + kBarBoxWidth;
    const double right = categoryX;
    const double reach = (right - left) * kControlShare;
    const double c1 = left + reach;
    const double c2 = right - reach;
    for (std::size_t f = 0; f < flows.folders.size(); ++f) {
        for (const Flow& flow : flows.folders[f].flows) {
            auto& target = categoryCursor[sankeyPlace(flow)];
            const double s = folderCursor[f];
            const double t = target.value_or(kMargin);
            const double hs = std::max(folderScale * static_cast<double>(flow.bytes), kMinRibbonEnd);
            const double ht = std::max(categoryScale * static_cast<double>(flow.bytes), kMinRibbonEnd);
            Ribbon ribbon;
            ribbon.folderID = model.m_nodes[f].id;
            ribbon.category = flow.category;
            ribbon.unlisted = flow.unlisted;
            ribbon.path.moveTo(left, s);
            ribbon.path.cubicTo(c1, s, c2, t, right, t);
            ribbon.path.lineTo(right, t + ht);
            ribbon.path.cubicTo(c2, t + ht, c1, s + hs, left, s + hs);
            ribbon.path.closeSubpath();
            ribbon.sourceTop = s;
            ribbon.sourceHeight = hs;
            ribbon.targetTop = t;
            ribbon.targetHeight = ht;
            model.m_ribbons.push_back(std::move(ribbon));
            folderCursor[f] = s + hs;
            target = t + ht;
        }
    }
    return model;
}

SankeyModel SankeyModel::build(std::span<const ScanNode> nodes, const std::optional<std::string>& zoomRootID,
                               TreemapSizeMode sizeMode, QSizeF size) {
    if (!(size.width() > kMinWidth && size.height() > kMinHeight)) return SankeyModel();
    return place(flows(nodes, zoomRootID, sizeMode), size);
}

std::optional<std::string> SankeyModel::hitTest(QPointF point, std::span<const FlowNode> nodes) {
    for (const FlowNode& node : nodes) {
        const QRectF grown = node.rect.adjusted(-kHitSlop, -kHitSlop, kHitSlop, kHitSlop);
        if (AnalyticViews::containsHalfOpen(grown, point)) return node.id;
    }
    return std::nullopt;
}

namespace {

// The texts a bar's label may take, in the order tried: the title over the size where the column
// leaves room for two lines, then title and size on one line where it fits whole, then the size
// alone, so every bar that has room for a line names its size (a label is cut only at its end).
std::vector<QStringList> sankeyLabelChoices(const QString& title, const QString& size, const QFont& font, double width,
                                            bool twoLines) {
    std::vector<QStringList> choices;
    if (twoLines) choices.push_back({title, size});
    const QString oneLine = title + QStringLiteral(" \u00B7 ") + size;
    if (LabelFit::textWidth(oneLine, font) <= width) choices.push_back({oneLine});
    choices.push_back({size});
    return choices;
}

} // namespace

std::vector<PlacedLabel> SankeyModel::placeLabels(QSizeF size, const QFont& font, const NumberLocale& locale) const {
    const QRectF canvas =
        QRectF(QPointF(0, 0), size)
            .adjusted(kLabelCanvasMargin, kLabelCanvasMargin, -kLabelCanvasMargin, -kLabelCanvasMargin);
    LabelArrangement arrangement(canvas);
    const double line = LabelFit::lineHeight(font);
    // The distance from each bar's middle to the nearest one of its column: two lines only where
    // the neighbours keep room for a line of their own.
    std::vector<double> nearest(m_nodes.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i + 1 < m_nodes.size(); ++i) {
        const FlowNode& a = m_nodes[i];
        const FlowNode& b = m_nodes[i + 1];
        if (a.isFolder != b.isFolder) continue;
        const double apart = std::abs(b.rect.center().y() - a.rect.center().y());
        nearest[i] = std::min(nearest[i], apart);
        nearest[i + 1] = std::min(nearest[i + 1], apart);
    }
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const FlowNode& node = m_nodes[i];
        const QRectF& r = node.rect;
        const double left = node.isFolder ? r.left() : r.left() + kCategoryLabelStart;
        const double width = node.isFolder ? r.width() - kFolderLabelEndGap : r.width() - kCategoryLabelStart;
        const QStringList lines =
            QString::fromStdString(
                QVStrings::format("%@\n%@", "%@\n%@", {shownName(node.title), formatBytes(node.bytes, locale)}))
                .split(QLatin1Char('\n'));
        const QString title = lines.value(0);
        const QString bytes = lines.size() > 1 ? lines.mid(1).join(QLatin1Char(' ')) : QString();
        const bool twoLines = 1.5 * line <= nearest[i];
        for (const QStringList& choice : sankeyLabelChoices(title, bytes, font, width, twoLines)) {
            const auto fitted = LabelFit::fitLines(choice, font, width, kLabelBoxHeight);
            if (!fitted || fitted->size() < choice.size()) continue;
            const double height = line * static_cast<double>(choice.size());
            const double top =
                std::clamp(r.center().y() - height / 2, canvas.top(), std::max(canvas.top(), canvas.bottom() - height));
            PlacedLabel label;
            label.text = fitted->join(QLatin1Char('\n'));
            label.font = font;
            const double shown = std::min(width, LabelFit::textWidth(label.text, font) + 0.5);
            // Folder labels end before their bar, category labels start after their symbol.
            label.box =
                node.isFolder ? QRectF(left + width - shown, top, shown, height) : QRectF(left, top, shown, height);
            label.alignment = (node.isFolder ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            label.owner = i;
            if (arrangement.place(std::move(label))) break;
        }
    }
    return arrangement.take();
}

const SankeyModel::FlowNode* SankeyModel::node(std::string_view id) const noexcept {
    for (const FlowNode& node : m_nodes) {
        if (node.id == id) return &node;
    }
    return nullptr;
}

} // namespace quorvane::app
