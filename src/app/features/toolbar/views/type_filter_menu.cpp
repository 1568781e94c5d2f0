/*
 * Provides the toolbar button for the type filter, its drop-down menu and the popover for typed
 * extensions. A click fills the menu from the current state and shows it; its first entry opens
 * the popover. Menu actions, chips and popover buttons change the filter through the shared view
 * state, and the popover follows that state's filtersChanged signal instead of updating itself on
 * a click. Face and chips paint themselves, with sizes from the same measurements that their
 * sizeHint() uses.
 */
#include "app/features/toolbar/views/type_filter_menu.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/design/color_scheme.h"
#include "app/design/symbols.h"
#include "app/design/typography.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/views/painting.h"
#include "app/features/toolbar/visualization_controls_layout.h"
#include "app/state/treemap_view_state.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

QString filterText(const char* text) { return QString::fromStdString(QVStrings::text(text, text)); }

QFont chipFont() { return fontFor(TypeScale::note.demiBold()); }
QFont faceFont() { return fontFor(TypeScale::text.demiBold()); }

// A category's symbol as a menu icon, in the menu's text colour.
QIcon categoryIcon(const std::string& symbol, const QColor& color) {
    constexpr int kSide = 16;
    // The pixmap has 32 by 32 device pixels at ratio 2, so the drawing below uses coordinates of
    // 16 by 16 and stays sharp on a screen with double density.
    QPixmap pixmap(kSide * 2, kSide * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSymbol(painter, QRectF(0, 0, kSide, kSide), symbol, 14, color);
    // The painter has to be finished before the pixmap is shared with the icon.
    painter.end();
    return QIcon(pixmap);
}

constexpr int kPopoverWidth = 420;
constexpr int kPopoverPadding = 16;
constexpr int kChipHeight = 24;
constexpr double kChipPadding = 8;
constexpr double kChipSpacing = 4;
constexpr double kChipSymbolWidth = 9;

} // namespace

// --- ExtensionChip ---

ExtensionChip::ExtensionChip(const TypeFilterChip& chip, QWidget* parent)
    : QAbstractButton(parent), m_extension(chip.extension), m_text(QString::fromStdString(chip.text)) {
    // The sentence about removal is also the accessible name, because it tells what a click does,
    // which the chip's short text does not.
    setToolTip(plainToolTip(QString::fromStdString(chip.tooltip)));
    setAccessibleName(QString::fromStdString(chip.tooltip));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The initialiser list has already set m_text, so the chip can be measured here.
    setFixedSize(sizeHint());
}

QSize ExtensionChip::sizeHint() const {
    // A text 30 wide gives 8 + 30 + 4 + 9 + 8 = 59. paintEvent() walks through the same parts from
    // left to right, so both must change together.
    const double width = kChipPadding + QFontMetricsF(chipFont()).horizontalAdvance(m_text) + kChipSpacing +
                         kChipSymbolWidth + kChipPadding;
    return QSize(int(std::ceil(width)), kChipHeight);
}

