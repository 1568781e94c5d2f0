/*
 * Shows one folder comparison entry: its path, a card for each side, a recommendation and, below,
 * a line diff or the reason there is none. setEntry stores the entry and starts loadDiff when the
 * id or a root changed; loadDiff either takes a message from the plan or runs the loader as a job.
 * Each outcome is written to the pane's state first, and refresh then derives the visible page
 * from that state. The lines view holds the diff as text, one block per line, while its gutter
 * paints numbers and signs from the same list by block number.
 */
#include "app/features/comparison/views/folder_diff_detail.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

QColor folderDiffRed() { return QColor::fromRgbF(1.0f, 0.231f, 0.188f); }

// The colour is taken by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor folderDiffLineColor(TextDiff::Line::Kind kind, ColorScheme scheme) {
    switch (kind) {
    case TextDiff::Line::Kind::removed:
        return folderDiffRed();
    case TextDiff::Line::Kind::added:
        return AppTheme::teal();
    case TextDiff::Line::Kind::unchanged:
        break;
    }
    // Unchanged lines use the normal text colour at 75 %, so that removed and added lines stand
    // out.
    return withAlpha(primaryForeground(scheme), 0.75);
}

QColor folderDiffLineBackground(TextDiff::Line::Kind kind) {
    switch (kind) {
    case TextDiff::Line::Kind::removed:
        return withAlpha(folderDiffRed(), 0.10);
    case TextDiff::Line::Kind::added:
        return withAlpha(AppTheme::teal(), 0.12);
    case TextDiff::Line::Kind::unchanged:
        break;
    }
    // Fully transparent means no background: callers test the alpha and skip the fill for
    // unchanged lines.
    return Qt::transparent;
}

// The sign is UTF-8 text, and paintGutter decodes it as such. An unchanged line gives a space, so
// the sign column is drawn the same way for each kind.
const char* folderDiffSign(TextDiff::Line::Kind kind) {
    switch (kind) {
    case TextDiff::Line::Kind::removed:
        return "\u2212";
    case TextDiff::Line::Kind::added:
        return "+";
    case TextDiff::Line::Kind::unchanged:
        break;
    }
    return " ";
}

QFont folderDiffMonospace() { return monospaceFont(TypeScale::text); }

// A line one point high that stretches with its layout. The colour is looked up at each paint, so
// it follows a change between light and dark.
class FolderDiffDividerLine final : public QWidget {
public:
    explicit FolderDiffDividerLine(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colorSchemeOf(this) == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.08f)
                                                                          : QColor::fromRgbF(0, 0, 0, 0.075f));
    }
};

} // namespace

QWidget* folderDiffDivider(QWidget* parent) { return new FolderDiffDividerLine(parent); }

// ---- busy indicator

FolderDiffBusyIndicator::FolderDiffBusyIndicator(QWidget* parent) : QWidget(parent) {
    // Clicks and wheel turns pass through to whatever lies beneath the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FolderDiffBusyIndicator::setText(const QString& text) {
    m_text = text;
    // The size hint depends on the text's width, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize FolderDiffBusyIndicator::sizeHint() const {
    const QFontMetrics metrics(fontFor(TypeScale::text));
    // 20 for the spinner, 10 for the gap and one text line. A text 100 wide and 16 high gives 108
    // × 46; a short or empty text still gets a width of 40. paintEvent relies on the same sums.
    return {std::max(40, metrics.horizontalAdvance(m_text) + 8), 20 + 10 + metrics.height()};
}

void FolderDiffBusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = secondaryForeground(colorSchemeOf(this));
    const QFont font = fontFor(TypeScale::text);
    const int textHeight = QFontMetrics(font).height();
    // Spinner, gap and text are centred as one block. At a height of 100 with a text 16 high, the
    // block starts at 27 and the text at 57.
    const int top = (height() - (20 + 10 + textHeight)) / 2;
    drawSpinner(painter, QRectF(0, top, width(), 20), m_spinner.angle(), secondary);
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(QRectF(0, top + 30, width(), textHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_text);
}

