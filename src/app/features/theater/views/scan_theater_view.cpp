/*
 * Paints the screen of a running scan and keeps it current. Both session signals lead to
 * refresh(), which derives a new content value, returns early if it equals the last one, and
 * otherwise passes it to the card and lays out backdrop, card and button again. The card measures
 * itself in contentSize() with the same helpers, fonts and gaps that its paintEvent() draws with,
 * so a change to one must be made in the other. The button is a child of the card, but the view
 * sets its position.
 */
#include "app/features/theater/views/scan_theater_view.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/view_text.h"
#include "app/features/theater/views/falling_block_backdrop.h"
#include "app/state/scan_session.h"

namespace quorvane::app {

namespace {

constexpr double kTheaterCounterInnerSpacing = 3;
constexpr double kTheaterSymbolGap = 5;
constexpr double kTheaterButtonPadding = 10;
constexpr double kTheaterButtonHeight = 22;
constexpr double kTheaterButtonRadius = 5;

// Both measures are rounded up to whole units, so a rectangle built from them does not fall short
// of the measured text.
double theaterLine(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }
double theaterWidth(const QFont& font, const QString& text) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// Symbol and value stand side by side above the caption, so a counter is as wide as the wider of
// the two lines. Symbol 12 and value 30 make 12 + 5 + 30 = 47; with a caption of 40 the width is
// 47, with one of 60 it is 60.
struct TheaterCounterSize {
    double symbol = 0;
    double value = 0;
    double caption = 0;
    double width() const { return std::max(symbol + kTheaterSymbolGap + value, caption); }
};

// The three fonts must stay those that Card::paintEvent() sets for symbol, value and caption, or
// the drawn text no longer fits its measured column.
TheaterCounterSize theaterCounterSize(const ScanTheaterCounter& counter) {
    return {theaterWidth(symbolFont(TypeScale::note.demiBold()), Symbols::text(counter.symbol)),
            theaterWidth(fontFor(TypeScale::title.demiBold()), qs(counter.value)),
            theaterWidth(fontFor(TypeScale::caption.medium()), qs(counter.label))};
}

// The height depends on the fonts alone and not on a counter's text, so one value serves the whole
// row.
double theaterCounterHeight() {
    return std::max(theaterLine(fontFor(TypeScale::title.demiBold())),
                    theaterLine(symbolFont(TypeScale::note.demiBold()))) +
           kTheaterCounterInnerSpacing + theaterLine(fontFor(TypeScale::caption.medium()));
}

} // namespace

// WA_Hover makes Qt repaint the button when the pointer enters or leaves, which paintEvent() needs
// because it picks the fill by underMouse(). With TabFocus the button is reached by keyboard,
// while a click does not move the focus to it.
ScanTheaterCancelButton::ScanTheaterCancelButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("scanTheaterCancel"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::TabFocus);
}

QSize ScanTheaterCancelButton::sizeHint() const {
    // The text width is already rounded up and the padding is whole, so the cast to int cuts
    // nothing off.
    return QSize(int(theaterWidth(fontFor(TypeScale::text), text()) + 2 * kTheaterButtonPadding),
                 int(kTheaterButtonHeight));
}

void ScanTheaterCancelButton::paintEvent(QPaintEvent* /*event*/) {
    const ColorScheme scheme = colorSchemeOf(this);
    const bool dark = scheme == ColorScheme::dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A pen of width 1 is centred on its path. The inset of half a unit keeps the whole border
    // inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = dark ? QColor::fromRgbF(1, 1, 1, 0.10f) : QColor::fromRgbF(1, 1, 1, 0.9f);
    // Pressed is tested before hovered, because the pointer is normally still over the button
    // while it is held down and the hover fill would win otherwise.
    if (isDown()) {
        fill = dark ? QColor::fromRgbF(1, 1, 1, 0.2f) : QColor::fromRgbF(0, 0, 0, 0.1f);
    } else if (underMouse()) {
        fill = dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1);
    }
    painter.setBrush(fill);
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.16f) : QColor::fromRgbF(0, 0, 0, 0.16f), 1));
    painter.drawRoundedRect(face, kTheaterButtonRadius, kTheaterButtonRadius);
    painter.setFont(fontFor(TypeScale::text));
    painter.setPen(primaryForeground(scheme));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// The centred card; it paints what the theatre derived and fades the stage line on a change.
