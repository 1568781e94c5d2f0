/*
 * Builds the folder-comparison sheet: a header, a stack of three pages (running, empty, result)
 * and a footer, with the result page split into a filterable list and a detail pane. The session
 * is the source of the data; its change signal leads to refresh(), which derives m_content from it
 * and then updates the page, list model, chips and detail in that order. Two pieces of state live
 * in the sheet itself, the status filter and the id of the selected entry, so both outlast a
 * rebuilt list. Chips and rows are drawn by hand here, from the colour scheme of the widget they
 * belong to.
 */
#include "app/features/comparison/views/folder_diff_sheet.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/node_context_menu_model.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/painting.h"
#include "app/features/shared/views/sheet_request.h"
#include "app/state/comparison_session.h"

namespace quorvane::app {

namespace {

constexpr const char* kFolderDiffDamageHelp = "Eine Seite ist strukturell beschädigt";

QColor folderDiffWithAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The footer's ground.
class FolderDiffFooterBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), sheetCardFill(colorSchemeOf(this)));
    }
};

// A centred block of a title with its symbol and a description.
QWidget* folderDiffCentredNote(QWidget* parent, const std::string& symbol, const std::string& title,
                               const std::string& description, std::vector<std::pair<SymbolMark*, std::string>>& marks,
                               std::vector<QLabel*>& secondaryLabels, QWidget* below = nullptr) {
    // The symbol and description are also entered in the caller's two vectors, because their
    // colours depend on the scheme: refresh() walks those vectors and recolours them. The title is
    // left out of both, so nothing here recolours it later.
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    const ColorScheme scheme = colorSchemeOf(parent);
    auto* heading = new QWidget(page);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    auto* mark = new SymbolMark(16, heading);
    mark->set(symbol, secondaryForeground(scheme));
    marks.emplace_back(mark, symbol);
    auto* titleLabel = sheetLabel(heading, TextRole::sheetCardTitle, false);
    titleLabel->setText(QString::fromStdString(title));
    headingRow->addWidget(mark, 0, Qt::AlignVCenter);
    headingRow->addWidget(titleLabel, 0, Qt::AlignVCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* text = sheetLabel(page, TextRole::sheetBody, true);
    text->setText(QString::fromStdString(description));
    text->setAlignment(Qt::AlignHCenter);
    text->setFixedWidth(420);
    // heightForWidth() measures the text as wrapped at 420, so the text must be set before this
    // line. Without the minimum a tight layout could cut off the last lines.
    text->setMinimumHeight(text->heightForWidth(420));
    setForeground(text, secondaryForeground(scheme));
    secondaryLabels.push_back(text);
    column->addWidget(text, 0, Qt::AlignHCenter);
    // Adding the widget to the layout also makes it a child of the page, whatever parent it was
    // created with.
    if (below != nullptr) {
        column->addSpacing(6);
        column->addWidget(below, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

} // namespace

// ---- chip

FolderDiffChipButton::FolderDiffChipButton(FolderDiffChip chip, QWidget* parent)
    : QAbstractButton(parent), m_chip(std::move(chip)) {
    // The label is kept as the button's own text, so that the size, the painting and the
    // accessible name all read the same string.
    setText(QString::fromStdString(m_chip.label));
    setAccessibleName(text());
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by keyboard only; a mouse click on a chip does not bring up the focus ring drawn
    // in paintEvent().
    setFocusPolicy(Qt::TabFocus);
}

// Room around the text is 8 at each side and 3 above and below, plus 1 all round for the outline.
// A text 40.3 wide and 15 high gives 41 + 18 = 59 by 15 + 8 = 23; rounding up keeps a fractional
// width from clipping the last letter.
QSize FolderDiffChipButton::sizeHint() const {
    const QFontMetricsF metrics(fontFor(TypeScale::note.demiBold()));
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 16 + 2, int(std::ceil(metrics.height())) + 6 + 2};
}

QColor FolderDiffChipButton::fill() const {
    if (m_chip.selected) return folderDiffWithAlpha(AppTheme::indigo(), 0.22);
    return sheetCardFill(colorSchemeOf(this));
}

void FolderDiffChipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorSchemeOf(this);
    // The half-point inset centres the 1-wide outline inside the widget's edge pixels; on the bare
    // rectangle half of the line would fall outside and be cut off.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, fill());
    const QColor outline = m_chip.selected               ? AppTheme::indigo()
                           : scheme == ColorScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.16f)
                                                         : QColor::fromRgbF(0, 0, 0, 0.14f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    if (hasFocus()) {
        // A selected chip is outlined in indigo already: the ring is thicker, with the ground inside.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The ring's 2-wide pen at inset 1 covers 0 to 2 from the edge. The line in the ground
        // colour sits at inset 3 and covers 2.5 to 3.5, so it parts the ring from the indigo fill
        // without touching it.
        if (m_chip.selected) {
            const QRectF inner = ring.adjusted(2, 2, -2, -2);
            painter.setPen(QPen(sheetBackground(scheme), 1));
            painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        }
        painter.setPen(QPen(AppTheme::indigo(), 2));
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    // Text comes last so that neither the fill nor the ring covers it.
    painter.setFont(fontFor(TypeScale::note.demiBold()));
    painter.setPen(primaryForeground(scheme));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- row delegate

QRect FolderDiffRowDelegate::damageRect(const QRect& row) {
    // QRect::right() is left + width - 1. For a row at 0,0 that is 300 wide and 44 high, the
    // result starts at x = 299 - 108 = 191 and y = (44 - 12) / 2 = 16.
    return QRect(row.right() - 8 - 80 - 8 - 12, row.top() + (row.height() - 12) / 2, 12, 12);
}

// The same size for every row, whatever the entry: the list is set to uniform item sizes and
// measures just one row, so a height that depended on the entry would be ignored.
QSize FolderDiffRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, rowHeight};
}

void FolderDiffRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Checked before entry() is called, so an index that no longer matches the model's rows paints
    // nothing.
    if (!index.isValid() || index.row() >= m_model->rowCount()) return;
    const FolderDiffEntry& entry = m_model->entry(index.row());
    const ColorScheme scheme = colorSchemeOf(option.widget);
    const QColor primary = primaryForeground(scheme);
    const QColor secondary = secondaryForeground(scheme);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // This inset and the next one (6, 1, then 8, 2) are repeated in helpEvent(). Change them in
    // both places, or the tooltip band drifts away from what is painted.
    const QRect row = option.rect.adjusted(6, 1, -6, -1);
    if (option.state & QStyle::State_Selected) {
        fillRounded(*painter, QRectF(row), 6, folderDiffWithAlpha(AppTheme::indigo(), 0.22));
    }
    const QRect content = row.adjusted(8, 2, -8, -2);
    drawSymbol(*painter, QRectF(content.left(), content.top(), 14, content.height()),
               folderDiffStatusSymbol(entry.status), 11, folderDiffStatusColor(entry.status, scheme));

    const NumberLocale locale = NumberLocale::current();
    const QString size = QString::fromStdString(folderDiffSizeLabel(entry, locale));
    const QFont sizeFont = fontFor(TypeScale::note.medium());
    const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
    // A cursor that moves left as each part is placed. With a right edge of 300 and a size text 40
    // wide, the size takes 259 to 300 and the cursor goes to 252; a damage mark then takes 240 to
    // 252 and leaves 234 for the texts, while without a mark they end at 246.
    double right = content.right();
    painter->setFont(sizeFont);
    painter->setPen(secondary);
    painter->drawText(QRectF(right - sizeWidth - 1, content.top(), sizeWidth + 1, content.height()),
                      Qt::AlignRight | Qt::AlignVCenter, size);
    right -= sizeWidth + 8;
    if (folderDiffHasDamage(entry)) {
        drawSymbol(*painter, QRectF(right - 12, content.top(), 12, content.height()), "exclamationmark.triangle.fill",
                   9, AppTheme::amber());
        right -= 12 + 6;
    } else {
        right -= 6;
    }
    const double textLeft = content.left() + 14 + 8;
    // In a very narrow row the cursor can end up left of the text's start; the width is then 0
    // rather than negative.
    const double textWidth = std::max(0.0, right - textLeft);
    const QFont nameFont = fontFor(TypeScale::text.medium());
    const QFont pathFont = fontFor(TypeScale::caption);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF pathMetrics(pathFont);
    // Name and path are centred as one block with a gap of 2. Heights of 16 and 13 make a block of
    // 31, which in a content height of 40 starts 4.5 below the top.
    const double block = nameMetrics.height() + 2 + pathMetrics.height();
    const double top = content.top() + (content.height() - block) / 2;
    painter->setFont(nameFont);
    painter->setPen(primary);
    // The name loses its end when it is too long, the path below loses its beginning, so the part
    // of the path nearest the file stays readable.
    painter->drawText(
        QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(shownNameText(folderDiffFileName(entry.relativePath)), Qt::ElideRight, textWidth));
    painter->setFont(pathFont);
    painter->setPen(secondary);
    painter->drawText(QRectF(textLeft, top + nameMetrics.height() + 2, textWidth, pathMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      pathMetrics.elidedText(shownPathText(entry.relativePath), Qt::ElideLeft, textWidth));
    // Pairs with the save() above. The view paints its rows with one shared painter, so a return
    // between the two would leak font, pen and render hints into the next row.
    painter->restore();
}

bool FolderDiffRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // The index is checked before the model is asked for the entry. An entry without damage falls
    // through to the base class, which shows the model's own tooltip if it has one.
    if (event->type() == QEvent::ToolTip && index.isValid() && index.row() < m_model->rowCount() &&
        folderDiffHasDamage(m_model->entry(index.row()))) {
        // The same two insets as in paint(). For an item 300 wide at x = 0 the content starts at
        // 14 and is 272 wide, so the help appears from x = 14 + 136 = 150 on.
        const QRect row = option.rect.adjusted(6, 1, -6, -1).adjusted(8, 2, -8, -2);
        // The mark sits left of the size text; a generous band around it shows the help.
        if (event->pos().x() >= row.left() + row.width() / 2) {
            QToolTip::showText(event->globalPos(), plainToolTip(QString::fromUtf8(kFolderDiffDamageHelp)), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- the sheet

FolderDiffSheet::FolderDiffSheet(ComparisonSession& session, std::function<void()> chooseScopes,
                                 std::function<void()> dismiss, QWidget* parent, FolderDiffDetail::Loader loader)
    : SheetSurface(parent), m_session(session), m_chooseScopes(std::move(chooseScopes)), m_dismiss(std::move(dismiss)),
      m_loader(std::move(loader)) {
    // The constructor builds the widgets once and leaves what depends on the session to refresh().
    // The session is kept by reference and must outlive the sheet; either callback may be empty,
    // which makes its buttons do nothing.
    setObjectName(QStringLiteral("folderDiffSheet"));
    setMinimumSize(kFolderDiffSheetMinimumWidth, kFolderDiffSheetMinimumHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const ColorScheme scheme = colorSchemeOf(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(22, 22, 22, 22);
    headerRow->setSpacing(16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    m_title = new SymbolLine(TextRole::sheetTitle, header);
    titles->addWidget(m_title);
    m_subtitle = sheetLabel(header, TextRole::sheetSubtitle, false);
    m_subtitle->setObjectName(QStringLiteral("folderDiffSubtitle"));
    // Together with the ignored horizontal size policy, this keeps a long subtitle from widening
    // the sheet: the label takes the width that is left, and refresh() puts the full text in its
    // tooltip.
    m_subtitle->setMinimumWidth(1);
    m_secondaryLabels.push_back(m_subtitle);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setForeground(m_subtitle, secondaryForeground(scheme));
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles, 1);
    m_close = new SheetCloseButton(header);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss) m_dismiss();
    });
    column->addWidget(header);
    column->addWidget(folderDiffDivider(this));

    // Content block.
    m_pages = new QStackedWidget(this);
    m_runningPage = new QWidget(m_pages);
    {
        auto* layout = new QVBoxLayout(m_runningPage);
        m_running = new FolderDiffBusyIndicator(m_runningPage);
        layout->addWidget(m_running, 0, Qt::AlignCenter);
    }
    // The sheet is only a first parent, since the page that will hold the button does not exist
    // yet; folderDiffCentredNote() moves it there.
    m_choose = new SheetButton(QString(), SheetButton::Style::prominent, this);
    m_choose->setTint(AppTheme::indigo());
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_chooseScopes) m_chooseScopes();
    });
    // Made without a result, just to have the fixed texts for the widgets below. The button
    // labels, the empty note and the placeholder are read from it once here; refresh() replaces
    // m_content but does not set those texts again.
    m_content = folderDiffSheetContent(nullptr, false, std::nullopt, std::nullopt, currentHomeFolder(),
                                       NumberLocale::current());
    m_choose->setText(QString::fromStdString(m_content.chooseLabel));
    m_emptyPage = folderDiffCentredNote(m_pages, "arrow.left.arrow.right", m_content.emptyTitle,
                                        m_content.emptyDescription, m_noteMarks, m_secondaryLabels, m_choose);

    m_splitPage = new QWidget(m_pages);
    {
        auto* layout = new QVBoxLayout(m_splitPage);
        layout->setContentsMargins(0, 0, 0, 0);
        m_splitter = new QSplitter(Qt::Horizontal, m_splitPage);
        // Dragging the handle stops at each pane's minimum width instead of folding the pane away.
        m_splitter->setChildrenCollapsible(false);
        m_splitter->setHandleWidth(1);
        auto* listPane = new QWidget(m_splitter);
        listPane->setMinimumWidth(kFolderDiffListMinimumWidth);
        auto* listColumn = new QVBoxLayout(listPane);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        m_chipBar = new QWidget(listPane);
        m_chipRow = new QHBoxLayout(m_chipBar);
        m_chipRow->setContentsMargins(12, 8, 12, 8);
        m_chipRow->setSpacing(6);
        // The stretch stays the last item of the row and holds the chips to the left;
        // rebuildChips() inserts in front of it.
        m_chipRow->addStretch(1);
        listColumn->addWidget(m_chipBar);
        m_model = new FolderDiffEntryModel(this);
        m_list = new QListView(listPane);
        m_list->setObjectName(QStringLiteral("folderDiffList"));
        m_list->setModel(m_model);
        m_list->setItemDelegate(new FolderDiffRowDelegate(m_model, m_list));
        // Holds because the delegate's sizeHint() is constant; it spares the view from measuring
        // each row of a long result.
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The viewport fills itself with the sheet's ground (refresh), opaque at every size: with a
        // transparent one, what lay behind the dialog showed below the rows.
        m_list->setMouseTracking(true);
        listColumn->addWidget(m_list, 1);
        // Must come after setModel(), which gives the view a new selection model; a connection
        // made earlier would listen to the old one.
        connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    // Changes made by showSelection() are skipped, and so is the loss of a current
                    // row. The stored id therefore changes only when a valid row becomes current
                    // outside showSelection(), not when a filter hides the entry.
                    if (m_settingSelection || !current.isValid()) return;
                    m_selectedEntryID = m_model->entry(current.row()).id;
                    refreshDetail();
                });

        m_detailPages = new QStackedWidget(m_splitter);
        m_detailPages->setMinimumWidth(kFolderDiffDetailMinimumWidth);
        m_placeholder = folderDiffCentredNote(m_detailPages, "sidebar.left", m_content.placeholderTitle,
                                              m_content.placeholderDescription, m_noteMarks, m_secondaryLabels);
        m_detailPages->addWidget(m_placeholder);
        m_splitter->addWidget(listPane);
        m_splitter->addWidget(m_detailPages);
        // Extra width goes to the detail pane; the list keeps its width when the sheet grows.
        m_splitter->setStretchFactor(0, 0);
        m_splitter->setStretchFactor(1, 1);
        m_splitter->setSizes({kFolderDiffListIdealWidth, kFolderDiffSheetIdealWidth - kFolderDiffListIdealWidth});
        layout->addWidget(m_splitter);
    }
    m_pages->addWidget(m_runningPage);
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_splitPage);
    column->addWidget(m_pages, 1);

    // Footer.
    auto* footer = new FolderDiffFooterBar(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 18, 18, 18);
    m_truncated = new SymbolLine(TextRole::sheetFinePrint, footer);
    footerRow->addWidget(m_truncated);
    footerRow->addStretch(1);
    m_chooseOther =
        new SheetButton(QString::fromStdString(m_content.chooseOtherLabel), SheetButton::Style::bordered, footer);
    connect(m_chooseOther, &QPushButton::clicked, this, [this] {
        if (m_chooseScopes) m_chooseScopes();
    });
    footerRow->addWidget(m_chooseOther);
    m_done = new SheetButton(QString::fromStdString(m_content.doneLabel), SheetButton::Style::prominent, footer);
    m_done->setTint(AppTheme::indigo());
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_dismiss) m_dismiss();
    });
    footerRow->addWidget(m_done);
    column->addWidget(footer);

    // Using the sheet as the context object ends the connection when the sheet is destroyed, so a
    // later session change cannot reach a dead pointer.
    connect(&m_session, &ComparisonSession::folderDiffChanged, this, [this] { refresh(); });
    // The first fill. It has to be the last step, since refresh() uses widgets from header, pages
    // and footer without testing for null.
    refresh();
}

