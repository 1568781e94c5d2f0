// The workspace's derived node lists on a 60,000-node scan tree: the first visible-node list after a
// revision change (type filter on), the relation index, the extension list and a zoom trail at depth
// 12. Prints milliseconds per call next to the floor, one copy of the node list in the same run.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/services/settings_store.h"
#include "app/state/workspace_view_model.h"
#include "bench_support.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// The order matters: categoryOf sorts by position, so a new entry has to go into the right range
// and the limits there must move with it.
const char* const kExtensions[] = {"jpg",   "png", "heic", "mov",  "mp4",  "pdf",   "docx",   "txt",
                                   "md",    "cpp", "h",    "json", "zip",  "tar",   "gz",     "mp3",
                                   "flac",  "wav", "psd",  "svg",  "xlsx", "log",   "sqlite", "plist",
                                   "dylib", "so",  "o",    "py",   "rs",   "swift", "html",   "css"};

// Maps an index into kExtensions to a category: 0 to 2 are photos, 3 and 4 video, 5 to 8
// documents, the rest other. Index 5, "pdf", gives documents.
FileCategory categoryOf(std::size_t extension) {
    if (extension < 3) return FileCategory::photos;
    if (extension < 5) return FileCategory::video;
    if (extension < 9) return FileCategory::documents;
    return FileCategory::other;
}

