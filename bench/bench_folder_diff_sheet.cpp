// The folder-diff sheet's list at 1120 x 720 over 20,000 entries (the engine's cap) and 100,000
// synthetic ones: the model build, a chip switch, the list painted into an image, and a one-page
// scroll with its paint; floor in the same run: one pass copying the entry ids. And the comparison
// sheet over two 60,000-node scans: its first frame, and a hover frame with its layout count.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/app/standard_renderers.h"
#include "app/features/comparison/views/comparison_sheet.h"
#include "app/features/comparison/views/folder_diff_sheet.h"
#include "app/features/shared/views/storage_treemap.h"
#include "app/features/treemap/views/nested_treemap_renderer.h"
#include "app/services/memory_credential_store.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"
#include "app/state/workspace_view_model.h"
#include "engine/platform/memory_reuse.h"
#include "scan_tree_fixture.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// Times the folder-diff list at two sizes and then the comparison sheet, printing milliseconds and
// frames without judging them against an aim. folderDiffBenchList makes its own model, result and
// sheet per call, so the second size inherits none of them. Its steps build on one another: the
// sheet must be shown and its events handled before the viewport gives the image its size, and the
// filter must be cleared before the scroll range is read. folderDiffBenchComparison keeps the
// sheet from its first frame and hovers over that same one.
constexpr double kFolderDiffBenchFrameMs = 16.7;
// Odd, so the median is the fifth of nine sorted times, and a single slow first run does not move
// it far.
constexpr int kFolderDiffBenchRuns = 9;

double folderDiffBenchMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double folderDiffBenchMedian(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kFolderDiffBenchRuns; ++i) times.push_back(folderDiffBenchMs(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Makes a result that depends on count alone, so repeated runs of the program list the same
// entries.
FolderDiffResult folderDiffBenchResult(std::size_t count) {
    using Status = FolderDiffEntry::Status;
    // Modified stands twice, so half of the entries have that status: of 20,000, 10,000 are
    // modified and 5,000 are on either side only.
    const Status statuses[] = {Status::modified, Status::onlyLeft, Status::onlyRight, Status::modified};
    FolderDiffResult result;
    result.leftRoot = "/srv/left";
    result.rightRoot = "/srv/right";
    result.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FolderDiffEntry entry;
        entry.status = statuses[i % 4];
        // Forty files share a folder: entry 85 becomes folder-2/sub/file-85.txt. The running index
        // keeps paths, and so the ids built from them, unique.
        entry.relativePath = "folder-" + std::to_string(i / 40) + "/sub/file-" + std::to_string(i) + ".txt";
        entry.id = "diff-" + std::string(toWire(entry.status)) + "-" + entry.relativePath;
        // A side's size is set only where the file exists. The right one is the larger wherever
        // both are set: 1004 and 1212 bytes for a count index of 4 would not be shown, as every
        // fourth entry from 0 is modified and has both.
        if (entry.status != Status::onlyRight) entry.leftBytes = std::int64_t(1000 + i);
        if (entry.status != Status::onlyLeft) entry.rightBytes = std::int64_t(1200 + i * 3);
        result.entries.push_back(std::move(entry));
    }
    return result;
}

void folderDiffBenchLine(const char* what, double ms) {
    // 33.4 ms prints as 2.00 frames.
    std::printf("  %-44s %9.2f ms  %5.2f frames\n", what, ms, ms / kFolderDiffBenchFrameMs);
}

void folderDiffBenchList(std::size_t count) {
    // Declared before the model, whose database paths lie in it, so the folder is removed after
    // the model is gone.
    const QTemporaryDir dataFolder;
    auto model = std::make_unique<WorkspaceViewModel>(
        WorkspaceServices{std::make_shared<MemorySettingsStore>(), std::make_shared<FileSystemScopeAccess>(),
                          std::make_shared<MemoryCredentialStore>(), nullptr,
                          AppDataLocations{dataFolder.filePath(QStringLiteral("scan-index.sqlite")).toStdString(),
                                           dataFolder.filePath(QStringLiteral("content-hashes.sqlite")).toStdString()},
                          nullptr});
    const FolderDiffResult result = folderDiffBenchResult(count);
    std::printf("== folder-diff list, %zu entries\n", count);
    // The timing includes freeing the copied ids, as the vector ends inside the work.
    const double floor = folderDiffBenchMedian([&] {
        std::vector<std::string> ids;
        ids.reserve(result.entries.size());
        for (const FolderDiffEntry& entry : result.entries) ids.push_back(entry.id);
    });
    folderDiffBenchLine("floor: one pass copying the ids", floor);

    model->comparisonSession().setFolderDiff(result);
    FolderDiffSheet sheet(
        model->comparisonSession(), [] {}, [] {});
    sheet.resize(1120, 720);
    sheet.show();
    // Handles the pending show and layout events, so that the viewport has its real size when the
    // image is made from it.
    QCoreApplication::processEvents();
    QListView* list = sheet.list();
    const std::shared_ptr<const FolderDiffResult> shared = model->comparisonSession().sharedFolderDiff();
    // A second model, attached to no view, so its build time has no view updates in it.
    FolderDiffEntryModel entries;
    folderDiffBenchLine("model build", folderDiffBenchMedian([&] { entries.setResult(shared); }));

    QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        // Rendering with DrawChildren alone leaves out the window background, so without this fill
        // the rows of the run before would show through.
        image.fill(Qt::white);
        list->viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    };
    // An untimed first paint, so that one-time costs such as loading glyphs stay out of the
    // median.
    paint();
    folderDiffBenchLine("list paint", folderDiffBenchMedian(paint));
    bool modifiedOnly = false;
    folderDiffBenchLine("chip switch + paint", folderDiffBenchMedian([&] {
                            // Flips in each run, so the nine runs switch five times to the
                            // modified entries and four times back to the full list.
                            modifiedOnly = !modifiedOnly;
                            sheet.pressChip(modifiedOnly ? std::optional(FolderDiffEntry::Status::modified)
                                                         : std::nullopt);
                            // The view lays its items out before it draws them.
                            list->doItemsLayout();
                            paint();
                        }));
    QCoreApplication::processEvents();
    // The odd number of runs above ends on the modified filter; this brings the full list back for
    // scrolling.
    sheet.pressChip(std::nullopt);
    // The scroll bar's range follows from the layout, so this must come before the maximum is
    // read.
    list->doItemsLayout();
    QScrollBar* bar = list->verticalScrollBar();
    std::printf("  scroll range 0 … %d\n", bar->maximum());
    folderDiffBenchLine("one-page scroll + paint", folderDiffBenchMedian([&] {
                            // Each run starts where the last one stopped. At the end of the range
                            // the value stays put, and the run then measures the paint without a
                            // scroll.
                            bar->setValue(std::min(bar->maximum(), bar->value() + list->viewport()->height()));
                            paint();
                        }));
}