void ExtensionChip::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = AppTheme::indigo();
    fill.setAlphaF(0.16f);
    // A radius of half the height turns the short sides into semicircles.
    fillRounded(painter, QRectF(rect()), height() / 2.0, fill);
    const double textWidth = QFontMetricsF(chipFont()).horizontalAdvance(m_text);
    painter.setFont(chipFont());
    painter.setPen(primaryForeground(scheme));
    // The extra unit keeps the last letter from being clipped. The cross below is placed by the
    // measured width without it, as in sizeHint().
    painter.drawText(QRectF(kChipPadding, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    drawSymbol(painter, QRectF(kChipPadding + textWidth + kChipSpacing, 0, kChipSymbolWidth, height()), "xmark", 10,
               primaryForeground(scheme));
}

// --- TypeFilterPopover ---

TypeFilterPopover::TypeFilterPopover(TreemapViewState& view, QWidget* parent)
    : QWidget(parent, Qt::Popup), m_view(view) {
    // Being a Qt::Popup, the widget closes by itself on a click outside it.
    setObjectName("typeFilterPopover");
    setFixedWidth(kPopoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    column->setSpacing(12);

    auto* title = new QLabel(filterText("Eigene Dateiendungen"), this);
    title->setFont(fontFor(TypeScale::heading.demiBold()));
    auto* hint = new QLabel(filterText("Mehrere Endungen mit Komma, Semikolon oder Leerzeichen trennen."), this);
    hint->setFont(fontFor(TypeScale::note));
    hint->setWordWrap(true);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, secondaryForeground(colorSchemeOf(this)));
    hint->setPalette(hintPalette);
    column->addWidget(title);
    column->addWidget(hint);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName("customExtensionField");
    m_field->setPlaceholderText(filterText("z. B. mov, psd, blend"));
    m_add = new QPushButton(filterText("Hinzufügen"), this);
    m_add->setAutoDefault(false);
    entry->addWidget(m_field, 1);
    entry->addWidget(m_add);
    column->addLayout(entry);

    m_chipCaption = new QLabel(filterText("Aktive Endungen"), this);
    m_chipCaption->setFont(fontFor(TypeScale::note.demiBold()));
    column->addWidget(m_chipCaption);
    m_chipStrip = new QScrollArea(this);
    m_chipStrip->setObjectName("chipStrip");
    m_chipStrip->setFrameShape(QFrame::NoFrame);
    m_chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setFixedHeight(kChipHeight);
    // The row keeps its own width instead of being fitted to the strip, so chips are neither
    // squeezed nor wrapped. In return refresh() has to call adjustSize() on the row after changing
    // the chips.
    m_chipStrip->setWidgetResizable(false);
    // Created without a parent, because setWidget() below hands it over to the scroll area.
    m_chipRow = new QWidget;
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(6);
    m_chipStrip->setWidget(m_chipRow);
    m_chipStrip->viewport()->setAutoFillBackground(false);
    m_chipRow->setAutoFillBackground(false); // after setWidget, which makes it opaque
    column->addWidget(m_chipStrip);

    auto* buttons = new QHBoxLayout;
    m_clear = new QPushButton(filterText("Auswahl aufheben"), this);
    m_clear->setFlat(true);
    m_clear->setAutoDefault(false);
    m_done = new QPushButton(filterText("Fertig"), this);
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &TypeFilterPopover::updateAddButton);
    connect(m_field, &QLineEdit::returnPressed, this, &TypeFilterPopover::addTypedExtensions);
    connect(m_add, &QPushButton::clicked, this, &TypeFilterPopover::addTypedExtensions);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_view.clearTypeFilter(); });
    connect(m_done, &QPushButton::clicked, this, &QWidget::hide);
    // Changes made elsewhere, such as in the menu, arrive through this signal too, so the chips
    // stay in step with the state.
    connect(&m_view, &TreemapViewState::filtersChanged, this, &TypeFilterPopover::refresh);
    // Neither signal has fired yet, so the button's and the chips' first state is set by hand.
    updateAddButton();
    refresh();
}

// The content is refreshed first because adjustSize() measures it; refresh() itself does not
// resize a hidden popover. Moving before show() keeps it from appearing at an old place, and the
// focus then goes to the field for immediate typing.
void TypeFilterPopover::present(const QPoint& topLeft) {
    refresh();
    adjustSize();
    move(topLeft);
    show();
    m_field->setFocus(Qt::PopupFocusReason);
}

std::vector<ExtensionChip*> TypeFilterPopover::chips() const {
    // Only direct children count, so a chip that refresh() has detached from the row is no longer
    // found.
    const auto found = m_chipRow->findChildren<ExtensionChip*>(Qt::FindDirectChildrenOnly);
    return std::vector<ExtensionChip*>(found.begin(), found.end());
}