FolderDiffSheet::~FolderDiffSheet() = default;

// The done button is the last widget the constructor makes, so testing it keeps a palette change
// that arrives during construction from running refresh() on a half-built sheet.
void FolderDiffSheet::changeEvent(QEvent* event) {
    // Reparented into its dialog, the sheet takes the window's scheme.
    if (m_done != nullptr && event->type() == QEvent::PaletteChange) refresh();
    SheetSurface::changeEvent(event);
}

void FolderDiffSheet::showEvent(QShowEvent* event) {
    SheetSurface::showEvent(event);
    // A window sizes itself to at most two thirds of the screen, short of this sheet's ideal size on
    // most screens. On its first showing the window holding the sheet takes the sheet's own frame for
    // this screen and the window it is shown over instead; a sheet that is its own window keeps the
    // size it was given.
    QWidget* frame = window();
    // The flag is set only after this test. A sheet shown first as its own window thus still gets
    // its frame if it is later placed in a dialog.
    if (m_framed || frame == this) return;
    m_framed = true;
    const QScreen* screen = frame->screen();
    // Without a parent window, or without a screen above, an empty size is passed on to
    // folderDiffSheetFrame().
    const QWidget* over = frame->parentWidget() ? frame->parentWidget()->window() : nullptr;
    const FolderDiffSheetFrame sizes =
        folderDiffSheetFrame(screen ? screen->availableGeometry().size() : QSize(), over ? over->size() : QSize());
    // The minimum goes first and the frame's layout is activated next, so that the window's own
    // limits already follow the new minimum when it is resized; otherwise the resize could be held
    // to the old one.
    setMinimumSize(sizes.minimum);
    if (QLayout* layout = frame->layout()) layout->activate();
    frame->resize(sizes.opening);
}

