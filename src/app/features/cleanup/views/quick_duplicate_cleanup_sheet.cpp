/*
 * Shows the sheet in which duplicate groups are chosen, each with a copy to keep and a method, and
 * then cleaned up after a confirmation. The state object holds the choices: the widgets pass input
 * to it, and its changed signal runs refresh, which rewrites header, rows and footer from it. Rows
 * reach the delegate through the list model, and one geometry computed from the item's rectangle
 * serves painting, tooltips, clicks and the focus ring, so these agree. The run takes a fixed
 * path: a button asks the state to prepare, refresh opens the confirmation when the state's flag
 * is up, and confirming executes the prepared batch. Parts must be created, laid out and bound
 * before the first refresh, which writes to them all.
 */
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/cleanup_text.h"
#include "app/features/cleanup/sheet_field_layout.h"
#include "app/features/cleanup/views/plan_confirmation.h"
#include "app/features/cleanup/views/quick_cleanup_sheet_metrics.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/row_list.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/features/shared/views/view_text.h"
#include "app/state/action_selection.h"
#include "app/state/scan_session.h"
#include "app/state/workspace_services.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

// The quick sheet's state names its flag otherwise, and its "Abbrechen" drops the prepared batch.
template <>
struct PlanConfirmationFlag<QuickCleanupSheetState> {
    // openPlanConfirmation asks this before it cancels. Confirming lowers the flag through close
    // first, so a closing callback that comes afterwards finds it down and leaves the prepared
    // batch alone.
    static bool shows(const QuickCleanupSheetState& state) { return state.showsConfirmation(); }
    static void cancel(QuickCleanupSheetState& state) { state.cancelConfirmation(); }
    // Lowers the flag without dropping the batch, which executePreparedBatch needs right
    // afterwards; going through cancelConfirmation here would take it away.
    static void close(QuickCleanupSheetState& state) { state.setShowsConfirmation(false); }
};

namespace {

// White on dark and black on light, at a low opacity, so the rule tints whatever background lies
// under it instead of needing a colour of its own for each surface.
QColor ruleColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, kQuickRuleDarkAlpha)
                                       : QColor::fromRgbF(0, 0, 0, kQuickRuleLightAlpha);
}

// Ascent plus descent as a fraction, without leading. Row height, text blocks and piece rectangles
// are all built from this one measure, so lines stacked by it fill exactly the height reserved for
// them.
double lineHeightOf(const QFont& font) { return QFontMetricsF(font).height(); }

// These fonts serve both measuring and painting. A line is elided against the same font it is
// drawn in; a different font in one of the two places would make fitted text overrun its
// rectangle.
QFont groupFont() { return fontFor(TextRole::sheetRowTitle); }
QFont countFont() { return fontFor(TextRole::sheetCaption); }
QFont keeperFont() { return fontFor(TypeScale::caption.medium()); }
QFont methodFont() { return fontFor(TextRole::sheetEmphasis); }
QFont savingsFont() { return fontFor(TextRole::sheetRowTitle); }

// The row's content height: the taller of a two-line name over the count line, and the fields.
double rowContentHeight() {
    return std::max(kQuickRowMinimumContent,
                    kQuickNameLines * lineHeightOf(groupFont()) + kQuickNameCountGap + lineHeightOf(countFont()));
}

