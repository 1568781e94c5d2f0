// Emptying a trash of many small files through its reclaimable action (the plan's preparation, then
// CleanupExecutor::execute with a permanent deletion) against `rm -rf` of an identical trash folder
// (files/ and info/) made in the same round. Both run in a child process of their own; the order
// alternates between rounds. Prints the median seconds of preparation plus run, the aim (at most 1.5
// times rm -rf), and of the run itself (execute: its re-check, the moves aside, removals and record
// and journal writes), each against rm -rf; and the emptying child's peak memory before its first
// item (the plan, its record's head) and in all (the journal's entries at the end).
//
// The trash emptied is the home trash of a home of the round's own (HOME and XDG_DATA_HOME set in
// the child that empties it): a trash in use wherever the folder lies, on a mount of its own or not.
//
// Knobs: QV_BENCH_TRASH_FILES (100000), QV_BENCH_TRASH_DIR (default under /tmp; a tmpfs shows the
// system calls' cost without a disk's), QV_BENCH_TRASH_REPEATS (3 rounds; medians are printed).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_executor_seams.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/cancellation.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// A trash folder as the freedesktop layout keeps it: `files` small files of 64 bytes in files/, each
// with its info/<name>.trashinfo.
bool generateTrash(const std::string& trash, std::int64_t files) {
    if (::mkdir(trash.c_str(), 0700) != 0 || ::mkdir((trash + "/files").c_str(), 0700) != 0 ||
        ::mkdir((trash + "/info").c_str(), 0700) != 0) {
        return false;
    }
    const int filesFD = ::open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int infoFD = ::open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = filesFD >= 0 && infoFD >= 0;
    const std::string bytes(64, 't');
    for (std::int64_t i = 0; ok && i < files; ++i) {
        const std::string name = "thrown-" + std::to_string(i) + ".dat";
        ok = writeNewFileAt(filesFD, name, bytes) &&
             writeNewFileAt(infoFD, name + ".trashinfo",
                            "[Trash Info]\nPath=/home/user/" + name + "\nDeletionDate=2024-01-01T00:00:00\n");
    }
    ::close(filesFD);
    ::close(infoFD);
    return ok;
}

// The peak resident memory so far (VmHWM), in bytes; 0 when unreadable.
std::int64_t peakBytesSoFar() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    std::int64_t kilobytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kilobytes = std::strtoll(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kilobytes * 1024;
}

std::int64_t entriesIn(const std::string& folder) {
    std::int64_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

} // namespace

