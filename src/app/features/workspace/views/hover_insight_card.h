#pragma once

#include <memory>
#include <optional>

#include <QWidget>

#include "app/features/shared/foreground_styles.h"
#include "app/features/workspace/hover_insight_card.h"
#include "app/services/thumbnail_source.h"

namespace quorvane::app {

// The floating card that describes the hovered node: an optional thumbnail strip, icon, name, path
// and size, and one detail row. Read-only: it takes no input and its size follows its content.
class HoverInsightCard final : public QWidget {
public:
    static constexpr double kWidth = 390;
    static constexpr double kPadding = 12;
    static constexpr double kSpacing = 8;
    static constexpr double kCornerRadius = 12;
    static constexpr double kPreviewHeight = 108;
    static constexpr double kPreviewRadius = 7;
    static constexpr double kFillOpacity = kHoverCardFillOpacity;

    explicit HoverInsightCard(std::shared_ptr<ThumbnailSource> thumbnails = nullptr, QWidget* parent = nullptr);

    // The node to describe (copied); none empties the card.
    void setNode(const ScanNode* node, TreemapSizeMode sizeMode, bool showsPreview);
    const std::optional<HoverCardContent>& content() const noexcept { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double headerHeight() const;
    double detailHeight() const;

    std::shared_ptr<ThumbnailSource> m_thumbnails;
    std::optional<HoverCardContent> m_content;
};

} // namespace quorvane::app