QSize FolderDiffSheet::sizeHint() const { return {kFolderDiffSheetIdealWidth, kFolderDiffSheetIdealHeight}; }
QSize FolderDiffSheet::minimumSizeHint() const { return {kFolderDiffSheetMinimumWidth, kFolderDiffSheetMinimumHeight}; }

// Can be run at any time after construction and any number of times. The local shared pointer
// keeps the result alive while the content is derived from it and the model takes it over, even if
// the session moves on to another.
void FolderDiffSheet::refresh() {
    const std::shared_ptr<const FolderDiffResult> result = m_session.sharedFolderDiff();
    m_content = folderDiffSheetContent(result.get(), m_session.isDiffing(), m_session.diffProgressLabel(),
                                       m_statusFilter, currentHomeFolder(), NumberLocale::current());
    const ColorScheme scheme = colorSchemeOf(this);
    QPalette ground = m_list->viewport()->palette();
    // The palette is set only if the colour or the fill flag differs, so repeated refreshes cause
    // no needless palette events and repaints in the viewport.
    if (ground.color(QPalette::Base) != sheetBackground(scheme) || !m_list->viewport()->autoFillBackground()) {
        ground.setColor(QPalette::Base, sheetBackground(scheme));
        m_list->viewport()->setPalette(ground);
        m_list->viewport()->setAutoFillBackground(true);
    }
    m_title->set("arrow.left.arrow.right", m_content.title, primaryForeground(scheme));
    // The notes are created once in the constructor, so a change of scheme reaches their symbols
    // and texts only through these two loops.
    for (const auto& [mark, symbol] : m_noteMarks) mark->set(symbol, secondaryForeground(scheme));
    for (QLabel* label : m_secondaryLabels) setForeground(label, secondaryForeground(scheme));
    QString subtitle = QString::fromStdString(m_content.subtitle);
    if (m_content.unreadableNote)
        subtitle += QStringLiteral("  ·  ") + QString::fromStdString(*m_content.unreadableNote);
    m_subtitle->setText(subtitle);
    m_subtitle->setToolTip(plainToolTip(subtitle));
    m_close->setAccessibleName(QString::fromStdString(m_content.closeAccessibleName));

    switch (m_content.state) {
    case FolderDiffContentState::running:
        m_running->setText(QString::fromStdString(m_content.runningLabel));
        m_pages->setCurrentWidget(m_runningPage);
        break;
    case FolderDiffContentState::empty:
        m_pages->setCurrentWidget(m_emptyPage);
        break;
    case FolderDiffContentState::result:
        m_pages->setCurrentWidget(m_splitPage);
        break;
    }
    // The list model is rebuilt only for a newly assigned result.
    const std::uint64_t revision = m_session.folderDiffRevision();
    // Progress, filter and scheme changes come through here with the same revision and leave the
    // rows alone. When the revision differs, the rows are replaced first and the highlight is then
    // looked up again, since the same id may now be in another row or gone.
    if (m_shownRevision != revision) {
        m_shownRevision = revision;
        m_model->setResult(result);
        showSelection();
    }
    rebuildChips();
    // Runs even when the rows did not change, so the detail pane can redraw its cards; as the
    // entry's id is the same, the line diff is not loaded again.
    refreshDetail();

    if (m_content.truncatedNotice) {
        m_truncated->set("exclamationmark.triangle.fill", *m_content.truncatedNotice, AppTheme::amber());
        m_truncated->show();
    } else {
        m_truncated->hide();
    }
    m_chooseOther->setVisible(m_content.showsChooseOther);
}

