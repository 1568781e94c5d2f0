/*
 * Supplies the building blocks of the cleanup sheets: a journal folder lookup, text colouring,
 * labels, small painted widgets and the box that asks before a run. A symbol line joins a painted
 * mark and a label; setting it passes one colour to both and keeps a copy of symbol and colour for
 * its getters. The painted widgets hold only their inputs and draw from them at each paint. The
 * confirmation returns while its box is still open, and the answer arrives later through the two
 * callbacks.
 */
#include "app/features/shared/views/cleanup_sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "app/design/color_scheme.h"
#include "app/design/typography.h"
#include "app/features/shared/sheet_chrome.h"
#include "app/features/shared/views/painting.h"
#include "app/services/app_data_locations.h"

namespace quorvane::app {

std::string cleanupJournalFolder(const AppDataLocations& locations) {
    std::string folder = locations.cleanupJournalDirectory;
    // Only an empty folder asks for the standard locations; the other locations given play no part
    // in the choice.
    if (folder.empty()) folder = AppDataLocations::standard().cleanupJournalDirectory;
    return folder;
}

void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* sheetLabel(QWidget* parent, const TextStyle& style, bool wraps) {
    auto* out = new QLabel(parent);
    out->setFont(fontFor(style));
    out->setWordWrap(wraps);
    // Left to detect the format itself, a QLabel would render text that looks like markup as rich
    // text.
    out->setTextFormat(Qt::PlainText);
    out->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return out;
}

CardFillBand::CardFillBand(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The scheme is looked up at each paint, so after a change of scheme a repaint is enough.
void CardFillBand::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), sheetCardFill(colorSchemeOf(this))); }

SymbolMark::SymbolMark(int pixels, QWidget* parent) : QWidget(parent), m_pixels(pixels) {
    // One extra pixel on each side of the symbol: a 14-pixel symbol gets a 16 by 16 widget.
    setFixedSize(pixels + 2, pixels + 2);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolMark::set(std::string symbol, QColor color) {
    m_symbol = std::move(symbol);
    m_color = color;
    // The widget's size does not depend on the symbol, so a repaint is enough and the layout stays
    // as it is.
    update();
}

void SymbolMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSymbol(painter, QRectF(rect()), m_symbol, m_pixels, m_color);
}

SymbolLine::SymbolLine(const TextStyle& style, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_mark = new SymbolMark(style.pixels + 1, this);
    m_text = sheetLabel(this, style);
    // The text starts beside the symbol also when the line is given more height than it needs.
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

void SymbolLine::set(const std::string& symbol, const std::string& text, const QColor& color) {
    m_symbol = symbol;
    m_color = color;
    m_mark->set(symbol, color);
    m_text->setText(QString::fromStdString(text));
    setForeground(m_text, color);
}

QString SymbolLine::text() const { return m_text->text(); }

void SymbolLine::setWeight(QFont::Weight weight) {
    QFont font = m_text->font();
    font.setWeight(weight);
    m_text->setFont(font);
}

// The font is built anew from the style, so a weight given by setWeight before this call is lost;
// set the role first, then the weight.
void SymbolLine::setRole(const TextStyle& style) { m_text->setFont(fontFor(style)); }

QMessageBox* openCleanupConfirmation(QWidget* window, const QString& objectName, const QString& title,
                                     const QString& message, const QString& cancel, const QString& destructive,
                                     QObject* context, std::function<void()> cancelled,
                                     std::function<void()> confirmed) {
    // A window of its own takes the application's palette, not the scheme its window was given:
    // the window's palette reaches the box, now and when the scheme changes.
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_WindowPropagation);
    // The flags are handed over because setParent without them would clear the window flag and
    // embed the box in the window as a plain child.
    box->setParent(window, box->windowFlags());
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // The title and message may carry names and paths: both are plain text, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    // This label comes from setInformativeText, so the lookup has to follow that call; when none
    // is found, the step is skipped.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* cancelButton = box->addButton(cancel, QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    // Return never confirms: "Abbrechen" is the default and the escape button.
    confirm->setAutoDefault(false);
    box->setDefaultButton(cancelButton);
    box->setEscapeButton(cancelButton);
    // With `context` as receiver, neither callback runs once that object is destroyed.
    QObject::connect(box, &QMessageBox::buttonClicked, context,
                     [cancelled, confirmed, confirm](QAbstractButton* button) {
                         if (button == confirm) {
                             // Nested on purpose: an empty `confirmed` does nothing, rather than
                             // falling through to `cancelled`.
                             if (confirmed) confirmed();
                         } else if (cancelled) {
                             cancelled();
                         }
                     });
    // Covers a box that is rejected without a button click.
    QObject::connect(box, &QDialog::rejected, context, [cancelled] {
        if (cancelled) cancelled();
    });
    // Returns at once, unlike exec. The box deletes itself on closing, so a caller must not use
    // the returned pointer after that.
    box->open();
    return box;
}

} // namespace quorvane::app
