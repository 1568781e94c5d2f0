#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/counted_once_savings.h"

namespace quorvane {
namespace {

NextBestAction removing(std::string path, std::int64_t bytes, ActionVerificationKind kind) {
    NextBestAction action;
    action.id = path;
    action.verificationKind = kind;
    action.savingsExpectedBytes = bytes;
    action.targets.push_back(ActionTarget{.id = path, .nodeID = std::nullopt, .pathHint = path});
    return action;
}

// A folder and what lies inside it, beside siblings whose names hold a byte that sorts before "/"
// (" ", "-", "."): in every order of the actions, what lies inside counts nothing more and the
// siblings count whole.
TEST(CountedOnceSavings, NestedFoldersCountOnceInEveryOrder) {
    using Kind = ActionVerificationKind;
    std::vector<NextBestAction> actions{
        removing("/d/a", 1000, Kind::reclaimableDirectory),
        removing("/d/a/b", 300, Kind::reclaimableDirectory),
        removing("/d/a/b/c", 50, Kind::advisory),
        removing("/d/a b", 7, Kind::reclaimableDirectory),
        removing("/d/a-b", 20, Kind::advisory),
        removing("/d/a.b/x", 40, Kind::reclaimableDirectory),
    };
    std::vector<std::size_t> order{0, 1, 2, 3, 4, 5};
    int permutations = 0;
    do {
        std::vector<const NextBestAction*> selected;
        for (std::size_t i : order) selected.push_back(&actions[i]);
        const CountedOnceSavings savings = countedOnceSavings(selected);
        ASSERT_EQ(savings.bytes, 1000 + 7 + 20 + 40) << "order starting with " << actions[order[0]].id;
        EXPECT_TRUE(savings.countedOverlapOnce);
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(permutations, 720);
}

// An advisory keeps none of its targets: inside a removed folder it adds nothing, and a folder
// removed inside the advisory's target is covered by it.
TEST(CountedOnceSavings, AdvisoriesCountEachByteOnce) {
    using Kind = ActionVerificationKind;
    const NextBestAction cache = removing("/h/.cache", 500, Kind::reclaimableDirectory);
    const NextBestAction coldInside = removing("/h/.cache/old", 200, Kind::advisory);
    const NextBestAction coldAround = removing("/h", 900, Kind::advisory);
    const NextBestAction apart = removing("/srv/big.iso", 60, Kind::advisory);

    EXPECT_EQ(countedOnceSavings({&cache, &coldInside}).bytes, 500);
    EXPECT_EQ(countedOnceSavings({&coldInside, &cache}).bytes, 500);
    EXPECT_EQ(countedOnceSavings({&cache, &coldAround}).bytes, 900);
    EXPECT_EQ(countedOnceSavings({&cache, &apart}).bytes, 560);
    EXPECT_FALSE(countedOnceSavings({&cache, &apart}).countedOverlapOnce);
}

} // namespace
} // namespace quorvane
