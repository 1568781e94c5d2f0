/*
 * Builds a widget that imitates the toolbar's row of options with fixed choices, and enters its
 * builder in the snapshot table under one key. The constructor creates the caption and labels,
 * resizing places them by their size hints, and painting draws a plate behind each label from the
 * geometry the resize set. These steps share the list of labels, whose order is the order on
 * screen.
 */
#include "app/app/toolbar_snapshot.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QPainter>
#include <QPen>

#include "app/core/treemap_options.h"
#include "app/design/color_scheme.h"
#include "app/features/toolbar/views/visual_option_label.h"
#include "app/features/toolbar/views/visualization_controls.h"
#include "app/features/toolbar/visualization_controls_layout.h"

namespace quorvane::app {

namespace {

// A row of the caption and seven option labels, 8 apart and padded 14, each label on a rounded
// rectangle (radius 8) filled and outlined by scheme; the labels' texts are the default options.
class ControlsPreviewHost final : public QWidget {
public:
    // The children are parented to this host, which deletes them; the raw pointers kept here own
    // nothing.
    ControlsPreviewHost() {
        m_caption = new StripCaption(this);
        struct Entry {
            const char* icon;
            std::string text;
            double width;
        };
        const std::vector<Entry> entries = {
            {"rectangle.split.2x2", localizedTitle(TreemapViewMode::hierarchical), 148},
            {"ruler", localizedTitle(TreemapSizeMode::logical), 170},
            {"paintpalette", localizedTitle(TreemapColorMode::category), 132},
            {"swatchpalette", localizedTitle(AppTheme::TreemapPalette::opsCockpit), 152},
            {"point.3.connected.trianglepath.dotted", localizedTitle(TreemapRelationMode::duplicates), 152},
            {"textformat", localizedTitle(TreemapLabelMode::name), 152},
            {"line.3.horizontal.decrease", localizedTitle(TreemapFilterMode::none), 158},
        };
        for (const Entry& entry : entries)
            m_labels.push_back(new VisualOptionLabel(entry.icon, entry.text, entry.width, this));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        constexpr int kPadding = 14;
        constexpr int kSpacing = 8;
        int x = kPadding;
        const QSize caption = m_caption->sizeHint();
        m_caption->setGeometry(x, (height() - caption.height()) / 2, caption.width(), caption.height());
        // With a caption 60 wide the first label starts at 14 + 60 + 8 = 82; if that label asks
        // for 148, the next starts at 82 + 148 + 8 = 238.
        x += caption.width() + kSpacing;
        for (VisualOptionLabel* label : m_labels) {
            const QSize size = label->sizeHint();
            label->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
            x += size.width() + kSpacing;
        }
    }

    void paintEvent(QPaintEvent*) override {
        const bool dark = colorSchemeOf(this) == ColorScheme::dark;
        const QColor fill = dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f) : QColor::fromRgbF(0.978f, 0.984f, 0.992f);
        const QColor outline = dark ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor::fromRgbF(0, 0, 0, 0.14f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const VisualOptionLabel* label : m_labels) {
            // A pen 1 wide is centred on its path, so the half-pixel inset keeps the outline
            // inside the label: at x 82 and width 148 the path runs from 82.5 to 229.5 and the
            // stroke covers 82 to 230.
            const QRectF shape = QRectF(label->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(outline, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(shape, 8, 8);
        }
    }

private:
    StripCaption* m_caption = nullptr;
    std::vector<VisualOptionLabel*> m_labels;
};

} // namespace

void addToolbarSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders) {
    // Assigning through the key replaces a builder already entered under it. Each call makes a new
    // host, which the caller owns.
    builders["viz-controls-"] = [](const QASnapshotRow&, const QASnapshotFixtures&) -> std::unique_ptr<QWidget> {
        return std::make_unique<ControlsPreviewHost>();
    };
}

} // namespace quorvane::app
