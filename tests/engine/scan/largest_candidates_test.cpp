#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/item_facts.h"
#include "engine/scan/duplicate_inputs.h"

using namespace quorvane;

// The kept candidates are the largest files offered (ties: the one offered first), in the order
// offered, each with its own path and facts, however many were given up on the way: enough, and
// with paths long enough, that the given-up paths outgrow the kept ones many times over.

namespace {

// Sizes `spread` apart at random, rising by one every `step` files.
std::vector<std::int64_t> offeredSizes(std::size_t count, std::uint64_t spread, std::size_t step) {
    std::vector<std::int64_t> out;
    std::uint64_t state = 88172645463325252ULL;
    for (std::size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out.push_back(static_cast<std::int64_t>(state % spread + i / step));
    }
    return out;
}

// Built when needed rather than held: the test leaves little memory behind in its process. Lengths
// vary, so that a path never fits exactly where another one stood. Runs of files share a folder.
std::string offeredFolder(std::size_t i) { return "/data/" + std::to_string(i / 7); }

std::string offeredPath(std::size_t i, std::size_t pathLength) {
    std::string path = offeredFolder(i) + "/" + std::to_string(i);
    path.append(pathLength + (i * 7919) % 97, static_cast<char>('a' + i % 26));
    return path;
}

// The folder as the walk names it, and now and then one the path does not begin with (or none),
// which keeps the path whole.
std::string givenFolder(std::size_t i) {
    return i % 11 == 0 ? "/data/elsewhere" : i % 13 == 0 ? std::string() : offeredFolder(i);
}

} // namespace

TEST(LargestCandidates, KeepsTheLargestInOfferedOrderWithTheirOwnFacts) {
    struct Case {
        std::size_t offered;
        std::size_t limit;
        std::size_t pathLength;
        std::uint64_t spread;
        std::size_t step;
    };
    // Few distinct sizes rising slowly: ties are common, and late files displace early ones all
    // along. Sizes rising fast: nearly every file displaces one, and the paths given up pass the
    // kept ones many times over. The last: paths long enough that each part of a take on several
    // threads gives pages back behind it.
    for (const Case c : {Case{40000, 700, 180, 64, 512}, Case{3000, 2999, 40, 64, 512}, Case{500, 1, 300, 64, 512},
                         Case{200, 500, 20, 64, 512}, Case{30000, 3000, 60, 64, 512}, Case{30000, 900, 400, 4, 4},
                         Case{30000, 2000, 100, 16, 2}, Case{9000, 6000, 700, 64, 512}}) {
        for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
            const std::vector<std::int64_t> sizes = offeredSizes(c.offered, c.spread, c.step);
            LargestCandidates candidates;
            candidates.start(c.limit);
            bool gaveUp = false;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                if (!candidates.admits(sizes[i])) {
                    continue;
                }
                platform::ItemFacts facts;
                facts.device = 7;
                facts.inode = 1000 + i;
                gaveUp = candidates.add(offeredPath(i, c.pathLength), givenFolder(i), sizes[i], sizes[i] * 2, facts,
                                        sizes[i] * 1000) ||
                         gaveUp;
            }
            std::vector<std::size_t> expected(sizes.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                expected[i] = i;
            }
            std::stable_sort(expected.begin(), expected.end(),
                             [&sizes](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
            expected.resize(std::min(c.limit, sizes.size()));
            std::sort(expected.begin(), expected.end());

            const std::vector<DuplicateFileCandidate> kept = candidates.take("vol", threads);
            EXPECT_EQ(gaveUp, c.offered > c.limit) << c.offered << " " << c.limit << " " << threads;
            ASSERT_EQ(kept.size(), expected.size()) << c.offered << " " << c.limit << " " << threads;
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                const std::size_t at = expected[i];
                const DuplicateFileCandidate want{offeredPath(at, c.pathLength), sizes[at], sizes[at] * 2,
                                                  "vol:7:" + std::to_string(1000 + at), sizes[at] * 1000};
                wrong += kept[i] == want ? 0u : 1u;
            }
            EXPECT_EQ(wrong, 0u) << c.offered << " " << c.limit << " " << threads;
        }
    }
}

// Handed on with shared sizes only: the kept files whose size another kept file has, in the
// order offered, whatever the others were; sizes that agree in their low bytes and differ only
// in higher ones are other sizes.
TEST(LargestCandidates, SharedSizesOnlyLeavesOutSizesOfTheirOwn) {
    constexpr std::int64_t k16 = std::int64_t{1} << 16;
    constexpr std::int64_t k40 = std::int64_t{1} << 40;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::vector<std::int64_t> sizes;
        std::size_t limit;
        std::vector<std::size_t> handed; // indices into sizes
    };
    const std::vector<Case> cases{
        // The eight largest: among them only 60 has a size of its own.
        {{70, 10, 90, 70, 50, 90, 90, 30, 50, 10, 60}, 8, {0, 2, 3, 4, 5, 6, 8}},
        {{k40 + 5, 5, k16 + 5, k40 + 5, k16 + 5, 7, (std::int64_t{1} << 56) + 7, k40 + k16 + 5, 0, kMax, 0, kMax},
         100,
         {0, 2, 3, 4, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        LargestCandidates candidates;
        candidates.start(c.limit);
        platform::ItemFacts facts;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            facts.inode = i;
            if (candidates.admits(c.sizes[i])) {
                candidates.add("/f" + std::to_string(i), "/", c.sizes[i], c.sizes[i], facts, std::nullopt);
            }
        }
        std::vector<std::string> paths;
        for (const DuplicateFileCandidate& kept : candidates.take("vol", 2, true)) {
            paths.push_back(kept.path);
        }
        std::vector<std::string> expected;
        for (const std::size_t i : c.handed) {
            expected.push_back("/f" + std::to_string(i));
        }
        EXPECT_EQ(paths, expected) << c.sizes.size() << " sizes";
    }
}

TEST(LargestCandidates, NoLimitKeepsNothing) {
    LargestCandidates candidates;
    candidates.start(0);
    EXPECT_FALSE(candidates.admits(1));
    EXPECT_TRUE(candidates.take("vol").empty());
}