// Draws the fill and outline of a picker; symbol, text and chevron are painted over it afterwards
// by paintQuickRow.
void paintQuickField(QPainter& painter, const QRectF& box, const QuickCleanupRowContent& r) {
    // A pen one wide is centred on its path, so the path runs half a unit inside: the outline then
    // covers the box's outermost unit and stays within the box.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    fillRounded(painter, inner, kQuickFieldRadius, r.fieldFill);
    painter.setPen(QPen(r.fieldOutline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, kQuickFieldRadius, kQuickFieldRadius);
}

// The text arrives already elided and its rectangle already placed by QuickCleanupRowText::make,
// so nothing is wrapped or measured here. The painter keeps the font and pen it is given; each
// caller passes both again.
void drawPiece(QPainter& painter, const QuickCleanupRowText::Piece& piece, const QFont& font, const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(piece.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
}

// Paints one row from a geometry and a content that hold all decisions about place, colour and
// symbol. The caller sets the antialiasing hints and saves the painter, as font, pen and brush are
// left changed.
void paintQuickRow(QPainter& painter, const QuickCleanupRowGeometry& g, const QuickCleanupRowContent& r,
                   ColorScheme scheme) {
    const QColor primary = primaryForeground(scheme);
    const QColor secondary = secondaryForeground(scheme);
    const QuickCleanupRowText text = QuickCleanupRowText::make(g, r);
    // Applies to everything painted until the reset at the end, so card, fields, symbols and text
    // of a row fade together.
    painter.setOpacity(r.opacity);
    fillRounded(painter, g.card, kQuickCardRadius, r.fill);
    drawSymbol(painter, g.checkbox, r.checkboxSymbol, kQuickCheckboxPixels, r.checkboxColor);

    // The group: name in at most two lines over the count line.
    for (std::size_t i = 0; i < text.group.size(); ++i) {
        // The last piece is the count line: make appends it after the name's lines. With an empty
        // name it is the sole piece, and still gets the count line's font and colour.
        const bool count = i + 1 == text.group.size();
        drawPiece(painter, text.group[i], count ? countFont() : groupFont(), count ? secondary : primary);
    }

    // The keeper field: shield, path in at most two lines, chevron.
    paintQuickField(painter, g.keeper, r);
    // The same layout call with the same metrics as in QuickCleanupRowText::make, so the shield
    // and the chevron stand on either side of the text area the path was fitted to.
    const SheetFieldLayout keeperField = sheetFieldLayout(g.keeper, kQuickRowFieldMetrics);
    drawSymbol(painter, keeperField.symbol, "checkmark.shield", kQuickFieldSymbolPixels, AppTheme::teal());
    for (const QuickCleanupRowText::Piece& line : text.keeper) drawPiece(painter, line, keeperFont(), primary);
    drawSymbol(painter, keeperField.chevron, "chevron.down", kQuickChevronPixels, secondary);

    // The method field: symbol, title on one line, chevron.
    paintQuickField(painter, g.method, r);
    const SheetFieldLayout methodField = sheetFieldLayout(g.method, kQuickRowFieldMetrics);
    drawSymbol(painter, methodField.symbol, r.methodSymbol, kQuickFieldSymbolPixels, r.methodColor);
    drawPiece(painter, text.method, methodFont(), primary);
    drawSymbol(painter, methodField.chevron, "chevron.down", kQuickChevronPixels, secondary);

    drawPiece(painter, text.savings, savingsFont(), primary);
    painter.setOpacity(1.0);
}

// Renders a symbol into a small pixmap, since a menu action takes an icon and cannot call
// drawSymbol itself. The ink is baked in, so an icon belongs to the palette it was made under.
QIcon menuIcon(const std::string& symbol, const QColor& ink) {
    QPixmap glyph(kQuickMenuIcon, kQuickMenuIcon);
    // A new pixmap's content is undefined until it is filled; transparency lets the menu's own
    // background and highlight show around the glyph.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    drawSymbol(painter, QRectF(0, 0, kQuickMenuIcon, kQuickMenuIcon), symbol, kQuickMenuIconPixels, ink);
    // Painting must have ended before the pixmap is copied into the icon, as a pixmap should not
    // be shared while a painter is still active on it.
    painter.end();
    return QIcon(glyph);
}

} // namespace

// The header: title and subtitle at the left, the selection's figures and the close button at the right.
class QuickCleanupHeader final : public QWidget {
public:
    // Builds the labels without any text; set fills them from the state. The left side takes the
    // spare width, so the figures and the close button stay at the right edge.
    explicit QuickCleanupHeader(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kQuickHeaderPadding, kQuickHeaderPadding, kQuickHeaderPadding, kQuickHeaderPadding);
        row->setSpacing(kQuickHeaderSpacing);
        auto* left = new QVBoxLayout;
        left->setSpacing(kQuickHeaderLineGap);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(kQuickTitleSymbolGap);
        m_symbol = new SymbolMark(kQuickTitleSymbol, this);
        m_title = sheetLabel(this, TextRole::sheetTitle, false);
        titleRow->addWidget(m_symbol, 0, Qt::AlignVCenter);
        titleRow->addWidget(m_title, 1);
        left->addLayout(titleRow);
        m_subtitle = sheetLabel(this, TextRole::sheetSubtitle);
        left->addWidget(m_subtitle);
        row->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        right->setSpacing(kQuickHeaderLineGap);
        m_counts = sheetLabel(this, TextRole::sheetRowTitle, false);
        m_counts->setAlignment(Qt::AlignRight);
        m_bytes = sheetLabel(this, TextRole::sheetNote, false);
        m_bytes->setAlignment(Qt::AlignRight);
        right->addWidget(m_counts);
        right->addWidget(m_bytes);
        right->addStretch(1);
        row->addLayout(right);
        m_close = new SheetCloseButton(this);
        row->addWidget(m_close, 0, Qt::AlignTop);
        // A fixed height leaves the sheet's spare height to the list.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Rewrites all texts and colours on each refresh, so a new language text, palette or selection
    // needs no separate path. With 2 of 5 groups selected the counts read "2 von 5 Gruppen", and
    // with 1 of 1 "1 von 1 Gruppe".
    void set(const QuickCleanupSheetState& state, ColorScheme scheme) {
        m_symbol->set("square.on.square", primaryForeground(scheme));
        m_title->setText(qs(cleanupText("Duplikate bereinigen")));
        m_subtitle->setText(qs(quickCleanupSubtitle(state.actions())));
        setForeground(m_subtitle, secondaryForeground(scheme));
        // The noun follows the number of groups, which the form shows second.
        m_counts->setText(qs(groupedCountText("groups.progress", std::int64_t(state.actions().size()),
                                              "%2$@ von %1$@ Gruppe", "%2$@ von %1$@ Gruppen",
                                              {groupedCount(std::int64_t(state.selectedActions().size()))})));
        // Named by the basis the figures are on, as the band names its sum.
        bool logical = true;
        // One selected action on another basis is enough to turn the whole sum into expected
        // savings. An empty selection never enters the loop and so keeps the wording for logical
        // overlap.
        for (const NextBestAction& action : state.selectedActions()) {
            logical = logical && action.savingsBasis == SavingsBasis::logicalOverlap;
        }
        // The basis changes the wording alone: both branches format the same selected byte count.
        m_bytes->setText(qs(logical ? QVStrings::format("bytes.logical_overlap", "%@ logische Überschneidung",
                                                        {formatBytes(state.selectedExpectedBytes())})
                                    : QVStrings::format("bytes.expected_savings", "%@ erwartete Einsparung",
                                                        {formatBytes(state.selectedExpectedBytes())})));
        setForeground(m_bytes, AppTheme::teal());
        m_close->setAccessibleName(qs(cleanupText("Schließen")));
    }

    SheetCloseButton* close() const { return m_close; }
    QString counts() const { return m_counts->text(); }

private:
    SymbolMark* m_symbol;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_counts;
    QLabel* m_bytes;
    SheetCloseButton* m_close;
};

// The column header's select-all control: a symbol button.
class SelectAllButton final : public QAbstractButton {
public:
    explicit SelectAllButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a click does not focus it, so selecting all with the mouse
        // leaves the keyboard where it was, for example on a field of the list.
        setFocusPolicy(Qt::TabFocus);
    }
    // The tooltip and the accessible name say what a click will do, while the symbol shows how
    // things stand: with all groups selected the box is filled and the tooltip offers to deselect.
    void setAll(bool all) {
        m_all = all;
        setToolTip(qs(cleanupText(all ? "Alle abwählen" : "Alle auswählen")));
        setAccessibleName(qs(cleanupText(all ? "Alle Duplikatgruppen abwählen" : "Alle Duplikatgruppen auswählen")));
        update();
    }
    std::string symbol() const { return m_all ? "checkmark.square.fill" : "square.dashed"; }
    // The table header places the button by hand from this size, as it has no layout that would do
    // so.
    QSize sizeHint() const override { return {kQuickSelectAllBox, kQuickSelectAllBox}; }

protected:
    // QAbstractButton draws nothing itself, so both the symbol and the sign of keyboard focus are
    // painted here. The ring is inset by half a unit so that its one-wide pen stays inside the
    // widget.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        drawSymbol(painter, QRectF(rect()), symbol(), kQuickSelectAllPixels, AppTheme::indigo());
        if (hasFocus()) {
            painter.setPen(QPen(AppTheme::indigo(), 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kQuickSelectAllRadius,
                                    kQuickSelectAllRadius);
        }
    }

private:
    bool m_all = false;
};

