#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include "app/design/app_appearance.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"

namespace quorvane::app {

class ActionPlanSheetState;

// What the single-action plan sheet shows, read from its state: plain values, so the content is a
// pure function of them.
struct ActionPlanSheetInput {
    NextBestAction action;
    std::optional<std::string> keeperTargetID;
    // Of the prepared plan only what the sheet shows.
    bool hasPlan = false;
    std::size_t planOperationCount = 0;
    // What the run does (the plan's, before it the expected), which decides the sheet's wording: a
    // trash is emptied for good, never moved.
    CleanupRunEffect effect;
    // The methods the choice offers (the plan takes each), and why none when it offers none.
    std::vector<CleanupExecutionMethod> offeredMethods = {CleanupExecutionMethod::moveToTrash,
                                                          CleanupExecutionMethod::replaceWithSymbolicLink};
    std::optional<std::string> noMethodReason;
    // Why links in place of the copies are not offered where the copies' volume cannot store one.
    std::optional<std::string> linkRefusal;
    bool verifyChecksumsOnExecution = true;
    bool isPreparing = false;
    std::optional<std::string> preparationError;
    CleanupExecutionMethod executionMethod = CleanupExecutionMethod::moveToTrash;
    bool understandsExecution = false;
    bool isExecuting = false;
    std::optional<CleanupExecutionJournal> executionJournal;
    // What the run removed, by the plan's figures of the operations its journal names as done
    // (removedFigures): allocated bytes as announced, and the part of them kept by links.
    std::int64_t removedFiles = 0;
    std::int64_t removedBytes = 0;
    std::int64_t removedKeptByLinksBytes = 0;
    std::int64_t removedKeptBySharedBlocksBytes = 0;
    // The space the prepared plan measured, for its announcement.
    std::optional<RemovedSpace> preparedSpace;
    // The items the run removed by its journal (one entry each), for a trash emptied in part.
    std::int64_t removedItems = 0;
    // What the prepared plan leaves in place inside what it removes (PreparedCleanupPlan::staysNotices),
    // and the folders on another file system the run left standing (its entries' keptOtherFileSystems).
    std::vector<std::string> staysNotices;
    std::int64_t keptOtherFileSystems = 0;
    bool wasRefused = false;
    bool keeperChoiceEnabled = true;
    bool methodChoiceEnabled = true;
    std::string preparedSummary;
    // Home folder for the display paths; empty: the user's.
    std::string home;

    static ActionPlanSheetInput of(const ActionPlanSheetState& state);
};

struct ActionPlanStepRow {
    std::string id;
    std::string number; // the step's position from 1, ungrouped
    std::string title;
    std::string detail;
    bool isSafetyGate = false;
    QColor color;                   // amber for a safety gate, else indigo
    std::optional<std::string> tag; // "SICHERHEITSPRÜFUNG" for a safety gate
};

struct ActionPlanTargetRow {
    std::string id;
    std::string path; // the display path, also the tooltip
    std::string countLine;
    std::string symbol;
    QColor symbolColor;
    QColor fill; // teal at 9 % for the keeper, transparent otherwise
    std::string tag;
    QColor tagColor;
};

struct ActionPlanMetric {
    std::string label; // looked up by the tile itself
    std::string value;
};

struct ActionPlanMethodSegment {
    CleanupExecutionMethod method;
    std::string label;
};

struct ActionPlanOutcomeLine {
    std::string symbol;
    QColor color;
    std::string text;
};

// The section under the plan area while a plan is prepared.
struct ActionPlanPreparedSection {
    std::string symbol = "checkmark.shield.fill";
    std::string line;
    std::string accessibleName;
    std::string pickerTitle;
    std::vector<ActionPlanMethodSegment> segments;
    CleanupExecutionMethod selectedMethod = CleanupExecutionMethod::moveToTrash;
    bool methodEnabled = true;
    std::optional<std::string> linkWarning;
    // Before the run, what stays of what the plan removes: one sentence per folder, one per line.
    std::optional<std::string> staysNote;
    // Red, semibold: what a permanent deletion removes (files and size), with no way back.
    std::optional<std::string> permanentWarning;
    std::string acknowledgement;
    bool acknowledged = false;
    std::optional<ActionPlanOutcomeLine> outcome;
    // Amber, under the outcome of a run that stopped: why, in German.
    std::optional<std::string> failureReason;
    std::optional<std::string> errorLine; // amber, only without an outcome
};

enum class ActionPlanMainButton { prepare, execute, close };

struct ActionPlanSheetContent {
    // Header.
    std::string symbol;
    QColor symbolColor;
    std::string title;
    std::string summary;
    bool showsChecksumSwitch = false;
    bool checksumOn = true;
    std::string checksumLabel;
    // For a sampled group with the switch off: that its bytes are proved all the same.
    std::optional<std::string> samplingNote;
    std::string closeAccessibleName;

    std::array<ActionPlanMetric, 4> metrics;

    std::string stepsHeading;
    std::vector<ActionPlanStepRow> steps;
    bool showsTargets = false;
    std::string targetsHeading;
    std::vector<ActionPlanTargetRow> targets;
    bool targetsEnabled = true; // whether a row takes the keeper choice

    // Below the plan area: at most one of the two.
    std::optional<std::string> statusStrip;
    std::optional<ActionPlanPreparedSection> prepared;

    // Footer.
    std::string footerNote;
    std::string cancelLabel;
    bool showsCancel = true; // not once the sheet is done: "Schließen" is its one way out
    ActionPlanMainButton mainButton = ActionPlanMainButton::prepare;
    std::string mainLabel;
    std::string mainSymbol;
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

// Every text, colour and enabled state of the sheet; `scheme` chooses the secondary colours.
ActionPlanSheetContent actionPlanSheetContent(const ActionPlanSheetInput& input, ColorScheme scheme);

// The red of the execute button.
QColor actionPlanDestructiveTint();

// The red warning before a permanent deletion: how many files of what size go for good.
std::string permanentRemovalWarning(std::int64_t files, std::int64_t bytes);

// The sheet's fixed measures.
inline constexpr double kActionPlanSheetMinimumWidth = 720;
inline constexpr double kActionPlanSheetMinimumHeight = 690;
inline constexpr double kActionPlanSheetIdealWidth = 900;
inline constexpr double kActionPlanSheetIdealHeight = 800;

// Header: padded 22 on every side, the text column at the left, the close button at the top right.
struct ActionPlanHeaderLayout {
    QRectF textColumn;
    QRectF closeButton;
    double height = 0;
};
ActionPlanHeaderLayout actionPlanHeaderLayout(double width, double textColumnHeight, QSizeF closeButton);
// The text column's width for a header of `width`, to measure its wrapped text.
double actionPlanHeaderTextWidth(double width, QSizeF closeButton);

// Metric row: four equal tiles 10 apart, the row padded 22 at the left and right.
struct ActionPlanMetricRowLayout {
    std::array<QRectF, 4> tiles;
    double height = 0;
};
ActionPlanMetricRowLayout actionPlanMetricRowLayout(double width, double tileHeight);

// Footer: padded 18 on every side; the note at the left (as wide as the buttons leave), then
// "Abbrechen" and the main button at the right, 10 apart, all centred vertically.
struct ActionPlanFooterLayout {
    QRectF note;
    QRectF cancel;
    QRectF main;
    double height = 0;
};
ActionPlanFooterLayout actionPlanFooterLayout(double width, double noteHeight, QSizeF cancel, QSizeF main);

} // namespace quorvane::app
