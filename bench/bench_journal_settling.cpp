// What settling the journal folder costs at a start: 200 finished journals (each told by its head),
// and files planted in a journal's shape that a run never writes (a million entries without id or
// path; one text of 60 MiB; more entries than a plan holds). Each settling runs in a child process
// of its own; prints its median milliseconds and its peak memory, and for the planted files also the
// second start, which passes over a file refused before without reading it.
//
// Knobs: QV_BENCH_SETTLE_JOURNALS (200), QV_BENCH_SETTLE_ENTRIES (100 per journal),
// QV_BENCH_SETTLE_REPEATS (5), QV_BENCH_SETTLE_DIR (default under /tmp).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_executor.h"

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
    std::printf("settling %lld finished journals of %lld entries: %.2f ms (median of %d), peak %.1f MiB\n",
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
    std::filesystem::remove_all(root);
    return 0;
}
