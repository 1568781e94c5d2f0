/*
 * Turns one piece of a node into the count and wording a tile shows. partFileCount reads the count
 * from the node's category list, or derives it by subtraction for a roll-up. partName does not
 * call it: it trusts the count already stored in the part and falls back to the node's name
 * without one. Category and wording meet in pieceForms, whose German forms stand in when the
 * string table is asked for a plural.
 */
#include "app/features/shared/node_part.h"

#include "app/features/shared/analytic_views.h"
#include "app/features/shared/file_category_titles.h"
#include "app/features/shared/unlisted_bytes.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::optional<std::int64_t> partFileCount(const ScanNode& node, std::optional<FileCategory> category) {
    std::int64_t known = 0;
    for (const CategorySize& part : node.categorySizes) {
        // The first entry of the category decides, and zero is a valid count here, distinct from
        // none.
        if (category && part.category == *category) return part.fileCount;
        known = AnalyticViews::saturatingAdd(known, part.fileCount);
    }
    // A category the node does not list ends here as unknown, not as zero.
    if (category || !isRollUpNode(node)) return std::nullopt;
    // With 10 files in the roll-up and 7 in its categories, 3 remain; if the categories claim 12,
    // the result is 0 instead of a negative count.
    return node.fileCount > known ? node.fileCount - known : 0;
}

std::string partTitle(const NodePart& part) {
    return part.category ? typeClusterTitle(*part.category) : UnlistedBytes::title();
}

namespace {

// The smaller files of one category, one and many: the noun follows the category.
struct PieceForms {
    std::string_view one;
    std::string_view other;
};

PieceForms pieceForms(std::optional<FileCategory> category) {
    if (!category) return {"%@ kleinere Datei", "%@ kleinere Dateien"};
    switch (*category) {
    case FileCategory::photos:
        return {"%@ kleineres Foto", "%@ kleinere Fotos"};
    case FileCategory::video:
        return {"%@ kleinere Video-Datei", "%@ kleinere Video-Dateien"};
    case FileCategory::audio:
        return {"%@ kleinere Audio-Datei", "%@ kleinere Audio-Dateien"};
    case FileCategory::documents:
        return {"%@ kleineres Dokument", "%@ kleinere Dokumente"};
    case FileCategory::archives:
        return {"%@ kleineres Archiv", "%@ kleinere Archive"};
    case FileCategory::developer:
        return {"%@ kleinere Entwicklungsdatei", "%@ kleinere Entwicklungsdateien"};
    case FileCategory::applications:
        return {"%@ kleinere Programmdatei", "%@ kleinere Programmdateien"};
    case FileCategory::backups:
        return {"%@ kleinere Backup-Datei", "%@ kleinere Backup-Dateien"};
    case FileCategory::system:
        return {"%@ kleinere Systemdatei", "%@ kleinere Systemdateien"};
    case FileCategory::other:
    case FileCategory::freeSpace:
        break;
    }
    return {"%@ kleinere sonstige Datei", "%@ kleinere sonstige Dateien"};
}

} // namespace

std::string partName(const ScanNode& node, const NodePart& part, const NumberLocale& locale) {
    if (!isRollUpNode(node) || !part.fileCount) return node.name;
    const PieceForms forms = pieceForms(part.category);
    // The key needs its own word for a part without a category, giving "piece.files.unlisted".
    const std::string key =
        "piece.files." + std::string(part.category ? toWire(*part.category) : std::string_view("unlisted"));
    return QVStrings::plural(key, *part.fileCount, forms.one, forms.other, {}, locale);
}

} // namespace quorvane::app
