#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QSize>

#include "app/design/app_appearance.h"
#include "engine/compare/folder_diff_result.h"
#include "engine/text/number_locale.h"

namespace quorvane::app {

using FolderDiffStatus = FolderDiffEntry::Status;

// One filter chip: none selects all statuses.
struct FolderDiffChip {
    std::optional<FolderDiffStatus> status;
    std::string label; // "Alle 5", "Abweichend 3"
    bool selected = false;
};

// What the content block between header and footer shows.
enum class FolderDiffContentState { running, result, empty };

// Every text of the folder-diff sheet but the rows and the detail pane.
struct FolderDiffSheetContent {
    std::string title;
    std::string subtitle; // the two shortened roots, or the sheet's description
    // Only when folders could not be read: named in the header line after the roots.
    std::optional<std::string> unreadableNote;
    std::string closeAccessibleName;

    FolderDiffContentState state = FolderDiffContentState::empty;
    std::string runningLabel;
    std::string emptyTitle;
    std::string emptyDescription;
    std::string chooseLabel;

    // Only with a result: "Alle" first, then the statuses that have entries.
    std::vector<FolderDiffChip> chips;
    std::string placeholderTitle;
    std::string placeholderDescription;

    std::optional<std::string> truncatedNotice;
    bool showsChooseOther = false;
    std::string chooseOtherLabel;
    std::string doneLabel;
};

// `result` null: none. `home`: the user's home folder for shortening the roots.
FolderDiffSheetContent folderDiffSheetContent(const FolderDiffResult* result, bool isDiffing,
                                              const std::optional<std::string>& progressLabel,
                                              const std::optional<FolderDiffStatus>& statusFilter,
                                              const std::string& home, const NumberLocale& locale);

// "~" and the rest when `root` is the home folder or lies below it; else the root unchanged.
std::string folderDiffShortenedRoot(const std::string& root, const std::string& home);

// A row's size text: the side's bytes, or for a modified entry the signed difference ("≠" for none).
std::string folderDiffSizeLabel(const FolderDiffEntry& entry, const NumberLocale& locale);

// The last component of a relative path.
std::string folderDiffFileName(const std::string& relativePath);

// True when either side's verdict is damaged.
bool folderDiffHasDamage(const FolderDiffEntry& entry);

// The entry of the whole result with this id, searched from the first; null when none.
const FolderDiffEntry* folderDiffEntryWithID(const FolderDiffResult& result, const std::optional<std::string>& id);

// A row's status symbol and its colour.
std::string folderDiffStatusSymbol(FolderDiffStatus status);
QColor folderDiffStatusColor(FolderDiffStatus status, ColorScheme scheme);

// The sheet's least and ideal sizes, and the split's least pane widths.
inline constexpr int kFolderDiffSheetMinimumWidth = 940;
inline constexpr int kFolderDiffSheetMinimumHeight = 600;
inline constexpr int kFolderDiffSheetIdealWidth = 1120;
inline constexpr int kFolderDiffSheetIdealHeight = 720;
inline constexpr int kFolderDiffListMinimumWidth = 320;
inline constexpr int kFolderDiffListIdealWidth = 380;
inline constexpr int kFolderDiffDetailMinimumWidth = 420;

// The sheet's window on a screen with `room` available over a `window` of that size: the ideal size
// where both have room, else the window's size less the sheets' margin down to the least size, never
// more than the screen gives; the least size never exceeds the screen either. An empty room or window
// (not known) bounds nothing.
struct FolderDiffSheetFrame {
    QSize opening;
    QSize minimum;
};
FolderDiffSheetFrame folderDiffSheetFrame(QSize room, QSize window = {});

} // namespace quorvane::app