// The spinner runs only while the indicator is shown, so a hidden loading page causes no animation
// work.
void FolderDiffBusyIndicator::showEvent(QShowEvent*) { m_spinner.setRunning(true); }
void FolderDiffBusyIndicator::hideEvent(QHideEvent*) { m_spinner.setRunning(false); }

// ---- summary row

FolderDiffSummary::FolderDiffSummary(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FolderDiffSummary::set(int removed, int added, bool truncated) {
    m_removed = QString::fromStdString(QVStrings::format("%lld", "%lld", {removed}));
    m_added = QString::fromStdString(QVStrings::format("%lld", "%lld", {added}));
    // An empty string doubles as the flag for a complete diff: text and paintEvent both leave the
    // note out then.
    m_truncated = truncated ? QString::fromStdString(QVStrings::text("folder_diff.truncated", "gekürzt")) : QString();
    update();
}

// The same parts that paintEvent draws, joined by spaces, for callers that need the row as plain
// text.
QString FolderDiffSummary::text() const {
    QString out = m_removed + QChar(u' ') + m_added;
    if (!m_truncated.isEmpty()) out += QChar(u' ') + m_truncated;
    return out;
}

// 6 above, a 14 point band and 6 below. The vertical policy is fixed, so the row keeps these 26
// points; paintEvent places its band by the same numbers.
QSize FolderDiffSummary::sizeHint() const { return {200, 6 + 14 + 6}; }

void FolderDiffSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = fontFor(TypeScale::note.demiBold());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    double x = 14;
    const QRectF band(0, 6, width(), 14);
    // Draws one item at x and moves x on for the next, so the order of the calls is the order on
    // screen. With a symbol at 14, the text starts at 32; if it is 7 wide, the next item starts at
    // 51. A null symbol takes no space.
    const auto item = [&](const char* symbol, const QString& text, const QColor& color) {
        if (symbol != nullptr) {
            drawSymbol(painter, QRectF(x, band.top(), 14, band.height()), symbol, 10, color);
            x += 14 + 4;
        }
        painter.setFont(font);
        painter.setPen(color);
        const double width = metrics.horizontalAdvance(text);
        painter.drawText(QRectF(x, band.top(), width + 2, band.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width + 12;
    };
    item("minus.circle.fill", m_removed, folderDiffRed());
    item("plus.circle.fill", m_added, AppTheme::teal());
    // The note carries no symbol and comes last, so the two counts stay in place whether or not it
    // is there.
    if (!m_truncated.isEmpty()) item(nullptr, m_truncated, AppTheme::amber());
}

// ---- lines view

class FolderDiffLinesView::Gutter final : public QWidget {
public:
    explicit Gutter(FolderDiffLinesView* view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent* event) override { m_view->paintGutter(event); }

private:
    FolderDiffLinesView* m_view;
};

// The gutter is a child of the view, so Qt deletes it along with the view. It covers the left
// viewport margin reserved below.
FolderDiffLinesView::FolderDiffLinesView(QWidget* parent) : QPlainTextEdit(parent), m_gutter(new Gutter(this)) {
    setObjectName(QStringLiteral("folderDiffLines"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setFont(folderDiffMonospace());
    // Both scroll bars stay on, so the viewport's size, and with it the gutter's height, does not
    // jump when longer text arrives.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Must follow setReadOnly, which picks interaction flags of its own and would drop selection
    // by keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keeps a strip of gutterWidth free at the left of the text. The gutter lies there and does
    // not move when the text is scrolled sideways.
    setViewportMargins(gutterWidth, 0, 0, 0);
    document()->setDocumentMargin(0);
    // Without a fill and with a transparent base, the ground behind the view shows through, and
    // only changed lines carry a colour.
    viewport()->setAutoFillBackground(false);
    QPalette ground = viewport()->palette();
    ground.setColor(QPalette::Base, Qt::transparent);
    viewport()->setPalette(ground);
    // Keeps the gutter level with the text. A nonzero dy means the text was scrolled vertically,
    // so the gutter's pixels move by the same amount; otherwise only the strip beside the changed
    // area is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            m_gutter->scroll(0, dy);
        } else {
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
        }
    });
}

void FolderDiffLinesView::setLines(const std::vector<TextDiff::Line>& lines) {
    // The gutter looks up its numbers and colours here by block number, so this copy must match
    // the text set below.
    m_lines = lines;
    const ColorScheme scheme = colorSchemeOf(this);
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line breaks go between lines only, with none at the end, so three lines give three
        // blocks and no empty fourth row without an entry in m_lines.
        if (i > 0) text += QChar(u'\n');
        // An empty line is one space, so its row keeps the normal height and stays selectable. A
        // direction control in a line is a mark: the line reads as it is stored, never turned around.
        text += lines[i].text.empty() ? QStringLiteral(" ") : shownFileContentText(lines[i].text);
    }
    setPlainText(text);
    // Each block takes its line's colour and background; the background spans the row.
    QTextCursor cursor(document());
    QTextBlock block = document()->firstBlock();
    for (std::size_t i = 0; i < lines.size() && block.isValid(); ++i, block = block.next()) {
        cursor.setPosition(block.position());
        // A block's length includes its separator. For "abc" it is 4, so the selection ends after
        // the third character and does not reach into the next block.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        QTextBlockFormat format;
        format.setTopMargin(1);
        format.setBottomMargin(1);
        const QColor background = folderDiffLineBackground(lines[i].kind);
        // Unchanged lines get no background at all, and the view's transparent ground stays
        // visible.
        if (background.alpha() > 0) format.setBackground(background);
        cursor.setBlockFormat(format);
        QTextCharFormat chars;
        // The colour is stored in the document and does not follow the colour scheme by itself;
        // the lines have to be set again after a switch.
        chars.setForeground(folderDiffLineColor(lines[i].kind, scheme));
        cursor.setCharFormat(chars);
    }
    // 10 points below the last row.
    QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    frame.setBottomMargin(10);
    frame.setRightMargin(10);
    document()->rootFrame()->setFrameFormat(frame);
    // A new diff starts at its first row.
    moveCursor(QTextCursor::Start);
    m_gutter->update();
}