// Deletes the old buttons at once, so it must not run inside a chip's own click; pressChip()
// queues its refresh for that reason. chips() returns a separate vector, which makes it fine to
// remove items from the layout during the loop.
void FolderDiffSheet::rebuildChips() {
    for (FolderDiffChipButton* chip : chips()) {
        m_chipRow->removeWidget(chip);
        delete chip;
    }
    // Counting from 0 keeps the chips in the order of m_content and the stretch behind them: three
    // chips take positions 0 to 2 and the stretch moves to 3.
    int position = 0;
    for (const FolderDiffChip& chip : m_content.chips) {
        auto* button = new FolderDiffChipButton(chip, m_chipBar);
        // The status is captured by value because the chip is a reference into m_content, which
        // the next refresh() replaces while the button still exists.
        connect(button, &QAbstractButton::clicked, this, [this, status = chip.status] { pressChip(status); });
        m_chipRow->insertWidget(position++, button);
        button->show();
    }
    // A sheet drawn without being shown (the QA snapshots) gets no layout request handled.
    m_chipRow->activate();
}

// The layout is the only record of the buttons. Its stretch item has no widget, so the cast gives
// null and the item is passed over.
std::vector<FolderDiffChipButton*> FolderDiffSheet::chips() const {
    std::vector<FolderDiffChipButton*> out;
    for (int i = 0; i < m_chipRow->count(); ++i) {
        if (auto* chip = dynamic_cast<FolderDiffChipButton*>(m_chipRow->itemAt(i)->widget())) out.push_back(chip);
    }
    return out;
}