void TypeFilterPopover::refresh() {
    const auto chips = typeFilterChips(m_view.selectedExtensions());
    std::vector<std::string> extensions;
    for (const auto& chip : chips) extensions.push_back(chip.extension);
    // The chips are rebuilt only if the list of extensions differs. A change to the categories
    // alone leaves them, and a keyboard focus on one of them, untouched.
    if (extensions != m_shownChips) {
        m_shownChips = extensions;
        for (ExtensionChip* old : this->chips()) {
            m_chipLayout->removeWidget(old);
            // Deletion waits for the event loop, since the old chip may still be handling an
            // event. It is hidden before it loses its parent, because a widget without one counts
            // as a window, and it is detached right away so that chips() and the layout skip it.
            old->deleteLater();
            old->hide();
            old->setParent(nullptr);
        }
        for (const auto& chip : chips) {
            auto* button = new ExtensionChip(chip, m_chipRow);
            // The lambda needs its own copy: the chip list is gone when this function returns,
            // long before a click.
            const std::string extension = chip.extension;
            // Queued: the click removes the chip that is still delivering it.
            connect(
                button, &QAbstractButton::clicked, this, [this, extension] { m_view.toggleExtension(extension); },
                Qt::QueuedConnection);
            m_chipLayout->addWidget(button);
        }
        m_chipRow->adjustSize();
    }
    const bool hasChips = !chips.empty();
    m_chipCaption->setVisible(hasChips);
    m_chipStrip->setVisible(hasChips);
    m_clear->setVisible(m_view.hasTypeFilter());
    // Captions and buttons may just have appeared or vanished, so an open popover takes its new
    // height at once. A hidden one is sized in present().
    if (isVisible()) adjustSize();
}

void TypeFilterPopover::addTypedExtensions() {
    // The field is cleared only when something was added; otherwise the text stays for the user to
    // correct.
    if (m_view.addExtensions(m_field->text().toStdString()) > 0) m_field->clear();
}

void TypeFilterPopover::updateAddButton() { m_add->setEnabled(canAddExtensions(m_field->text())); }

// A plain QWidget lacks the default-button handling of a QDialog, so Return and Enter are mapped
// to the done button here. From the field they leave the popover open, ready for more input.
// Either way the key is accepted and travels no further.
void TypeFilterPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The field has already run the add step (and passes the key on, as a line edit does).
        if (focusWidget() != m_field) m_done->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TypeFilterPopover::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) update();
}

// --- TypeFilterMenu ---

