// Journal writing of the cleanup executor: a move-to-trash plan of 1,000 and of 10,000 small files.
// Prints the run's time, the bytes of all journal writes together and the fsyncs they cost. The
// floor, in the same run, writes the same n + 2 byte strings through atomicWriteFile alone (first
// and last durable, as the executor does; built in place in one buffer, so it pays no copying);
// the aim is within 1.3 times it. The floor with every write durable is printed beside it, and so
// is the run's other work alone (the re-preparation and the moves to the trash).
//
// Knobs: QV_BENCH_JOURNAL_DIR (default under /tmp), QV_BENCH_JOURNAL_SIZES ("1000,10000").

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/atomic_write.h"
#include "engine/platform/trash.h"
#include "engine/support/cancellation.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// fsyncs of one durable atomicWriteFile: the file, then its folder.
constexpr int kFsyncsPerDurableWrite = 2;

struct Fixture {
    std::string root;
    NextBestAction action;
};

Fixture makeFiles(const std::string& root, std::size_t removed) {
    std::filesystem::create_directories(root + "/home/dup");
    std::filesystem::create_directories(root + "/data");
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    Fixture fixture{root, {}};
    fixture.action.id = "review-bench";
    fixture.action.verificationKind = ActionVerificationKind::exactFile;
    for (std::size_t i = 0; i <= removed; ++i) {
        const std::string name = "copy-" + std::to_string(i) + ".txt";
        std::FILE* file = std::fopen((root + "/home/dup/" + name).c_str(), "w");
        std::fputs("small\n", file);
        std::fclose(file);
        // Appended rather than added to a literal: GCC 12 warns falsely (-Wrestrict) on "t" + text.
        std::string id = "t";
        id += std::to_string(i);
        std::string hint = "~/dup/";
        hint += name;
        fixture.action.targets.push_back(ActionTarget{.id = std::move(id),
                                                      .nodeID = std::nullopt,
                                                      .pathHint = std::move(hint),
                                                      .logicalBytes = 6,
                                                      .affectedItems = 1});
    }
    return fixture;
}

// The n + 2 versions the executor wrote, rebuilt from the final journal: the versions while
// started share one text up to the end of their last entry, so all of them live in one buffer and
// each is made by putting the closing text after its last entry (and taking it back after).
struct Versions {
    std::string empty;                  // the first write
    std::string buffer;                 // the started journal with every entry
    std::vector<std::size_t> entryEnds; // where entry i's text ends in buffer
    std::string closing;                // what follows the last entry in a started journal
    std::string final;                  // the last write
};

Versions versionsOf(const CleanupExecutionJournal& finished) {
    Versions v;
    CleanupExecutionJournal started = finished;
    started.status = CleanupExecutionStatus::started;
    started.completedAt.reset();
    started.entries.clear();
    v.empty = encodeJournal(started);
    started.entries = finished.entries;
    v.buffer = encodeJournal(started);
    v.final = encodeJournal(finished);
    // Inside texts a newline is escaped, so "\n    {" starts an entry and nothing else.
    std::vector<std::size_t> starts;
    for (std::size_t at = v.buffer.find("\n    {"); at != std::string::npos; at = v.buffer.find("\n    {", at + 1)) {
        starts.push_back(at);
    }
    const std::size_t closingAt = v.buffer.find("\n  ],\n");
    for (std::size_t i = 0; i < starts.size(); ++i) {
        v.entryEnds.push_back(i + 1 < starts.size() ? starts[i + 1] - 1 : closingAt); // before the ","
    }
    v.closing = v.buffer.substr(closingAt);
    return v;
}

std::size_t writeVersions(Versions& v, const std::string& folder, const std::string& name, bool allDurable) {
    std::size_t bytes = 0;
    platform::atomicWriteFile(folder, name, v.empty, true);
    bytes += v.empty.size();
    for (const std::size_t end : v.entryEnds) {
        // The buffer goes on with later entries and the closing text, so there is room.
        const auto at = v.buffer.begin() + static_cast<std::ptrdiff_t>(end);
        const std::string saved(at, at + static_cast<std::ptrdiff_t>(v.closing.size()));
        std::copy(v.closing.begin(), v.closing.end(), at);
        platform::atomicWriteFile(folder, name, std::string_view(v.buffer.data(), end + v.closing.size()), allDurable);
        bytes += end + v.closing.size();
        std::copy(saved.begin(), saved.end(), at);
    }
    platform::atomicWriteFile(folder, name, v.final, true);
    bytes += v.final.size();
    return bytes;
}

} // namespace

