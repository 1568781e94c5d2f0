#include "app/features/workspace/views/sheet_router.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/features/shared/sheet_frame.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// Scrolls a sheet up and down only: the sheet takes the width it is given (squeezed on a screen
// narrower than it, as a dialog squeezes what it holds) and at least its least height, so a window
// shorter than that shows it in part, scrolled.
class SheetScroller final : public QScrollArea {
public:
    SheetScroller(QWidget* content, QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("sheetScroller"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(content);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fit();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fit();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void fit() {
        QWidget* content = widget();
        if (!content) return;
        const int least = content->minimumSizeHint().expandedTo(content->minimumSize()).height();
        content->resize(viewport()->width(), std::min(std::max(viewport()->height(), least), content->maximumHeight()));
    }
};

// The size of a sheet whose content is still empty.
constexpr int kEmptySheetWidth = 420;
constexpr int kEmptySheetHeight = 240;
} // namespace

SheetRouter::SheetRouter(WorkspaceViewModel& model, QWidget* window)
    : QObject(window), m_model(model), m_context(model.sheetContext()), m_window(window) {
    // The presentation values and the comparison the comparison sheet depends on.
    connect(&m_model.actionSelection(), &ActionSelection::presentationChanged, this, &SheetRouter::refresh);
    connect(&m_model.advisor(), &AdvisorModel::presentationChanged, this, &SheetRouter::refresh);
    connect(&m_model.comparisonSession(), &ComparisonSession::presentationChanged, this, &SheetRouter::refresh);
    connect(&m_model.comparisonSession(), &ComparisonSession::comparisonChanged, this, &SheetRouter::refresh);
    followWindow();
}

void SheetRouter::followWindow() {
    QWidget* top = m_window ? m_window->window() : nullptr;
    if (top == m_followed) return;
    if (m_followed) m_followed->removeEventFilter(this);
    m_followed = top;
    if (top) top->installEventFilter(this);
}

bool SheetRouter::eventFilter(QObject* watched, QEvent* event) {
    if (m_followed && watched == m_followed && m_current && m_current->dialog &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        place(m_current->dialog);
    }
    return QObject::eventFilter(watched, event);
}

SheetRouter::~SheetRouter() {
    if (m_current && m_current->dialog) {
        QDialog* dialog = m_current->dialog;
        m_current.reset();
        dialog->disconnect(this);
        delete dialog;
    }
}

void SheetRouter::setFactory(SheetContent kind, SheetFactory factory) { m_factories[kind] = std::move(factory); }

void SheetRouter::setWhatsNewReleaseSource(WhatsNewReleaseSource source) {
    m_whatsNewRelease = std::move(source);
    refresh();
}

void SheetRouter::setShowsWhatsNew(bool value) {
    m_showsWhatsNew = value;
    refresh();
}

QDialog* SheetRouter::currentSheet() const { return m_current ? m_current->dialog.data() : nullptr; }

std::optional<SheetPresentation> SheetRouter::currentPresentation() const {
    if (!m_current) return std::nullopt;
    return m_current->presentation;
}

std::optional<SheetContent> SheetRouter::currentKind() const {
    if (!m_current) return std::nullopt;
    return m_current->kind;
}

void SheetRouter::refresh() {
    // Writing a value back emits a presentation signal from inside a refresh; that one is folded into a re-run.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        refreshOnce();
    } while (m_refreshAgain);
    m_refreshing = false;
}

void SheetRouter::refreshOnce() {
    const bool hasWhatsNewRelease = m_whatsNewRelease && m_whatsNewRelease().has_value();
    const SheetPresentationState state = SheetPresentationState::of(
        m_model.actionSelection(), m_model.advisor(), m_model.comparisonSession(), m_showsWhatsNew, hasWhatsNewRelease);
    bool closed = false;
    if (m_current) {
        if (!m_current->dialog) {
            m_current.reset();
        } else {
            const auto requested = requestedPresentation(state, m_current->presentation.route);
            if (requested && *requested == m_current->presentation) return;
            closeCurrent();
            closed = true;
        }
    }
    if (const auto next = firstRequestedPresentation(state)) open(*next, state);
    // Only once the replacing sheet is open: the keyboard would otherwise go back in between, and
    // the replacing sheet would take the closing sheet's focus as the place to return to.
    if (closed) returnFocus();
}

