/*
 * Turns one comparison of two scanned scopes into finished display strings, so the view has
 * nothing left to format. comparisonSheetContent is the entry point: it reads deltas, matched
 * bytes and groups from the result and returns a plain value. The differences pass through the two
 * signed formatters, while the unnamed helpers look up texts, cut paths and fill one scope card
 * for either side. Nothing is kept between calls, so a new result or locale needs a new build.
 */
#include "app/features/comparison/comparison_sheet_content.h"

#include <limits>

#include "app/core/shown_text.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

constexpr std::string_view kComparisonMinus = "\u2212";

std::string comparisonSheetText(std::string_view german) { return QVStrings::text(german, german); }

// |value| without overflow at the lowest value.
std::int64_t comparisonMagnitude(std::int64_t value) {
    // The lowest value has no positive counterpart in 64 bits and negating it would overflow, so
    // it becomes the highest value, one less than its true magnitude.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return value < 0 ? -value : value;
}

// Trailing slashes go first, or the search for the last slash would leave an empty name: "/a/b/"
// becomes "/a/b" and gives "b". A path without a slash comes back whole, and a lone "/" gives an
// empty string.
std::string comparisonLastComponent(const std::string& path) {
    std::string_view view = path;
    while (view.size() > 1 && view.ends_with('/')) view.remove_suffix(1);
    const std::size_t slash = view.rfind('/');
    return std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

ComparisonScopeContent comparisonScope(const ScanSnapshot& snapshot, const NumberLocale& locale) {
    return ComparisonScopeContent{
        .title = shownName(snapshot.rootName),
        // The noun follows the file count, which the forms show second.
        .subtitle =
            QVStrings::plural("comparison.scope.summary", snapshot.totalFileCount, "%2$@ · %1$@ Datei",
                              "%2$@ · %1$@ Dateien", {formatBytes(snapshot.scannedAllocatedBytes, locale)}, locale),
    };
}

} // namespace

std::string comparisonSignedCount(std::int64_t value, const NumberLocale& locale) {
    if (value == 0) return "0";
    // The sign is written here and the number formatted from its magnitude, so a negative value
    // gets U+2212 and not a hyphen. Zero has to return earlier, because this test would give it a
    // minus.
    return std::string(value > 0 ? "+" : kComparisonMinus) + locale.integer(comparisonMagnitude(value), true);
}

std::string comparisonSignedBytes(std::int64_t value, const NumberLocale& locale) {
    if (value == 0) return "0 B";
    return std::string(value > 0 ? "+" : kComparisonMinus) + formatBytes(comparisonMagnitude(value), locale);
}

ComparisonSheetContent comparisonSheetContent(const PathComparisonResult& result, const NumberLocale& locale) {
    ComparisonSheetContent content;
    content.title = comparisonSheetText("Bereiche vergleichen");
    content.subtitle = comparisonSheetText("Unabhängige Scans · bereichsübergreifende Treffer mit SHA-256 geprüft");
    content.closeAccessibleName = comparisonSheetText("Schließen");
    // The order here is the order of the four tiles. The two differences carry a sign; the overlap
    // figures are plain amounts.
    content.metrics = {{
        {comparisonSheetText("Größendifferenz"), comparisonSignedBytes(result.allocatedDeltaBytes(), locale)},
        {comparisonSheetText("Dateidifferenz"), comparisonSignedCount(result.fileCountDelta(), locale)},
        {comparisonSheetText("Exakte Überschneidung"), formatBytes(result.exactMatchedBytes(), locale)},
        {comparisonSheetText("Exakte Gruppen"), locale.integer(std::int64_t(result.exactGroups.size()), true)},
    }};
    content.left = comparisonScope(result.left, locale);
    content.right = comparisonScope(result.right, locale);
    content.groupsHeading = comparisonSheetText("Größte exakte Überschneidungen");
    if (result.exactGroups.empty()) {
        content.noMatchLine =
            comparisonSheetText("Zwischen den beiden Bereichen wurden keine byte-identischen Dateien gefunden.");
    }
    for (const CrossScopeDuplicateGroup& group : result.exactGroups) {
        // Checked before adding, so with seven groups the loop ends on reaching the sixth. Nothing
        // is sorted here: the rows follow the result's own order, and the heading's "Größte"
        // depends on it.
        if (content.groups.size() == kComparisonShownGroups) break;
        // The name comes from the first left path; the test for an empty list must precede
        // front(), which is undefined on an empty vector.
        content.groups.push_back(ComparisonGroupRow{
            .fileName = group.leftPaths.empty() ? comparisonSheetText("Datei")
                                                : shownName(comparisonLastComponent(group.leftPaths.front())),
            .counts = QVStrings::format("%lld ↔ %lld", "%lld ↔ %lld",
                                        {std::int64_t(group.leftPaths.size()), std::int64_t(group.rightPaths.size())},
                                        locale),
            .bytes = formatBytes(group.matchedBytes(), locale),
        });
    }
    return content;
}

} // namespace quorvane::app