TypeFilterMenu::TypeFilterMenu(TreemapViewState& view, QWidget* parent)
    : QAbstractButton(parent), m_view(view), m_menu(new QMenu(this)) {
    setObjectName("typeFilterMenu");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(filterText("Dateitypen filtern (Mehrfachauswahl)"));
    m_popover = new TypeFilterPopover(view, this);
    // The entries are built just before the menu shows, so they reflect the selection and the
    // scanned extensions at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &TypeFilterMenu::fillMenu);
    // popup() returns at once instead of blocking until a choice is made. The point is the lower
    // left corner of the button.
    connect(this, &QAbstractButton::clicked, this, [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
    refresh();
}

void TypeFilterMenu::refresh() {
    const auto face =
        typeFilterFace(m_view.selectedCategories().size(), m_view.selectedExtensions().size(), NumberLocale::current());
    // A width of 0 means that no label has been measured yet, so the first call passes even if the
    // face equals the default one.
    if (face == m_face && m_labelWidth > 0) return;
    // Measuring and a new layout are needed only for a changed label. The width must be stored
    // before updateGeometry(), as sizeHint() is computed from it.
    if (face.label != m_face.label || m_labelWidth == 0) {
        m_labelWidth = std::ceil(QFontMetricsF(faceFont()).horizontalAdvance(QString::fromStdString(face.label)));
        m_face = face;
        setAccessibleName(QString::fromStdString(face.label));
        updateGeometry();
    }
    m_face = face;
    update();
}

QSize TypeFilterMenu::sizeHint() const {
    // paintEvent() builds its layout from the same stored width, so the drawn parts match the size
    // requested here.
    const QSizeF size = TypeFilterFaceLayout::make(m_labelWidth).size;
    return QSize(int(std::ceil(size.width())), int(size.height()));
}

void TypeFilterMenu::openPopover() { m_popover->present(mapToGlobal(QPoint(0, height() + 4))); }

void TypeFilterMenu::fillMenu() {
    using Kind = TypeFilterMenuItem::Kind;
    // clear() deletes the actions the menu owns and their connections with them, so repeated
    // openings do not pile up handlers.
    m_menu->clear();
    const auto items = typeFilterMenuItems(typeFilterMenuInputOf(m_view), NumberLocale::current());
    for (const TypeFilterMenuItem& item : items) {
        const QString title = QString::fromStdString(item.title);
        switch (item.kind) {
        case Kind::separator:
            m_menu->addSeparator();
            break;
        case Kind::section:
            m_menu->addSection(title);
            break;
        case Kind::customEntry:
            // Queued, so that the popover opens after the menu has finished handling the click and
            // closing, and the two popups do not overlap.
            connect(
                m_menu->addAction(title), &QAction::triggered, this, [this] { openPopover(); }, Qt::QueuedConnection);
            break;
        case Kind::clear:
            connect(m_menu->addAction(title), &QAction::triggered, this, [this] { m_view.clearTypeFilter(); });
            break;
        case Kind::category: {
            QAction* action = m_menu->addAction(title);
            action->setCheckable(true);
            action->setChecked(item.checked);
            action->setData(QString::fromStdString(item.symbol));
            // The colour is fixed in the icon's pixels. As the menu is refilled at each opening, a
            // changed palette shows the next time.
            action->setIcon(categoryIcon(item.symbol, m_menu->palette().color(QPalette::Text)));
            // Copied for the lambda, because the item list does not outlive this function.
            const FileCategory category = item.category;
            // triggered comes from the user's choice and not from setChecked() above, so filling
            // the menu does not alter the filter.
            connect(action, &QAction::triggered, this, [this, category] { m_view.toggleCategory(category); });
            break;
        }
        case Kind::extension: {
            QAction* action = m_menu->addAction(title);
            action->setCheckable(true);
            action->setChecked(item.checked);
            // As with the category, the lambda has to hold its own copy.
            const std::string extension = item.extension;
            connect(action, &QAction::triggered, this, [this, extension] { m_view.toggleExtension(extension); });
            break;
        }
        }
    }
}

void TypeFilterMenu::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = colorSchemeOf(this);
    const ToolbarColors colors = toolbarColors(scheme);
    const TypeFilterFaceLayout layout = TypeFilterFaceLayout::make(m_labelWidth);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Inset by half a unit so that the outline, drawn with a pen of width 1, lies fully within the
    // button.
    const QRectF face = QRectF(QPointF(0, 0), layout.size).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = colors.controlFill;
    QColor stroke = colors.faceOutline;
    // An active filter tints the face and swaps the outline colour; the shape and the measurements
    // stay the same, so switching moves nothing but what the label's width requires.
    if (m_face.active) {
        fill = AppTheme::indigo();
        fill.setAlphaF(0.18f);
        stroke = AppTheme::indigo();
    }
    fillRounded(painter, face, TypeFilterFaceLayout::kRadius, fill);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(face, TypeFilterFaceLayout::kRadius, TypeFilterFaceLayout::kRadius);
    drawSymbol(painter, layout.symbol, "square.grid.3x3.topleft.filled", 11, primaryForeground(scheme));
    painter.setFont(faceFont());
    painter.setPen(primaryForeground(scheme));
    // One unit of slack on the right against clipping; the left edge stays where the layout put
    // it.
    painter.drawText(layout.label.adjusted(0, 0, 1, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(m_face.label));
    drawSymbol(painter, layout.chevron, "chevron.up.chevron.down", 10, secondaryForeground(scheme));
    // An active filter's face is already outlined in indigo: the ring's white line sets it apart.
    if (hasFocus())
        drawFocusRing(painter, QRectF(QPointF(0, 0), layout.size), TypeFilterFaceLayout::kRadius, m_face.active);
}

} // namespace quorvane::app