// The column titles over the rows; the columns follow the list's viewport width.
class QuickCleanupTableHeader final : public QWidget {
public:
    // The header has no layout: its titles are painted and its button is placed by place, both
    // from the same column calculation, so they move together when the width changes.
    explicit QuickCleanupTableHeader(QWidget* parent) : QWidget(parent) {
        m_selectAll = new SelectAllButton(this);
        setFixedHeight(kQuickTableHeaderHeight);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Takes the width of the list's viewport, which is narrower than this widget when a scroll bar
    // shows. The button has to be moved and the titles repainted, since no resize of this widget
    // need come with the change.
    void setContentWidth(int width) {
        m_contentWidth = width;
        place();
        update();
    }
    SelectAllButton* selectAll() const { return m_selectAll; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(fontFor(TypeScale::caption.bold()));
        painter.setPen(secondaryForeground(colorSchemeOf(this)));
        // Asked for anew at each paint with the width that place uses too, so the titles and the
        // select-all button come from one set of columns.
        const auto c = QuickCleanupColumns::titles(contentWidth());
        const auto title = [&](const QuickCleanupColumns::Column& column, const char* text, Qt::Alignment align) {
            painter.drawText(QRectF(column.left, 0, column.width, height()), int(align | Qt::AlignVCenter),
                             qs(cleanupText(text)));
        };
        title(c.group, "DUPLIKATGRUPPE", Qt::AlignLeft);
        title(c.keeper, "KANONISCHE KOPIE", Qt::AlignLeft);
        title(c.method, "METHODE", Qt::AlignLeft);
        title(c.savings, "POTENZIAL", Qt::AlignRight);
    }

private:
    // Until a positive width has been handed in, the widget's own width stands in for it, so the
    // first layout pass already has columns to work with.
    double contentWidth() const { return m_contentWidth > 0 ? m_contentWidth : width(); }
    void place() {
        const auto c = QuickCleanupColumns::titles(contentWidth());
        const QSize size = m_selectAll->sizeHint();
        // Centres the button in the selection column and in the header's height: with a height of
        // 36 and a button of 22 its top lies at (36 - 22) / 2 = 7.
        m_selectAll->setGeometry(int(c.selection.left + (c.selection.width - size.width()) / 2),
                                 (height() - size.height()) / 2, size.width(), size.height());
    }
    SelectAllButton* m_selectAll;
    int m_contentWidth = 0;
};

// A one-point rule across the sheet.
class QuickCleanupRule final : public QWidget {
public:
    explicit QuickCleanupRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    // The temporary painter is destroyed at the end of the statement, which ends the painting
    // before the event handler returns.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ruleColor(colorSchemeOf(this))); }
};

// Rows.

namespace {

// The lines a text wraps to in `width`: at word boundaries, and within a word too long for a line.
QStringList wrappedLines(const QString& text, const QFont& font, double width) {
    // Lays the text out with Qt's line breaker and keeps just the lines' strings, so the number of
    // lines can be checked before anything is placed or painted.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // createLine gives an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where the line breaks, so it must be set before the line's start and
        // length are read.
        line.setLineWidth(width);
        // A line that breaks at a space includes that space; trimming it keeps the measured width
        // of the piece to the visible text.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Makes the rectangle as wide as the text, rounded up so that the last glyph is not cut, but no
// wider than the room given. Text 83.2 wide gets 84 in a column of 200 and 60 in a column of 60. A
// negative room gives a width of 0.
QuickCleanupRowText::Piece piece(const QString& text, const QFont& font, double left, double top, double width) {
    const double shown = std::min(width, std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    return {text, QRectF(left, top, std::max(0.0, shown), lineHeightOf(font))};
}

} // namespace

// Returns at most the given number of lines, each fitted to the width. The result is empty without
// text, without lines or without a positive width; the negated comparison also catches a width
// that is not a number.
QStringList quickCleanupFittedLines(const QString& text, const QFont& font, double width, int lines) {
    if (!(width > 0) || lines < 1 || text.isEmpty()) return {};
    const QFontMetricsF metrics(font);
    const QStringList whole = wrappedLines(text, font, width);
    if (whole.size() <= lines) return whole;
    // Elided in its middle to what the lines hold: a file's start and its extension stay. Line
    // breaks waste some of each line, so the budget shrinks until the wrapped text fits.
    const double step = std::max(1.0, metrics.averageCharWidth());
    // For a width of 200, two lines and an average character of 6, the text is elided to 400, then
    // 394, then 388, until it wraps to two lines. The step is at least 1, so the loop ends even
    // with a tiny font.
    for (double budget = width * lines; budget > 0; budget -= step) {
        const QStringList elided = wrappedLines(metrics.elidedText(text, Qt::ElideMiddle, budget), font, width);
        if (elided.size() <= lines) return elided;
    }
    // Reached when no budget gave few enough lines: a single line elided to the width itself,
    // which is within the limit since at least one line was asked for.
    return {metrics.elidedText(text, Qt::ElideMiddle, width)};
}

// Turns a row's content into finished lines with rectangles, in the coordinates of the geometry
// passed in. Painting then only draws them, and what is visible of a text can be read from the
// result without a painter.
QuickCleanupRowText QuickCleanupRowText::make(const QuickCleanupRowGeometry& g, const QuickCleanupRowContent& r) {
    QuickCleanupRowText out;
    // The group: the name's lines over the count line, centred as a block.
    const QFont name = groupFont();
    const QFont count = countFont();
    const QStringList names = quickCleanupFittedLines(qs(r.groupName), name, g.group.width(), kQuickNameLines);
    // With name lines of 17, a gap of 3 and a count line of 14, a two-line name gives 51 and a
    // one-line name 34. Around a centre at 100 the block starts at 74.5 or at 83, so a short name
    // does not leave the count line hanging low.
    const double block = double(names.size()) * lineHeightOf(name) + kQuickNameCountGap + lineHeightOf(count);
    double y = g.group.center().y() - block / 2;
    for (const QString& line : names) {
        out.group.push_back(piece(line, name, g.group.left(), y, g.group.width()));
        y += lineHeightOf(name);
    }
    // After the loop y is the bottom of the last name line, so the gap is added here once.
    // paintQuickRow relies on this piece being the last of the group.
    out.group.push_back(piece(QFontMetricsF(count).elidedText(qs(r.countLine), Qt::ElideRight, g.group.width()), count,
                              g.group.left(), y + kQuickNameCountGap, g.group.width()));

    // The keeper's path inside its field, centred.
    const SheetFieldLayout keeperField = sheetFieldLayout(g.keeper, kQuickRowFieldMetrics);
    out.keeperText = keeperField.text;
    const QFont keeper = keeperFont();
    const QStringList paths =
        quickCleanupFittedLines(qs(r.selectedKeeperPath), keeper, keeperField.text.width(), kQuickKeeperPathLines);
    // Centred by the number of lines the path really took, so a path of one line sits in the
    // middle of a field sized for two.
    y = keeperField.text.center().y() - double(paths.size()) * lineHeightOf(keeper) / 2;
    for (const QString& line : paths) {
        out.keeper.push_back(piece(line, keeper, keeperField.text.left(), y, keeperField.text.width()));
        y += lineHeightOf(keeper);
    }

    const SheetFieldLayout methodField = sheetFieldLayout(g.method, kQuickRowFieldMetrics);
    out.methodText = methodField.text;
    const QFont method = methodFont();
    // One line, cut at its end instead of its middle, and centred in the field by its own line
    // height.
    out.method = piece(QFontMetricsF(method).elidedText(qs(r.methodTitle), Qt::ElideRight, methodField.text.width()),
                       method, methodField.text.left(), methodField.text.center().y() - lineHeightOf(method) / 2,
                       methodField.text.width());

    // The savings, right-aligned in their column.
    const QFont savings = savingsFont();
    out.savings = piece(QFontMetricsF(savings).elidedText(qs(r.savings), Qt::ElideRight, g.savings.width()), savings,
                        g.savings.left(), g.savings.center().y() - lineHeightOf(savings) / 2, g.savings.width());
    // piece starts at the column's left edge with the text's own width; moving the right edge
    // shifts it without resizing. In a column from 800 to 900 a text 60 wide goes from 800-860 to
    // 840-900.
    out.savings.rect.moveRight(g.savings.right());
    return out;
}

// The card plus the gap below it. The gap belongs to the item and not to the list's spacing, so
// the last row carries one as well.
double QuickCleanupRowGeometry::itemHeight() {
    return rowContentHeight() + 2 * QuickCleanupColumns::kRowPadding + kQuickRowSpacing;
}

// Places a row's parts inside an item's rectangle. All vertical places follow from the card's
// centre, and the results have the item's own coordinates: pass a viewport rectangle and the parts
// can be compared with mouse positions.
QuickCleanupRowGeometry QuickCleanupRowGeometry::make(const QRectF& item) {
    QuickCleanupRowGeometry g;
    // The card's height comes from the fonts and not from the item's height, so the fraction
    // sizeHint rounds up ends in the gap below and the card is not stretched.
    const double card = rowContentHeight() + 2 * QuickCleanupColumns::kRowPadding;
    g.card = QRectF(item.left() + QuickCleanupColumns::kSideMargin, item.top(),
                    std::max(0.0, item.width() - 2 * QuickCleanupColumns::kSideMargin), card);
    const auto c = QuickCleanupColumns::row(item.width());
    const double cy = g.card.center().y();
    const double content = rowContentHeight();
    const auto column = [&](const QuickCleanupColumns::Column& col, double height) {
        return QRectF(item.left() + col.left, cy - height / 2, col.width, height);
    };
    g.checkbox = column(c.selection, kQuickCheckboxBox);
    g.group = column(c.group, content);
    // High enough for two path lines and their padding, but within 38 and the content height.
    // Lines of 15 give 2 * 15 + 12 = 42; lines of 12 give 36, which is raised to 38. The content
    // height is itself at least 38, so the two bounds cannot conflict.
    g.keeper = column(c.keeper, std::max(kQuickRowMinimumContent,
                                         std::min(content, kQuickKeeperPathLines * lineHeightOf(keeperFont()) +
                                                               kQuickKeeperFieldPadding)));
    g.method = column(c.method, kQuickRowMinimumContent);
    g.savings = column(c.savings, content);
    return g;
}

void QuickCleanupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The row's content is read straight from the list model and not through item roles, so an
    // index of another model, such as a proxy, paints nothing.
    const auto* model = qobject_cast<const QuickCleanupListModel*>(index.model());
    if (!model) return;
    const ColorScheme scheme = colorSchemeOf(option.widget);
    // Built from the item's rectangle as geometryOf builds it from the view's visual rectangle,
    // which is why a click lands on the part that is drawn there.
    const QuickCleanupRowGeometry g = QuickCleanupRowGeometry::make(QRectF(option.rect));
    // The view uses one painter for all its items: without saving and restoring, the hints, font
    // and pen of this row would carry over to the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    paintQuickRow(*painter, g, model->row(index.row()), scheme);
    // The list rings the control the keyboard is on (QuickCleanupListView::paintEvent).
    painter->restore();
}

QSize QuickCleanupRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // The height is rounded up because items have whole sizes: 77.2 becomes 78, and rounding down
    // would let a card's last part run into the next row. The index is not read, as all rows share
    // one height.
    return {0, int(std::ceil(QuickCleanupRowGeometry::itemHeight()))};
}

// Returning true tells the view that the event is dealt with; events other than tooltips, and
// indexes of another model, go to the base class.
bool QuickCleanupRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    const auto* model = qobject_cast<const QuickCleanupListModel*>(index.model());
    if (!model || event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QuickCleanupRowGeometry g = QuickCleanupRowGeometry::make(QRectF(option.rect));
    const QuickCleanupRowContent& row = model->row(index.row());
    // Names and paths are elided in the row: the tooltips hold them whole.
    if (g.keeper.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), plainToolTip(qs(row.selectedKeeperPath)), view);
        return true;
    }
    // The keeper field has returned already, so this covers the rest of the card apart from the
    // method field, which has no tooltip.
    if (g.card.contains(event->pos()) && !g.method.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), plainToolTip(qs(row.groupPath)), view);
        return true;
    }
    // Over the method field or in the gap below the card, a tooltip left from a neighbouring part
    // is taken down, since its text would not belong to what is under the pointer.
    QToolTip::hideText();
    event->ignore();
    return true;
}

