/*
 * Builds the fixed-size dialog that lists the new features of one release. The factory unpacks the
 * release from the request, and the constructor stacks header, rule, scrolling rows and footer,
 * turning each highlight into one row. The highlights are read only during construction;
 * afterwards the child widgets hold what is shown. Two clicks lead out of the sheet: the link
 * hands its address to the desktop services, and the done button runs the dismiss callback.
 */
#include "app/features/sheets/views/whats_new_sheet.h"

#include <cmath>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/flattened_color.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/ai_sheet_parts.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/features/shared/views/view_text.h"
#include "app/services/desktop_services.h"
#include "app/services/system_desktop_services.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

using ai_detail::Tone;
using ai_detail::ToneLabel;

// The German text is passed as both arguments of the lookup; this serves the fixed labels as well
// as the titles and details that come with a release.
std::string whatsNewText(const std::string& german) { return QVStrings::text(german, german); }

// Shared set-up for the sheet's texts. Word wrap lets a label grow in height at a given width, and
// the top alignment keeps its first line in place when it gets more room than it needs.
ToneLabel* whatsNewLabel(const std::string& text, const TextStyle& style, Tone tone, QWidget* parent) {
    auto* label = new ToneLabel(style, tone, parent);
    label->setText(qs(text));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A band painted in one scheme-dependent colour (the rule, the footer).
class WhatsNewBand final : public QWidget {
public:
    // Takes a function instead of a colour, so the fill is worked out at each paint for the scheme
    // then in force. A plain function pointer suffices because the fills are static members.
    WhatsNewBand(QColor (*fill)(ColorScheme), QWidget* parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The sheet's ground is known: its opaque equivalent paints the same colour.
        const ColorScheme scheme = colorSchemeOf(this);
        // The ground used here has to be the one `WhatsNewSheet::paintEvent` fills with. If only
        // one of them changed, a translucent fill would come out in a different shade.
        const QColor fill = flattenedOnto(m_fill(scheme), sheetBackground(scheme));
        painter.fillRect(rect(), fill);
    }

private:
    QColor (*m_fill)(ColorScheme);
};

// The release-notes link: its title in indigo at 11 pt, no frame.
class WhatsNewLinkButton final : public QAbstractButton {
public:
    // `TabFocus` makes the link reachable by keyboard while a mouse click doesn't move the focus
    // to it. The fixed policy holds it at its hinted size, so the clickable area doesn't stretch
    // across the footer.
    WhatsNewLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measures with the font that `paintEvent` sets; the two must change together or the title
    // gets clipped. A title of 130.2 × 14.5 gives 133 × 19, with the spare pixels added after
    // rounding up.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(fontFor(TextRole::sheetBody));
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QColor colour = AppTheme::indigo();
        // Fading the colour is the only feedback for a press, as there is no frame to change.
        if (isDown()) colour.setAlphaF(0.6f);
        painter.setFont(fontFor(TextRole::sheetBody));
        painter.setPen(colour);
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
        // Marks keyboard focus with an underline in the pen set above. At a height of 19 it runs
        // at 17.5, inside the widget's lower edge.
        if (hasFocus()) painter.drawLine(QPointF(0, height() - 1.5), QPointF(width(), height() - 1.5));
    }
};

// One highlight as a row: the symbol, then the title over the detail. The text column has the
// stretch, so it takes the remaining width and wraps within it.
QWidget* whatsNewRow(const UpdateManifest::Highlight& highlight, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("whatsNewRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // A highlight without a symbol gets a filled circle, so its row still has a mark.
    auto* symbol = ToneLabel::symbol(highlight.symbol.value_or("circle.fill"), 15, QFont::Normal, Tone::indigo, row);
    symbol->setObjectName(QStringLiteral("whatsNewSymbol"));
    // The same width for each symbol, whatever its shape, so the titles line up from row to row.
    symbol->setFixedWidth(22);
    symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = whatsNewLabel(whatsNewText(highlight.title), TextRole::sheetHeading, Tone::primary, row);
    title->setObjectName(QStringLiteral("whatsNewTitle"));
    column->addWidget(title);
    auto* detail = whatsNewLabel(whatsNewText(highlight.detail), TextRole::sheetBody, Tone::secondary, row);
    detail->setObjectName(QStringLiteral("whatsNewDetail"));
    column->addWidget(detail);
    layout->addLayout(column, 1);
    return row;
}

} // namespace

// Handed to the footer band as a function pointer, so it must stay static and keep this signature;
// the same goes for `ruleFill`.
QColor WhatsNewSheet::footerFill(ColorScheme scheme) { return sheetCardFill(scheme); }

// The window's own rule under its header.
QColor WhatsNewSheet::ruleFill(ColorScheme scheme) { return windowRuleColor(scheme); }

