#pragma once

#include <string>

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/view_text.h"

namespace quorvane::app {

// How a plan sheet's confirmation reads and closes its state's flag. A state whose flag is named
// otherwise specialises this once, beside its sheet.
template <class State>
struct PlanConfirmationFlag {
    static bool shows(const State& state) { return state.showsExecutionConfirmation(); }
    // The box closed without confirming.
    static void cancel(State& state) { state.setShowsExecutionConfirmation(false); }
    // The box confirmed: the flag falls before the run starts.
    static void close(State& state) { state.setShowsExecutionConfirmation(false); }
};

// A confirmation's texts, for a sheet whose content does not carry them.
struct PlanConfirmationTexts {
    std::string confirmationTitle;
    std::string confirmationMessage;
    std::string confirmationCancel;
    std::string confirmationDestructive;
};

// The run confirmation of a plan sheet over its window: the texts come from the sheet's content, and
// the state's flag says whether the confirmation shows. Cancelling clears the flag; confirming
// clears it and runs `execute` on the state. The sheet owns the state, so both outlive the box's
// callbacks, which the sheet as their context disconnects.
template <class Content, class State>
QMessageBox* openPlanConfirmation(QWidget& sheet, const QString& objectName, const Content& content, State& state,
                                  void (State::*execute)()) {
    using Flag = PlanConfirmationFlag<State>;
    return openCleanupConfirmation(
        sheet.window(), objectName, qs(content.confirmationTitle), qs(content.confirmationMessage),
        qs(content.confirmationCancel), qs(content.confirmationDestructive), &sheet,
        [&state] {
            if (Flag::shows(state)) Flag::cancel(state);
        },
        [&state, execute] {
            Flag::close(state);
            (state.*execute)();
        });
}

} // namespace quorvane::app
