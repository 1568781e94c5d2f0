#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QRectF>
#include <QString>

#include <QWidget>

#include "app/features/workspace/hover_insight_card.h"
#include "app/services/thumbnail_source.h"

namespace quorvane::app {

// The floating card that describes the hovered node: an optional thumbnail strip, icon, name, path
// and size, and one detail row. Read-only: it takes no input and its size follows its content: at
// most 390 wide, narrower where the room is, and the detail row wraps onto further lines rather than
// being cut, so the card grows in height.
class HoverInsightCard final : public QWidget {
public:
    static constexpr double kWidth = 390;
    static constexpr double kPadding = 12;
    static constexpr double kSpacing = 8;
    static constexpr double kCornerRadius = 12;
    static constexpr double kPreviewHeight = 108;
    static constexpr double kPreviewRadius = 7;

    explicit HoverInsightCard(std::shared_ptr<ThumbnailSource> thumbnails = nullptr, QWidget* parent = nullptr);

    // The node to describe (copied); none empties the card. With a part of the node, the card
    // describes that piece (deriveHoverCard).
    void setNode(const ScanNode* node, TreemapSizeMode sizeMode, bool showsPreview,
                 const std::optional<NodePart>& part = std::nullopt);
    const std::optional<HoverCardContent>& content() const noexcept { return m_content; }

    // One piece of the detail row, placed relative to the row's top left.
    struct DetailRun {
        QRectF rect;
        QString text;
        bool symbol = false;
        bool secondary = false;
    };
    // The detail row's pieces flowed into `width`: a piece that does not fit after another starts a
    // new line, and one wider than a whole line is broken at its blanks.
    std::vector<DetailRun> detailRuns(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double headerHeight() const;
    static double runsHeight(const std::vector<DetailRun>& runs);

    std::shared_ptr<ThumbnailSource> m_thumbnails;
    std::optional<HoverCardContent> m_content;
};

} // namespace quorvane::app