// A scan-shaped tree: nested folders of random fan-out, one chain 13 folders deep, files in the
// folders (some in three-copy duplicate groups, some folders in identical pairs) and the capacity nodes.
ScanSnapshot scanTree(std::size_t nodeCount) {
    std::mt19937_64 rng(60000);
    ScanSnapshot snapshot = ScanSnapshot::empty();
    snapshot.scanID = "scan-bench";
    auto& nodes = snapshot.nodes;
    // With the room reserved, adding nodes up to nodeCount does not move the earlier ones.
    nodes.reserve(nodeCount);
    // Appends a node whose id carries its index, so nodes[12] is "node-12". The returned reference
    // is for use before the next call, which may reallocate the vector. The path is built from the
    // name before the name is moved away.
    const auto add = [&](std::string parent, std::string name, NodeKind kind) -> ScanNode& {
        ScanNode node;
        node.id = "node-" + std::to_string(nodes.size());
        node.parentID = std::move(parent);
        node.volumeID = "vol-1";
        node.pathHint = "/data/" + name;
        node.name = std::move(name);
        node.kind = kind;
        nodes.push_back(std::move(node));
        return nodes.back();
    };
    add("root", "Daten", NodeKind::directory);
    std::vector<std::string> folders{nodes[0].id};
    std::string chain = nodes[0].id;
    // Each folder becomes the parent of the next, so indexes 0 to 12 form the chain. main relies
    // on nodes[12] being the deepest one, so nothing may be added before or between these.
    for (int depth = 1; depth <= 12; ++depth) {
        chain = add(chain, "Ebene " + std::to_string(depth), NodeKind::directory).id;
        folders.push_back(chain);
    }
    // The capacity nodes are not put into the folder list, so they never become parents. With them
    // the fixed part has 15 nodes, which is also the smallest tree this returns.
    add("root", "Freier Speicher", NodeKind::capacityFree);
    add("root", "Bereinigbar", NodeKind::capacityPurgeable);
    std::uniform_int_distribution<std::size_t> extension(0, std::size(kExtensions) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::size_t group = 0;
    while (nodes.size() < nodeCount) {
        // Picks evenly among the folders made so far, so early ones tend to gather more children.
        // The distribution is built anew because the list grows.
        const std::string parent = folders[std::uniform_int_distribution<std::size_t>(0, folders.size() - 1)(rng)];
        if (percent(rng) < 8) {
            ScanNode& folder = add(parent, "Ordner " + std::to_string(nodes.size()), NodeKind::directory);
            if (percent(rng) < 10) {
                folder.folderMatch = FolderMatchSummary{};
                // The number moves on every 20 folders: marked folders made while the list holds
                // 40 to 59 entries share "folders-2". At 10 percent that is about two per group.
                folder.folderMatch->groupID = "folders-" + std::to_string(folders.size() / 20);
            }
            folders.push_back(folder.id);
            continue;
        }
        const std::size_t e = extension(rng);
        ScanNode& file = add(parent, "Datei " + std::to_string(nodes.size()) + "." + kExtensions[e],
                             percent(rng) < 2 ? NodeKind::symlink : NodeKind::file);
        file.category = categoryOf(e);
        // Sizes run in steps of 4 KiB, from 4 KiB to 400 KiB.
        file.sizes.logicalBytes = 4096 * (1 + percent(rng));
        if (percent(rng) < 15) {
            file.duplicate = DuplicateSummary{};
            // Integer division puts three files in a row into one group: counts 0, 1 and 2 give
            // dup-0, and 3 starts dup-1. The last group may stay smaller.
            file.duplicate->groupID = "dup-" + std::to_string(group++ / 3);
            file.sizes.duplicateMemberBytes = file.sizes.logicalBytes;
        }
    }
    return snapshot;
}

// Runs prepare before each round outside the clock, so only work is timed. Rounds must be at least
// 1, since the middle element is read directly: of 15 sorted times it is index 7, and an even
// count takes the upper of the two middle ones.
double medianMilliseconds(int rounds, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(bench::secondsSince(start) * 1000);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto nodeCount = static_cast<std::size_t>(bench::envInt("QV_BENCH_NODES", 60000));
    const int rounds = static_cast<int>(bench::envInt("QV_BENCH_ROUNDS", 15));
    const ScanSnapshot snapshot = scanTree(nodeCount);

    char folderTemplate[] = "/tmp/qv-bench-visible-XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    const std::string data = folder ? folder : "/tmp";
    WorkspaceServices services;
    services.settings = std::make_shared<MemorySettingsStore>();
    services.locations = AppDataLocations{data + "/scan-index.sqlite", data + "/content-hashes.sqlite"};
    WorkspaceViewModel model(services, snapshot);
    // The filter is set before the timings, so the visible list is measured with both a category
    // and extensions chosen.
    model.viewState().toggleCategory(FileCategory::photos);
    model.viewState().addExtensions("pdf md");

    // Collects the size of each result, so the timed calls have a use the compiler must keep; the
    // exit code reads it at the end.
    std::size_t sink = 0;
    // The copy is also destroyed inside the timed work, so the floor includes freeing the nodes
    // and their strings.
    const double floor = medianMilliseconds(
        rounds, [] {},
        [&] {
            const std::vector<ScanNode> copy = model.scanSession().snapshot().nodes;
            sink += copy.size();
        });
    // Writing the current mode back leaves the filter as it is. The figure stands for a first call
    // only as long as that setter discards the kept list even for an unchanged value.
    const double visible = medianMilliseconds(
        rounds, [&] { model.viewState().setFilterMode(model.viewState().filterMode()); },
        [&] { sink += model.viewState().visibleNodes().size(); });
    const double relations = medianMilliseconds(
        rounds, [&] { model.viewState().setShowsFreeSpace(true); },
        [&] { sink += model.viewState().relationIndex().nodesByID.size(); });
    // Nothing changes between these rounds, so unlike the two timings above this one is of
    // repeated calls on the same state.
    const double extensions = medianMilliseconds(
        rounds, [] {}, [&] { sink += model.viewState().availableExtensions().size(); });
    const std::string deepest = model.scanSession().snapshot().nodes[12].id;
    // Zooming comes after the other timings, so they ran on the unzoomed tree.
    model.viewState().zoomIn(deepest);
    std::size_t trailLength = 0;
    const double trail = medianMilliseconds(
        rounds, [] {},
        [&] {
            trailLength = model.viewState().zoomTrail().size();
            sink += trailLength;
        });

    std::printf("nodes %zu, visible with type filter %zu, rounds %d (median)\n",
                model.scanSession().snapshot().nodes.size(), model.viewState().visibleNodes().size(), rounds);
    std::printf("floor: copy of the node list      %8.2f ms\n", floor);
    std::printf("visibleNodes, first after change  %8.2f ms  (%.1fx floor, aim <= 5x)\n", visible, visible / floor);
    std::printf("relationIndex, first after change %8.2f ms  (%.1fx floor, aim <= 5x)\n", relations, relations / floor);
    std::printf("availableExtensions               %8.2f ms  (aim < 10 ms)\n", extensions);
    std::printf("zoomTrail, root 12 levels deep    %8.2f ms  (%zu names, aim < 10 ms)\n", trail, trailLength);
    // Without a folder of its own the run falls back to /tmp as data, which must not be deleted,
    // hence the test on folder and not on data.
    if (folder) std::filesystem::remove_all(data);
    return sink == 0 ? 1 : 0;
}