QuickCleanupListView::QuickCleanupListView(QuickCleanupListModel* model, QWidget* parent)
    : FieldPickerList(Qt::StrongFocus, true, parent), m_model(model) {
    // The model is set before the connections below. Slots run in the order they were connected,
    // so the view has handled a reset or a change of rows itself by the time followFields looks
    // for a field.
    setModel(model);
    setUpRowList(*this, new QuickCleanupRowDelegate(this), true, Qt::StrongFocus);
    // 16 below the last row (8 of them are the last item's own spacing).
    setViewportMargins(0, 0, 0, kQuickListBottom);
    connect(model, &QAbstractItemModel::modelReset, this, &QuickCleanupListView::followFields);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QuickCleanupListView::followFields);
    connect(model, &QAbstractItemModel::rowsInserted, this, &QuickCleanupListView::followFields);
    // The first call sets the focus policy to the rows there are now: with an empty model the list
    // starts out of the tab chain. As it runs in this class's constructor body, the virtual calls
    // inside reach this class's overrides.
    followFields();
}

// Locking empties enabledFields, so followFields drops the field, passes the focus on and takes
// the list out of the tab chain; unlocking brings it back in. Refresh calls this on each state
// change, and an unchanged value leaves focus and policy alone.
void QuickCleanupListView::setLocked(bool locked) {
    if (m_locked == locked) return;
    m_locked = locked;
    followFields();
}

// The order here is the tab order: checkbox, keeper and method of one row, then those of the next,
// so two rows give six stops. An empty result is what tells the base class that the list takes no
// input.
std::vector<QuickCleanupListView::Field> QuickCleanupListView::enabledFields() const {
    std::vector<Field> fields;
    if (m_locked) return fields;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        for (const Part part : {Part::checkbox, Part::keeper, Part::method}) fields.push_back({row, part});
    }
    return fields;
}

