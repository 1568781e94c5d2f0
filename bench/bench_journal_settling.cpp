// What settling the journal folder costs at a start: 200 finished journals (each told by its head),
// and files planted in a journal's shape that a run never writes (a million entries without id or
// path; one text of 60 MiB; more entries than a plan holds). Each settling runs in a child process
// of its own; prints its median milliseconds and its peak memory, and for the planted files also the
// second start, which passes over a file refused before without reading it. Then a run emptying a
// trash of many items, killed half way with an item in its private folder: settling it back (the
// record folded, the item back in files/, the journal closed) is timed inside a child of its own,
// its journal and record put back before each repeat; aims: 200 journals <= 20 ms, the killed run
// near 0.25 s for 100,000 items.
//
// A record planted beside a started journal, one plan item and then heldAside lines naming it up to
// QV_BENCH_SETTLE_RECORD_MIB: refused before its facts are read (its plan allows a few KiB).
//
// Knobs: QV_BENCH_SETTLE_JOURNALS (200), QV_BENCH_SETTLE_ENTRIES (100 per journal),
// QV_BENCH_SETTLE_REPEATS (5), QV_BENCH_SETTLE_DIR (default under /tmp), QV_BENCH_SETTLE_KILLED
// (100000 items in the killed run's trash; 0 leaves it out), QV_BENCH_SETTLE_RECORD_MIB (1024; 0 leaves
// the planted record out).

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/cleanup_record.h"
#include "engine/platform/trash_names.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

CleanupExecutionJournal finishedJournal(int index, std::int64_t entries) {
    CleanupExecutionJournal journal{.id = newCleanupJournalID(),
                                    .actionID = "dups-" + std::to_string(index),
                                    .planID = "plan-" + std::to_string(index),
                                    .method = CleanupExecutionMethod::moveToTrash,
                                    .canonicalPath = "/home/user/photos/kept-" + std::to_string(index) + ".jpg",
                                    .startedAt = Timestamp{1'700'000'000},
                                    .completedAt = Timestamp{1'700'000'060},
                                    .status = CleanupExecutionStatus::completed,
                                    .entries = {},
                                    .heldAside = std::nullopt};
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::string name = "copy-" + std::to_string(index) + "-" + std::to_string(i) + ".jpg";
        journal.entries.push_back(CleanupJournalEntry{.id = "trash-" + std::to_string(i),
                                                      .originalPath = "/home/user/photos/" + name,
                                                      .trashedPath = "/home/user/.local/share/Trash/files/" + name,
                                                      .symbolicLinkCreated = false,
                                                      .errorMessage = std::nullopt,
                                                      .keptOtherFileSystems = std::nullopt});
    }
    return journal;
}

// A journal's head, started, with `entries` spliced in as its entries' array.
std::string plantedJournal(const std::string& entries, const std::string& canonicalPath = "/k") {
    return R"({"id":"cleanup-planted","actionID":"a","planID":"p","method":"delete_permanently",)"
           R"("canonicalPath":")" +
           canonicalPath + R"(","startedAt":"2023-11-14T22:13:20Z","status":"started","entries":)" + entries + "}";
}

std::string repeatedEntries(const std::string& entry, std::size_t count) {
    std::string out = "[";
    out.reserve(count * (entry.size() + 1) + 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += i == 0 ? "" : ",";
        out += entry;
    }
    return out + "]";
}

constexpr const char* kPlanted[] = {"1,100,000 entries without id or path", "one text of 60 MiB",
                                    "600,000 entries, more than a plan holds"};

