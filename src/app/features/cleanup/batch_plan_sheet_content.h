#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "app/design/app_appearance.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/model/cleanup_risk.h"

namespace quorvane::app {

class BatchPlanSheetState;

struct BatchPlanKeeperEntry {
    std::string targetID;
    std::string label; // the target's path hint, verbatim
};

struct BatchPlanMethodEntry {
    CleanupExecutionMethod method;
    std::string label;
};

struct BatchPlanSymbolLine {
    std::string symbol;
    QColor color;
    std::string text;
    bool semibold = false;
};

// One action's card.
struct BatchPlanCard {
    std::string id;
    std::string symbol;
    QColor symbolColor; // by risk
    std::string title;
    CleanupRisk risk = CleanupRisk::review;
    std::string savings;
    // The keeper picker; a reclaimable folder shows `removal` in its place.
    std::string keeperTitle;
    std::vector<BatchPlanKeeperEntry> keeperEntries;
    std::string selectedKeeper; // "" without targets
    bool keeperEnabled = false;
    // "Wird entfernt", for a trash "Wird geleert", with the folder; "Wird ausgelassen" (after the
    // run "Ausgelassen") with the reason for an action the run leaves out.
    std::optional<std::string> removalTitle;
    std::string removalPath;
    bool leftOut = false;
    // The method picker, only for duplicate-file actions.
    bool showsMethod = false;
    std::string methodTitle;
    std::vector<BatchPlanMethodEntry> methodEntries;
    CleanupExecutionMethod selectedMethod = CleanupExecutionMethod::moveToTrash;
    bool methodEnabled = false;
    // After a run, what became of the action that ran: completed, or failed with the reason (which
    // says where its items are); a left-out action says so in place of its keeper.
    std::optional<BatchPlanSymbolLine> outcome;

    // The label the keeper field shows.
    std::string selectedKeeperLabel() const;
    std::string selectedMethodLabel() const;
};

enum class BatchPlanMainButton { prepare, execute, close };

struct BatchPlanSheetContent {
    // Header.
    std::string title;
    std::string summary;
    std::string closeAccessibleName;

    std::vector<BatchPlanCard> cards;

    // Status area, top to bottom; empty parts absent.
    std::optional<BatchPlanSymbolLine> preparedLine;
    // Before the run, what the prepared plans leave in place inside what they remove (another file
    // system's folders): one sentence per folder, one per line.
    std::optional<BatchPlanSymbolLine> staysLine;
    bool showsAcknowledgement = false;
    std::string acknowledgement;
    bool acknowledged = false;
    std::optional<BatchPlanSymbolLine> outcome;
    std::optional<BatchPlanSymbolLine> errorLine;

    // Footer.
    std::optional<BatchPlanSymbolLine> warning;
    bool showsCancel = true;
    std::string cancelLabel;
    BatchPlanMainButton mainButton = BatchPlanMainButton::prepare;
    std::string mainLabel;
    QColor mainTint;
    bool mainEnabled = false;
    bool mainBusy = false;
    bool mainIsDefault = false; // only "Schließen"

    // The confirmation.
    std::string confirmationTitle;
    std::string confirmationMessage;
    std::string confirmationCancel;
    std::string confirmationDestructive;
};

// Every text, colour and enabled state of the sheet, read from its state; `scheme` chooses the
// secondary colours.
BatchPlanSheetContent batchPlanSheetContent(const BatchPlanSheetState& state, ColorScheme scheme);

// The sheet's fixed size.
inline constexpr int kBatchPlanSheetWidth = 720;
inline constexpr int kBatchPlanSheetHeight = 650;

} // namespace quorvane::app