// Rounded outwards to whole pixels, so the ring drawn around the rectangle does not cut into a
// field with fractional edges. The row's place follows the scroll position, so the result holds
// until the next scroll.
QRect QuickCleanupListView::fieldRect(const Field& field) const {
    const QuickCleanupRowGeometry g = geometryOf(field.row);
    switch (field.part) {
    case Part::checkbox:
        return g.checkbox.toAlignedRect();
    case Part::keeper:
        return g.keeper.toAlignedRect();
    case Part::method:
        return g.method.toAlignedRect();
    }
    return {};
}

// followFields calls this only with at least one field, so there is at least one row and the
// clamped index is valid. If the keyboard was on the method of row 4 and three rows remain, it
// moves to the method of row 2.
QuickCleanupListView::Field QuickCleanupListView::replacementField(const std::vector<Field>& fields) const {
    // The same control of the row that took the removed one's place, else the first.
    return m_field.row >= 0 ? Field{std::min(m_field.row, m_model->rowCount() - 1), m_field.part} : fields.front();
}

// The base class draws the ring one unit outside the field, so its radius grows by one too: 9
// around a field with corners of 8, and 5 around the checkbox.
double QuickCleanupListView::ringRadius(const Field& field) const {
    return field.part == Part::checkbox ? kQuickSelectAllRadius + 1 : kQuickFieldRadius + 1;
}

// Reached from the keyboard. It sends the same signals as a mouse release, so the sheet has one
// path for both, and the list itself changes neither the selection nor a choice.
void QuickCleanupListView::openField(const Field& field) {
    if (m_locked || field.row < 0 || field.row >= m_model->rowCount()) return;
    const QRect rect = fieldRect(field);
    // In global coordinates, which a popup menu needs; its top left corner goes to the field's
    // lower left one.
    const QPoint below = viewport()->mapToGlobal(rect.bottomLeft());
    switch (field.part) {
    case Part::checkbox:
        emit toggleRequested(field.row);
        break;
    case Part::keeper:
        emit keeperMenuRequested(field.row, below);
        break;
    case Part::method:
        emit methodMenuRequested(field.row, below);
        break;
    }
}

// Keeps the field on the current row when the arrow keys move it: from the keeper of row 1, Down
// leads to the keeper of row 2. focusField sets the field before the current index, so its own
// call finds equal rows here and stops. An invalid index leaves the field for followFields to
// settle.
void QuickCleanupListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (current.isValid() && current.row() != m_field.row) {
        m_field.row = current.row();
        viewport()->update();
    }
}

QuickCleanupRowGeometry QuickCleanupListView::geometryOf(int row) const {
    return QuickCleanupRowGeometry::make(QRectF(visualRect(m_model->index(row))));
}

bool QuickCleanupListView::event(QEvent* event) {
    // Space belongs to the current row, before the window's shortcuts see it.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which
        // keyPressEvent turns into opening the field, instead of triggering a shortcut. Space with
        // a modifier is not claimed here.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
            event->accept();
            return true;
        }
    }
    return QListView::event(event);
}

void QuickCleanupListView::mousePressEvent(QMouseEvent* event) {
    // The press only moves the keyboard to the control under it; the release acts.
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // Done even on empty ground below the rows. When this brings the focus in, focusInEvent first
    // returns to the field last left, and focusField below then moves on to the one under the
    // pointer.
    setFocus(Qt::MouseFocusReason);
    if (index.isValid() && !m_locked) {
        const QuickCleanupRowGeometry g = geometryOf(index.row());
        // Whatever is neither the keeper nor the method counts as the checkbox, including the
        // group's name and the gaps, so a press on a row always puts the keyboard somewhere in it.
        const Part part = g.keeper.contains(point)   ? Part::keeper
                          : g.method.contains(point) ? Part::method
                                                     : Part::checkbox;
        focusField({index.row(), part});
    }
    event->accept();
}

// The base class swallows releases; this override adds the action for the left button. Unlike the
// press it asks for the checkbox's own rectangle, so a click on the group's name moves the
// keyboard there but does not toggle the row.
void QuickCleanupListView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || m_locked) return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return;
    const QuickCleanupRowGeometry g = geometryOf(index.row());
    // The item's geometry is in viewport coordinates, while the menus open at global ones.
    const auto below = [&](const QRectF& field) { return viewport()->mapToGlobal(field.bottomLeft().toPoint()); };
    if (g.checkbox.contains(point)) {
        emit toggleRequested(index.row());
    } else if (g.keeper.contains(point)) {
        emit keeperMenuRequested(index.row(), below(g.keeper));
    } else if (g.method.contains(point)) {
        emit methodMenuRequested(index.row(), below(g.method));
    }
}

// The sheet.

QuickDuplicateCleanupSheet::QuickDuplicateCleanupSheet(std::unique_ptr<QuickCleanupSheetState> state,
                                                       std::function<void()> dismiss, QWidget* parent)
    : SheetSurface(parent), m_state(std::move(state)), m_dismiss(std::move(dismiss)) {
    // The order matters: layouts and connections need the created parts, and refresh writes to all
    // of them. The state is already in place, since it is moved in before the body runs.
    setObjectName(QStringLiteral("quickDuplicateCleanupSheet"));
    createParts();
    layOutParts();
    bindParts();
    refresh();
}

// Every part under the container it shows in, in the order of the tab chain.
void QuickDuplicateCleanupSheet::createParts() {
    m_header = new QuickCleanupHeader(this);
    m_rule = new QuickCleanupRule(this);
    m_tableHeader = new QuickCleanupTableHeader(this);
    m_model = new QuickCleanupListModel(this);
    m_list = new QuickCleanupListView(m_model, this);

    m_footer = new CardFillBand(this);
    m_progressBlock = new QWidget(m_footer);
    m_progressStatus = sheetLabel(m_progressBlock, TextRole::sheetEmphasis, false);
    m_progressTitle = sheetLabel(m_progressBlock, TextRole::sheetFinePrint, false);
    m_progressTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignoring the label's width hint lets a long title take the room that is left instead of
    // widening the whole sheet.
    m_progressTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_progressBar = new QProgressBar(m_progressBlock);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(kQuickProgressBarHeight);
    m_permanentWarning = new SymbolLine(TextRole::sheetEmphasis, m_footer);
    m_permanentWarning->setObjectName(QStringLiteral("permanentWarning"));
    m_symlinkNote = new SymbolLine(TextRole::sheetNote, m_footer);
    m_errorLine = new SymbolLine(TextRole::sheetNote, m_footer);
    m_outcomeLine = new SymbolLine(TextRole::sheetEmphasis, m_footer);
    m_checksum = new QCheckBox(m_footer);
    m_checksum->setFont(fontFor(TextRole::control));
    m_explanation = new SymbolLine(TextRole::sheetFinePrint, m_footer);
    m_cancel = new SheetButton(QString(), SheetButton::Style::bordered, m_footer);
    // Re-check and execute are separate buttons bound to the same action; refresh makes sure that
    // at most one of them is enabled at a time.
    m_recheck = new SheetButton(QString(), SheetButton::Style::prominent, m_footer);
    m_recheck->setTint(AppTheme::indigo());
    m_execute = new SheetButton(QString(), SheetButton::Style::prominent, m_footer);
    m_execute->setTint(actionPlanDestructiveTint());
    // Created last on purpose of order: refresh takes this pointer as the sign that all other
    // parts exist, so a part added after it would not be covered by that test.
    m_finish = new SheetButton(QString(), SheetButton::Style::prominent, m_footer);
    m_finish->setTint(AppTheme::teal());
}

