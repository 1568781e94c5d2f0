/*
 * Builds the fixed-size dialog that explains one advisory without acting on it. The constructor
 * stacks header, figures, scrolling details and footer from its own copy of the action, and both
 * buttons run the same dismiss callback. The texts, symbols and cards are small custom-painted
 * widgets that ask for the colour scheme inside their paint events, so a scheme change needs a
 * repaint and no rebuild. Text is measured and painted through one line-breaking routine, which
 * keeps the heights given to the layouts in step with what is drawn.
 */
#include "app/features/sheets/views/advisory_detail_sheet.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/sheet_chrome_views.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/features/shared/views/view_text.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The German wording goes in as both arguments of the lookup, so callers need no separate key;
// rewording a literal here also changes what is looked up.
std::string localized(const char* german) { return QVStrings::text(german, german); }
// The same lookup for wording that arrives with the action at run time instead of standing in the
// code as a literal.
std::string lookedUp(const std::string& text) { return QVStrings::text(text, text); }

// Kept as a tone and turned into a colour only while painting, since the colour depends on the
// scheme at that moment.
enum class DetailTone { primary, secondary };

// A text painted in the scheme the sheet shows at paint time: wrapped over as many lines as it
// needs, or at most `maxLines` with the last one elided.
class SheetText final : public QWidget {
public:
    // A `maxLines` of 0 means no limit. The accessible name holds the full text, so a reader still
    // gets what the last painted line elides.
    SheetText(const std::string& text, QFont font, DetailTone tone, int maxLines, QWidget* parent = nullptr)
        : QWidget(parent), m_text(qs(text)), m_font(std::move(font)), m_tone(tone), m_maxLines(maxLines) {
        // Vertically `Minimum` keeps a layout from going below the hinted height, while
        // horizontally `Preferred` lets the text be squeezed and wrap.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(m_text);
    }

    const QString& text() const noexcept { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Counts the lines that painting would produce at this width and rounds the total up: three
    // lines of 14.5 give 43.5, so 44. An empty text or a width of 0 gives height 0.
    int heightForWidth(int width) const override { return int(std::ceil(double(lines(width).size()) * lineHeight())); }
    // The natural width on one line, rounded up with one spare pixel so rounding can't force a
    // wrap: 123.4 becomes 125. Beyond 600 the hint stays at 600 and its height is that of the
    // wrapped text.
    QSize sizeHint() const override {
        const int width = int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))) + 1;
        return QSize(std::min(width, 600), heightForWidth(std::min(width, 600)));
    }
    // Small on purpose: one line high and 40 wide, so a long text doesn't force its row to its
    // full one-line width.
    QSize minimumSizeHint() const override { return QSize(40, int(std::ceil(lineHeight()))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ColorScheme scheme = colorSchemeOf(this);
        painter.setFont(m_font);
        painter.setPen(m_tone == DetailTone::primary ? primaryForeground(scheme) : secondaryForeground(scheme));
        const QFontMetricsF metrics(m_font);
        double y = 0;
        // Breaks the text again at the current width, so no cached lines can go stale after a
        // resize.
        for (const QString& line : lines(width())) {
            // `drawText` with a point takes the baseline, not the top edge; without the ascent the
            // first line would sit above the widget.
            painter.drawText(QPointF(0, y + metrics.ascent()), line);
            y += lineHeight();
        }
    }

private:
    // Used for both measuring and painting. If the two used different heights, the last line would
    // be clipped or leave a gap.
    double lineHeight() const { return QFontMetricsF(m_font).height(); }

    // Splits the text into the lines that fit `width`, honouring the line limit. Gives no lines
    // for an empty text or a width of 0 or less, so callers need no check of their own.
    std::vector<QString> lines(int width) const {
        std::vector<QString> result;
        if (m_text.isEmpty() || width <= 0) return result;
        const QFontMetricsF metrics(m_font);
        QTextLayout layout(m_text, m_font);
        QTextOption option;
        // Prefers word boundaries but breaks inside a word when it has to, which long paths
        // without spaces need to stay within the width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            // An invalid line means that the whole text has been laid out; this is the normal way
            // out of the loop.
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // True on the last allowed line when text is left after it. With a limit of 2, that is
            // when one line is already stored and the second doesn't reach the end. A text that
            // ends exactly there stays unelided, and a limit of 0 never gets here.
            if (m_maxLines > 0 && int(result.size()) == m_maxLines - 1 &&
                line.textStart() + line.textLength() < m_text.size()) {
                // Elides everything from this line's start to the end of the text. The line alone
                // already fits the width, so eliding only that would show no ellipsis.
                result.push_back(metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width));
                break;
            }
            result.push_back(m_text.mid(line.textStart(), line.textLength()));
        }
        // Closes `beginLayout` on both ways out of the loop, the early stop by the line limit
        // included.
        layout.endLayout();
        return result;
    }

    QString m_text;
    QFont m_font;
    DetailTone m_tone;
    int m_maxLines;
};

