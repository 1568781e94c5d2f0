/*
 * Previews one local item in a small window and ties that window's life to the view that opened
 * it. The constructor loads the item first, which settles on an image, a text sample or a summary,
 * and then builds the one widget for that outcome. The state object creates the dialog, follows
 * its closed signal and, while the preview is open, filters the application's events for Escape.
 * It clears its path before announcing that the preview is gone.
 */
#include "app/features/shared/views/quick_look_dialog.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/core/shown_text.h"
#include "app/core/system_error_text.h"
#include "app/features/shared/views/view_text.h"
#include "engine/support/file_reader.h"
#include "engine/support/unicode.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

QString quickLookText(const char* german) { return qs(QVStrings::text(german)); }

// The item's name as shown, else its whole path ("/").
QString shownItemName(const std::string& path) {
    const QString name = QFileInfo(qs(path)).fileName();
    return name.isEmpty() ? shownPathText(path) : shownNameText(name.toStdString());
}

// An image drawn scaled down to fit, centred, its aspect ratio kept.
class FittedImage final : public QWidget {
public:
    FittedImage(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image)) {
        setMinimumSize(64, 64);
        setObjectName("quickLookImage");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = m_image.size();
        // An image is only ever shrunk: 1800 x 700 in a widget of 900 x 700 becomes 900 x 350 and
        // starts at y = 175, while a smaller one keeps its size.
        if (size.width() > width() || size.height() > height()) size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The first bytes of a file as text, when they read as text: valid UTF-8 without NUL bytes. A
// multi-byte character cut at the end of the sample is dropped, not held against it.
std::optional<QString> textSample(QByteArray sample, bool cut) {
    if (sample.isEmpty() || sample.contains('\0')) return std::nullopt;
    if (cut) {
        // At most three trailing bytes can belong to an unfinished character.
        for (qsizetype back = 1; back <= 3 && back <= sample.size(); ++back) {
            const auto byte = static_cast<unsigned char>(sample[sample.size() - back]);
            if ((byte & 0xC0) == 0x80) continue; // a continuation byte: look further back for the lead
            // The lead byte gives the character's full length. A sample ending in E2 82 finds E2
            // at back = 2 with length 3, so both bytes go; with the whole E2 82 AC, back is 3 and
            // nothing is cut.
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            if (length > back) sample.chop(back);
            break;
        }
    }
    if (!unicode::isValidUTF8(std::string_view(sample.constData(), std::size_t(sample.size())))) return std::nullopt;
    return QString::fromUtf8(sample);
}

} // namespace

QuickLookDialog::QuickLookDialog(const std::string& path, QWidget* parent) : QDialog(parent), m_path(path) {
    setObjectName("quickLook");
    setModal(false);
    setWindowTitle(windowTitleText(shownItemName(path)));
    load();

    auto* layout = new QVBoxLayout(this);
    switch (m_content) {
    case Content::image:
        layout->addWidget(new FittedImage(m_image, this));
        resize(m_image.size().boundedTo(QSize(900, 700)).expandedTo(QSize(320, 240)));
        break;
    case Content::text: {
        auto* view = new QPlainTextEdit(this);
        view->setObjectName("quickLookText");
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        view->setPlainText(m_text);
        layout->addWidget(view);
        resize(720, 540);
        break;
    }
    case Content::summary: {
        auto* label = new QLabel(m_summary.join(u'\n'), this);
        label->setObjectName("quickLookSummary");
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        break;
    }
    }
}

