/*
 * Supplies the texts, states and sizes of a folder-diff sheet, along with the small helpers its
 * rows use for size, name, symbol and colour. folderDiffSheetContent derives everything from the
 * result pointer, the running flag and the filter, and returns a plain value that has to be
 * rebuilt when one of them changes. Result and running flag are independent: an earlier result may
 * still be present during a new run, and several fields depend on both. folderDiffSheetFrame
 * stands apart and works on sizes alone.
 */
#include "app/features/comparison/folder_diff_sheet_content.h"

#include <limits>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/features/shared/foreground_styles.h"
#include "app/features/shared/sheet_frame.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

std::string folderDiffText(std::string_view german) { return QVStrings::text(german, german); }

std::int64_t folderDiffMagnitude(std::int64_t value) {
    // Negating the lowest value would overflow, so the highest one stands in for its magnitude.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return value < 0 ? -value : value;
}

// The title is looked up by itself and the count grouped by the locale before both enter the
// pattern, which lets the pattern decide their order.
std::string folderDiffChipLabel(const std::string& title, std::int64_t count, const NumberLocale& locale) {
    return QVStrings::format("folder_diff.filter_count", "%@ %@",
                             {QVStrings::text(title, title), locale.integer(count, true)}, locale);
}

} // namespace

std::string folderDiffShortenedRoot(const std::string& root, const std::string& home) {
    // Trailing slashes are dropped so that the home "/u/al/" still matches: "/u/al/docs" becomes
    // "~/docs". An empty home or "/" shortens nothing, as otherwise every absolute path would
    // count as lying below it.
    std::string_view base = home;
    while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
    // Only whole components: the home "/u/al" leaves "/u/alice" as it is.
    if (base.empty() || base == "/") return root;
    if (root == base) return "~";
    // The length test comes first because the character after the prefix is read next; that
    // character must be a slash for the match to end on a whole component.
    if (root.size() > base.size() && root.starts_with(base) && root[base.size()] == '/')
        return "~" + root.substr(base.size());
    return root;
}

std::string folderDiffSizeLabel(const FolderDiffEntry& entry, const NumberLocale& locale) {
    // A missing size counts as 0, so a label is produced even for an entry without one.
    const std::int64_t left = entry.leftBytes.value_or(0);
    const std::int64_t right = entry.rightBytes.value_or(0);
    switch (entry.status) {
    case FolderDiffStatus::onlyLeft:
    case FolderDiffStatus::identical:
        return formatBytes(left, locale);
    case FolderDiffStatus::onlyRight:
        return formatBytes(right, locale);
    case FolderDiffStatus::modified:
        break;
    }
    // The difference is seen from left to right: 300 bytes on the left and 100 on the right give a
    // minus and the text for 200 bytes.
    const std::int64_t delta = right - left;
    // A modified entry can have equal sizes on both sides; the sign then says that the files
    // differ, where "0 B" would suggest they do not.
    if (delta == 0) return "\u2260";
    return std::string(delta > 0 ? "+" : "\u2212") + formatBytes(folderDiffMagnitude(delta), locale);
}

std::string folderDiffFileName(const std::string& relativePath) {
    // "a/b.txt" gives "b.txt", and a name without a slash is returned whole. Trailing slashes are
    // not stripped, so "a/" would give an empty name.
    const std::size_t slash = relativePath.rfind('/');
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

bool folderDiffHasDamage(const FolderDiffEntry& entry) {
    return entry.leftIntegrity == FileIntegrityVerdict::damaged ||
           entry.rightIntegrity == FileIntegrityVerdict::damaged;
}

// The pointer refers into the result's own entries, so it is valid only while that result lives
// and its entries stay unchanged. The search ignores the status filter and takes time linear in
// the number of entries.
const FolderDiffEntry* folderDiffEntryWithID(const FolderDiffResult& result, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const FolderDiffEntry& entry : result.entries) {
        if (entry.id == *id) return &entry;
    }
    return nullptr;
}

std::string folderDiffStatusSymbol(FolderDiffStatus status) {
    switch (status) {
    case FolderDiffStatus::onlyLeft:
        return "arrow.left.circle.fill";
    case FolderDiffStatus::onlyRight:
        return "arrow.right.circle.fill";
    case FolderDiffStatus::identical:
        return "equal.circle";
    case FolderDiffStatus::modified:
        return "plusminus.circle.fill";
    }
    // Reached only by a value outside the four enumerators. With no default label in the switch,
    // compilers that check enum switches can report a newly added status.
    return "equal.circle";
}

// The scheme matters for the identical status and the fallback alone; the other three take their
// theme colour without it.
QColor folderDiffStatusColor(FolderDiffStatus status, ColorScheme scheme) {
    switch (status) {
    case FolderDiffStatus::onlyLeft:
        return AppTheme::cyan();
    case FolderDiffStatus::onlyRight:
        return AppTheme::violet();
    case FolderDiffStatus::identical:
        return secondaryForeground(scheme);
    case FolderDiffStatus::modified:
        return AppTheme::amber();
    }
    return secondaryForeground(scheme);
}