void FolderDiffLinesView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // The height is the viewport's, not the view's, so the gutter ends above the horizontal scroll
    // bar.
    m_gutter->setGeometry(contents.left(), contents.top(), gutterWidth, viewport()->height());
}

void FolderDiffLinesView::paintEvent(QPaintEvent* event) { QPlainTextEdit::paintEvent(event); }

// Gives a line's row in the view's own coordinates, gutter included. Lines count from 0, and a
// number without a block gives an empty rect. The block's place is relative to the viewport, so
// the viewport's origin is added; a row scrolled out of sight still gets a rect, outside the
// visible area.
QRect FolderDiffLinesView::rowRect(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return {};
    const QRectF geometry = blockBoundingGeometry(block).translated(contentOffset());
    const QPoint origin = viewport()->mapTo(this, QPoint(0, 0));
    return QRect(contentsRect().left(), origin.y() + int(geometry.top()), gutterWidth + viewport()->width(),
                 int(geometry.height()));
}

// Paints the rows from the first visible block downwards, with the same block geometry as the
// text, so numbers stay level with their lines.
void FolderDiffLinesView::paintGutter(QPaintEvent* event) {
    QPainter painter(m_gutter);
    const ColorScheme scheme = colorSchemeOf(this);
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    const QPointF offset = contentOffset();
    const int bottom = event->rect().bottom();
    while (block.isValid()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        // Blocks run from top to bottom, so the first one below the area to repaint ends the loop.
        // A long diff costs only its visible rows.
        if (geometry.top() > bottom) break;
        const int index = block.blockNumber();
        // With an empty diff the document still has one block but m_lines has none, so this test
        // leaves the gutter blank.
        if (block.isVisible() && index >= 0 && std::size_t(index) < m_lines.size()) {
            const TextDiff::Line& line = m_lines[std::size_t(index)];
            const QRectF row(0, geometry.top(), gutterWidth, geometry.height());
            const QColor background = folderDiffLineBackground(line.kind);
            // The same tint as the block's background, which makes the colour run through from the
            // gutter into the text.
            if (background.alpha() > 0) painter.fillRect(row, background);
            painter.setPen(folderDiffLineColor(line.kind, scheme));
            const QRectF text = row.adjusted(0, 1, 0, -1);
            // Three columns: the left number ends at 52, the right number at 94, and the sign is
            // centred between 94 and 110. A line that lacks a number on one side leaves that
            // column blank, which keeps the other in its place.
            if (line.leftNumber) {
                painter.drawText(QRectF(10, text.top(), 42, text.height()), Qt::AlignRight | Qt::AlignVCenter,
                                 QString::number(*line.leftNumber));
            }
            if (line.rightNumber) {
                painter.drawText(QRectF(52, text.top(), 42, text.height()), Qt::AlignRight | Qt::AlignVCenter,
                                 QString::number(*line.rightNumber));
            }
            painter.drawText(QRectF(94, text.top(), 16, text.height()), Qt::AlignCenter,
                             QString::fromUtf8(folderDiffSign(line.kind)));
        }
        block = block.next();
    }
}