class ScanTheaterView::Card final : public QWidget {
public:
    explicit Card(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("scanTheaterCard"));
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(kStageFadeMilliseconds);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        // A step of the animation just asks for a repaint; paintEvent() reads the progress from
        // m_fade itself.
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setContent(const ScanTheaterContent& content) {
        // A fade needs a changed stage, a visible card and an earlier text to fade from, so the
        // first content appears at once. The old stage must be saved before m_content is
        // overwritten below.
        if (content.stage != m_content.stage && isVisible() && !m_content.stage.empty()) {
            m_previousStage = m_content.stage;
            // start() has no effect on an animation that is already running, so a stage change in
            // the middle of a fade needs the stop() to begin again at 0.
            m_fade->stop();
            m_fade->start();
        }
        m_content = content;
        update();
    }

    double pathWidth() const {
        if (!m_content.path) return 0;
        // A path that measures 700 gets 460, one that measures 200 keeps its 200.
        return std::min(kPathMaxWidth, theaterWidth(fontFor(TypeScale::note), qs(*m_content.path)));
    }
    QString shownPath() const {
        if (!m_content.path) return {};
        // The text is cut at its right end. A path narrower than the cap is given its own measured
        // width and therefore stays whole.
        return QFontMetricsF(fontFor(TypeScale::note)).elidedText(qs(*m_content.path), Qt::ElideRight, pathWidth());
    }

    // Returns the size without the card's padding, which relayout() adds. With a stage line of 20
    // and a button of 22 the height is 20 + 14 + 22 = 56; counters add their own height and a path
    // line, with a gap of 14 after each. The path line is counted even when there is no path, so
    // the card keeps its height when one arrives.
    QSizeF contentSize(const QSizeF& button) const {
        const QFont stageFont = fontFor(TypeScale::heading.demiBold());
        double width = std::max(theaterWidth(stageFont, qs(m_content.stage)), button.width());
        double height = theaterLine(stageFont) + kCardSpacing + button.height();
        if (!m_content.counters.empty()) {
            double row = 0;
            for (const ScanTheaterCounter& counter : m_content.counters) row += theaterCounterSize(counter).width();
            // There is one gap fewer than there are counters: three counters have 2 * 26 = 52
            // between them. The check for an empty list above keeps the unsigned size() - 1 from
            // wrapping round.
            row += kCounterSpacing * double(m_content.counters.size() - 1);
            width = std::max({width, row, pathWidth()});
            height += theaterCounterHeight() + kCardSpacing + theaterLine(fontFor(TypeScale::note)) + kCardSpacing;
        }
        return QSizeF(width, height);
    }

