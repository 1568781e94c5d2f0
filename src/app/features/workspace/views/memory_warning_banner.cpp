/*
 * Derives everything the strip shows from the memory monitor's state and the paused flag, then
 * lays out and paints it by hand. A change in either source ends in refresh(), which replaces the
 * stored content, updates the buttons and tells the owner when the height may have changed.
 * Measuring, button placement and painting all read that stored content, so they agree only
 * because refresh() assigns it before calling on them. Clicks on resume and quit leave as signals,
 * while a dismissal goes back to the monitor.
 */
#include "app/features/workspace/views/memory_warning_banner.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/workspace/views/scope_banner.h"
#include "app/services/memory_pressure_monitor.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr int kMemoryBannerButtonHeight = 22;
constexpr int kMemoryBannerButtonPadding = 9;
constexpr double kMemoryBannerButtonRadius = 5.5;

// The one string goes in as both language variants, so the lookup has the German text whichever it
// picks.
QString memoryBannerText(std::string_view german) { return QString::fromStdString(QVStrings::text(german, german)); }

QFont memoryBannerMessageFont() { return fontFor(TypeScale::text.medium()); }

QFont memoryBannerSymbolFont() { return symbolFont(TypeScale::body.demiBold()); }

// Rounded up, so a height of 16.3 gives 17 and no line is cut. heightForWidth() and paintEvent()
// both count in this unit and must go on sharing it.
int memoryBannerLineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

} // namespace

MemoryBannerButton::MemoryBannerButton(const QString& text, bool prominent, QWidget* parent)
    : QPushButton(text, parent), m_prominent(prominent) {
    // Keeps Return in a surrounding dialog from pressing the button merely because it has the
    // focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MemoryBannerButton::setTint(const QColor& tint) {
    // refresh() sets the quit tint on every pass; the early return spares a repaint when the tone
    // stayed the same.
    if (tint == m_tint) return;
    m_tint = tint;
    update();
}

// Measures with the font that paintEvent() draws with. A text 80.2 wide gives 81 + 2 * 9 = 99, at
// the fixed height of 22.
QSize MemoryBannerButton::sizeHint() const {
    const double width = QFontMetricsF(memoryBannerMessageFont()).horizontalAdvance(text());
    return {int(std::ceil(width)) + 2 * kMemoryBannerButtonPadding, kMemoryBannerButtonHeight};
}

void MemoryBannerButton::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The half-unit inset keeps the outline, one wide and centred on its path, inside the widget
    // instead of clipped at the edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor title = primaryForeground(scheme);
    if (m_prominent) {
        // A tint that was never set is an invalid QColor and falls back to indigo.
        QColor fill = m_tint.isValid() ? m_tint : AppTheme::indigo();
        if (isDown()) fill = fill.darker(115);
        fillRounded(painter, bounds, kMemoryBannerButtonRadius, fill);
        title = Qt::white;
    } else {
        const bool dark = scheme == ColorScheme::dark;
        QColor fill = dark ? QColor::fromRgbF(1, 1, 1, 0.10f) : QColor::fromRgbF(1, 1, 1, 0.85f);
        if (isDown()) fill = dark ? fill.lighter(160) : fill.darker(108);
        QPainterPath path;
        path.addRoundedRect(bounds, kMemoryBannerButtonRadius, kMemoryBannerButtonRadius);
        painter.fillPath(path, fill);
        painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.14f), 1));
        painter.drawPath(path);
    }
    painter.setFont(memoryBannerMessageFont());
    painter.setPen(title);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    drawFocusRingIfFocused(painter, *this, kMemoryBannerButtonRadius, m_prominent);
}

// The monitor is held by reference and has to outlive the banner.
MemoryWarningBanner::MemoryWarningBanner(MemoryPressureMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor) {
    setObjectName("memoryWarningBanner");
    m_resume = new MemoryBannerButton(memoryBannerText("Scan fortsetzen"), true, this);
    m_resume->setObjectName("resumeScan");
    m_resume->setTint(AppTheme::teal());
    m_quit = new MemoryBannerButton(memoryBannerText("App jetzt beenden"), true, this);
    m_quit->setObjectName("quitApp");
    m_dismiss = new MemoryBannerButton(memoryBannerText("Ausblenden"), false, this);
    m_dismiss->setObjectName("dismiss");
    connect(m_resume, &QPushButton::clicked, this, &MemoryWarningBanner::resumeRequested);
    connect(m_quit, &QPushButton::clicked, this, &MemoryWarningBanner::quitRequested);
    // The banner doesn't hide itself here: visibility is decided in refresh() from the derived
    // content alone.
    connect(m_dismiss, &QPushButton::clicked, this, [this] { m_monitor.dismissBanner(); });
    connect(&m_monitor, &MemoryPressureMonitor::changed, this, &MemoryWarningBanner::refresh);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Comes last because it uses all three buttons. No one can be connected to layoutChanged yet,
    // so the owner has to do its first layout unprompted.
    refresh();
}

void MemoryWarningBanner::setScanPaused(bool paused) {
    if (paused == m_scanPaused) return;
    m_scanPaused = paused;
    refresh();
}