// `dismiss` and the address are copied into the click handlers, but `desktop` is kept as a bare
// pointer and has to outlive the sheet.
WhatsNewSheet::WhatsNewSheet(std::string version, std::vector<UpdateManifest::Highlight> highlights,
                             std::optional<std::string> releaseNotesURL, std::function<void()> dismiss,
                             DesktopServices* desktop, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("whatsNewSheet"));
    setFixedSize(kWidth, kHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("whatsNewHeader"));
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(22, 22, 22, 22);
    header->setSpacing(4);
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(ToneLabel::symbol("sparkles", 18, QFont::DemiBold, Tone::primary, m_header), 0, Qt::AlignVCenter);
    auto* title = whatsNewLabel(QVStrings::format("update.whats_new.title", "Neu in Version %@", {version}),
                                TextRole::sheetTitle, Tone::primary, m_header);
    title->setObjectName(QStringLiteral("whatsNewHeading"));
    label->addWidget(title, 1, Qt::AlignVCenter);
    header->addLayout(label);
    auto* subtitle = whatsNewLabel(whatsNewText("Diese Funktionen sind seit deiner letzten Version dazugekommen."),
                                   TextRole::sheetSubtitle, Tone::secondary, m_header);
    subtitle->setObjectName(QStringLiteral("whatsNewSubtitle"));
    header->addWidget(subtitle);
    root->addWidget(m_header);

    m_rule = new WhatsNewBand(&WhatsNewSheet::ruleFill, this);
    m_rule->setObjectName(QStringLiteral("whatsNewRule"));
    m_rule->setFixedHeight(1);
    root->addWidget(m_rule);

    m_rows = new QScrollArea(this);
    m_rows->setObjectName(QStringLiteral("whatsNewRows"));
    m_rows->setFrameShape(QFrame::NoFrame);
    // Fits the list to the viewport's width, so long details wrap and only vertical scrolling is
    // needed.
    m_rows->setWidgetResizable(true);
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rows->setFocusPolicy(Qt::NoFocus);
    m_rows->viewport()->setAutoFillBackground(false);
    // Has no parent yet; `setWidget` passes it to the scroll area, which owns it from then on.
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    // Two highlights with one title are two rows: rows follow the list, not the titles.
    for (const UpdateManifest::Highlight& highlight : highlights) column->addWidget(whatsNewRow(highlight, list));
    // Keeps a short list at the top by taking the spare height; with no highlights it is all the
    // list contains.
    column->addStretch(1);
    m_rows->setWidget(list);
    // setWidget turns the content's fill on; the sheet's ground shows through instead.
    list->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    // Its stretch gives the rows the height left by the header, the one-pixel rule and the footer.
    root->addWidget(m_rows, 1);

    m_footer = new WhatsNewBand(&WhatsNewSheet::footerFill, this);
    m_footer->setObjectName(QStringLiteral("whatsNewFooter"));
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(18, 18, 18, 18);
    // Without an address no button is made and `m_link` stays null, so users of `notesLink()` have
    // to check it.
    if (releaseNotesURL) {
        m_link = new WhatsNewLinkButton(qs(whatsNewText("Vollständige Änderungsliste")), m_footer);
        m_link->setObjectName(QStringLiteral("whatsNewNotesLink"));
        connect(m_link, &QAbstractButton::clicked, this, [desktop, url = *releaseNotesURL] {
            if (desktop) desktop->openWebURL(url);
        });
        footer->addWidget(m_link, 0, Qt::AlignVCenter);
    }
    // Holds the done button at the right edge whether or not the link is there.
    footer->addStretch(1);
    m_done = new SheetButton(qs(whatsNewText("Fertig")), SheetButton::Style::prominent, m_footer);
    m_done->setObjectName(QStringLiteral("whatsNewDoneButton"));
    m_done->setTint(AppTheme::indigo());
    m_done->setDefault(true);
    footer->addWidget(m_done, 0, Qt::AlignVCenter);
    root->addWidget(m_footer);
    // Closing is left to the callback. An empty one is skipped, since calling it would throw.
    connect(m_done, &QAbstractButton::clicked, this, [dismiss] {
        if (dismiss) dismiss();
    });
}

// Fills the ground behind the header and the rows, which have no fill of their own here.
void WhatsNewSheet::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), sheetBackground(colorSchemeOf(this)));
}

// Gives null when the request carries no release, so callers must check. The sheet has no parent,
// which leaves its ownership to the caller.
QWidget* makeWhatsNewSheet(const SheetRequest& request) {
    if (!request.release) return nullptr;
    const UpdateManifest::Release& release = *request.release;
    // A release without a highlight list is treated as one with an empty list: the sheet still
    // opens, with its header and footer but no rows.
    return new WhatsNewSheet(release.version, release.highlights.value_or(std::vector<UpdateManifest::Highlight>{}),
                             release.releaseNotesURL, request.dismiss, &systemDesktopServices());
}

} // namespace quorvane::app
