#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>

#include "app/design/app_appearance.h"
#include "engine/ai/ai_provider_kind.h"

namespace quorvane::app {

class AdvisorModel;
class ComparisonSession;
class ScanSession;
class TreemapViewState;

// The scheme-dependent surfaces of the header bar.
struct HeaderBarColors {
    QColor background;
    QColor controlFill;
    QColor divider;
};
HeaderBarColors headerBarColors(ColorScheme scheme);

// What a press of a two-state button does; decided when it is pressed.
// `choose`: nothing can be scanned now, the press offers a choice of folder.
enum class HeaderScanAction { stop, repeat, choose };
enum class HeaderCompareAction { cancel, choose };
enum class HeaderAIAction { openSettings, requestAdvice };

// One label of the scope button's second line: a symbol beside a text shown as is.
struct HeaderScopeLabel {
    std::string symbol;
    std::string text;
    // Absent: the line's secondary foreground.
    std::optional<QColor> color;
    // The same figure in fewer words, shortest last, for a line without room for `text`.
    std::vector<std::string> shorterTexts = {};
    bool operator==(const HeaderScopeLabel&) const = default;
};

// One item of the appearance menu.
struct HeaderAppearanceItem {
    AppAppearance appearance = AppAppearance::system;
    std::string title;
    std::string symbol;
    bool checked = false;
    bool operator==(const HeaderAppearanceItem&) const = default;
};

// Every text, symbol, colour, tooltip and visibility of the header bar for one state of the view
// model and one stored appearance; the bar derives it afresh on every change and caches nothing.
struct HeaderBarContent {
    // Scope button.
    std::string volumeName;
    std::string rootName;
    // While awaiting the first scan, the second line is this one text; otherwise the labels.
    std::optional<std::string> awaitingText;
    std::vector<HeaderScopeLabel> labels;
    std::string scopeToolTip;
    std::string scopeAccessibleName;

    // "Ordner wählen".
    std::string chooseTitle;
    std::string chooseToolTip;

    // Tools group.
    std::string toolsTitle;
    bool compareBusy = false;
    std::string compareToolTip;
    std::string compareAccessibleName;
    HeaderCompareAction compareAction = HeaderCompareAction::choose;
    std::string diffToolTip;
    std::string diffAccessibleName;

    // Scan status capsule.
    QColor statusDotColor;
    std::string statusText;
    std::string scanSymbol;
    std::string scanToolTip;
    HeaderScanAction scanAction = HeaderScanAction::repeat;
    bool showsSweep = false;
    // The progress bar's fraction; absent: no bar.
    std::optional<double> progressFraction;

    // AI button.
    bool aiBusy = false;
    std::string aiToolTip;
    std::string aiAccessibleName;
    HeaderAIAction aiAction = HeaderAIAction::openSettings;

    // Appearance menu.
    AppAppearance appearance = AppAppearance::system;
    std::string appearanceSymbol;
    std::string appearanceToolTip;
    std::string appearanceAccessibleName;
    // The current appearance's title as written, not looked up.
    std::string appearanceAccessibleValue;
    std::vector<HeaderAppearanceItem> appearanceItems;

    // KPI button.
    std::string kpiToolTip;
};

// The symbols that never change.
inline constexpr std::string_view kHeaderChooseSymbol = "folder.badge.plus";
inline constexpr std::string_view kHeaderCompareSymbol = "rectangle.split.2x1";
inline constexpr std::string_view kHeaderDiffSymbol = "arrow.left.arrow.right";
inline constexpr std::string_view kHeaderAISymbol = "sparkles";
inline constexpr std::string_view kHeaderKPISymbol = "sidebar.right";
inline constexpr std::string_view kHeaderPathChevron = "chevron.right";
inline constexpr std::string_view kHeaderScopeChevron = "chevron.down";
// The longest scope path the scope button shows whole; its painting may shorten it further.
inline constexpr std::size_t kHeaderPathCharacters = 56;

// What the header bar is derived from, read from four concerns.
struct HeaderBarInput {
    // Scope button.
    std::string volumeName;
    std::string rootName;
    // The scope's path (ScanSession::headerScopePath); when present the scope name shows it.
    std::optional<std::string> scopePath;
    bool isAwaitingFirstScan = true;
    bool hasRememberedScopeAwaitingScan = false;
    // The remembered scope cannot be scanned now (gone or unreadable): nothing offers to scan it.
    bool rememberedScopeUnavailable = false;
    std::int64_t scannedAllocatedBytes = 0;
    std::int64_t totalFileCount = 0;
    std::string coverageLabel;
    std::optional<std::string> scanDeltaLabel;
    std::vector<std::string> scanDeltaShorterLabels;
    // Tools group.
    bool isComparing = false;
    std::optional<std::string> comparisonProgressLabel;
    // Scan status capsule.
    bool isScanning = false;
    // Nothing scanned and the last attempt refused or failed: the status dot turns amber.
    bool hasScanProblem = false;
    // Nothing a scan could start from (ScanSession::offersNoScan).
    bool offersNoScan = false;
    // While scanning and nothing of the scan shows yet: the second line says what runs.
    std::string scanStageTitle;
    std::string scanStatusText;
    std::optional<double> scanFraction;
    // AI button.
    bool isRequestingAIAdvice = false;
    AIProviderKind aiProvider = AIProviderKind::disabled;
    // KPI button.
    bool showsKPIs = true;
};

// A path for one line: whole up to `maxCharacters` characters (code points), else its beginning and
// end around "…", the end (the scope's own name) kept whole where it fits. "/" stays "/".
std::string shortenedScopePath(std::string_view path, std::size_t maxCharacters = kHeaderPathCharacters);

// The input as the concerns hold it now.
HeaderBarInput headerBarInputOf(const ScanSession& scan, const ComparisonSession& comparison,
                                const AdvisorModel& advisor, const TreemapViewState& view);

// appearanceRaw is the text stored under "appearanceMode" ("system" when absent).
HeaderBarContent deriveHeaderBar(const HeaderBarInput& input, std::string_view appearanceRaw);

} // namespace quorvane::app