FolderDiffSheetContent folderDiffSheetContent(const FolderDiffResult* result, bool isDiffing,
                                              const std::optional<std::string>& progressLabel,
                                              const std::optional<FolderDiffStatus>& statusFilter,
                                              const std::string& home, const NumberLocale& locale) {
    FolderDiffSheetContent content;
    content.title = folderDiffText("Ordner-Diff");
    content.closeAccessibleName = folderDiffText("Schließen");
    if (result != nullptr) {
        // The roots are shortened before shownPath prepares them for display, so the home folder
        // is compared with the stored path and not with its display form.
        content.subtitle = QVStrings::format("%@  ↔  %@", "%@  ↔  %@",
                                             {shownPath(folderDiffShortenedRoot(result->leftRoot, home)),
                                              shownPath(folderDiffShortenedRoot(result->rightRoot, home))},
                                             locale);
        if (result->unreadableFolderCount > 0) {
            content.unreadableNote = QVStrings::format("folder_diff.unreadable", "%lld Ordner nicht lesbar",
                                                       {result->unreadableFolderCount}, locale);
        }
    } else {
        content.subtitle = folderDiffText("Vergleicht zwei Ordnerbäume anhand des relativen Pfads");
    }

    // Running takes precedence over a result, so a repeated comparison shows its progress while
    // the subtitle above still names the roots of the result at hand.
    if (isDiffing) {
        content.state = FolderDiffContentState::running;
        content.runningLabel = progressLabel ? *progressLabel : folderDiffText("Vergleich läuft …");
    } else if (result != nullptr) {
        content.state = FolderDiffContentState::result;
    } else {
        content.state = FolderDiffContentState::empty;
    }
    // The texts for the empty state and the placeholder are filled in every state; the state tells
    // the view which block to use.
    content.emptyTitle = folderDiffText("Zwei Ordner vergleichen");
    content.emptyDescription = folderDiffText("Zeigt, welche Dateien nur auf einer Seite liegen, welche abweichen "
                                              "und — bei Textdateien — was sich zeilenweise geändert hat.");
    content.chooseLabel = folderDiffText("Ordner auswählen");
    content.placeholderTitle = folderDiffText("Eintrag auswählen");
    content.placeholderDescription =
        folderDiffText("Links einen Eintrag wählen, um Details und — bei Textdateien — den Zeilenvergleich zu sehen.");

    if (result != nullptr && content.state == FolderDiffContentState::result) {
        // One pass over the entries.
        const std::map<FolderDiffStatus, std::int64_t> counts = result->counts();
        // This count covers the whole result whatever the filter is, so it does not change when
        // another chip is chosen.
        content.chips.push_back(
            FolderDiffChip{std::nullopt, folderDiffChipLabel("Alle", std::int64_t(result->entries.size()), locale),
                           !statusFilter.has_value()});
        // The order is spelled out here because iterating the map would follow the enum's values.
        // With three modified and two left-only entries the chips read 5, 3 and 2.
        for (const FolderDiffStatus status : {FolderDiffStatus::modified, FolderDiffStatus::onlyLeft,
                                              FolderDiffStatus::onlyRight, FolderDiffStatus::identical}) {
            const auto count = counts.find(status);
            if (count == counts.end() || count->second <= 0) continue;
            // When the filter names a status without entries, its chip was skipped above and no
            // chip is selected, not even "Alle".
            content.chips.push_back(FolderDiffChip{status, folderDiffChipLabel(title(status), count->second, locale),
                                                   statusFilter == status});
        }
    }
    // This depends on the result alone, so the notice stays set while a new run is in progress.
    if (result != nullptr && result->wasTruncated) {
        content.truncatedNotice = folderDiffText("Sehr viele Unterschiede — die Liste wurde gekürzt.");
    }
    // Another choice is offered once a result exists and no run is active; without a result,
    // chooseLabel covers the first choice.
    content.showsChooseOther = result != nullptr && !isDiffing;
    content.chooseOtherLabel = folderDiffText("Andere Ordner wählen");
    content.doneLabel = folderDiffText("Fertig");
    return content;
}

FolderDiffSheetFrame folderDiffSheetFrame(QSize room, QSize window) {
    const QSize ideal(kFolderDiffSheetIdealWidth, kFolderDiffSheetIdealHeight);
    const QSize minimum(kFolderDiffSheetMinimumWidth, kFolderDiffSheetMinimumHeight);
    const QSize opening = sheetFrameSize(ideal, minimum, window, room);
    // An empty room means its size is unknown. Bounding by it would shrink the least size to
    // nothing, so that size is returned unbounded.
    if (room.isEmpty()) return {opening, minimum};
    // Each dimension is bounded separately: a room of 900 by 700 turns the least size of 940 by
    // 600 into 900 by 600.
    return {opening, minimum.boundedTo(room)};
}

} // namespace quorvane::app
