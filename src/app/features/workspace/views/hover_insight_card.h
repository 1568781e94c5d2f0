#pragma once

#include <memory>
#include <optional>

#include <QWidget>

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
    // The fill's opacity: Qt blurs nothing behind a child widget, so a denser card fill stands in
    // for a translucent material.
    static constexpr double kFillOpacity = 0.95;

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