void SheetRouter::open(const SheetPresentation& presentation, const SheetPresentationState& state) {
    const SheetContent kind = sheetContent(state, presentation.route);
    auto* dialog = new QDialog(m_window);
    dialog->setObjectName(QString::fromUtf8(sheetRouteName(presentation.route).data(),
                                            qsizetype(sheetRouteName(presentation.route).size())));
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);

    QWidget* content = nullptr;
    if (const auto factory = m_factories.find(kind); factory != m_factories.end() && factory->second) {
        SheetRequest request{kind, m_context, std::nullopt, {}, {}, {}, std::nullopt};
        if (presentation.route == SheetRoute::action) request.action = state.presentedAction;
        if (kind == SheetContent::batchPlan) request.actions = m_model.actionSelection().selectedActions();
        if (kind == SheetContent::quickCleanup) request.actions = m_model.actionSelection().duplicateCleanupActions();
        if (kind == SheetContent::whatsNew && m_whatsNewRelease) request.release = m_whatsNewRelease();
        request.onExecuted = [model = &m_model](const std::vector<std::string>& ids) { model->cleanupRunEnded(ids); };
        request.onDisproved = [model = &m_model](const std::string& id) { model->sampledGroupDisproved(id); };
        request.dismiss = [guarded = QPointer<QDialog>(dialog)] {
            if (QDialog* open = guarded.data()) open->reject();
        };
        content = factory->second(request);
    }
    if (content) {
        // A sheet of fixed size gets a dialog of exactly its content's size, following it when it changes.
        const QSizePolicy policy = content->sizePolicy();
        if ((policy.horizontalPolicy() == QSizePolicy::Fixed && policy.verticalPolicy() == QSizePolicy::Fixed) ||
            content->minimumSize() == content->maximumSize()) {
            layout->addWidget(content);
            layout->setSizeConstraint(QLayout::SetFixedSize);
        } else {
            // Any other scrolls inside its dialog where the window is smaller than the sheet's least
            // size: the sheet stays within the window.
            layout->addWidget(new SheetScroller(content, dialog));
        }
    } else {
        dialog->resize(kEmptySheetWidth, kEmptySheetHeight);
    }
    followWindow();
    place(dialog);

    // The keyboard goes back where it was once the last sheet closes; a sheet replacing another keeps
    // the place the first one came from.
    if (!m_focusBefore) m_focusBefore = QApplication::focusWidget();
    m_current = OpenSheet{presentation, kind, dialog};
    connect(dialog, &QDialog::finished, this, [this, dialog] { onFinished(dialog); });
    dialog->open();
    // Shown, the dialog knows its frame: placed again, its own rectangle is the one centred.
    place(dialog);
}

void SheetRouter::place(QDialog* dialog) {
    if (!m_window) return;
    QWidget* window = m_window->window();
    const QScreen* screen = m_window->screen();
    QLayout* layout = dialog->layout();
    QWidget* content = layout && layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
    if (auto* scroller = qobject_cast<QScrollArea*>(content)) content = scroller->widget();
    // Any sheet not of fixed size takes its designed size where the window has room, else shrinks
    // towards its minimum to stay within the window and the screen; a window smaller than that
    // minimum bounds it too, and the sheet scrolls.
    if (content && layout->sizeConstraint() != QLayout::SetFixedSize) {
        QSize minimum = content->minimumSizeHint().expandedTo(content->minimumSize());
        if (!window->size().isEmpty()) {
            minimum = minimum.boundedTo(window->size() - QSize(2 * kSheetWindowMargin, 2 * kSheetWindowMargin));
        }
        dialog->resize(sheetFrameSize(content->sizeHint().boundedTo(content->maximumSize()), minimum, window->size(),
                                      screen ? screen->availableGeometry().size() : QSize())
                           .boundedTo(content->maximumSize()));
    }
    if (layout) layout->activate();

    // Centred over the window, kept on the screen: the platform's own placement sits a dialog a third
    // of the way down, which puts a sheet almost as tall as its window above the window's top edge.
    const QRect over = window->geometry();
    QRect placed(QPoint(0, 0), dialog->size());
    placed.moveCenter(over.center());
    if (screen) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    // move() places the frame; the sheet's own rectangle is what is centred.
    dialog->move(placed.topLeft() - (dialog->geometry().topLeft() - dialog->frameGeometry().topLeft()));
}

void SheetRouter::closeCurrent() {
    if (!m_current) return;
    QDialog* dialog = m_current->dialog;
    m_current.reset();
    if (!dialog) return;
    dialog->disconnect(this);
    dialog->close();
    dialog->deleteLater();
}

void SheetRouter::onFinished(QDialog* dialog) {
    if (!m_current || m_current->dialog != dialog) return;
    const SheetRoute route = m_current->presentation.route;
    m_current.reset();
    dialog->disconnect(this);
    dialog->deleteLater();
    if (route == SheetRoute::whatsNew) {
        m_showsWhatsNew = false;
        refresh();
    } else {
        // The write-back emits its presentation signal, which re-reads the values and opens a waiting sheet.
        clearPresentation(m_model, route);
    }
    returnFocus();
}

void SheetRouter::returnFocus() {
    // A sheet still open (one that waited, or one replacing the closed one) keeps the keyboard.
    if (m_current || !m_window) return;
    QWidget* target = std::exchange(m_focusBefore, nullptr).data();
    QWidget* window = m_window->window();
    const auto takesFocus = [window](const QWidget* widget) {
        return widget && widget->window() == window && widget->isVisible() && widget->isEnabled() &&
               widget->focusPolicy() != Qt::NoFocus;
    };
    if (!takesFocus(target)) {
        // Gone or hidden meanwhile: the visualisation takes the keyboard.
        target = nullptr;
        for (StorageTreemap* map : window->findChildren<StorageTreemap*>()) {
            if (takesFocus(map)) {
                target = map;
                break;
            }
        }
    }
    // Without a window manager the closed dialog leaves no window active; the window is activated first.
    window->activateWindow();
    if (target) target->setFocus(Qt::OtherFocusReason);
}

} // namespace quorvane::app