// A symbol of the symbol font in a fixed box; an invalid colour is the secondary foreground.
class SymbolView final : public QWidget {
public:
    SymbolView(std::string symbol, int pixels, QColor color, QSize size, QWidget* parent = nullptr)
        : QWidget(parent), m_symbol(std::move(symbol)), m_pixels(pixels), m_color(std::move(color)) {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The fallback colour is looked up at each paint and so follows the scheme; a colour given
        // by the caller is the same in both.
        drawSymbol(painter, QRectF(rect()), m_symbol, m_pixels,
                   m_color.isValid() ? m_color : secondaryForeground(colorSchemeOf(this)));
    }

private:
    std::string m_symbol;
    int m_pixels;
    QColor m_color;
};

// The action's symbol on the amber plate: 42 × 42, corner radius 11, amber at 12 %.
class SymbolPlate final : public QWidget {
public:
    SymbolPlate(std::string symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor plate = AppTheme::amber();
        // Changes only the local copy: the symbol below is drawn in amber without this reduced
        // alpha.
        plate.setAlphaF(0.12f);
        fillRounded(painter, QRectF(rect()), 11, plate);
        drawSymbol(painter, QRectF(rect()), m_symbol, 26, AppTheme::amber());
    }

private:
    std::string m_symbol;
};

// One target: folder symbol, the path hint as stored (monospaced, two lines at most) and its bytes,
// on a card of radius 9.
class TargetRow final : public QWidget {
public:
    TargetRow(const ActionTarget& target, const NumberLocale& locale, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("advisoryTarget"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(9);
        layout->addWidget(new SymbolView("folder", 14, AppTheme::indigo(), QSize(16, 16), this), 0, Qt::AlignVCenter);
        const QFont mono = monospaceFont(TypeScale::note);
        // Takes the width that the icon and the size leave over, through its stretch of 1; a path
        // longer than two lines ends in an ellipsis.
        m_path = new SheetText(shownPath(target.pathHint), mono, DetailTone::primary, 2, this);
        m_path->setObjectName(QStringLiteral("targetPath"));
        layout->addWidget(m_path, 1, Qt::AlignVCenter);
        auto* bytes = new SheetText(formatBytes(target.logicalBytes, locale), fontFor(TextRole::sheetEmphasis),
                                    DetailTone::primary, 1, this);
        // Pins the figure to its natural size, so a long path wraps or elides instead of squeezing
        // the number. The size is taken once, which is enough because the text is not changed
        // later.
        bytes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        bytes->setFixedSize(bytes->sizeHint());
        layout->addWidget(bytes, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        fillRounded(painter, QRectF(rect()), 9, sheetCardFill(colorSchemeOf(this)));
    }

private:
    SheetText* m_path = nullptr;
};

// Asks the sheet's own static function for its fill, so the band and anyone else calling
// `footerFill` get the same colour.
class Footer final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), AdvisoryDetailSheet::footerFill(colorSchemeOf(this)));
    }
};

// One step as a row: a check symbol beside the title over the detail. Both texts wrap without a
// limit, so the row grows with them; the symbol is aligned to the top and stays by the title's
// first line.
QWidget* stepRow(const ActionPlanStep& step, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("advisoryStep"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* check = new SymbolView("checkmark.circle", 14, AppTheme::teal(), QSize(16, 17), row);
    check->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(check, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(
        new SheetText(lookedUp(step.title), fontFor(TextRole::sheetRowTitle), DetailTone::primary, 0, row));
    column->addWidget(
        new SheetText(lookedUp(step.detail), fontFor(TextRole::sheetFinePrint), DetailTone::secondary, 0, row));
    layout->addLayout(column, 1);
    return row;
}

} // namespace

QColor AdvisoryDetailSheet::footerFill(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.088f, 0.088f, 0.088f) : QColor(Qt::white);
}

