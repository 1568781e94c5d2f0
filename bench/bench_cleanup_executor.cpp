// The cleanup executor on real files: a batch of 2,000 copies (100 plans of 20) moved to the trash,
// and one permanent deletion of a proved duplicate plan whose copies hold 2 GiB. The trash figure
// is compared with the same batch on another build (aim: within 1.3 times the earlier time); the
// deletion is compared with its floor, measured in the same run: SHA-256 over the bytes a deletion
// must read again (the kept file and every copy, once each), aim within 1.15 times.
//
// Knobs: QV_BENCH_CLEANUP_DIR (default under /tmp), QV_BENCH_CLEANUP_COPY_MIB (512 per copy; four
// copies), QV_BENCH_CLEANUP_ROUNDS (3; the median is printed).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_batch_executor.h"
#include "engine/cleanup/cleanup_batch_plan_preparer.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// trashBatchSeconds expects one journal for each of these plans and ends the program if the count
// differs.
constexpr int kPlans = 100;
// Counts the files that leave, not the files made: the loop in smallActions runs up to and
// including this number, so 20 gives files 0 to 20, with file 0 as the one kept.
constexpr int kCopiesPerPlan = 20;
// Again without the kept file. At 512 MiB each, the deletion removes 2 GiB, while the floor hashes
// five files, 2.5 GiB.
constexpr int kLargeCopies = 4;

// Points HOME and XDG_DATA_HOME into the benchmark's root for the whole process. The "~/dup/"
// hints built by targetFor name the generated files only after this has run, so it comes before
// any plan is prepared.
void setHome(const std::string& root) {
    std::filesystem::create_directories(root + "/home/dup");
    std::filesystem::create_directories(root + "/data");
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
}

// The hint is relative to the home that setHome put in place. The size is the one the caller wrote
// to disk, and each target stands for a single file.
ActionTarget targetFor(const std::string& id, const std::string& name, std::int64_t bytes) {
    return ActionTarget{
        .id = id, .nodeID = std::nullopt, .pathHint = "~/dup/" + name, .logicalBytes = bytes, .affectedItems = 1};
}

// 100 duplicate actions of 21 small files each (one kept).
std::vector<NextBestAction> smallActions(const std::string& root) {
    std::vector<NextBestAction> actions;
    for (int p = 0; p < kPlans; ++p) {
        NextBestAction action;
        action.id = "review-" + std::to_string(p);
        action.title = action.id;
        action.verificationKind = ActionVerificationKind::exactFile;
        // The plan number is part of the text, so files match inside a plan and differ between
        // plans. Plan 7 holds "copy of plan 7" and a newline, 15 bytes.
        const std::string bytes = "copy of plan " + std::to_string(p) + "\n";
        for (int i = 0; i <= kCopiesPerPlan; ++i) {
            const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i) + ".txt";
            // The temporary stream closes at the end of this statement, so the text has left its
            // buffer before a plan is prepared from the file.
            std::ofstream(root + "/home/dup/" + name) << bytes;
            action.targets.push_back(targetFor("t" + std::to_string(i), name, static_cast<std::int64_t>(bytes.size())));
        }
        actions.push_back(std::move(action));
    }
    return actions;
}

// Builds everything anew for each call, because the round before has moved the copies away.
// Writing the files and preparing the batch happen before the clock starts; only the execution is
// timed.
double trashBatchSeconds(const std::string& root) {
    std::filesystem::remove_all(root);
    setHome(root);
    const std::vector<NextBestAction> actions = smallActions(root);
    // Target ids repeat from plan to plan, so the kept file is looked up by action id: "review-0"
    // keeps its own "t0", "review-1" its own.
    std::map<std::string, std::string> keepers;
    for (const NextBestAction& action : actions) {
        keepers[action.id] = "t0";
    }
    const PreparedCleanupBatch batch = CleanupBatchPlanPreparer::prepare(actions, keepers, false, false, {});
    const auto start = std::chrono::steady_clock::now();
    const CleanupBatchRun run = CleanupBatchExecutor::execute(actions, batch, root + "/journals");
    const double seconds = secondsSince(start);
    // A batch that ran fewer plans would show too short a time, so it ends the program instead of
    // entering the median.
    if (run.journals.size() != static_cast<std::size_t>(kPlans)) {
        std::fprintf(stderr, "batch ran %zu plans\n", run.journals.size());
        std::exit(1);
    }
    return seconds;
}

// Writes the same 1 MiB block mib times, so the file's size is exact and little memory is needed
// even for large copies.
void writeLargeFile(const std::string& path, std::int64_t mib) {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Keeps bits 24 to 31 of the product, so neighbouring bytes differ: index 1 gives 0x9E and
        // index 2 gives 0x3C.
        block[i] = static_cast<char>((i * 2654435761u) >> 24);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t i = 0; i < mib; ++i) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Processor time of this process (user and system), which a loaded machine changes less than the
// time on the clock. Both the deletion and its floor run on this one thread.
double processorSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        // Joins whole seconds and microseconds: 2 s and 500,000 µs become 2.5.
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Holds one round's two stages, each measured by the steady clock and by processor time, so that
// main can form a ratio from either pair.
struct DeletionFigures {
    double seconds = 0;
    double floorSeconds = 0;
    double processorSeconds = 0;
    double floorProcessorSeconds = 0;
};