void QuickLookDialog::load() {
    // Opened without following a final link and without blocking, then checked to be a regular
    // file, so a FIFO or device is summarised instead of read.
    const int fd = openNoFollow(m_path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            buildSummary(quickLookText("Das Objekt ist nicht mehr vorhanden."), false);
        } else if (error == ELOOP || error == EISDIR || error == ENXIO) {
            buildSummary(QString(), true);
        } else {
            buildSummary(qs(QVStrings::format("Das Objekt kann nicht gelesen werden: %@",
                                              "Das Objekt kann nicht gelesen werden: %@", {systemErrorCause(error)})),
                         true);
        }
        return;
    }
    struct stat facts {};
    // Asked of the open descriptor rather than the path, so the answer holds for the very file
    // read below even if the path is replaced meanwhile.
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        buildSummary(QString(), true);
        return;
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to QFile once the open succeeds, so the returns further
    // down need no close; a failed open leaves it to be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        buildSummary(QString(), true);
        return;
    }

    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    if (reader.canRead()) {
        // The header's size decides before any pixel is decoded; the reader's own limit backs it.
        const QSize size = reader.size();
        // Four bytes a pixel, computed in double so that huge sides cannot overflow an int. 8192 x
        // 8192 comes to exactly 256 MB and passes; 10000 x 8000 needs 320,000,000 bytes and is
        // refused. If the header gives no valid size, the reader's limit decides alone.
        const double bytes = double(size.width()) * double(size.height()) * 4.0;
        if (size.isValid() && bytes > double(kAllocationLimitMB) * 1024.0 * 1024.0) {
            buildSummary(quickLookText("Das Bild ist zu groß für die Vorschau."), true);
            return;
        }
        m_image = reader.read();
        if (!m_image.isNull()) {
            m_content = Content::image;
            return;
        }
        buildSummary(quickLookText("Das Bild kann nicht angezeigt werden."), true);
        return;
    }

    file.seek(0);
    const QByteArray sample = file.read(kTextBytes);
    // Only a file longer than 65,536 bytes counts as cut; in one that fits, an unfinished last
    // character means it is not text.
    if (auto text = textSample(sample, facts.st_size > kTextBytes)) {
        m_text = shownFileContentText(text->toStdString());
        m_content = Content::text;
        return;
    }
    buildSummary(QString(), true);
}

void QuickLookDialog::buildSummary(const QString& reason, bool withFacts) {
    m_content = Content::summary;
    m_summary.clear();
    if (!reason.isEmpty()) m_summary << reason;
    m_summary << qs(QVStrings::format("Name: %@", "Name: %@", {shownItemName(m_path).toStdString()}));
    if (!withFacts) return;
    struct stat facts {};
    if (::lstat(m_path.c_str(), &facts) != 0) return;
    if (S_ISREG(facts.st_mode)) {
        m_summary << qs(QVStrings::format("Größe: %@", "Größe: %@",
                                          {formatBytes(std::int64_t(facts.st_size), NumberLocale::current())}));
    }
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(std::int64_t(facts.st_mtim.tv_sec));
    m_summary << qs(QVStrings::format("Geändert: %@", "Geändert: %@",
                                      {modified.toString(QStringLiteral("dd.MM.yyyy, HH:mm")).toStdString()}));
}

// Escape, the close button and close() on a visible dialog end up here through QDialog, so this
// one place can announce the closing.
void QuickLookDialog::done(int result) {
    QDialog::done(result);
    emit closed();
}

QuickLookState::QuickLookState(QWidget* owner) : QObject(owner), m_owner(owner) {}

// The dialog is parented to the owner, not to this object, so it has to be deleted here.
QuickLookState::~QuickLookState() { discardDialog(); }

// Discarding first silences the old dialog, so replacing a preview emits pathChanged once, with
// the new path already set.
void QuickLookState::show(const std::string& path) {
    discardDialog();
    m_path = path;
    m_dialog = new QuickLookDialog(path, m_owner);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &QuickLookDialog::closed, this, [this] {
        // WA_DeleteOnClose deletes the dialog later, so the pointer is cleared here to keep
        // dialog() from returning a closed one.
        m_dialog = nullptr;
        QCoreApplication::instance()->removeEventFilter(this);
        if (!m_path) return;
        m_path.reset();
        emit pathChanged();
    });
    m_dialog->show();
    m_dialog->raise();
    // Escape typed in the window below closes the preview before it does anything there.
    QCoreApplication::instance()->installEventFilter(this);
    emit pathChanged();
}

bool QuickLookState::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !m_dialog) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_owner->window()) return false;
    // An Escape arrives twice: first as a shortcut override, which is only claimed, then as the
    // key press that closes the preview.
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as a key press, so no shortcut of the window acts on it.
        event->accept();
        return true;
    }
    close();
    return true;
}

void QuickLookState::close() {
    if (m_dialog) m_dialog->close();
    // Closing a dialog normally has its handler clear the path already; this covers a path left
    // without a dialog, and the check keeps pathChanged from being emitted twice.
    if (m_path) {
        m_path.reset();
        emit pathChanged();
    }
}

// Removes the dialog without the closed handler running: the connection is cut before the delete,
// and m_path stays as it is for the caller to replace. If the owner has already destroyed the
// dialog, the QPointer is null and nothing happens.
void QuickLookState::discardDialog() {
    if (!m_dialog) return;
    QCoreApplication::instance()->removeEventFilter(this);
    QuickLookDialog* old = m_dialog;
    m_dialog = nullptr;
    old->disconnect(this);
    delete old;
}

} // namespace quorvane::app