void folderDiffBenchComparison() {
    std::printf("== comparison sheet, two scans of 60,000 nodes\n");
    PathComparisonResult result;
    result.left.nodes = bench::scanTree(60'000, 11);
    result.right.nodes = bench::scanTree(60'000, 11);
    result.left.rootName = "links";
    result.right.rootName = "rechts";
    // Lives outside the timed work, because the hover frames below need the same sheet.
    std::unique_ptr<ComparisonSheet> sheet;
    QImage image(QSize(1040, 760), QImage::Format_ARGB32_Premultiplied);
    // Timed once and not as a median, since a sheet has one first frame. Construction is inside
    // the timing, while the scans and the image are made before it.
    const double first = folderDiffBenchMs([&] {
        sheet = std::make_unique<ComparisonSheet>(result, standardRenderers(), [] {});
        sheet->render(&image);
    });
    folderDiffBenchLine("first frame (build + both layouts)", first);
    auto* left = dynamic_cast<NestedTreemapRenderer*>(sheet->leftMap()->renderer());
    auto* right = dynamic_cast<NestedTreemapRenderer*>(sheet->rightMap()->renderer());
    // The casts give null if a map uses another renderer, and an empty tile list would make the
    // remainder below divide by zero; in these cases the hover lines are left out.
    if (left == nullptr || right == nullptr || left->tiles().empty()) return;
    const std::size_t layouts = left->layoutComputations() + right->layoutComputations();
    std::size_t tile = 0;
    const double hover = folderDiffBenchMedian([&] {
        const auto& tiles = left->tiles();
        // Tile rectangles count from the canvas corner, events from the widget's: a centre of (50,
        // 40) in a canvas starting at (10, 5) becomes (60, 45).
        const QPointF at = tiles[tile++ % tiles.size()].rect.center() + left->canvasRect().topLeft();
        QMouseEvent move(QEvent::MouseMove, at, left->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(left, &move);
        // The pointer moves over the left map, but the whole sheet is drawn, so the right map's
        // paint is in the figure too.
        sheet->render(&image);
    });
    folderDiffBenchLine("hover frame", hover);
    // The count from before the hovering is taken off, so 0 means that no hover frame laid out
    // either map again.
    std::printf("  %-44s %9zu\n", "layout calls during the hover frames",
                left->layoutComputations() + right->layoutComputations() - layouts);
}

} // namespace

int main(int argc, char** argv) {
    platform::poolLargeBlocks(); // as the application's allocator is set
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    folderDiffBenchList(20'000);
    folderDiffBenchList(100'000);
    folderDiffBenchComparison();
    return 0;
}