// Accepts only a status that one of the current chips carries, an empty one included if a chip has
// it; otherwise it returns false and changes nothing.
bool FolderDiffSheet::pressChip(std::optional<FolderDiffStatus> status) {
    bool found = false;
    for (const FolderDiffChip& chip : m_content.chips) found = found || chip.status == status;
    if (!found) return false;
    // The filter is held twice: the sheet's copy goes into the next m_content and decides which
    // chip is marked, the model's copy decides the rows. Both are set now, so the list follows the
    // click at once and only the chips wait.
    m_statusFilter = status;
    m_model->setStatusFilter(status);
    showSelection();
    // The chips change their marks; rebuilt after this click has been handled.
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
    return true;
}

// Goes the same way as a click: the new current index reaches the handler from the constructor,
// which stores the id and updates the detail. Returns false, with the old selection kept, if the
// id has no row at present.
bool FolderDiffSheet::selectEntry(const std::string& id) {
    const std::optional<int> row = m_model->rowOf(id);
    if (!row) return false;
    m_list->setCurrentIndex(m_model->index(*row));
    return true;
}

void FolderDiffSheet::showSelection() {
    // The highlight follows the id; an entry the filter hides is highlighted nowhere.
    if (m_model->statusFilter() != m_statusFilter) m_model->setStatusFilter(m_statusFilter);
    // Without this flag, setting a valid index would run the handler and update the detail in the
    // middle of refresh(), before the chips are rebuilt.
    m_settingSelection = true;
    const std::optional<int> row = m_model->rowOf(m_selectedEntryID);
    if (row) {
        m_list->selectionModel()->setCurrentIndex(m_model->index(*row), QItemSelectionModel::ClearAndSelect);
    } else {
        // Only the highlight goes; m_selectedEntryID is kept, so the row is marked again once a
        // filter lets it through.
        m_list->selectionModel()->clear();
    }
    m_settingSelection = false;
}