QColor MemoryWarningBanner::toneColor() const {
    return m_content.critical ? AppTheme::red(colorSchemeOf(this)) : AppTheme::amber();
}

// Compares the new content with the old before overwriting it. A change of tone alone only
// repaints; a new message, or a resume button that takes width from the message, can alter the
// line count and so the height.
void MemoryWarningBanner::refresh() {
    const MemoryBannerContent next = memoryBannerContent(memoryBannerInputOf(m_monitor, m_scanPaused));
    const bool layoutMoved = next.visible != m_content.visible || next.message != m_content.message ||
                             next.showsResume != m_content.showsResume;
    m_content = next;
    m_message = QString::fromStdString(m_content.message);
    // A focused resume button that goes would pass the focus on to the quit button.
    if (!m_content.showsResume && m_resume->hasFocus()) m_dismiss->setFocus();
    m_resume->setVisible(m_content.showsResume);
    m_quit->setTint(toneColor());
    setVisible(m_content.visible);
    placeButtons();
    update();
    // Emitted at the end, so a slot that asks for heightForWidth() at once gets the answer for the
    // new content.
    if (layoutMoved) emit layoutChanged();
}

double MemoryWarningBanner::symbolWidth() const {
    return QFontMetricsF(memoryBannerSymbolFont()).horizontalAdvance(Symbols::text(m_content.symbol));
}

// What is left for the text. At width 800 with a symbol of 18, quit 130 and dismiss 90, that is
// 800 - 28 - 18 - 30 - 12 - 230 = 482; a resume button of 120 takes another 130. The result is
// negative when the banner is too narrow.
double MemoryWarningBanner::messageWidth(int width) const {
    double buttons = m_quit->sizeHint().width() + kSpacing + m_dismiss->sizeHint().width();
    if (m_content.showsResume) buttons += m_resume->sizeHint().width() + kSpacing;
    // icon, message, spacer and the buttons, kSpacing apart.
    return width - 2.0 * kHorizontalPadding - symbolWidth() - 3.0 * kSpacing - kSpacerMinimum - buttons;
}

QStringList MemoryWarningBanner::messageLines() const {
    return wrappedLines(m_message, memoryBannerMessageFont(), messageWidth(width()), kMaximumMessageLines);
}

// The tallest of text, symbol and button decides. Two lines of 17 give 34 + 16 = 50; with one line
// the button's 22 wins over the text. It works from the argument, not the current width, so it can
// be asked ahead of a resize.
int MemoryWarningBanner::heightForWidth(int width) const {
    const auto lines = wrappedLines(m_message, memoryBannerMessageFont(), messageWidth(width), kMaximumMessageLines);
    const int text = int(lines.size()) * memoryBannerLineHeight(memoryBannerMessageFont());
    const int content = std::max({text, memoryBannerLineHeight(memoryBannerSymbolFont()), kMemoryBannerButtonHeight});
    return content + 2 * kVerticalPadding;
}

QSize MemoryWarningBanner::sizeHint() const {
    const int width = std::max(this->width(), 800);
    return {width, heightForWidth(width)};
}

// Works leftwards from the right edge. At width 800, dismiss (90) starts at 696 and quit (130) at
// 556. A hidden resume button takes no room, which has to match messageWidth().
void MemoryWarningBanner::placeButtons() {
    int x = width() - kHorizontalPadding;
    const auto place = [&](MemoryBannerButton* button) {
        const QSize size = button->sizeHint();
        x -= size.width();
        button->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x -= kSpacing;
    };
    place(m_dismiss);
    place(m_quit);
    if (m_content.showsResume) place(m_resume);
}

void MemoryWarningBanner::resizeEvent(QResizeEvent*) { placeButtons(); }

void MemoryWarningBanner::changeEvent(QEvent* event) {
    // The red differs per scheme.
    if (event->type() == QEvent::PaletteChange) m_quit->setTint(toneColor());
    QWidget::changeEvent(event);
}

void MemoryWarningBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor tone = toneColor();
    QColor fill = tone;
    fill.setAlphaF(0.16f);
    painter.fillRect(rect(), fill);
    QColor rule = tone;
    rule.setAlphaF(0.5f);
    painter.fillRect(QRectF(0, height() - 1.0, width(), 1.0), rule);

    double x = kHorizontalPadding;
    const double glyphWidth = symbolWidth();
    painter.setFont(memoryBannerSymbolFont());
    painter.setPen(tone);
    painter.drawText(QRectF(x, 0, glyphWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     Symbols::text(m_content.symbol));
    x += glyphWidth + kSpacing;

    const QFont font = memoryBannerMessageFont();
    const QStringList lines = messageLines();
    const double lineHeight = memoryBannerLineHeight(font);
    // Clamped because the width can be negative, which would turn the text rectangles inside out.
    const double textWidth = std::max(0.0, messageWidth(width()));
    // Centres the block of lines: two lines of 17 in a height of 50 start at 8.
    double y = (height() - double(lines.size()) * lineHeight) / 2.0;
    painter.setFont(font);
    for (const QString& line : lines) {
        // Plain text: no markup, no placeholders.
        painter.drawText(QRectF(x, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace quorvane::app