// ---- side card

namespace {

// The side card's metrics, in points.
struct FolderDiffSideCardMetrics {
    int padding = 10; // around the lines
    double cornerRadius = 8;
    int line = 14;       // the title's, the time's and the verdict's line
    int figureLine = 18; // the size's or the missing side's line
    int lineGap = 4;
    int sealGap = 5; // between the title and the recommendation's seal
    int sealWidth = 12;
    int sealPixels = 9;
    int verdictSymbolPixels = 10;
    int verdictTextInset = 18; // the verdict's text, after its symbol
    int preferredWidth = 200;
    int minimumWidth = 120;
};
constexpr FolderDiffSideCardMetrics kFolderDiffSideCard;

} // namespace

FolderDiffSideCard::FolderDiffSideCard(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FolderDiffSideCard::setContent(FolderDiffSideContent content) {
    m_content = std::move(content);
    // The optional lines change the card's height, so the layout must ask for the size again.
    updateGeometry();
    update();
}

QColor FolderDiffSideCard::fill() const {
    if (m_content.recommended) return withAlpha(AppTheme::teal(), 0.12);
    return sheetCardFill(colorSchemeOf(this));
}

// The height follows the content: 10 + 14 + 4 + 18 + 10 = 56 for title and figure, and 18 more for
// each of time and verdict, so 92 with both. paintEvent moves y by the same steps; change the two
// together or lines get cut off.
QSize FolderDiffSideCard::sizeHint() const {
    const FolderDiffSideCardMetrics& m = kFolderDiffSideCard;
    int height = m.padding + m.line + m.lineGap + m.figureLine;
    if (m_content.modifiedAt) height += m.lineGap + m.line;
    if (m_content.verdictLabel) height += m.lineGap + m.line;
    return {m.preferredWidth, height + m.padding};
}

QSize FolderDiffSideCard::minimumSizeHint() const { return {kFolderDiffSideCard.minimumWidth, sizeHint().height()}; }

void FolderDiffSideCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(this);
    const QColor primary = primaryForeground(scheme);
    const QColor secondary = secondaryForeground(scheme);
    const FolderDiffSideCardMetrics& m = kFolderDiffSideCard;
    fillRounded(painter, QRectF(rect()), m.cornerRadius, fill());
    const double left = m.padding;
    // A card narrower than its padding gives a width of 0, not a negative one.
    const double width = std::max(0, this->width() - 2 * m.padding);
    double y = m.padding;
    const QFont titleFont = fontFor(TypeScale::note.bold());
    painter.setFont(titleFont);
    painter.setPen(secondary);
    const QString title = QString::fromStdString(m_content.title);
    painter.drawText(QRectF(left, y, width, m.line), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (m_content.recommended) {
        // The seal follows the title's measured end, so it has to be measured in the font the
        // title was drawn with.
        const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
        drawSymbol(painter, QRectF(left + titleWidth + m.sealGap, y, m.sealWidth, m.line), "checkmark.seal.fill",
                   m.sealPixels, AppTheme::teal());
    }
    y += m.line + m.lineGap;
    // Without a size the side's missing text takes the same line, so the lines below keep their
    // place.
    if (m_content.bytes) {
        painter.setFont(fontFor(TextRole::sheetSectionTitle));
        painter.setPen(primary);
        painter.drawText(QRectF(left, y, width, m.figureLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(*m_content.bytes));
    } else {
        painter.setFont(fontFor(TypeScale::body.medium()));
        painter.setPen(secondary);
        painter.drawText(QRectF(left, y, width, m.figureLine), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(m_content.missing));
    }
    // From here y stands at the end of the last line drawn. Each optional line adds its own gap
    // first, so a missing one leaves no hole.
    y += m.figureLine;
    if (m_content.modifiedAt) {
        y += m.lineGap;
        painter.setFont(fontFor(TypeScale::note));
        painter.setPen(secondary);
        painter.drawText(QRectF(left, y, width, m.line), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(*m_content.modifiedAt));
        y += m.line;
    }
    if (m_content.verdictLabel) {
        y += m.lineGap;
        drawSymbol(painter, QRectF(left, y, m.line, m.line), m_content.verdictSymbol, m.verdictSymbolPixels,
                   m_content.verdictColor);
        painter.setFont(fontFor(TypeScale::note.medium()));
        painter.setPen(m_content.verdictColor);
        painter.drawText(QRectF(left + m.verdictTextInset, y, width - m.verdictTextInset, m.line),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(*m_content.verdictLabel));
    }
}

// ---- the pane

FolderDiffDetail::FolderDiffDetail(QWidget* parent, Loader loader, TextTest isText)
    : QWidget(parent), m_loader(loader ? std::move(loader) : Loader(&TextDiff::compare)),
      m_isText(isText ? std::move(isText)
                      : TextTest([](const std::string& path) { return TextDiff::isProbablyText(path); })) {
    // An empty loader or text test has already been replaced by TextDiff's own function, so
    // loadDiff can use both without a check.
    setObjectName(QStringLiteral("folderDiffDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* info = new QWidget(this);
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(18, 18, 18, 18);
    infoColumn->setSpacing(10);
    m_path = sheetLabel(info, TypeScale::body.demiBold(), true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoColumn->addWidget(m_path);
    auto* cards = new QHBoxLayout();
    cards->setSpacing(12);
    m_leftCard = new FolderDiffSideCard(info);
    m_rightCard = new FolderDiffSideCard(info);
    // Equal stretch gives both cards the same width. Aligned to the top, each keeps its own height
    // when the other shows more lines.
    cards->addWidget(m_leftCard, 1, Qt::AlignTop);
    cards->addWidget(m_rightCard, 1, Qt::AlignTop);
    infoColumn->addLayout(cards);
    m_recommendation = new SymbolLine(TypeScale::text.medium(), info);
    infoColumn->addWidget(m_recommendation);
    column->addWidget(info);
    column->addWidget(folderDiffDivider(this));

    m_area = new QStackedWidget(this);
    m_area->setObjectName(QStringLiteral("folderDiffArea"));
    m_emptyPage = new QWidget(m_area);
    m_loadingPage = new QWidget(m_area);
    {
        auto* layout = new QVBoxLayout(m_loadingPage);
        auto* busy = new FolderDiffBusyIndicator(m_loadingPage);
        busy->setText(QStringLiteral("Zeilenvergleich wird erstellt …"));
        layout->addWidget(busy, 0, Qt::AlignCenter);
    }
    m_resultPage = new QWidget(m_area);
    {
        auto* layout = new QVBoxLayout(m_resultPage);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_summary = new FolderDiffSummary(m_resultPage);
        layout->addWidget(m_summary);
        m_lines = new FolderDiffLinesView(m_resultPage);
        // The lines take all the height that the summary, with its fixed height, leaves over.
        layout->addWidget(m_lines, 1);
    }
    m_messagePage = new QWidget(m_area);
    {
        auto* layout = new QVBoxLayout(m_messagePage);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(6);
        layout->addStretch(1);
        m_messageMark = new SymbolMark(18, m_messagePage);
        layout->addWidget(m_messageMark, 0, Qt::AlignHCenter);
        m_message = sheetLabel(m_messagePage, TypeScale::text, true);
        m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setForeground(m_message, secondaryForeground(colorSchemeOf(this)));
        layout->addWidget(m_message);
        layout->addStretch(1);
    }
    // The pages share one place, and refresh picks the one to show.
    for (QWidget* page : {m_emptyPage, m_loadingPage, m_resultPage, m_messagePage}) m_area->addWidget(page);
    column->addWidget(m_area, 1);
    // Needs all widgets made above. With no entry yet it shows the empty page.
    refresh();
}

FolderDiffDetail::~FolderDiffDetail() = default;

void FolderDiffDetail::setEntry(const FolderDiffEntry& entry, const std::string& leftRoot,
                                const std::string& rightRoot) {
    // An entry with the same id and roots keeps its finished diff, its message or its running
    // load; only the cards, the path and the recommendation take the new values. Any other entry
    // starts afresh.
    const bool sameEntry = m_entry && m_entry->id == entry.id && leftRoot == m_leftRoot && rightRoot == m_rightRoot;
    m_entry = entry;
    m_leftRoot = leftRoot;
    m_rightRoot = rightRoot;
    if (!sameEntry) {
        loadDiff();
    } else {
        refresh();
    }
}

void FolderDiffDetail::loadDiff() {
    m_textDiff.reset();
    m_diffError.reset();
    // A load for an earlier entry may still run: its outcome is for that entry, never this one.
    m_run.supersede();
    m_isLoadingDiff = false;
    // Raised even when no load follows, so callbacks made for an earlier state no longer match.
    ++m_generation;
    if (!m_entry) {
        refresh();
        return;
    }
    // The plan decides whether there is anything to compare. With a message the loader is not
    // called, and the message fills the area instead.
    const FolderDiffLoadPlan plan = folderDiffLoadPlan(*m_entry, m_leftRoot, m_rightRoot, m_isText);
    if (plan.message) {
        m_diffError = plan.message;
        refresh();
        return;
    }
    m_isLoadingDiff = true;
    // Shows the busy page before the job starts.
    refresh();
    const std::uint64_t generation = m_generation;
    const std::string entryID = m_entry->id;
    BackgroundRun::Job<TextDiff::Result> job;
    // The work gets copies of the loader and the paths and reads nothing from the pane, whose
    // entry may change while it runs.
    job.work = [loader = m_loader, left = plan.leftPath, right = plan.rightPath](const BackgroundRun::Context&) {
        return loader(left, right);
    };
    // Checked before an outcome touches the pane. A load started at generation 4 finds 5 after
    // another entry was set, and its result is dropped.
    const auto current = [this, generation, entryID] {
        return generation == m_generation && m_entry && m_entry->id == entryID;
    };
    job.finished = [this, current](TextDiff::Result result) {
        if (!current()) return;
        m_textDiff = std::move(result);
        // Must be cleared before refresh, which puts loading ahead of a result.
        m_isLoadingDiff = false;
        refresh();
    };
    job.failed = [this, current](const BackgroundFailure& failure) {
        if (!current()) return;
        // A failed load ends on the message page, just like a plan that has nothing to compare.
        m_diffError = failure.message;
        m_isLoadingDiff = false;
        refresh();
    };
    m_run.start(std::move(job));
}

// Shows a ready diff without running the loader. Any running load is superseded first, so it
// cannot replace this result later. Without an entry, refresh still shows the empty page.
void FolderDiffDetail::presentTextDiff(TextDiff::Result result) {
    m_run.supersede();
    ++m_generation;
    m_diffError.reset();
    m_isLoadingDiff = false;
    m_textDiff = std::move(result);
    refresh();
}

void FolderDiffDetail::changeEvent(QEvent* event) {
    // The diff's colours are stored in its text, so a new palette needs a full refresh. The null
    // test holds this back until the mark exists, as refresh uses it at once.
    if (m_messageMark != nullptr && event->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(event);
}

// Brings every visible part in line with the stored state and changes none of that state, so it
// can be called again at any time after construction. Callers set the entry, result, error and
// loading flag first.
void FolderDiffDetail::refresh() {
    const ColorScheme scheme = colorSchemeOf(this);
    // The message page's colours are renewed before the entry test, so they follow the scheme even
    // while nothing is shown.
    m_messageMark->set("doc.questionmark", secondaryForeground(scheme));
    setForeground(m_message, secondaryForeground(scheme));
    if (!m_entry) {
        m_path->clear();
        m_area->setCurrentWidget(m_emptyPage);
        // The cards and the recommendation keep their former content here; only the path is
        // cleared.
        return;
    }
    const FolderDiffEntry& entry = *m_entry;
    const NumberLocale locale = NumberLocale::current();
    using Recommendation = FolderDiffEntry::Recommendation;
    m_path->setText(shownPathText(entry.relativePath));
    m_leftCard->setContent(folderDiffSideContent("Links", entry.leftBytes, entry.leftModifiedAt, entry.leftIntegrity,
                                                 entry.recommendation == Recommendation::keepLeft, locale));
    m_rightCard->setContent(folderDiffSideContent("Rechts", entry.rightBytes, entry.rightModifiedAt,
                                                  entry.rightIntegrity,
                                                  entry.recommendation == Recommendation::keepRight, locale));
    if (const auto line = folderDiffRecommendationLine(entry)) {
        // A decided recommendation is teal and of medium weight; an undecided one stays in the
        // secondary colour and normal weight.
        m_recommendation->set(line->symbol, line->text, line->decided ? AppTheme::teal() : secondaryForeground(scheme));
        m_recommendation->setWeight(line->decided ? QFont::Medium : QFont::Normal);
        m_recommendation->show();
    } else {
        m_recommendation->hide();
    }

    // The order is the rule: a running load wins over a result, a result over a message, and the
    // empty page is left when none is present.
    if (m_isLoadingDiff) {
        m_area->setCurrentWidget(m_loadingPage);
    } else if (m_textDiff) {
        m_summary->set(m_textDiff->removedCount, m_textDiff->addedCount, m_textDiff->wasTruncated);
        // Refills the whole text with the current scheme's colours, so each refresh of a shown
        // diff also returns it to its first row.
        m_lines->setLines(m_textDiff->lines);
        m_area->setCurrentWidget(m_resultPage);
    } else if (m_diffError) {
        m_message->setText(shownMessageText(*m_diffError));
        m_area->setCurrentWidget(m_messagePage);
    } else {
        m_area->setCurrentWidget(m_emptyPage);
    }
}

QString FolderDiffDetail::pathText() const { return m_path->text(); }

QString FolderDiffDetail::recommendationText() const {
    // isHidden reports only an explicit hide, so the text can be read even while the pane itself
    // is not on screen.
    return m_recommendation->isHidden() ? QString() : m_recommendation->text();
}

QString FolderDiffDetail::summaryText() const {
    // The summary keeps its last values after another page is chosen, so the text counts only
    // while the result page is current.
    return m_area->currentWidget() == m_resultPage ? m_summary->text() : QString();
}

QString FolderDiffDetail::messageText() const {
    // The label likewise keeps an old message, which is left out unless its page is current.
    return m_area->currentWidget() == m_messagePage ? m_message->text() : QString();
}

QWidget* FolderDiffDetail::diffArea() const { return m_area->currentWidget(); }

} // namespace quorvane::app