    // Where the button sits in the card.
    double buttonTop() const { return height() - kCardPadding - kTheaterButtonHeight; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        const ColorScheme scheme = colorSchemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The surface is drawn once per size into an image and copied: every stone moving behind
        // the card repaints it, and the raster engine fills a translucent rounded shape line by line.
        if (const std::optional<double> ratio = wholePixelScale(painter)) {
            // The image is compared in device pixels: a card of 300 by 200 at ratio 2 needs one of
            // 600 by 400. A change of colour scheme also forces a new drawing, since the size
            // alone would not reveal it.
            if (m_surface.isNull() || m_surfaceScheme != scheme || m_surface.devicePixelRatio() != *ratio ||
                m_surface.size() != size() * *ratio) {
                m_surface = QImage(size() * *ratio, QImage::Format_ARGB32_Premultiplied);
                // A new QImage has uninitialised pixels, and whatever the rounded surface leaves
                // uncovered must be transparent.
                m_surface.fill(Qt::transparent);
                // The ratio is set before the painter opens, so that painter works in the widget's
                // logical coordinates and rect() covers the whole image.
                m_surface.setDevicePixelRatio(*ratio);
                m_surfaceScheme = scheme;
                QPainter surface(&m_surface);
                surface.setRenderHint(QPainter::Antialiasing, true);
                paintHoverCardSurface(surface, QRectF(rect()), kCardRadius, scheme);
            }
            painter.drawImage(QPointF(0, 0), m_surface);
        } else {
            paintHoverCardSurface(painter, QRectF(rect()), kCardRadius, scheme);
        }

        const QRectF inner = QRectF(rect()).adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
        double y = inner.top();
        const QFont stageFont = fontFor(TypeScale::heading.demiBold());
        const double stageLine = theaterLine(stageFont);
        const QRectF stageRect(inner.left(), y, inner.width(), stageLine);
        painter.setFont(stageFont);
        // Outside a running fade the progress counts as 1, which draws the current stage at full
        // strength and leaves m_previousStage unread.
        const double progress = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1;
        QColor stageColor = primaryForeground(scheme);
        // Old and new text share one rectangle during the fade. At progress 0.25 the old one has
        // 75 percent of its alpha and the new one 25 percent.
        if (progress < 1) {
            QColor previous = stageColor;
            previous.setAlphaF(float(previous.alphaF() * (1 - progress)));
            painter.setPen(previous);
            painter.drawText(stageRect, Qt::AlignCenter, qs(m_previousStage));
            stageColor.setAlphaF(float(stageColor.alphaF() * progress));
        }
        painter.setPen(stageColor);
        painter.drawText(stageRect, Qt::AlignCenter, qs(m_content.stage));
        y += stageLine + kCardSpacing;

        if (!m_content.counters.empty()) {
            double row = 0;
            std::vector<TheaterCounterSize> sizes;
            for (const ScanTheaterCounter& counter : m_content.counters) {
                sizes.push_back(theaterCounterSize(counter));
                row += sizes.back().width();
            }
            row += kCounterSpacing * double(sizes.size() - 1);
            // The row is centred as a whole. Counters of 60 and 47 make 60 + 26 + 47 = 133, so the
            // first starts 66.5 left of the middle.
            double x = inner.center().x() - row / 2;
            const QFont symbolFace = symbolFont(TypeScale::note.demiBold());
            const QFont valueFont = fontFor(TypeScale::title.demiBold());
            const QFont captionFont = fontFor(TypeScale::caption.medium());
            const double valueLine = std::max(theaterLine(valueFont), theaterLine(symbolFace));
            const double captionLine = theaterLine(captionFont);
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const ScanTheaterCounter& counter = m_content.counters[i];
                const TheaterCounterSize& size = sizes[i];
                const double width = size.width();
                const double top = size.symbol + kTheaterSymbolGap + size.value;
                // Symbol and value are centred as one block over the column: a block of 47 in a
                // column of 60 begins 6.5 from its left edge.
                double tx = x + (width - top) / 2;
                painter.setFont(symbolFace);
                painter.setPen(counter.accent);
                painter.drawText(QRectF(tx, y, size.symbol, valueLine), Qt::AlignCenter, Symbols::text(counter.symbol));
                tx += size.symbol + kTheaterSymbolGap;
                painter.setFont(valueFont);
                painter.setPen(primaryForeground(scheme));
                // One unit of slack keeps a value that just fits from being clipped; as the text
                // is left-aligned, the slack does not shift it.
                painter.drawText(QRectF(tx, y, size.value + 1, valueLine), Qt::AlignLeft | Qt::AlignVCenter,
                                 qs(counter.value));
                painter.setFont(captionFont);
                painter.setPen(secondaryForeground(scheme));
                painter.drawText(QRectF(x, y + valueLine + kTheaterCounterInnerSpacing, width, captionLine),
                                 Qt::AlignCenter, qs(counter.label));
                x += width + kCounterSpacing;
            }
            // This step has to match what contentSize() adds for the counters, or the path line
            // runs into the button.
            y += theaterCounterHeight() + kCardSpacing;
            const QFont pathFont = fontFor(TypeScale::note);
            const double pathLine = theaterLine(pathFont);
            // Without a path the width is 0 and shownPath() is empty, so the reserved line simply
            // stays blank.
            const double width = pathWidth();
            painter.setFont(pathFont);
            painter.setPen(tertiaryForeground(scheme));
            painter.drawText(QRectF(inner.center().x() - width / 2, y, width + 1, pathLine), Qt::AlignCenter,
                             shownPath());
        }
    }