// `action` is moved into the member first, so everything below has to read `m_action`; the
// parameter no longer holds the data.
AdvisoryDetailSheet::AdvisoryDetailSheet(NextBestAction action, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_action(std::move(action)) {
    setObjectName(QStringLiteral("advisoryDetailSheet"));
    setFixedSize(kWidth, kHeight);
    // Read once and passed on, so the figures and the target sizes follow the same number format.
    const NumberLocale locale = NumberLocale::current();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: the plate, the title over the whole summary, the close control.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 22, 22, 22);
    header->setSpacing(14);
    header->addWidget(new SymbolPlate(m_action.systemImage, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    // The lookup comes first because the stored wording is what it searches by; `shownLine` then
    // works on the result.
    auto* title = new SheetText(shownLine(lookedUp(m_action.title)), fontFor(TypeScale::title.demiBold()),
                                DetailTone::primary, 0, this);
    title->setObjectName(QStringLiteral("advisoryTitle"));
    titles->addWidget(title);
    auto* summary = new SheetText(shownLine(lookedUp(m_action.summary)), fontFor(TextRole::sheetBody),
                                  DetailTone::secondary, 0, this);
    summary->setObjectName(QStringLiteral("advisorySummary"));
    titles->addWidget(summary);
    header->addLayout(titles, 1);
    m_close = new SheetCloseButton(this);
    header->addWidget(m_close, 0, Qt::AlignTop);
    root->addLayout(header);

    // Figures.
    auto* figures = new QHBoxLayout;
    figures->setContentsMargins(22, 0, 22, 0);
    figures->setSpacing(10);
    figures->addWidget(new PlanMetric(QStringLiteral("Betroffene Daten"),
                                      qs(formatBytes(m_action.savingsExpectedBytes, locale)), this));
    figures->addWidget(
        new PlanMetric(QStringLiteral("Elemente"), qs(locale.integer(m_action.affectedItems, true)), this));
    figures->addWidget(new PlanMetric(QStringLiteral("Nächster Schritt"), qs(m_action.method), this));
    root->addLayout(figures);

    // Details: only this part scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("advisoryDetails"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width. With the horizontal bar off, the texts wrap to that
    // width and only the height can overflow.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because `setWidget` below hands it to the scroll area, which then owns
    // it.
    auto* details = new QWidget;
    details->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(10);
    auto* stepsHeading = new SheetText(localized("So lässt sich der Hinweis einordnen"),
                                       fontFor(TextRole::sheetSectionTitle), DetailTone::primary, 1, details);
    stepsHeading->setObjectName(QStringLiteral("stepsHeading"));
    steps->addWidget(stepsHeading);
    for (const ActionPlanStep& step : m_action.steps) steps->addWidget(stepRow(step, details));
    column->addLayout(steps);
    // Without targets the heading is left out as well, so no empty section appears.
    if (!m_action.targets.empty()) {
        auto* targets = new QVBoxLayout;
        targets->setSpacing(9);
        auto* targetsHeading = new SheetText(localized("Betroffene Orte"), fontFor(TextRole::sheetSectionTitle),
                                             DetailTone::primary, 1, details);
        targetsHeading->setObjectName(QStringLiteral("targetsHeading"));
        targets->addWidget(targetsHeading);
        for (const ActionTarget& target : m_action.targets) targets->addWidget(new TargetRow(target, locale, details));
        column->addLayout(targets);
    }
    // Takes up spare height below short content, which otherwise would be spread among the rows.
    column->addStretch(1);
    scroll->setWidget(details);
    // setWidget turns the content's fill on; the sheet's ground shows through instead.
    details->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // The only part of the root layout with a stretch, so it gets the height that header, figures
    // and footer leave.
    root->addWidget(scroll, 1);

    // Footer: the standing note and "Schließen", the dialog's default, so Return closes the sheet.
    m_footer = new Footer(this);
    m_footer->setObjectName(QStringLiteral("advisoryFooter"));
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(18, 18, 18, 18);
    footer->setSpacing(6);
    // The invalid colour is deliberate: it selects the scheme-dependent secondary foreground.
    footer->addWidget(new SymbolView("hand.raised.fill", 12, QColor(), QSize(14, 14), m_footer), 0, Qt::AlignVCenter);
    footer->addWidget(new SheetText(localized("Hinweise führen niemals automatisch eine Bereinigung aus."),
                                    fontFor(TextRole::sheetFinePrint), DetailTone::secondary, 1, m_footer),
                      1, Qt::AlignVCenter);
    m_done = new SheetButton(qs(localized("Schließen")), SheetButton::Style::prominent, m_footer);
    m_done->setObjectName(QStringLiteral("advisoryDoneButton"));
    m_done->setTint(AppTheme::indigo());
    m_done->setDefault(true);
    footer->addWidget(m_done);
    root->addWidget(m_footer);

    // The sheet doesn't close itself; that is up to the callback. Each button holds its own copy,
    // and the check matters because calling an empty `std::function` throws.
    connect(m_close, &QAbstractButton::clicked, this, [dismiss] {
        if (dismiss) dismiss();
    });
    connect(m_done, &QAbstractButton::clicked, this, [dismiss] {
        if (dismiss) dismiss();
    });
}

// Paints the ground that shows through the scroll area and its content, whose own fills are turned
// off.
void AdvisoryDetailSheet::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), sheetBackground(colorSchemeOf(this)));
}

// Copies the action and the callback, so the sheet doesn't depend on the request afterwards. The
// widget is created without a parent, which leaves its ownership to the caller.
QWidget* makeAdvisoryDetailSheet(const SheetRequest& request) {
    if (!request.action) return nullptr;
    return new AdvisoryDetailSheet(*request.action, request.dismiss);
}

} // namespace quorvane::app
