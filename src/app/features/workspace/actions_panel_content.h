#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include "app/design/app_appearance.h"
#include "app/features/shared/risk_badge.h"
#include "engine/model/action_target.h"
#include "engine/model/cleanup_risk.h"
#include "engine/model/next_best_action.h"
#include "engine/text/number_locale.h"

class QPainter;

namespace quorvane::app {

class WorkspaceViewModel;

// The settings keys the band reads; it writes neither.
inline constexpr std::string_view kVerificationDepthKey = "scan.verificationDepth";
inline constexpr std::string_view kIncludeColdDataKey = "recommendations.includeColdData";
// The smallest file the scans compare for exact duplicates; a constant of every scan, not a setting.
inline constexpr std::int64_t kMinimumExactDuplicateFileSize = 65'536;

enum class ActionRowKind { sectionHeader, duplicateFinding, action, advisory };

// One row of the band's lists with every text it shows, derived afresh on each refresh.
struct ActionPanelRow {
    ActionRowKind kind = ActionRowKind::action;
    // The action's identifier; a header's is "section:" and its symbol.
    std::string id;
    // Absent for a header; shared, so a list copies rows cheaply.
    std::shared_ptr<const NextBestAction> action;
    std::string symbol;
    ActionTone symbolTone = ActionTone::indigo;
    // Header: the section's title; rows: the action's title, looked up.
    std::string title;
    // Header: the grouped count; duplicate row: the target summary; others: the summary, looked up.
    std::string detail;
    // The target summary's help (every path hint); empty elsewhere.
    std::string help;
    // Why an unselected row was not selected with the rest: it lies in what another action removes,
    // so the two cannot be prepared together. While the row is unselected it stands as its detail.
    std::optional<std::string> overlapNote;
    std::string ownDetail;         // the detail without the note
    std::string ownAccessibleText; // the spoken text without the note
    std::string savingsText;
    // Duplicate row: the copy count; action row: the savings caption.
    std::string caption;
    std::optional<CleanupRisk> risk;
    bool isSelected = false;
    bool separatorAfter = false;
    // The checkbox's accessible name ("Aktion auswählen", …); empty for rows without one.
    std::string checkboxName;
    // What a screen reader says for the row.
    std::string accessibleText;
    bool operator==(const ActionPanelRow&) const = default;
};

// The row heights without the 1 pt separator under a row.
inline constexpr double kSectionHeaderHeight = 30;
inline constexpr double kDuplicateRowHeight = 58;
inline constexpr double kActionRowHeight = 54;
inline constexpr double kAdvisoryRowHeight = 66;
double rowHeight(const ActionPanelRow& row) noexcept;
// The leading inset of a row's separator: 47 for cleanup rows, 46 for advisories.
double separatorInset(ActionRowKind kind) noexcept;

// The first three targets' labels (a path hint with more than two non-empty pieces shortened to
// its last two) joined by " ↔ ", and "  +N" for the targets beyond them.
std::string targetSummary(const std::vector<ActionTarget>& targets);
// Every target's path hint, one a line.
std::string targetSummaryHelp(const std::vector<ActionTarget>& targets);

// What the status view shows in place of an empty list.
struct ActionStatusContent {
    bool showsProgress = false;
    std::string symbol;
    ActionTone symbolTone = ActionTone::secondary;
    std::string title;
    std::string explanation;
    bool operator==(const ActionStatusContent&) const = default;
};

// The cleanup actions card: header, then rows or the status view.
struct CleanupActionsPanelContent {
    std::string title;
    std::string subtitle;
    bool displayOnly = false;
    bool showsSelectionButtons = false;
    std::size_t executableCount = 0;
    std::string allTitle;
    bool allEnabled = false;
    std::string noneTitle;
    bool noneEnabled = false;
    bool showsDuplicateCleanup = false;
    std::string duplicateCleanupTitle;
    // Shown with "Plan prüfen" only while something is selected.
    std::optional<std::string> selectionSummary;
    // Under the summary when the figure counted overlapping actions once (overlapNote).
    std::optional<std::string> selectionNote;
    std::string planTitle;
    std::vector<ActionPanelRow> rows;
    // Present exactly when there are no rows.
    std::optional<ActionStatusContent> status;
};

// `depthRaw`: the text under "scan.verificationDepth", read by the caller on each refresh; only
// exactly "none" is the display-only mode.
CleanupActionsPanelContent deriveCleanupActionsPanel(const WorkspaceViewModel& model,
                                                     const std::optional<std::string>& depthRaw,
                                                     const NumberLocale& locale = NumberLocale::current());
// The parts that follow the selection alone (buttons, summary, the rows' checkboxes), brought up to
// the view model's selection; the same as a full derivation while the actions are unchanged.
void applySelection(CleanupActionsPanelContent& content, const WorkspaceViewModel& model,
                    const NumberLocale& locale = NumberLocale::current());
// The status view alone, for a progress tick while the list is empty.
ActionStatusContent deriveActionStatus(const WorkspaceViewModel& model, bool displayOnly,
                                       const NumberLocale& locale = NumberLocale::current());
bool isDisplayOnlyDepth(const std::optional<std::string>& depthRaw) noexcept;

struct AdvisoryEmptyState {
    std::string symbol;
    std::string title;
    std::string explanation;
    bool operator==(const AdvisoryEmptyState&) const = default;
};

// The advisories card.
struct AdvisoryPanelContent {
    std::string title;
    std::string subtitle;
    std::string adviceTitle;
    bool adviceBusy = false;
    std::string settingsToolTip;
    std::string settingsAccessibleName;
    std::vector<ActionPanelRow> rows;
    // Present exactly when there are no rows.
    std::optional<AdvisoryEmptyState> empty;
};

AdvisoryPanelContent deriveAdvisoryPanel(const WorkspaceViewModel& model, bool includesColdData);

} // namespace quorvane::app
