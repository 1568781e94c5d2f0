// The overlap check of batch preparation on nested paths: 400 plans × 25 operations, 4,000 × 25
// and 10 × 10,000. Tenfold input should cost well under twenty times the time (the check sorts
// once and searches per path). The rule as written, every path of every plan against every path
// of every other plan, is timed beside it at 400 × 25.
//
// Knobs: QV_BENCH_OVERLAP_REPEATS (5 rounds; medians are printed).

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/cleanup/overlapping_paths.h"
#include "engine/support/unicode.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// Plans whose paths nest: each plan removes files at several depths of its own folder, its kept
// file lies one level up, and every tenth plan also removes the next plan's folder, so overlaps
// exist and prefix ranges are not empty. The root does not exist: every real path falls back to
// its lexical form, as for paths of an unmounted volume.
std::vector<PreparedCleanupPlan> nestedPlans(std::size_t planCount, std::size_t operationCount) {
    std::vector<PreparedCleanupPlan> plans;
    for (std::size_t p = 0; p < planCount; ++p) {
        const std::string folder = "/quorvane-bench-absent/g" + std::to_string(p % 97) + "/p" + std::to_string(p);
        PreparedCleanupPlan plan{.id = "plan-" + std::to_string(p),
                                 .actionID = "action-" + std::to_string(p),
                                 .preparedAt = Timestamp{0},
                                 .verificationKind = CleanupVerificationKind::exactFile,
                                 .canonicalTargetID = "keep",
                                 .canonicalPath = folder + "/keep",
                                 .verificationFingerprint = "scan-verified:x",
                                 .operations = {}};
        for (std::size_t o = 0; o < operationCount; ++o) {
            std::string path = folder;
            for (std::size_t depth = o % 6; depth > 0; --depth) {
                path += "/d" + std::to_string(depth);
            }
            path += "/f" + std::to_string(o);
            plan.operations.push_back(
                {.id = "op-" + std::to_string(o), .originalPath = path, .logicalBytes = 1, .affectedItems = 1});
        }
        if (p % 10 == 0 && p + 1 < planCount) {
            const std::string next =
                "/quorvane-bench-absent/g" + std::to_string((p + 1) % 97) + "/p" + std::to_string(p + 1);
            plan.operations.push_back({.id = "op-next", .originalPath = next, .logicalBytes = 1, .affectedItems = 1});
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::size_t literalRule(const std::vector<PreparedCleanupPlan>& plans) {
    std::vector<std::vector<std::string>> inner(plans.size());
    std::vector<std::vector<std::string>> outer(plans.size());
    for (std::size_t p = 0; p < plans.size(); ++p) {
        inner[p].push_back(unicode::nfc(plans[p].canonicalPath));
        for (const auto& operation : plans[p].operations) {
            inner[p].push_back(unicode::nfc(operation.originalPath));
            outer[p].push_back(unicode::nfc(operation.originalPath));
        }
    }
    std::set<std::string> found;
    for (std::size_t a = 0; a < plans.size(); ++a) {
        for (std::size_t b = 0; b < plans.size(); ++b) {
            if (a == b) {
                continue;
            }
            for (const std::string& path : outer[a]) {
                const std::string prefix = path + "/";
                for (const std::string& other : inner[b]) {
                    if (other == path || other.starts_with(prefix)) {
                        found.insert(path);
                    }
                }
            }
        }
    }
    return found.size();
}

double medianSeconds(int repeats, const std::function<std::size_t()>& work, std::size_t& result) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        result = work();
        times.push_back(secondsSince(start));
    }
    return median(times);
}

} // namespace

int main() {
    const int repeats = static_cast<int>(envInt("QV_BENCH_OVERLAP_REPEATS", 5));
    struct Size {
        std::size_t plans;
        std::size_t operations;
    };
    std::printf("overlap check, nested paths, median of %d\n", repeats);
    double base = 0;
    for (const Size size : {Size{400, 25}, Size{4000, 25}, Size{10, 10000}}) {
        const auto plans = nestedPlans(size.plans, size.operations);
        std::size_t paths = 0;
        for (const auto& plan : plans) {
            paths += 1 + plan.operations.size();
        }
        std::size_t overlaps = 0;
        const double seconds = medianSeconds(
            repeats, [&] { return overlappingPaths(plans).size(); }, overlaps);
        if (base == 0) {
            base = seconds;
        }
        std::printf("  %5zu plans x %5zu ops: %7zu paths, %4zu overlaps, %8.2f ms (%.1f x the 400 x 25 time)\n",
                    size.plans, size.operations, paths, overlaps, seconds * 1e3, seconds / base);
        if (size.plans == 400) {
            std::size_t literal = 0;
            const double literalSeconds = medianSeconds(
                1, [&] { return literalRule(plans); }, literal);
            std::printf("  %5zu plans x %5zu ops, the literal rule: %4zu overlaps, %8.2f ms\n", size.plans,
                        size.operations, literal, literalSeconds * 1e3);
        }
    }
    return 0;
}
