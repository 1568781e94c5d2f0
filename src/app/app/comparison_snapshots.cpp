/*
 * Builds the comparison sheet and the folder diff sheet from invented results, so their snapshots
 * need no scan and no real folders. The comparison sheet gets its finished result directly. The
 * folder diff sheet reads from the comparison session of a view model, which is filled before the
 * sheet is made; afterwards the README entry is selected and given its line diff. Dates derive
 * from the fixture time, which keeps the pictures repeatable.
 */
#include "app/app/comparison_snapshots.h"

#include <memory>

#include "app/app/standard_renderers.h"
#include "app/features/comparison/views/comparison_sheet.h"
#include "app/features/comparison/views/folder_diff_sheet.h"
#include "app/state/workspace_view_model.h"

namespace quorvane::app {

namespace {

// Both sides start from the same preview snapshot and then differ in root name, allocated bytes
// and file count. Only these totals are lowered on the right; whatever else the preview holds
// stays equal on both sides.
PathComparisonResult comparisonSnapshotResult(Timestamp time) {
    PathComparisonResult result;
    result.id = "comparison-00000000-0000-4000-8000-000000000000";
    result.comparedAt = time;
    result.left = ScanSnapshot::preview(time);
    result.right = ScanSnapshot::preview(time);
    result.left.rootName = "Fotoarchiv";
    result.right.rootName = "Fotoarchiv (Sicherung)";
    result.right.scannedAllocatedBytes -= 48'300'000'000;
    result.right.totalFileCount -= 12'408;
    const struct {
        const char* name;
        std::int64_t bytes;
        int left;
        int right;
    } groups[] = {{"Urlaub-2024.mov", 4'200'000'000, 1, 2},      {"Hochzeit.mov", 2'900'000'000, 2, 1},
                  {"Projekt.sparsebundle", 1'700'000'000, 1, 1}, {"RAW-Export.zip", 940'000'000, 1, 3},
                  {"Bibliothek.db", 510'000'000, 1, 1},          {"Notizen.pdf", 3'200'000, 2, 2}};
    int id = 0;
    // The two counts say how many copies lie on each side. Hochzeit.mov with 2 and 1 becomes
    // /Volumes/Archiv/0/Hochzeit.mov and /Volumes/Archiv/1/Hochzeit.mov on the left and
    // /Volumes/Sicherung/0/Hochzeit.mov on the right. Every group needs at least one copy per side
    // to be a match across the two scopes.
    for (const auto& group : groups) {
        CrossScopeDuplicateGroup out;
        out.id = "cross-" + std::to_string(id++);
        out.logicalBytesPerFile = group.bytes;
        for (int i = 0; i < group.left; ++i)
            out.leftPaths.push_back("/Volumes/Archiv/" + std::to_string(i) + "/" + group.name);
        for (int i = 0; i < group.right; ++i)
            out.rightPaths.push_back("/Volumes/Sicherung/" + std::to_string(i) + "/" + group.name);
        result.exactGroups.push_back(std::move(out));
    }
    return result;
}

FolderDiffEntry folderDiffSnapshotEntry(FolderDiffEntry::Status status, const std::string& path,
                                        std::optional<std::int64_t> left, std::optional<std::int64_t> right,
                                        Timestamp time) {
    FolderDiffEntry entry;
    // The id joins status and path, as in "diff-modified-README.md". folderDiffSnapshotSheet
    // selects its entry by exactly that text, so a change of this format has to be made there too.
    entry.id = "diff-" + std::string(toWire(status)) + "-" + path;
    entry.relativePath = path;
    entry.status = status;
    entry.leftBytes = left;
    entry.rightBytes = right;
    // A side without a size has no file there, so it gets no date either. The left file is dated
    // 259,200 seconds, three days, before the right one, which makes the right one the newer
    // wherever both exist.
    if (left) entry.leftModifiedAt = Timestamp{time.secondsSince1970 - 86'400 * 3};
    if (right) entry.rightModifiedAt = time;
    return entry;
}

FolderDiffResult folderDiffSnapshotResult(Timestamp time) {
    using Status = FolderDiffEntry::Status;
    FolderDiffResult result;
    result.leftRoot = "/srv/projekte/website-alt";
    result.rightRoot = "/srv/projekte/website";
    result.comparedAt = time;
    // The verdicts below are attached by position, 3 for the picture and 0 for the README, so new
    // entries belong at the end or the indexes must move along. config/site.yaml has 880 bytes on
    // both sides: a modified entry whose sizes do not differ.
    result.entries = {
        folderDiffSnapshotEntry(Status::modified, "README.md", 2'400, 2'950, time),
        folderDiffSnapshotEntry(Status::onlyLeft, "assets/alt/logo.png", 48'200, std::nullopt, time),
        folderDiffSnapshotEntry(Status::onlyRight, "assets/logo.svg", std::nullopt, 6'100, time),
        folderDiffSnapshotEntry(Status::modified, "assets/titelbild.jpg", 1'240'000, 1'180'000, time),
        folderDiffSnapshotEntry(Status::modified, "config/site.yaml", 880, 880, time),
        folderDiffSnapshotEntry(Status::onlyRight, "content/blog/neu.md", std::nullopt, 4'300, time),
        folderDiffSnapshotEntry(Status::modified, "content/impressum.md", 1'320, 1'410, time),
        folderDiffSnapshotEntry(Status::onlyLeft, "content/entwurf.md", 2'050, std::nullopt, time),
    };
    FolderDiffEntry& picture = result.entries[3];
    picture.leftIntegrity = FileIntegrityVerdict::damaged;
    picture.rightIntegrity = FileIntegrityVerdict::intact;
    picture.recommendation = FolderDiffEntry::Recommendation::keepRight;
    picture.recommendationReason = "Die linke Datei ist strukturell beschädigt.";
    FolderDiffEntry& readme = result.entries[0];
    readme.recommendation = FolderDiffEntry::Recommendation::keepRight;
    readme.recommendationReason = "Die rechte Datei ist neuer.";
    readme.leftIntegrity = FileIntegrityVerdict::intact;
    readme.rightIntegrity = FileIntegrityVerdict::intact;
    return result;
}

// Each side numbers its own lines, and a removed or added line has a number on one side only. One
// line replaced by one keeps the numbers level at 4 and 5; "make serve" replaced by two lines puts
// the right side one ahead, hence 7 beside 8. The counts are taken from the table while copying,
// here 3 added and 2 removed, so they follow any edit to it.
TextDiff::Result folderDiffSnapshotLines() {
    using Kind = TextDiff::Line::Kind;
    TextDiff::Result result;
    const struct {
        Kind kind;
        std::optional<int> left;
        std::optional<int> right;
        const char* text;
    } lines[] = {
        {Kind::unchanged, 1, 1, "# Website"},
        {Kind::unchanged, 2, 2, ""},
        {Kind::removed, 3, std::nullopt, "Gebaut mit dem alten Generator."},
        {Kind::added, std::nullopt, 3, "Gebaut mit dem neuen Generator, Version 2."},
        {Kind::unchanged, 4, 4, ""},
        {Kind::unchanged, 5, 5, "## Lokal starten"},
        {Kind::removed, 6, std::nullopt, "    make serve"},
        {Kind::added, std::nullopt, 6, "    make serve PORT=8080"},
        {Kind::added, std::nullopt, 7, "    make check"},
        {Kind::unchanged, 7, 8, ""},
        {Kind::unchanged, 8, 9, "Fragen an das Team."},
    };
    std::int64_t id = 0;
    for (const auto& line : lines) {
        result.lines.push_back(TextDiff::Line{id++, line.kind, line.left, line.right, line.text});
        if (line.kind == Kind::added) ++result.addedCount;
        if (line.kind == Kind::removed) ++result.removedCount;
    }
    return result;
}

// The sheet over a view model of its own, which it owns.
std::unique_ptr<FolderDiffSheet> folderDiffSnapshotSheet(const QASnapshotFixtures& fixtures, bool withResult) {
    // Has no owner until setParent below, since the sheet needs the session in its constructor and
    // so cannot exist before the model.
    auto* model = new WorkspaceViewModel(fixtures.services);
    if (withResult) model->comparisonSession().setFolderDiff(folderDiffSnapshotResult(fixtures.time));
    // The same lines serve twice: the sheet gets a function that returns them for any pair of
    // paths, without reading files, and the detail is handed them directly further down.
    const TextDiff::Result lines = folderDiffSnapshotLines();
    auto sheet = std::make_unique<FolderDiffSheet>(
        model->comparisonSession(), [] {}, [] {}, nullptr,
        [lines](const std::string&, const std::string&) { return lines; });
    // As a child the model is deleted by the sheet's base class, after FolderDiffSheet's own
    // destructor and members are done with the session.
    model->setParent(sheet.get());
    // Without a result there is no entry to select, so the empty variant skips this. Presenting
    // the lines here means the picture does not depend on when the sheet asks for a diff.
    if (withResult && sheet->selectEntry("diff-modified-README.md")) {
        if (FolderDiffDetail* detail = sheet->detail()) detail->presentTextDiff(lines);
    }
    return sheet;
}

} // namespace

// "sheet-folder-diff-" also begins "sheet-folder-diff-empty-", so a row name for the empty sheet
// matches both keys. The two builders differ only in the flag that fills the session and selects
// the entry.
void addComparisonSnapshotBuilders(std::map<std::string, QASnapshotBuilder>& builders) {
    builders["sheet-comparison-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return std::unique_ptr<QWidget>(
            std::make_unique<ComparisonSheet>(comparisonSnapshotResult(fixtures.time), standardRenderers(), [] {}));
    };
    builders["sheet-folder-diff-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return std::unique_ptr<QWidget>(folderDiffSnapshotSheet(fixtures, true));
    };
    builders["sheet-folder-diff-empty-"] = [](const QASnapshotRow&, const QASnapshotFixtures& fixtures) {
        return std::unique_ptr<QWidget>(folderDiffSnapshotSheet(fixtures, false));
    };
}

} // namespace quorvane::app
