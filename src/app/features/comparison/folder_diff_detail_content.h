#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QColor>

#include "app/design/app_appearance.h"
#include "engine/compare/folder_diff_result.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

// One side's card of the detail pane.
struct FolderDiffSideContent {
    std::string title;                // "Links" / "Rechts", looked up
    bool recommended = false;         // tinted, with the seal beside the title
    std::optional<std::string> bytes; // none: `missing` is shown
    std::string missing;              // "nicht vorhanden"
    std::optional<std::string> modifiedAt;
    // Only for intact and damaged.
    std::optional<std::string> verdictLabel;
    std::string verdictSymbol;
    QColor verdictColor;
};

FolderDiffSideContent folderDiffSideContent(const std::string& title, std::optional<std::int64_t> bytes,
                                            std::optional<Timestamp> modifiedAt,
                                            std::optional<FileIntegrityVerdict> integrity, bool recommended,
                                            const NumberLocale& locale);

// The line under the cards: the keep recommendation, the undecided reason, or nothing.
struct FolderDiffRecommendationLine {
    std::string symbol;
    std::string text;
    bool decided = false; // teal and medium; else secondary
};
std::optional<FolderDiffRecommendationLine> folderDiffRecommendationLine(const FolderDiffEntry& entry);

// What a load does for an entry: show a message at once, or compare the two paths.
struct FolderDiffLoadPlan {
    std::optional<std::string> message;
    std::string leftPath;
    std::string rightPath;
};
// `isText` tells whether the left path is text (TextDiff::isProbablyText, a seam for tests); it is
// asked only for a modified entry, and nothing else is read from disk.
FolderDiffLoadPlan folderDiffLoadPlan(const FolderDiffEntry& entry, const std::string& leftRoot,
                                      const std::string& rightRoot,
                                      const std::function<bool(const std::string&)>& isText);

// The date and time of a side in the interface's German: abbreviated date, short time ("15. Dez. 2026, 09:34").
std::string folderDiffModifiedText(Timestamp time);

} // namespace quorvane::app