// Header, rule, column titles, the rows, and the footer: progress, notes, the checksum switch
// beside the buttons.
void QuickDuplicateCleanupSheet::layOutParts() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_rule);
    column->addWidget(m_tableHeader);
    // The list alone has a stretch factor, so it takes the height the sheet gains or loses while
    // header and footer keep theirs.
    column->addWidget(m_list, 1);

    auto* footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(kQuickFooterPadding, kQuickFooterPadding, kQuickFooterPadding, kQuickFooterPadding);
    footer->setSpacing(kQuickFooterSpacing);
    auto* progress = new QVBoxLayout(m_progressBlock);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(kQuickProgressSpacing);
    auto* progressLine = new QHBoxLayout;
    progressLine->addWidget(m_progressStatus);
    progressLine->addStretch(1);
    progressLine->addWidget(m_progressTitle, 1);
    progress->addLayout(progressLine);
    progress->addWidget(m_progressBar);
    footer->addWidget(m_progressBlock);
    footer->addWidget(m_permanentWarning);
    footer->addWidget(m_symlinkNote);
    footer->addWidget(m_errorLine);
    footer->addWidget(m_outcomeLine);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(kQuickFooterSpacing);
    auto* proof = new QVBoxLayout;
    proof->setSpacing(kQuickProofSpacing);
    proof->addWidget(m_checksum);
    proof->addWidget(m_explanation);
    proof->addStretch(1);
    // The switch and its explanation take the spare width, which pushes the buttons to the right
    // edge; hidden buttons take no room, so the visible ones close up.
    controls->addLayout(proof, 1);
    controls->addWidget(m_cancel, 0, Qt::AlignVCenter);
    controls->addWidget(m_recheck, 0, Qt::AlignVCenter);
    controls->addWidget(m_execute, 0, Qt::AlignVCenter);
    controls->addWidget(m_finish, 0, Qt::AlignVCenter);
    footer->addLayout(controls);
    column->addWidget(m_footer);
}

// The parts' input to the state and the state's changes to the parts.
void QuickDuplicateCleanupSheet::bindParts() {
    // Shared by the close button, the cancel button and the finish button. The sheet does not
    // close itself: whoever opened it passes the way to do so, and without one the click has no
    // effect.
    const auto close = [this] {
        if (m_dismiss) m_dismiss();
    };
    connect(m_header->close(), &QAbstractButton::clicked, this, close);
    connect(m_cancel, &QAbstractButton::clicked, this, close);
    connect(m_finish, &QAbstractButton::clicked, this, close);
    // Neither this button nor the re-check runs the batch. They ask the state to prepare; refresh
    // opens the confirmation once the state's flag is up, and the run starts from that box.
    connect(m_execute, &QAbstractButton::clicked, this, [this] { m_state->prepareAndConfirm(); });
    connect(m_recheck, &QAbstractButton::clicked, this, [this] { m_state->prepareAndConfirm(); });
    connect(m_tableHeader->selectAll(), &QAbstractButton::clicked, this, [this] { m_state->toggleAll(); });
    // toggled also fires when the box is set from code, which is why refresh blocks its signals
    // while it copies the state's value back.
    connect(m_checksum, &QCheckBox::toggled, this, [this](bool on) { m_state->setVerifyChecksumsOnExecution(on); });
    connect(m_list, &QuickCleanupListView::toggleRequested, this, [this](int row) {
        // A copy and not a reference: a change of the selection can come back through changed and
        // refresh, which replaces the model's rows while the id is still in use.
        const std::string id = m_model->row(row).actionID;
        m_state->setSelected(id, !m_state->isSelected(id));
    });
    connect(m_list, &QuickCleanupListView::keeperMenuRequested, this, &QuickDuplicateCleanupSheet::keeperMenu);
    connect(m_list, &QuickCleanupListView::methodMenuRequested, this, &QuickDuplicateCleanupSheet::methodMenu);
    connect(m_state.get(), &QuickCleanupSheetState::changed, this, &QuickDuplicateCleanupSheet::refresh);
    // The titles stand over the rows, whose width the scroll bar narrows.
    m_list->viewport()->installEventFilter(this);
}

// A scroll bar that appears or goes resizes the viewport but not the sheet, so the sheet's own
// resize event would miss it. The event is passed on and not consumed, as the list needs it as
// well.
bool QuickDuplicateCleanupSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_tableHeader->setContentWidth(m_list->viewport()->width());
    return SheetSurface::eventFilter(watched, event);
}

QuickDuplicateCleanupSheet::~QuickDuplicateCleanupSheet() {
    // The box is modal to the window, not owned by the sheet's dialog only: close it with the sheet.
    if (m_confirmation) m_confirmation->deleteLater();
    // Deleted later and not at once, since the sheet may be closing from within a signal that the
    // menu is still delivering.
    if (m_menu) m_menu->deleteLater();
}

QAbstractButton* QuickDuplicateCleanupSheet::selectAllButton() const { return m_tableHeader->selectAll(); }
SheetCloseButton* QuickDuplicateCleanupSheet::closeButton() const { return m_header->close(); }
QString QuickDuplicateCleanupSheet::progressText() const { return m_progressStatus->text(); }
QString QuickDuplicateCleanupSheet::headerCounts() const { return m_header->counts(); }

QSize QuickDuplicateCleanupSheet::sizeHint() const { return {kQuickIdealWidth, kQuickIdealHeight}; }
QSize QuickDuplicateCleanupSheet::minimumSizeHint() const { return {kQuickMinimumWidth, kQuickMinimumHeight}; }

void QuickDuplicateCleanupSheet::changeEvent(QEvent* event) {
    // Colours are worked out from the scheme during refresh and stored in the rows and labels, so
    // a new palette shows only after they are written again; a new font changes what is measured.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) refresh();
    SheetSurface::changeEvent(event);
}

