/*
 * Lays out and paints an amber strip with a symbol, an elided title, a message of limited lines
 * and two buttons at the right. setMessage() stores the translated text, and placement, height and
 * painting then derive from it through the same wrapping helper and width formula, so the measured
 * height and the painted lines agree. Whether the message is cut decides if the details button
 * shows, and that button in turn narrows the text, so the decision is made in one place,
 * isMessageCut(). Resizing, font changes and style changes run the button placement again.
 */
#include "app/features/workspace/views/scope_banner.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr ScopeBannerConstants kScanError{"exclamationmark.triangle.fill", "Scan konnte nicht abgeschlossen werden"};
constexpr ScopeBannerConstants kScopeNotice{"lock.trianglebadge.exclamationmark.fill",
                                            "Dauerhafter Zugriff wurde nicht gespeichert"};
constexpr ScopeBannerConstants kHistoryWarning{"clock.arrow.circlepath", "Verlauf nicht gespeichert"};
// The flexible space between the text and the button never shrinks below this.
constexpr int kSpacerMinimum = 8;

QString bannerText(std::string_view german) { return QString::fromStdString(QVStrings::text(german, german)); }

int bannerLineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

} // namespace

const ScopeBannerConstants& scopeBannerConstants(ScopeBannerKind kind) noexcept {
    switch (kind) {
    case ScopeBannerKind::scanError:
        return kScanError;
    case ScopeBannerKind::scopeNotice:
        return kScopeNotice;
    case ScopeBannerKind::historyWarning:
        return kHistoryWarning;
    }
    // Reached only by a value outside the enumerators; the function returns a reference and so
    // needs an object to refer to here too.
    return kScopeNotice;
}

// Lays the text out line by line and stops at the limit, so the size of the result tells at most
// that the limit was reached. A caller who must know whether text goes beyond n lines asks for n +
// 1. Empty text or a limit of zero or less gives no lines.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines) {
    QStringList lines;
    if (text.isEmpty() || maximumLines <= 0) return lines;
    // A narrow banner can leave a negative width for the text; the layout still gets a positive
    // one.
    width = std::max(1.0, width);
    QString prepared = text;
    // QTextLayout breaks at U+2028, not at a newline character. The replacement is one character
    // for one, so positions in the layout index the prepared string directly.
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() + 1 == maximumLines) {
            // The last line allowed takes the rest, cut off with an ellipsis when text is left.
            QString own = prepared.mid(line.textStart(), line.textLength());
            const qsizetype end = line.textStart() + line.textLength();
            // The separator may lie within the line's own range or directly behind it, so both
            // places are checked.
            const bool hardBreak = own.contains(QChar::LineSeparator) ||
                                   (end < prepared.size() && prepared.at(end) == QChar::LineSeparator);
            const bool more = layout.createLine().isValid();
            QString shown;
            // Text follows after a break of the message's own. Joining it on could fit the width
            // and hide that break, so the ellipsis is set by hand: "a", "b", "c" on separate lines
            // with a limit of 2 gives "a" and "b…".
            if (more && hardBreak) {
                own.remove(QChar::LineSeparator);
                shown = own.trimmed() + QChar(0x2026);
            } else {
                // After a soft wrap the whole rest is taken, and eliding below cuts it at the
                // width rather than at the last word that fitted. With nothing left over, the rest
                // is just this line.
                shown = prepared.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')).trimmed();
            }
            lines.append(QFontMetricsF(font).elidedText(shown, Qt::ElideRight, width));
            break;
        }
        QString piece = prepared.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        lines.append(piece.trimmed());
    }
    layout.endLayout();
    return lines;
}