std::string plantedText(std::size_t which) {
    switch (which) {
    case 0:
        return plantedJournal(repeatedEntries(R"({"id":"","originalPath":"","symbolicLinkCreated":true})", 1'100'000));
    case 1:
        return plantedJournal("[]", std::string(std::size_t{60} << 20, 'a'));
    default:
        return plantedJournal(repeatedEntries(R"({"id":"x","originalPath":"/","symbolicLinkCreated":true})", 600'000));
    }
}

struct Measured {
    double milliseconds = 0;
    std::int64_t peakBytes = 0;
    std::size_t reported = 0;
};

Measured settleInChild(const std::string& folder) {
    const ChildRun run = inChild([&] {
        const auto report = CleanupExecutor::settleInterruptedRuns(folder);
        return std::to_string(report.size());
    });
    return Measured{.milliseconds = run.seconds * 1000,
                    .peakBytes = run.peakRSSBytes,
                    .reported = run.ok ? std::stoul(run.output) : 0};
}

namespace trash_names = platform::trash_names;

// A home of its own whose trash (its data folder's) holds `items` small files, each with its
// .trashinfo; false when it cannot be made.
bool generateTrash(const std::string& home, std::int64_t items) {
    const std::string trash = home + "/data/" + std::string(trash_names::kHomeTrash);
    std::filesystem::create_directories(trash_names::filesFolderOf(trash));
    std::filesystem::create_directories(trash_names::infoFolderOf(trash));
    const int filesFD = ::open(trash_names::filesFolderOf(trash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int infoFD = ::open(trash_names::infoFolderOf(trash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = filesFD >= 0 && infoFD >= 0;
    for (std::int64_t i = 0; ok && i < items; ++i) {
        const std::string name = "thrown-" + std::to_string(i) + ".dat";
        ok = writeNewFileAt(filesFD, name, std::string(64, 't')) &&
             writeNewFileAt(infoFD, trash_names::infoNameOf(name),
                            "[Trash Info]\nPath=/home/user/" + name + "\nDeletionDate=2024-01-01T00:00:00\n");
    }
    ::close(filesFD);
    ::close(infoFD);
    return ok;
}

void useHome(const std::string& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
}

// Empties the home's trash in a child killed half way, with an item in its private folder (step 1
// the record, 2 the private folder named, then three steps per item: moved aside, removed, on record). False when the run went on.
bool killHalfWay(const std::string& home, std::int64_t items) {
    const ChildRun run = inChild([&] {
        useHome(home);
        NextBestAction action;
        action.id = "reclaim-bench";
        action.verificationKind = ActionVerificationKind::reclaimableDirectory;
        action.targets = {ActionTarget{.id = "target-bench",
                                       .nodeID = std::nullopt,
                                       .pathHint = home + "/data/" + std::string(trash_names::kHomeTrash),
                                       .logicalBytes = items * 64,
                                       .affectedItems = items * 2}};
        const PreparedCleanupPlan plan = CleanupPlanPreparer::prepareReclaimableDirectory(action);
        CleanupExecutorSeams seams;
        const int killedAt = static_cast<int>(2 + 3 * (items / 2) + 1);
        seams.afterStep = [killedAt](int step) {
            if (step == killedAt) {
                ::_exit(0);
            }
        };
        CleanupExecutor::execute(action, plan, CleanupExecutionMethod::deletePermanently, home + "/journals", seams);
        return std::string("finished");
    });
    return run.ok && run.output.empty();
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Settling the killed run, timed inside its child; its journal and record are put back first.
void settleKilledRun(std::int64_t items, int repeats, const std::string& root) {
    const std::string home = root + "/killed";
    const std::string journals = home + "/journals";
    if (!generateTrash(home, items) || !killHalfWay(home, items)) {
        std::printf("killed run: could not be made\n");
        return;
    }
    std::vector<std::pair<std::string, std::string>> left;
    for (const auto& entry : std::filesystem::directory_iterator(journals)) {
        left.emplace_back(entry.path().string(), fileText(entry.path().string()));
    }
    std::vector<double> times;
    std::int64_t peak = 0;
    std::string said;
    for (int r = 0; r < repeats; ++r) {
        for (const auto& [path, text] : left) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        }
        const ChildRun run = inChild([&] {
            useHome(home);
            const auto start = std::chrono::steady_clock::now();
            const auto report = CleanupExecutor::settleInterruptedRuns(journals);
            const double seconds = secondsSince(start);
            return std::to_string(seconds) + " " +
                   (report.empty() ? std::string("-") : std::to_string(report[0].itemsDone));
        });
        double seconds = 0;
        char done[32] = {};
        std::sscanf(run.output.c_str(), "%lf %31s", &seconds, done);
        times.push_back(seconds);
        peak = std::max(peak, run.peakRSSBytes);
        said = done;
    }
    std::size_t recordBytes = 0;
    for (const auto& [path, text] : left) {
        recordBytes += path.ends_with(".record") ? text.size() : 0;
    }
    std::printf("settling a run emptying %lld items killed half way (record %.1f MiB, %s items found done): "
                "%.3f s (median of %d), peak %.1f MiB (aim near 0.25 s for 100,000)\n",
                static_cast<long long>(items), static_cast<double>(recordBytes) / (1 << 20), said.c_str(),
                median(times), repeats, static_cast<double>(peak) / (1 << 20));
}

// A started journal and beside it a record of one plan item followed by heldAside lines naming it,
// `mebibytes` in all; settling it is timed in a child, twice.
void settlePlantedRecord(std::int64_t mebibytes, const std::string& root) {
    const std::string folder = root + "/planted-record";
    std::filesystem::create_directories(folder);
    CleanupExecutionJournal journal = finishedJournal(0, 0);
    journal.completedAt.reset();
    journal.status = CleanupExecutionStatus::started;
    journal.method = CleanupExecutionMethod::deletePermanently;
    std::ofstream(folder + "/" + journalFileName(journal)) << encodeJournal(journal);
    const cleanuprecord::RecordedPlanItem item{"operation-1", "/home/user/photos/copy.jpg", 2049, 1001};
    const std::string held =
        cleanuprecord::heldAsideLine(HeldAsideItem{.id = item.id,
                                                   .originalPath = item.path,
                                                   .heldAsidePath = "/home/user/photos/.copy.jpg.held",
                                                   .device = item.device,
                                                   .inode = item.inode,
                                                   .type = "file"});
    std::string chunk;
    while (chunk.size() < (std::size_t{1} << 20)) {
        chunk += held;
    }
    std::ofstream out(folder + "/" + journal.id + cleanuprecord::kRecordSuffix, std::ios::binary);
    out << cleanuprecord::encodeHead(journal.id, cleanuprecord::RecordHead{.copies = true, .emptiesTrash = false},
                                     {item});
    for (std::int64_t i = 0; i < mebibytes; ++i) {
        out << chunk;
    }
    out.close();
    const Measured first = settleInChild(folder);
    const Measured second = settleInChild(folder);
    std::printf("planted record of %lld MiB beside a started journal: first start %.1f ms, peak %.1f MiB, named %zu; "
                "next start %.1f ms, named %zu\n",
                static_cast<long long>(mebibytes), first.milliseconds, static_cast<double>(first.peakBytes) / (1 << 20),
                first.reported, second.milliseconds, second.reported);
    std::filesystem::remove_all(folder);
}

} // namespace

int main() {
    const std::int64_t journals = std::max<std::int64_t>(1, envInt("QV_BENCH_SETTLE_JOURNALS", 200));
    const std::int64_t entries = std::max<std::int64_t>(0, envInt("QV_BENCH_SETTLE_ENTRIES", 100));
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_SETTLE_REPEATS", 5)));
    const std::string root = envText("QV_BENCH_SETTLE_DIR", "/tmp/quorvane-bench-settle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::printf("load average %s\n", loadAverage().c_str());

    // Finished journals: each told by its head, none parsed, none written.
    const std::string finished = root + "/finished";
    std::filesystem::create_directories(finished);
    for (std::int64_t i = 0; i < journals; ++i) {
        const CleanupExecutionJournal journal = finishedJournal(static_cast<int>(i), entries);
        std::ofstream(finished + "/" + journalFileName(journal)) << encodeJournal(journal);
    }
    std::vector<double> times;
    std::int64_t peak = 0;
    for (int r = 0; r < repeats; ++r) {
        const Measured m = settleInChild(finished);
        times.push_back(m.milliseconds);
        peak = std::max(peak, m.peakBytes);
    }
    std::printf("settling %lld finished journals of %lld entries: %.2f ms (median of %d), peak %.1f MiB "
                "(aim <= 20 ms)\n",
                static_cast<long long>(journals), static_cast<long long>(entries), median(times), repeats,
                static_cast<double>(peak) / (1 << 20));

    for (std::size_t i = 0; i < std::size(kPlanted); ++i) {
        const std::string folder = root + "/planted-" + std::to_string(i);
        std::filesystem::create_directories(folder);
        // Made in a child of its own, so the children that settle start from a small parent.
        const ChildRun made = inChild([&] {
            const std::string text = plantedText(i);
            std::ofstream(folder + "/cleanup-planted.json") << text;
            return std::to_string(text.size());
        });
        const std::size_t bytes = made.ok ? std::stoul(made.output) : 0;
        const Measured first = settleInChild(folder);
        const Measured second = settleInChild(folder);
        std::printf("planted %s (%.1f MiB): first start %.1f ms, peak %.1f MiB, named %zu; next start %.1f ms, "
                    "named %zu\n",
                    kPlanted[i], static_cast<double>(bytes) / (1 << 20), first.milliseconds,
                    static_cast<double>(first.peakBytes) / (1 << 20), first.reported, second.milliseconds,
                    second.reported);
    }
    const std::int64_t recordMiB = std::max<std::int64_t>(0, envInt("QV_BENCH_SETTLE_RECORD_MIB", 1024));
    if (recordMiB > 0) {
        settlePlantedRecord(recordMiB, root);
    }
    const std::int64_t killed = std::max<std::int64_t>(0, envInt("QV_BENCH_SETTLE_KILLED", 100000));
    if (killed > 0) {
        settleKilledRun(killed, repeats, root);
    }
    std::filesystem::remove_all(root);
    return 0;
}