// Writes the whole state to the parts, whatever changed, so the parts keep no truth of their own.
// It can run at any moment after construction and has to stay free of calls that change the state,
// which would lead back here through changed.
void QuickDuplicateCleanupSheet::refresh() {
    if (!m_finish) return; // a palette change while the sheet is being built
    const ColorScheme scheme = colorSchemeOf(this);
    const QuickCleanupSheetState& s = *m_state;
    m_header->set(s, scheme);
    m_tableHeader->selectAll()->setAll(s.allSelected());
    // Uses the width as it is before the new rows arrive. If they bring or remove the scroll bar,
    // the viewport's resize corrects it through eventFilter.
    m_tableHeader->setContentWidth(m_list->viewport()->width());

    std::vector<QuickCleanupRowContent> rows;
    rows.reserve(s.actions().size());
    for (const NextBestAction& action : s.actions()) {
        // Row i stands for action i of the state. The row carries the action's id as well, and the
        // handlers use that id, so a choice stays with its group when the order changes.
        rows.push_back(quickCleanupRowContent(action, s.keeperTargetID(action), s.method(action.id),
                                              s.isSelected(action.id), scheme));
    }
    m_model->setRows(std::move(rows));
    // After the rows, so that unlocking finds the fields of the new rows and not of the old ones.
    m_list->setLocked(s.rowsLocked());
    m_list->viewport()->update();

    const auto& progress = s.batchProgress();
    // Progress can still be set when the state is no longer busy; the block is then hidden, though
    // its texts are filled in all the same.
    m_progressBlock->setVisible(progress.has_value() && s.isBusy());
    if (progress) {
        m_progressStatus->setText(qs(quickCleanupProgressText(s.isPreparing(), progress->completed, progress->total)));
        m_progressTitle->setText(qs(progress->title));
        setForeground(m_progressTitle, secondaryForeground(scheme));
        // The upper end is at least 1, because a range from 0 to 0 makes the bar show endless
        // activity. A total of 0 thus gives an empty bar.
        m_progressBar->setRange(0, int(std::max<std::int64_t>(progress->total, 1)));
        // Set after the range, since a bar ignores values outside the range it has. The clamp
        // covers counts beyond the total: 5 of 3 shows as 3, a full bar.
        m_progressBar->setValue(
            int(std::clamp<std::int64_t>(progress->completed, 0, std::max<std::int64_t>(progress->total, 1))));
    }

    // As in the combined sheet: what nothing brings back is said in red before the run.
    const std::int64_t permanent = s.permanentCopyCount();
    // Warns before the run and goes once there are journals, when the outcome line takes over. The
    // note on symbolic links below has no such condition and stays.
    m_permanentWarning->setVisible(permanent >= 1 && s.journals().empty());
    if (permanent >= 1)
        m_permanentWarning->set("exclamationmark.triangle.fill", quickCleanupPermanentWarning(permanent),
                                actionPlanDestructiveTint());
    const std::int64_t links = s.symlinkCount();
    m_symlinkNote->setVisible(links >= 1);
    if (links >= 1)
        m_symlinkNote->set("exclamationmark.triangle.fill", quickCleanupSymlinkNote(links), AppTheme::amber());
    m_errorLine->setVisible(s.preparationError().has_value());
    if (s.preparationError())
        m_errorLine->set("exclamationmark.triangle.fill", shownLine(*s.preparationError()), AppTheme::amber());
    // Journals mark that a run has taken place. From here on this switches the footer: cancel and
    // execute give way to the outcome line and the finish button.
    const bool afterRun = !s.journals().empty();
    m_outcomeLine->setVisible(afterRun);
    if (afterRun) {
        const bool complete = s.runFullyCompleted();
        m_outcomeLine->set(complete ? "checkmark.shield.fill" : "exclamationmark.triangle.fill", s.executionSummary(),
                           complete ? AppTheme::teal() : AppTheme::amber());
    }

    m_checksum->setText(qs(cleanupText("Byte-genaue Prüfung (SHA-256) bei Ausführung")));
    if (m_checksum->isChecked() != s.verifyChecksumsOnExecution()) {
        // Without the blocker, setChecked would send toggled, which writes the value back to the
        // state in the middle of a refresh. It is released at the end of the block.
        const QSignalBlocker quiet(m_checksum);
        m_checksum->setChecked(s.verifyChecksumsOnExecution());
    }
    m_explanation->set("lock.shield", s.checksumExplanation(), secondaryForeground(scheme));

    m_cancel->setText(qs(cleanupText("Abbrechen")));
    m_cancel->setVisible(!afterRun);
    // After a refusal nothing is prepared: the re-check is offered, the cleanup waits until one passes.
    const bool refused = s.wasRefused() && !afterRun;
    m_recheck->setText(qs(cleanupText("Erneut prüfen")));
    m_recheck->setVisible(refused);
    m_recheck->setBusy(refused && s.isPreparing());
    // After a refusal the re-check has the part that execute has otherwise. Refused and preparing:
    // it shows busy and both are disabled. Refused and idle with a selection: it alone is enabled.
    // Not refused: it is hidden and execute follows the same two conditions.
    m_recheck->setEnabled(refused && !s.isBusy() && !s.selectedActions().empty());
    m_execute->setText(qs(cleanupText("Jetzt bereinigen")));
    m_execute->setVisible(!afterRun);
    m_execute->setBusy(!refused && s.isBusy());
    m_execute->setEnabled(!refused && !s.isBusy() && !s.selectedActions().empty());
    m_finish->setText(qs(cleanupText("Schließen")));
    m_finish->setVisible(afterRun);
    m_finish->setDefault(afterRun);

    // Last, so the sheet behind the box is already up to date. Refresh runs again while the box is
    // open, and the pointer test keeps it from opening a second one.
    if (s.showsConfirmation() && !m_confirmation) showConfirmation();
}

// Keeps at most one menu: the former is discarded before the new one is shown. popup returns at
// once, so the choice arrives later through the actions' signals, and the menu deletes itself on
// closing.
void QuickDuplicateCleanupSheet::showMenu(QMenu* menu, QPoint at) {
    if (m_menu) m_menu->deleteLater();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    menu->popup(at);
}

// Opens the menu at the place a click on the field would use, without needing a mouse event.
void QuickDuplicateCleanupSheet::openKeeperMenu(int row) {
    keeperMenu(row, m_list->viewport()->mapToGlobal(m_list->geometryOf(row).keeper.bottomLeft().toPoint()));
}

void QuickDuplicateCleanupSheet::openMethodMenu(int row) {
    methodMenu(row, m_list->viewport()->mapToGlobal(m_list->geometryOf(row).method.bottomLeft().toPoint()));
}

