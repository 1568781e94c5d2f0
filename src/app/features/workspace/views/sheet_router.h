#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/features/shared/views/sheet_request.h"
#include "app/state/sheet_routing.h"
#include "engine/model/next_best_action.h"
#include "engine/update/update_manifest.h"

class QDialog;
class QWidget;

namespace quorvane::app {

class WorkspaceViewModel;

// Presents the window's modal sheets from the presentation values: a value that becomes set opens a
// window-modal dialog; closing the dialog writes the value back; a value cleared from outside closes
// its dialog; a new action on the action route replaces the open sheet. One sheet at a time: a value
// set while another sheet is open waits until that one closes.
class SheetRouter final : public QObject {
    Q_OBJECT

public:
    // `window`: the dialogs' parent, whose window they are modal to.
    SheetRouter(WorkspaceViewModel& model, QWidget* window);
    ~SheetRouter() override;

    // The content of a kind of sheet; kinds without a factory show the empty sheet.
    void setFactory(SheetContent kind, SheetFactory factory);

    // The release the what's-new sheet shows: the window's what's-new release, else the offered one.
    using WhatsNewReleaseSource = std::function<std::optional<UpdateManifest::Release>()>;
    void setWhatsNewReleaseSource(WhatsNewReleaseSource source);

    // The window's own what's-new flag.
    bool showsWhatsNew() const noexcept { return m_showsWhatsNew; }
    void setShowsWhatsNew(bool value);

    QDialog* currentSheet() const;
    std::optional<SheetPresentation> currentPresentation() const;
    std::optional<SheetContent> currentKind() const;

public slots:
    // Re-reads the presentation values; connected to the presentation signals of the concerns.
    void refresh();

protected:
    // The window's resizes and moves: the open sheet follows them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OpenSheet {
        SheetPresentation presentation;
        SheetContent kind;
        QPointer<QDialog> dialog;
    };

    void refreshOnce();
    void open(const SheetPresentation& presentation, const SheetPresentationState& state);
    // Closes the open sheet without writing its value back; the keyboard is returned by the caller.
    void closeCurrent();
    void onFinished(QDialog* dialog);
    // Sizes a sheet to its window (a sheet of fixed size keeps its size) and centres it there, kept
    // on the screen. Done when it opens and again on every resize or move of the window.
    void place(QDialog* dialog);
    void followWindow();
    // Gives the keyboard back to the control that had it when the first sheet opened, else to the
    // visualisation, once no sheet is open.
    void returnFocus();

    WorkspaceViewModel& m_model;
    // What every sheet reaches of the workspace, taken once from the view model.
    SheetContext m_context;
    QPointer<QWidget> m_window;
    // The top-level window whose resizes and moves the open sheet follows; taken again at each
    // opening, since the window the router was made in may have been put into another since.
    QPointer<QWidget> m_followed;
    std::map<SheetContent, SheetFactory> m_factories;
    std::optional<OpenSheet> m_current;
    QPointer<QWidget> m_focusBefore;
    bool m_showsWhatsNew = false;
    WhatsNewReleaseSource m_whatsNewRelease;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace quorvane::app
