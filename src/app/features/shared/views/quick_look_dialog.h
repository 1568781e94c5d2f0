#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace quorvane::app {

// A non-modal preview of one local item: an image scaled to fit, the start of a text file, or
// else the item's name, size and modification date. The name (in the title too) and the text are
// shown through the shown-text helper: a control in them is a mark. It reads only regular files, never follows
// a final link, and refuses images whose pixels would take more than the allocation limit.
class QuickLookDialog final : public QDialog {
    Q_OBJECT

public:
    enum class Content { image, text, summary };

    static constexpr int kAllocationLimitMB = 256;
    static constexpr qint64 kTextBytes = 64 * 1024;

    explicit QuickLookDialog(const std::string& path, QWidget* parent = nullptr);

    const std::string& path() const { return m_path; }
    Content content() const { return m_content; }
    // The decoded image (Content::image).
    const QImage& image() const { return m_image; }
    // The text shown (Content::text), its controls but tabs and line ends shown as marks.
    const QString& text() const { return m_text; }
    // The lines of the summary (Content::summary): why there is no preview, if known, then name,
    // size and date as far as they are known.
    const QStringList& summary() const { return m_summary; }

    void done(int result) override;

signals:
    // The dialog was closed, whichever way.
    void closed();

private:
    void load();
    void buildSummary(const QString& reason, bool withFacts);

    std::string m_path;
    Content m_content = Content::summary;
    QImage m_image;
    QString m_text;
    QStringList m_summary;
};

// The preview one view keeps: the path it shows and its dialog. Closing the dialog clears the path.
class QuickLookState final : public QObject {
    Q_OBJECT

public:
    // Dialogs open over `owner`'s window.
    explicit QuickLookState(QWidget* owner);
    ~QuickLookState() override;
    QuickLookState(const QuickLookState&) = delete;
    QuickLookState& operator=(const QuickLookState&) = delete;

    const std::optional<std::string>& path() const { return m_path; }
    QuickLookDialog* dialog() const { return m_dialog; }

    // Shows the path, replacing a preview already open.
    void show(const std::string& path);
    // Closes the preview, if any.
    void close();

signals:
    void pathChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void discardDialog();

    QWidget* m_owner;
    std::optional<std::string> m_path;
    QPointer<QuickLookDialog> m_dialog;
};

} // namespace quorvane::app