void QuickDuplicateCleanupSheet::keeperMenu(int row, QPoint at) {
    // Checked here too, because a call can come from openKeeperMenu as well as from the list,
    // which makes its own checks. The row must be valid before the model is asked for it.
    if (m_list->isLocked() || row < 0 || row >= m_model->rowCount()) return;
    const QuickCleanupRowContent& r = m_model->row(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("quickCleanupKeeperMenu"));
    // The text colour of the menu and not of the sheet, so the glyphs match the entries beside
    // them.
    const QColor ink = menu->palette().color(QPalette::Text);
    for (const QuickCleanupKeeperItem& item : r.keeperItems) {
        QAction* action = menu->addAction(menuIcon(item.symbol, ink), menuEntryText(qs(item.path)));
        // The icon is a plain pixmap that no longer tells which symbol it shows, so the name is
        // kept on the action.
        action->setProperty("symbol", qs(item.symbol));
        // The ids are copied into the handler: the rows may have been replaced between opening the
        // menu and choosing an entry. With the sheet as context, the connection ends when the
        // sheet does.
        connect(action, &QAction::triggered, this,
                [this, id = r.actionID, target = item.targetID] { m_state->setKeeperTargetID(id, target); });
    }
    showMenu(menu, at);
}

// Works like keeperMenu, with the methods offered for this row in place of its copies; the choice
// goes to the state, and the row shows it after the refresh that follows a change.
void QuickDuplicateCleanupSheet::methodMenu(int row, QPoint at) {
    if (m_list->isLocked() || row < 0 || row >= m_model->rowCount()) return;
    const QuickCleanupRowContent& r = m_model->row(row);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("quickCleanupMethodMenu"));
    const QColor ink = menu->palette().color(QPalette::Text);
    for (const QuickCleanupMethodItem& item : r.methodItems) {
        QAction* action = menu->addAction(menuIcon(item.symbol, ink), qs(item.title));
        action->setProperty("symbol", qs(item.symbol));
        connect(action, &QAction::triggered, this,
                [this, id = r.actionID, method = item.method] { m_state->setMethod(id, method); });
    }
    showMenu(menu, at);
}

void QuickDuplicateCleanupSheet::showConfirmation() {
    // A local object is enough: openPlanConfirmation converts the texts during the call, and its
    // callbacks keep just the state and the method to run.
    const PlanConfirmationTexts texts{cleanupText("Ausgewählte Duplikate jetzt bereinigen?"),
                                      m_state->confirmationMessage(), cleanupText("Abbrechen"),
                                      cleanupText("Jetzt bereinigen")};
    // The box is kept so that refresh does not open another and the destructor can close it.
    // Confirming lowers the flag first and then runs the batch that was prepared before the box
    // opened.
    m_confirmation = openPlanConfirmation(*this, QStringLiteral("quickCleanupConfirmation"), texts, *m_state,
                                          &QuickCleanupSheetState::executePreparedBatch);
}

QWidget* makeQuickDuplicateCleanupSheet(const SheetRequest& request) {
    const SheetContext& context = request.context;
    const WorkspaceServices& services = context.services;
    const std::string journals = cleanupJournalFolder(services.locations);
    auto state = std::make_unique<QuickCleanupSheetState>(request.actions, request.onExecuted, services.cleanupRunner,
                                                          journals, context.poster);
    // Set while the state is still held here, before it moves into the sheet, so it is in place
    // before any button can start a preparation.
    state->setOnDisproved(request.onDisproved);
    auto* sheet = new QuickDuplicateCleanupSheet(std::move(state), request.dismiss);
    // The window hands the open sheet the current groups: executed ones leave the table.
    const ActionSelection* selection = &context.actionSelection;
    // The sheet is the connection's context, so no snapshot reaches it after its end. The
    // selection is held by address and has to outlive the sheet.
    QObject::connect(&context.scanSession, &ScanSession::snapshotReplaced, sheet,
                     [sheet, selection] { sheet->state().setActions(selection->duplicateCleanupActions()); });
    return sheet;
}

std::unique_ptr<QWidget> quickCleanupSnapshotSheet(const ScanSnapshot& snapshot, bool running) {
    std::vector<NextBestAction> groups;
    for (const NextBestAction& action : snapshot.actions) {
        if ((action.verificationKind == ActionVerificationKind::exactFile ||
             action.verificationKind == ActionVerificationKind::probableFile) &&
            action.targets.size() > 1)
            groups.push_back(action);
    }
    // The preview holds one duplicate group; two more show an unselected row and a link row.
    const auto group = [](std::string id, ActionVerificationKind kind, std::int64_t bytes,
                          std::vector<std::string> paths) {
        // Savings and item counts leave out the one copy that is kept: three photos of 84,000,000
        // bytes give 2 * 84,000,000 = 168,000,000 and 2 affected items, two videos 2,400,000,000
        // and 1.
        NextBestAction action;
        action.id = std::move(id);
        action.title = "Identische Dateien";
        action.verificationKind = kind;
        action.savingsExpectedBytes = bytes * std::int64_t(paths.size() - 1);
        action.affectedItems = std::int64_t(paths.size() - 1);
        // The ids are the group's id with the copy's index, as in "snapshot-dup-photos-1" for the
        // second photo, so they are unique within the sheet and the same each time.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            action.targets.push_back(ActionTarget{.id = action.id + "-" + std::to_string(i),
                                                  .nodeID = std::nullopt,
                                                  .pathHint = paths[i],
                                                  .logicalBytes = bytes,
                                                  .affectedItems = 1});
        }
        return action;
    };
    groups.push_back(group("snapshot-dup-video", ActionVerificationKind::exactFile, 2'400'000'000,
                           {"~/Movies/Urlaub 2025/Schnitt final.mov", "~/Desktop/Schnitt final.mov"}));
    groups.push_back(group("snapshot-dup-photos", ActionVerificationKind::probableFile, 84'000'000,
                           {"~/Pictures/Import/IMG_2041.heic", "~/Pictures/Export/2025/Sommer/IMG_2041.heic",
                            "~/Downloads/IMG_2041.heic"}));
    auto state =
        std::make_unique<QuickCleanupSheetState>(groups, nullptr, nullptr, std::string(), WorkerBridge::Poster());
    // The indexes count on one group from the snapshot at place 0, with the video group at 1 and
    // the photo group at 2. The photos keep their second path, so the row shows a choice that is
    // not simply the first target.
    state->setSelected(groups[1].id, false);
    state->setMethod(groups[2].id, CleanupExecutionMethod::replaceWithSymbolicLink);
    state->setKeeperTargetID(groups[2].id, groups[2].targets[1].id);
    // Seeds a busy state with 1 of 2 done, so the progress block shows with a half-filled bar
    // without a run taking place.
    if (running) state->seedBusy(true, CleanupProgressValue{1, 2, groups[2].title});
    return std::make_unique<QuickDuplicateCleanupSheet>(std::move(state), nullptr);
}

} // namespace quorvane::app
