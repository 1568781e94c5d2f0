#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "app/features/shared/views/cleanup_sheet_parts.h"
#include "app/features/shared/views/view_text.h"

namespace quorvane::app {

// The run confirmation of a plan sheet over its window: the texts come from the sheet's content, and
// the state's flag says whether the confirmation shows. Cancelling clears the flag; confirming
// clears it and runs `execute` on the state. The sheet owns the state, so both outlive the box's
// callbacks, which the sheet as their context disconnects.
template <class Content, class State>
QMessageBox* openPlanConfirmation(QWidget& sheet, const QString& objectName, const Content& content, State& state,
                                  void (State::*execute)()) {
    return openCleanupConfirmation(
        sheet.window(), objectName, qs(content.confirmationTitle), qs(content.confirmationMessage),
        qs(content.confirmationCancel), qs(content.confirmationDestructive), &sheet,
        [&state] {
            if (state.showsExecutionConfirmation()) state.setShowsExecutionConfirmation(false);
        },
        [&state, execute] {
            state.setShowsExecutionConfirmation(false);
            (state.*execute)();
        });
}

} // namespace quorvane::app