int main() {
    const std::int64_t files = std::max<std::int64_t>(1, envInt("QV_BENCH_TRASH_FILES", 100000));
    const int repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_TRASH_REPEATS", 3)));
    const std::string folder = envText("QV_BENCH_TRASH_DIR", "/tmp/quorvane-bench-trash-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (!onPath("rm")) {
        std::printf("rm is missing\n");
        return 1;
    }

    std::vector<double> runs, wholes, peer, beforeFirst, peaks;
    for (int round = 0; round < repeats; ++round) {
        const std::string oursHome = folder + "/ours-" + std::to_string(round);
        const std::string peerHome = folder + "/peer-" + std::to_string(round);
        // Each a home of its own, the trash where its data folder keeps it.
        std::filesystem::create_directories(oursHome + "/data");
        std::filesystem::create_directories(peerHome + "/data");
        const std::string oursTrash = oursHome + "/data/Trash";
        const std::string peerTrash = peerHome + "/data/Trash";
        if (!generateTrash(oursTrash, files) || !generateTrash(peerTrash, files)) {
            std::perror("generating the trashes");
            return 1;
        }
        ::sync();
        double runSeconds = -1;
        double wholeSeconds = -1;
        double beforeFirstBytes = 0;
        double peakBytes = 0;
        const auto runOurs = [&] {
            const ChildRun child = inChild([&] {
                // This home's trash is the one in use: the preparation empties it as the user's own.
                ::setenv("HOME", oursHome.c_str(), 1);
                ::setenv("XDG_DATA_HOME", (oursHome + "/data").c_str(), 1);
                NextBestAction action;
                action.id = "reclaim-bench";
                action.verificationKind = ActionVerificationKind::reclaimableDirectory;
                action.targets = {ActionTarget{.id = "target-bench",
                                               .nodeID = std::nullopt,
                                               .pathHint = oursTrash,
                                               .logicalBytes = files * 64,
                                               .affectedItems = files * 2}};
                std::int64_t firstItemPeak = 0;
                CleanupExecutorSeams seams;
                seams.beforeAct = [&](const std::string&) {
                    if (firstItemPeak == 0) firstItemPeak = peakBytesSoFar();
                };
                const auto start = std::chrono::steady_clock::now();
                const PreparedCleanupPlan plan = CleanupPlanPreparer::prepareReclaimableDirectory(action);
                const auto prepared = std::chrono::steady_clock::now();
                const CleanupExecutionJournal journal = CleanupExecutor::execute(
                    action, plan, CleanupExecutionMethod::deletePermanently, oursHome + "/journals", seams);
                const double run = secondsSince(prepared);
                const double whole = secondsSince(start);
                if (journal.status != CleanupExecutionStatus::completed ||
                    static_cast<std::int64_t>(journal.entries.size()) != files) {
                    throw std::runtime_error("the trash was not emptied");
                }
                return std::to_string(run) + " " + std::to_string(whole) + " " + std::to_string(firstItemPeak);
            });
            if (!child.ok || entriesIn(oursTrash + "/files") != 0 || entriesIn(oursTrash + "/info") != 0) {
                return false;
            }
            std::sscanf(child.output.c_str(), "%lf %lf %lf", &runSeconds, &wholeSeconds, &beforeFirstBytes);
            peakBytes = static_cast<double>(child.peakRSSBytes);
            return true;
        };
        const auto runPeer = [&] {
            const ChildRun child = runProgram({"rm", "-rf", "--", peerTrash}, folder);
            return child.ok && !pathExists(peerTrash) ? child.seconds : -1.0;
        };
        double peerSeconds = 0;
        bool oursOk = false;
        if (round % 2 == 0) {
            oursOk = runOurs();
            peerSeconds = runPeer();
        } else {
            peerSeconds = runPeer();
            oursOk = runOurs();
        }
        if (!oursOk || peerSeconds < 0) {
            std::printf("round %d failed\n", round + 1);
            std::filesystem::remove_all(folder);
            return 1;
        }
        runs.push_back(runSeconds);
        wholes.push_back(wholeSeconds);
        peer.push_back(peerSeconds);
        beforeFirst.push_back(beforeFirstBytes);
        peaks.push_back(peakBytes);
        std::printf("round %d: preparation + emptying %.3f s (emptying %.3f s), rm -rf %.3f s\n", round + 1,
                    wholeSeconds, runSeconds, peerSeconds);
        std::filesystem::remove_all(oursHome);
        std::filesystem::remove_all(peerHome);
    }
    std::filesystem::remove_all(folder);

    const double items = static_cast<double>(files);
    const double runMedian = median(runs);
    const double wholeMedian = median(wholes);
    const double peerMedian = median(peer);
    std::printf("trash emptying: %lld items (each with its .trashinfo), median of %d, load %s\n",
                static_cast<long long>(files), repeats, loadAverage().c_str());
    std::printf("  preparation + emptying  %8.3f s  %10.0f items/s\n", wholeMedian, items / wholeMedian);
    std::printf("  emptying                %8.3f s  %10.0f items/s\n", runMedian, items / runMedian);
    std::printf("  rm -rf                  %8.3f s  %10.0f items/s\n", peerMedian, items / peerMedian);
    std::printf("  ratio with preparation  %8.2f x (aim <= 1.50)\n", wholeMedian / peerMedian);
    std::printf("  ratio emptying          %8.2f x\n", runMedian / peerMedian);
    std::printf("  peak memory before the first item %8.1f MB, in all %8.1f MB\n", median(beforeFirst) / 1e6,
                median(peaks) / 1e6);
    return 0;
}