int main() {
    const std::string base =
        envText("QV_BENCH_JOURNAL_DIR", "/tmp/quorvane-bench-journal-" + std::to_string(::getpid()));
    std::vector<std::size_t> sizes;
    std::stringstream list(envText("QV_BENCH_JOURNAL_SIZES", "1000,10000"));
    for (std::string item; std::getline(list, item, ',');) {
        sizes.push_back(static_cast<std::size_t>(std::stoull(item)));
    }
    std::printf("cleanup journal, move to trash, folder %s\n", base.c_str());
    for (const std::size_t n : sizes) {
        const std::string root = base + "/n" + std::to_string(n);
        std::filesystem::remove_all(root);
        const Fixture fixture = makeFiles(root, n);
        const NativeScanCancellation token;
        const PreparedCleanupPlan plan = CleanupPlanPreparer::prepare(fixture.action, "t0", false, token);

        std::size_t executorBytes = 0;
        CleanupExecutorSeams seams;
        seams.fileOperations.write = [&](int fd, const void* data, std::size_t size) {
            const ssize_t written = ::write(fd, data, size);
            if (written > 0) {
                executorBytes += static_cast<std::size_t>(written);
            }
            return written;
        };
        const auto start = std::chrono::steady_clock::now();
        const CleanupExecutionJournal journal = CleanupExecutor::execute(
            fixture.action, plan, CleanupExecutionMethod::moveToTrash, root + "/journals", seams);
        const double executorSeconds = secondsSince(start);

        // The rest of the run alone, on a fresh copy of the files: the re-preparation and the moves
        // to the trash, without any journal.
        const std::string otherRoot = root + "-other";
        std::filesystem::remove_all(otherRoot);
        const Fixture other = makeFiles(otherRoot, n);
        const auto otherStart = std::chrono::steady_clock::now();
        const PreparedCleanupPlan otherPlan = CleanupPlanPreparer::prepare(other.action, "t0", false, token);
        for (const auto& operation : otherPlan.operations) {
            platform::moveToTrash(operation.originalPath);
        }
        const double otherSeconds = secondsSince(otherStart);
        std::filesystem::remove_all(otherRoot);

        Versions versions = versionsOf(journal);
        std::filesystem::create_directories(root + "/floor");
        auto floorStart = std::chrono::steady_clock::now();
        const std::size_t floorBytes = writeVersions(versions, root + "/floor", "journal.json", false);
        const double floorSeconds = secondsSince(floorStart);
        floorStart = std::chrono::steady_clock::now();
        writeVersions(versions, root + "/floor", "journal-durable.json", true);
        const double durableSeconds = secondsSince(floorStart);

        const std::size_t versionCount = versions.entryEnds.size() + 2;
        std::printf("  n = %5zu: status %s, %zu writes, journal bytes %zu (floor wrote %zu), "
                    "fsyncs %d\n",
                    n, std::string(toWire(journal.status)).c_str(), versionCount, executorBytes, floorBytes,
                    2 * kFsyncsPerDurableWrite);
        std::printf(
            "           executor %8.1f ms, floor %8.1f ms (%.2f x), every write durable %8.1f ms (%zu fsyncs)\n",
            executorSeconds * 1e3, floorSeconds * 1e3, executorSeconds / floorSeconds, durableSeconds * 1e3,
            versionCount * kFsyncsPerDurableWrite);
        std::printf("           re-preparation and trash moves alone %8.1f ms; executor / (floor + them) %.2f x\n",
                    otherSeconds * 1e3, executorSeconds / (floorSeconds + otherSeconds));
        std::filesystem::remove_all(root);
    }
    std::filesystem::remove_all(base);
    return 0;
}
