#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "app/design/typography.h"

class QLabel;
class QMessageBox;

// Pieces the cleanup sheets share.
namespace quorvane::app {

struct AppDataLocations;

// The folder a sheet's runs write their journals to: the given locations' own, else the standard one.
std::string cleanupJournalFolder(const AppDataLocations& locations);

// Sets a widget's text colour (window text and text roles).
void setForeground(QWidget* widget, const QColor& color);

// A plain-text label in a text style, wrapping unless told.
QLabel* sheetLabel(QWidget* parent, const TextStyle& style, bool wraps = true);

// A band of fixed height on the sheet's card fill: the footers.
class CardFillBand : public QWidget {
public:
    explicit CardFillBand(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A symbol painted at a fixed size; takes no mouse input.
class SymbolMark final : public QWidget {
public:
    SymbolMark(int pixels, QWidget* parent);
    void set(std::string symbol, QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_pixels;
    std::string m_symbol;
    QColor m_color;
};

// A symbol and a wrapped text in one colour.
class SymbolLine final : public QWidget {
public:
    // The text in the style, the symbol a point larger.
    SymbolLine(const TextStyle& style, QWidget* parent);
    void set(const std::string& symbol, const std::string& text, const QColor& color);
    QString text() const;
    const std::string& symbol() const noexcept { return m_symbol; }
    QColor color() const { return m_color; }
    void setWeight(QFont::Weight weight);
    // Changes the text's style; the symbol keeps its size.
    void setRole(const TextStyle& style);

private:
    SymbolMark* m_mark;
    QLabel* m_text;
    std::string m_symbol;
    QColor m_color;
};

// The confirmation of a cleanup run: a window-modal warning box over `window` whose default and
// escape button is the cancel button, so Return never confirms. `confirmed` runs for the destructive
// button; `cancelled` when the box closes any other way (it may run twice for one close: guard it).
QMessageBox* openCleanupConfirmation(QWidget* window, const QString& objectName, const QString& title,
                                     const QString& message, const QString& cancel, const QString& destructive,
                                     QObject* context, std::function<void()> cancelled,
                                     std::function<void()> confirmed);

} // namespace quorvane::app
