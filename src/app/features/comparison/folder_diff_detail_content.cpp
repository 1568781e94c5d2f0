/*
 * Prepares what a detail pane shows for one folder-diff entry: a card for each side, an optional
 * recommendation line and a plan for the line comparison. The functions are independent of each
 * other and keep no state; the caller passes in the values of the entry and, for the plan, both
 * roots. Optional fields left unset mean there is nothing to show in that place.
 */
#include "app/features/comparison/folder_diff_detail_content.h"

#include "app/design/abbreviated_date.h"
#include "app/design/app_theme.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

std::string folderDiffDetailText(std::string_view german) { return QVStrings::text(german, german); }

// Adds a slash only where one is needed: "/x" and "a/b" give "/x/a/b", while "/" gives "/a/b" and
// not "//a/b". An empty root leaves the relative path as it is.
std::string folderDiffJoined(const std::string& root, const std::string& relative) {
    if (root.empty() || root.ends_with('/')) return root + relative;
    return root + "/" + relative;
}

} // namespace

std::string folderDiffModifiedText(Timestamp time) {
    return abbreviatedDateTime(time, interfaceDateLocale()).toStdString();
}

FolderDiffSideContent folderDiffSideContent(const std::string& title, std::optional<std::int64_t> bytes,
                                            std::optional<Timestamp> modifiedAt,
                                            std::optional<FileIntegrityVerdict> integrity, bool recommended,
                                            const NumberLocale& locale) {
    FolderDiffSideContent side;
    side.title = folderDiffDetailText(title);
    side.recommended = recommended;
    if (bytes) side.bytes = formatBytes(*bytes, locale);
    // Filled even when the size is known; whether bytes is set decides which of the two applies.
    side.missing = "nicht vorhanden";
    if (modifiedAt) side.modifiedAt = folderDiffModifiedText(*modifiedAt);
    // An empty optional equals neither verdict, so a side without a check, or with another
    // verdict, keeps its label unset and its symbol empty.
    if (integrity == FileIntegrityVerdict::intact) {
        side.verdictLabel = "unversehrt";
        side.verdictSymbol = "checkmark.shield";
        side.verdictColor = AppTheme::teal();
    } else if (integrity == FileIntegrityVerdict::damaged) {
        side.verdictLabel = "beschädigt";
        side.verdictSymbol = "exclamationmark.triangle.fill";
        side.verdictColor = AppTheme::amber();
    }
    return side;
}

std::optional<FolderDiffRecommendationLine> folderDiffRecommendationLine(const FolderDiffEntry& entry) {
    using Recommendation = FolderDiffEntry::Recommendation;
    if (entry.recommendation == Recommendation::keepLeft || entry.recommendation == Recommendation::keepRight) {
        // The word is an adjective set before "Datei" in the sentence below, so both have to agree
        // in grammar.
        const char* side = entry.recommendation == Recommendation::keepLeft ? "linke" : "rechte";
        return FolderDiffRecommendationLine{"checkmark.seal.fill",
                                            QVStrings::format("Empfehlung: %@ Datei behalten — %@",
                                                              "Empfehlung: %@ Datei behalten — %@",
                                                              {side, entry.recommendationReason}),
                                            true};
    }
    // Without a decision the reason is the whole line, so an empty one yields no line at all.
    if (entry.recommendationReason.empty()) return std::nullopt;
    return FolderDiffRecommendationLine{"questionmark.circle", entry.recommendationReason, false};
}

FolderDiffLoadPlan folderDiffLoadPlan(const FolderDiffEntry& entry, const std::string& leftRoot,
                                      const std::string& rightRoot,
                                      const std::function<bool(const std::string&)>& isText) {
    FolderDiffLoadPlan plan;
    // Statuses that need no line comparison return with a message and empty paths, before isText
    // is called. A modified entry leaves the switch and gets its paths below.
    switch (entry.status) {
    case FolderDiffEntry::Status::identical:
        plan.message = "Beide Seiten sind inhaltlich identisch.";
        return plan;
    case FolderDiffEntry::Status::onlyLeft:
    case FolderDiffEntry::Status::onlyRight:
        plan.message = "Diese Datei existiert nur auf einer Seite.";
        return plan;
    case FolderDiffEntry::Status::modified:
        break;
    }
    plan.leftPath = folderDiffJoined(leftRoot, entry.relativePath);
    plan.rightPath = folderDiffJoined(rightRoot, entry.relativePath);
    // The paths stay set beside this message, so a caller has to test the message first and not
    // take filled paths as a sign to compare.
    if (!isText(plan.leftPath)) {
        plan.message = "Kein Textformat — der Zeilenvergleich entfällt. Größe, Datum und Struktur stehen oben.";
    }
    return plan;
}

} // namespace quorvane::app