private:
    ScanTheaterContent m_content;
    // The card's background without its text, kept between repaints and replaced by paintEvent()
    // when it no longer fits.
    QImage m_surface;
    // The scheme m_surface was drawn for; it has no meaning while that image is null.
    ColorScheme m_surfaceScheme = ColorScheme::light;
    std::string m_previousStage;
    QVariantAnimation* m_fade = nullptr;
};

ScanTheaterView::ScanTheaterView(ScanSession& scan, std::function<void()> stop, std::optional<double> debugTime,
                                 QWidget* parent)
    : ScanTheaterSlot(parent), m_scan(scan), m_stop(std::move(stop)) {
    // The card must exist before the button that becomes its child, and all three widgets before
    // the closing refresh(), which fills and places them. Their Qt parents own them.
    setObjectName(QStringLiteral("scanTheater"));
    m_backdrop = new FallingBlockBackdrop(debugTime, this);
    m_card = new Card(this);
    m_cancel = new ScanTheaterCancelButton(m_card);
    // The token is the scan's only handle: cancelling it ends the run; a second press finds it
    // cancelled already.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a view built without a stop action ignores the
        // click instead.
        if (m_stop) m_stop();
    });
    connect(&scan, &ScanSession::progressChanged, this, &ScanTheaterView::refresh);
    connect(&scan, &ScanSession::runStateChanged, this, &ScanTheaterView::refresh);
    refresh();
}

QWidget* ScanTheaterView::card() const noexcept { return m_card; }

QString ScanTheaterView::shownPath() const { return m_card->shownPath(); }

void ScanTheaterView::setClock(std::function<Timestamp()> clock) { m_backdrop->setClock(std::move(clock)); }

void ScanTheaterView::refresh() {
    ScanTheaterContent content = deriveScanTheater(scanTheaterInputOf(m_scan), NumberLocale::current());
    // Equal content costs neither a repaint nor a layout. The second test lets a call through as
    // long as no stage is held, so the first refresh() goes ahead even if the derived value equals
    // the default one.
    if (content == m_content && !m_content.stage.empty()) return;
    m_content = std::move(content);
    // The title and the card's content are set before relayout(), which measures both through
    // sizeHint() and contentSize().
    m_cancel->setText(qs(m_content.cancelTitle));
    m_card->setContent(m_content);
    relayout();
}

void ScanTheaterView::relayout() {
    // In a view of 800 by 600 the backdrop starts at x = 10 and is 780 by 590, flush with the top.
    // The lower bound of 0 keeps a very small view from producing a negative size.
    m_backdrop->setGeometry(
        QRectF(kBackdropInset, 0, std::max(0.0, width() - 2 * kBackdropInset), std::max(0.0, height() - kBackdropInset))
            .toAlignedRect());
    const QSizeF button(m_cancel->sizeHint());
    const QSizeF inner = m_card->contentSize(button);
    // Content 400 wide makes a card of 400 + 48 = 448, which a view 800 wide places at (800 - 448)
    // / 2 = 176. A narrower view caps the card at its own width.
    const double cardWidth = std::min(std::ceil(inner.width() + 2 * kCardPadding), double(width()));
    const double cardHeight = std::ceil(inner.height() + 2 * kCardPadding);
    const QRect cardRect(int(std::round((width() - cardWidth) / 2)), int(std::round((height() - cardHeight) / 2)),
                         int(cardWidth), int(cardHeight));
    if (m_card->geometry() != cardRect) m_card->setGeometry(cardRect);
    // These coordinates are relative to the card. A card 200 high puts the button at 200 - 24 - 22
    // = 154. It is placed anew on every layout because the title's width and the card's size can
    // both change.
    m_cancel->setGeometry(int(std::round((cardWidth - button.width()) / 2)),
                          int(cardHeight - kCardPadding - button.height()), int(button.width()), int(button.height()));
}

void ScanTheaterView::resizeEvent(QResizeEvent* /*event*/) { relayout(); }

} // namespace quorvane::app