// Creates the files, prepares the plan, measures the floor and then deletes. The floor has to come
// before the deletion, since the copies it reads are gone afterwards.
DeletionFigures provedDeletion(const std::string& root, std::int64_t copyMiB) {
    std::filesystem::remove_all(root);
    setHome(root);
    NextBestAction action;
    action.id = "review-large";
    action.title = "large";
    action.verificationKind = ActionVerificationKind::exactFile;
    const std::string first = root + "/home/dup/large-0.bin";
    writeLargeFile(first, copyMiB);
    std::vector<std::string> paths = {first};
    for (int i = 1; i <= kLargeCopies; ++i) {
        paths.push_back(root + "/home/dup/large-" + std::to_string(i) + ".bin");
        // copy_file throws if its destination exists, which is one reason the root is emptied at
        // the start.
        std::filesystem::copy_file(first, paths.back());
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Turns MiB into bytes: 512 << 20 is 536,870,912.
        action.targets.push_back(
            targetFor("t" + std::to_string(i), "large-" + std::to_string(i) + ".bin", copyMiB << 20));
    }
    const NativeScanCancellation token;
    // Prepared before either clock starts, so the first proof of the copies counts neither for the
    // floor nor for the deletion. "t0" is large-0.bin, the file that stays.
    const PreparedCleanupPlan plan = CleanupPlanPreparer::prepare(action, "t0", true, token);

    // The floor: every byte the deletion must read again, hashed once, from the same page cache.
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    auto start = std::chrono::steady_clock::now();
    double processorStart = processorSeconds();
    for (const std::string& path : paths) {
        // Without a digest the file was not hashed to its end, and a floor that is too low would
        // spoil the ratio.
        if (!sha256OfWholeFile(path, std::nullopt, hasher, buffer).hexDigest) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            std::exit(1);
        }
    }
    DeletionFigures figures;
    figures.floorSeconds = secondsSince(start);
    figures.floorProcessorSeconds = processorSeconds() - processorStart;

    // Both clocks start afresh, so the floor's work is not charged to the deletion.
    start = std::chrono::steady_clock::now();
    processorStart = processorSeconds();
    const auto journal =
        CleanupExecutor::execute(action, plan, CleanupExecutionMethod::deletePermanently, root + "/journals");
    figures.seconds = secondsSince(start);
    figures.processorSeconds = processorSeconds() - processorStart;
    // Any other status may mean that less was done than the floor assumes, so its time is not
    // reported.
    if (journal.status != CleanupExecutionStatus::completed) {
        std::fprintf(stderr, "deletion did not complete\n");
        std::exit(1);
    }
    return figures;
}

} // namespace

int main() {
    // Both stages delete this folder with all its content, and main deletes it once more at the
    // end, so the knob has to name a folder used for nothing else.
    const std::string root =
        envText("QV_BENCH_CLEANUP_DIR", std::filesystem::temp_directory_path().string() + "/qv-bench-cleanup-executor");
    const std::int64_t copyMiB = envInt("QV_BENCH_CLEANUP_COPY_MIB", 512);
    const auto rounds = static_cast<int>(envInt("QV_BENCH_CLEANUP_ROUNDS", 3));

    std::vector<double> trash;
    std::vector<double> deletion;
    std::vector<double> floor;
    std::vector<double> deletionProcessor;
    std::vector<double> floorProcessor;
    // The two stages share the root one after the other; each empties it first, so neither sees
    // the other's files or journals.
    for (int round = 0; round < rounds; ++round) {
        trash.push_back(trashBatchSeconds(root));
        const DeletionFigures figures = provedDeletion(root, copyMiB);
        deletion.push_back(figures.seconds);
        floor.push_back(figures.floorSeconds);
        deletionProcessor.push_back(figures.processorSeconds);
        floorProcessor.push_back(figures.floorProcessorSeconds);
    }
    std::filesystem::remove_all(root);

    // Counts only the removed copies: 512 * 4 / 1024 is 2.00 GiB. The kept file is printed
    // separately as 0.50 GiB.
    const double copiesGiB = static_cast<double>(copyMiB * kLargeCopies) / 1024.0;
    std::printf("load average: %s\n", loadAverage().c_str());
    std::printf("trash batch, %d files in %d plans: %.3f s (median of %d)\n", kPlans * kCopiesPerPlan, kPlans,
                median(trash), rounds);
    std::printf("permanent proved deletion, %.2f GiB of copies (+%.2f GiB kept): %.3f s\n", copiesGiB,
                static_cast<double>(copyMiB) / 1024.0, median(deletion));
    // The ratio divides one median by the other, so the two times may come from different rounds.
    std::printf("  floor, SHA-256 of the kept file and every copy once: %.3f s; ratio %.2f (aim <= 1.15)\n",
                median(floor), median(deletion) / median(floor));
    std::printf("  processor time: deletion %.3f s, floor %.3f s; ratio %.2f\n", median(deletionProcessor),
                median(floorProcessor), median(deletionProcessor) / median(floorProcessor));
    return 0;
}