ScopeBanner::ScopeBanner(ScopeBannerKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName("dismiss");
    m_dismiss->setText(bannerText("Ausblenden"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    connect(m_dismiss, &QToolButton::clicked, this, &ScopeBanner::dismissRequested);
    m_details = new QToolButton(this);
    m_details->setObjectName("details");
    m_details->setText(bannerText("Alles anzeigen"));
    m_details->setAutoRaise(true);
    m_details->setCursor(Qt::PointingHandCursor);
    m_details->hide();
    connect(m_details, &QToolButton::clicked, this, &ScopeBanner::showDetails);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth(), and a message wrapping to more
    // lines would not gain height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ScopeBanner::setMessage(const std::string& message, const std::optional<std::string>& title) {
    m_shownMessage = shownMessageText(QVStrings::text(message, message));
    m_titleOverride = title ? shownLineText(*title) : QString();
    // An open details window still holds the previous message.
    if (m_detailsWindow) m_detailsWindow->close();
    placeButtons();
    updateGeometry();
    update();
}

// Measures with the details button's room always taken off, whether or not it is visible. Were the
// current visibility used, showing the button could cut the text and hiding it could make it fit
// again, without end. A message that fits only without the button therefore counts as cut.
bool ScopeBanner::isMessageCut(int width) const {
    return wrappedLines(m_shownMessage, messageFont(), messageWidth(width, true), kMaximumMessageLines + 1).size() >
           kMaximumMessageLines;
}

// Places from the right edge inwards. At width 600, with hints 80 and 100 wide, the dismiss button
// starts at 600 - 14 - 80 = 506 and the details button at 506 - 10 - 100 = 396.
void ScopeBanner::placeButtons() {
    if (!m_details) return; // a change event while the buttons are being made
    const bool cut = isMessageCut(width());
    const QSize dismiss = m_dismiss->sizeHint();
    m_dismiss->setGeometry(width() - kSidePadding - dismiss.width(), (height() - dismiss.height()) / 2, dismiss.width(),
                           dismiss.height());
    const QSize details = m_details->sizeHint();
    m_details->setGeometry(m_dismiss->x() - kSpacing - details.width(), (height() - details.height()) / 2,
                           details.width(), details.height());
    m_details->setVisible(cut);
    // The whole text on hover too, as plain text.
    setToolTip(cut ? plainToolTip(m_shownMessage) : QString());
}

void ScopeBanner::showDetails() {
    // One window at a time: a second press brings the open one forward. The guarded pointer turns
    // null by itself when the window is deleted after closing.
    if (m_detailsWindow) {
        m_detailsWindow->raise();
        m_detailsWindow->activateWindow();
        return;
    }
    auto* window = new QDialog(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(windowTitleText(title()));
    auto* text = new QPlainTextEdit(window);
    text->setObjectName("text");
    text->setReadOnly(true);
    text->setPlainText(m_shownMessage);
    auto* close = new QPushButton(bannerText("Schließen"), window);
    connect(close, &QPushButton::clicked, window, &QDialog::close);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignRight);
    window->resize(560, 320);
    m_detailsWindow = window;
    window->open();
}

QString ScopeBanner::title() const {
    return m_titleOverride.isEmpty() ? bannerText(scopeBannerConstants(m_kind).title) : m_titleOverride;
}

QFont ScopeBanner::titleFont() const { return fontFor(TypeScale::body.demiBold()); }

QFont ScopeBanner::messageFont() const { return fontFor(TypeScale::note); }

QFont ScopeBanner::symbolFont() const {
    // Qualified because the member of the same name hides the free function. QFontInfo gives
    // pixels even where the font was set in points.
    return quorvane::app::symbolFont(std::max(1, QFontInfo(this->font()).pixelSize()));
}

double ScopeBanner::messageWidth(int width) const { return messageWidth(width, isMessageCut(width)); }

// Takes off both paddings, the symbol, three gaps, the least spacer and the buttons. At width 600
// with a symbol of 16 and a dismiss button of 80 that leaves 600 - 28 - 16 - 30 - 8 - 80 = 438; a
// details button of 100 takes 110 more, leaving 328. The result can be negative, so users of it
// clamp.
double ScopeBanner::messageWidth(int width, bool withDetails) const {
    const double symbol =
        QFontMetricsF(symbolFont()).horizontalAdvance(Symbols::text(scopeBannerConstants(m_kind).symbol));
    double buttons = m_dismiss->sizeHint().width();
    if (withDetails) buttons += kSpacing + m_details->sizeHint().width();
    return width - 2.0 * kSidePadding - symbol - 3.0 * kSpacing - kSpacerMinimum - buttons;
}

// The gap under the title counts only when there are message lines. A title line of 17 and two
// message lines of 15 give 17 + 2 + 30 = 49, just above the minimum height.
int ScopeBanner::textHeight(int width) const {
    const auto lines = wrappedLines(m_shownMessage, messageFont(), messageWidth(width), kMaximumMessageLines);
    const int message = int(lines.size()) * bannerLineHeight(messageFont());
    return bannerLineHeight(titleFont()) + (message > 0 ? kTextSpacing + message : 0);
}

int ScopeBanner::contentHeight(int width) const {
    return std::max({textHeight(width), bannerLineHeight(symbolFont()), m_dismiss->sizeHint().height()});
}

int ScopeBanner::heightForWidth(int width) const { return std::max(kMinimumHeight, contentHeight(width)); }

QSize ScopeBanner::sizeHint() const {
    // A banner not yet laid out may be very narrow, which would wrap the message early and ask for
    // too much height; 480 is the least width assumed.
    const int width = std::max(this->width(), 480);
    return {width, heightForWidth(width)};
}

QSize ScopeBanner::minimumSizeHint() const { return {0, kMinimumHeight}; }

QStringList ScopeBanner::messageLines() const {
    return wrappedLines(m_shownMessage, messageFont(), messageWidth(width()), kMaximumMessageLines);
}

void ScopeBanner::resizeEvent(QResizeEvent* /*event*/) { placeButtons(); }

void ScopeBanner::changeEvent(QEvent* event) {
    // Both changes can alter the button hints and line heights, and with them the cut and the
    // wanted height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        placeButtons();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void ScopeBanner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = colorSchemeOf(this) == ColorScheme::dark;

    // Inset by half a pixel, so the one pixel wide stroke falls on whole pixels inside the widget;
    // the radius shrinks by the same half to stay parallel to the fill's edge.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QColor fill = AppTheme::amber();
    fill.setAlphaF(dark ? 0.12f : 0.09f);
    painter.fillPath(shape, fill);
    QColor stroke = AppTheme::amber();
    stroke.setAlphaF(0.25f);
    QPen pen(stroke, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, kCornerRadius - 0.5, kCornerRadius - 0.5);

    double x = kSidePadding;
    const QString glyph = Symbols::text(scopeBannerConstants(m_kind).symbol);
    const QFont symbol = symbolFont();
    const double symbolWidth = QFontMetricsF(symbol).horizontalAdvance(glyph);
    painter.setFont(symbol);
    painter.setPen(AppTheme::amber());
    painter.drawText(QRectF(x, 0, symbolWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, glyph);
    x += symbolWidth + kSpacing;

    const double textWidth = messageWidth(width());
    const QStringList lines = messageLines();
    // Centres title and message as one block, using the height that heightForWidth() is built on.
    double y = (height() - textHeight(width())) / 2.0;
    const QColor primary = palette().color(QPalette::WindowText);
    painter.setFont(titleFont());
    painter.setPen(primary);
    const double titleHeight = bannerLineHeight(titleFont());
    // The width is clamped at zero for a banner too narrow for its buttons and symbol.
    painter.drawText(QRectF(x, y, std::max(0.0, textWidth), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont()).elidedText(title(), Qt::ElideRight, std::max(0.0, textWidth)));
    y += titleHeight + kTextSpacing;

    QColor secondary = primary;
    secondary.setAlphaF(0.6f);
    painter.setFont(messageFont());
    painter.setPen(secondary);
    const double messageHeight = bannerLineHeight(messageFont());
    for (const QString& line : lines) {
        // Plain text: drawText with a string and flags interprets no markup and no placeholders.
        painter.drawText(QRectF(x, y, std::max(0.0, textWidth), messageHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += messageHeight;
    }
}

} // namespace quorvane::app
