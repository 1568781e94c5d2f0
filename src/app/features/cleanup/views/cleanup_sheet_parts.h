#pragma once

#include <functional>
#include <string>

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QMessageBox;

// Pieces the cleanup sheets share.
namespace quorvane::app {

// A symbol painted at a fixed size.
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
    SymbolLine(int pixels, QFont::Weight weight, QWidget* parent);
    void set(const std::string& symbol, const std::string& text, const QColor& color);
    QString text() const;
    void setWeight(QFont::Weight weight);

private:
    SymbolMark* m_mark;
    QLabel* m_text;
};

// The confirmation of a cleanup run: a window-modal warning box over `window` whose default and
// escape button is the cancel button, so Return never confirms. `closed` runs when the box closes
// by either button (before `confirmed`, which runs only for the destructive button).
QMessageBox* openCleanupConfirmation(QWidget* window, const QString& objectName, const QString& title,
                                     const QString& message, const QString& cancel, const QString& destructive,
                                     QObject* context, std::function<void()> closed, std::function<void()> confirmed);

} // namespace quorvane::app