void FolderDiffSheet::refreshDetail() {
    const std::shared_ptr<const FolderDiffResult>& result = m_model->result();
    // Looks in the whole result and not in the filtered rows, so the detail stays open for an
    // entry whose row the filter hides. With no result, or an id the result lacks, the placeholder
    // is shown.
    const FolderDiffEntry* entry = result ? folderDiffEntryWithID(*result, m_selectedEntryID) : nullptr;
    if (entry == nullptr) {
        m_detailPages->setCurrentWidget(m_placeholder);
        return;
    }
    // Created at the first entry to be shown and then reused, which is what lets it recognise an
    // unchanged id and keep its line diff.
    if (m_detail == nullptr) {
        m_detail = new FolderDiffDetail(m_detailPages, m_loader);
        m_detailPages->addWidget(m_detail);
    }
    m_detail->setEntry(*entry, result->leftRoot, result->rightRoot);
    m_detailPages->setCurrentWidget(m_detail);
}

// Null while the placeholder is shown, even if a detail pane exists from an earlier selection.
// Before the first selection m_detail is null and differs from the current page, so the result is
// null as well.
FolderDiffDetail* FolderDiffSheet::detail() const {
    return m_detailPages->currentWidget() == m_detail ? m_detail : nullptr;
}

QWidget* FolderDiffSheet::contentPage() const { return m_pages->currentWidget(); }
QString FolderDiffSheet::subtitleText() const { return m_subtitle->text(); }
QString FolderDiffSheet::runningText() const { return m_running->text(); }
// isHidden() tells only whether the notice itself was hidden, so the answer is right even when the
// sheet is not on the screen; isVisible() would be false then.
QString FolderDiffSheet::truncatedText() const { return m_truncated->isHidden() ? QString() : m_truncated->text(); }

// Returns a sheet without a parent, so the caller has to take it over. No loader is passed, which
// leaves the detail pane with its default comparison.
QWidget* makeFolderDiffSheet(const SheetRequest& request) {
    return new FolderDiffSheet(request.context.comparisonSession, request.context.chooseFolderDiffScopes,
                               request.dismiss);
}

} // namespace quorvane::app
