/*
 * Draws the placeholder for an empty visualisation area and offers one button that either repeats
 * the scan or opens the scope chooser. Signals of the scan session lead to refresh(), which
 * derives the content, hands the title to the button and calls relayout(). That turns the content
 * and the widget's size into rectangles, which paintEvent() then only reads. The order matters:
 * content first, then the button's text, then the layout, because each step measures what the one
 * before it set.
 */
#include "app/features/workspace/views/empty_treemap_state.h"

#include <cmath>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/view_text.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// Used both for measuring in relayout() and for drawing in paintEvent(). The two must stay the
// same font, or the text no longer fits the rectangles made for it.
QFont titleFont() { return fontFor(TypeScale::title.demiBold()); }
QFont descriptionFont() { return fontFor(TypeScale::body); }

} // namespace

// The prominent bordered button: white title on a filled indigo capsule.
class EmptyTreemapState::ProminentButton final : public QAbstractButton {
public:
    explicit ProminentButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("emptyStateButton"));
    }
    static QFont font() { return fontFor(TypeScale::body.medium()); }
    // The text's width is rounded up before 14 pixels are added on each side, so a text 60.2 wide
    // gives 61 + 28 = 89. The height is fixed at 28.
    QSize sizeHint() const override {
        return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2 * 14, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        QColor fill = AppTheme::indigo();
        // A factor of 115 divides the colour's brightness by 1.15, a slight darkening while the
        // button is held down.
        if (isDown()) fill = fill.darker(115);
        painter.fillPath(path, fill);
        painter.setFont(font());
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

EmptyTreemapState::EmptyTreemapState(WorkspaceViewModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("emptyTreemapState"));
    m_button = new ProminentButton(this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { press(); });
    // The face depends on the snapshot, the running state and the remembered root.
    const ScanSession& scan = m_model.scanSession();
    connect(&scan, &ScanSession::snapshotReplaced, this, &EmptyTreemapState::refresh);
    connect(&scan, &ScanSession::runStateChanged, this, &EmptyTreemapState::refresh);
    connect(&scan, &ScanSession::activeRootChanged, this, &EmptyTreemapState::refresh);
    // A scope refused at a press (gone since the start) changes only the error: the face follows.
    connect(&scan, &ScanSession::errorMessageChanged, this, &EmptyTreemapState::refresh);
    // Runs last because it needs m_button, and it gives the widget a face before the first signal
    // arrives.
    refresh();
}

EmptyTreemapState::~EmptyTreemapState() = default;

// Defined here because the header only declares ProminentButton; the conversion to its base class
// needs the full type.
QAbstractButton* EmptyTreemapState::button() const noexcept { return m_button; }

void EmptyTreemapState::refresh() {
    EmptyStateContent content = emptyStateOf(m_model.scanSession());
    // Equal content skips the layout and the repaint. The title check lets the first call through
    // even if the derived content equals the default one, so the button gets its text.
    if (content == m_content && !m_content.title.empty()) return;
    m_content = std::move(content);
    m_button->setText(qs(m_content.buttonTitle));
    m_button->setAccessibleName(qs(m_content.buttonTitle));
    relayout();
    update();
}

void EmptyTreemapState::press() {
    // The face shown decides what the button does.
    if (m_content.action == EmptyStateAction::repeatScan)
        m_model.repeatScan();
    else
        m_model.chooseScope();
}

// Needs m_content and the button's text to be current. It changes only rectangles; refresh() asks
// for the repaint itself, and after a resize Qt does.
void EmptyTreemapState::relayout() {
    const QRectF area(rect());
    const double textWidth = EmptyStateLayout::textWidth(area.width());
    EmptyStateLayout::Measures measures;
    measures.titleHeight = QFontMetricsF(titleFont()).height();
    // The text is wrapped at textWidth, while the height of 100000 is just a bound large enough
    // not to limit the result. paintEvent() must wrap with the same font and flag to need the same
    // number of lines.
    measures.descriptionHeight = QFontMetricsF(descriptionFont())
                                     .boundingRect(QRectF(0, 0, textWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap,
                                                   qs(m_content.description))
                                     .height();
    measures.button = QSizeF(m_button->sizeHint());
    m_layout = EmptyStateLayout::make(area, measures);
    // Rounds outwards to whole pixels so that nothing is cut: a left edge of 10.4 with a width of
    // 80 becomes 10 to 91.
    m_button->setGeometry(m_layout.button.toAlignedRect());
}

void EmptyTreemapState::resizeEvent(QResizeEvent* /*event*/) { relayout(); }

void EmptyTreemapState::paintEvent(QPaintEvent* /*event*/) {
    // Looked up at every paint and not stored, so a repaint is enough to take up another colour
    // scheme.
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont symbol = symbolFont(int(EmptyStateLayout::kSymbolSize));
    painter.setFont(symbol);
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(m_layout.symbol, Qt::AlignCenter, Symbols::text(m_content.symbol));
    painter.setFont(titleFont());
    painter.setPen(primaryForeground(scheme));
    painter.drawText(m_layout.title, Qt::AlignHCenter | Qt::AlignVCenter, qs(m_content.title));
    painter.setFont(descriptionFont());
    painter.setPen(secondaryForeground(scheme));
    painter.drawText(m_layout.description, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     qs(m_content.description));
}

} // namespace quorvane::app
