#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QToolButton;

namespace quorvane::app {

// The dismissable banners of the work area share one layout and differ in symbol and title.
enum class ScopeBannerKind { scanError, scopeNotice, historyWarning };

struct ScopeBannerConstants {
    std::string_view symbol;
    // Localisable; the German text is its own key.
    std::string_view title;
};

const ScopeBannerConstants& scopeBannerConstants(ScopeBannerKind kind) noexcept;

// The lines a message takes at `width`: word-wrapped, at most `maximumLines`, the last one elided
// when text is left over. Line breaks in the message count as breaks.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maximumLines);

// Symbol in amber, title over the message, and "Ausblenden", on an amber-tinted rounded surface.
// The message goes through the string table with itself as key and fallback and is drawn as plain
// text (never as a format) with its controls shown as marks (`shownMessage`: its own line breaks
// kept), at most two lines. At least 48 high; taller when the text needs it.
// A message cut off there is all one step away: the banner's tooltip holds the whole of it, and
// "Alles anzeigen" (beside "Ausblenden", only then) opens a window with the whole text, plain and
// selectable.
class ScopeBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 48;
    static constexpr int kSidePadding = 14;
    static constexpr int kSpacing = 10;
    static constexpr int kTextSpacing = 2;
    static constexpr double kCornerRadius = 11;
    static constexpr int kMaximumMessageLines = 2;

    explicit ScopeBanner(ScopeBannerKind kind, QWidget* parent = nullptr);

    ScopeBannerKind kind() const noexcept { return m_kind; }
    // `title`: in place of the kind's own title, for a message it does not fit.
    void setMessage(const std::string& message, const std::optional<std::string>& title = std::nullopt);
    // The message as shown: its translation, else itself, its controls marked.
    const QString& shownMessage() const noexcept { return m_shownMessage; }
    QString title() const;
    // The message's lines at the banner's current width.
    QStringList messageLines() const;
    QToolButton* dismissButton() const noexcept { return m_dismiss; }
    // "Alles anzeigen": shown while the message is cut off at the banner's width.
    QToolButton* detailsButton() const noexcept { return m_details; }
    // Whether the message takes more than its lines at `width`.
    bool isMessageCut(int width) const;
    // The window "Alles anzeigen" opened, while it is open.
    QDialog* detailsWindow() const noexcept { return m_detailsWindow; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // "Ausblenden" was pressed; the owner clears the message.
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    QFont messageFont() const;
    QFont symbolFont() const;
    double messageWidth(int width) const;
    // The room for the message beside the buttons, with "Alles anzeigen" among them or not.
    double messageWidth(int width, bool withDetails) const;
    void placeButtons();
    void showDetails();
    int textHeight(int width) const;
    int contentHeight(int width) const;

    ScopeBannerKind m_kind;
    QString m_shownMessage;
    QString m_titleOverride;
    QToolButton* m_dismiss = nullptr;
    QToolButton* m_details = nullptr;
    QPointer<QDialog> m_detailsWindow;
};

} // namespace quorvane::app
