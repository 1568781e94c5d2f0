/*
 * Checks how rankedActions sorts a mixed list of actions: by expected savings from high to low,
 * then by id, with full ties left in input order, and cut to 400 entries. Small actions are made
 * with just the fields the ranking is tested on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scan/action_ranking.h"

using namespace quorvane;

namespace {

NextBestAction action(std::string id, std::int64_t expected, std::string title = {}) {
    NextBestAction a;
    a.id = std::move(id);
    a.title = std::move(title);
    a.savingsExpectedBytes = expected;
    return a;
}

std::vector<std::string> ids(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) {
        out.push_back(a.id);
    }
    return out;
}

} // namespace

TEST(ActionsRanking, SavingsFirstThenIdentifierSoKindsTieInAFixedOrder) {
    // Concatenated in the assembly's order: folder reviews, file reviews, reclaimable, advisories.
    const auto ranked = NativeFileScanner::rankedActions({
        action("review-folder-aa", 100),
        action("review-probable-aa", 100),
        action("review-duplicate-aa", 100),
        action("reclaim-aa", 100),
        action("advisory-outlier-aa", 0),
        action("advisory-cold-aa", 100),
        action("review-duplicate-zz", 200),
        action("advisory-series-negative", -5),
    });
    // At 100 bytes the five ids follow the alphabet, whatever order they came in. Zero and
    // negative savings go last but are not dropped.
    EXPECT_EQ(ids(ranked), (std::vector<std::string>{"review-duplicate-zz", "advisory-cold-aa", "reclaim-aa",
                                                     "review-duplicate-aa", "review-folder-aa", "review-probable-aa",
                                                     "advisory-outlier-aa", "advisory-series-negative"}));
}

TEST(ActionsRanking, EqualKeysKeepTheirOrderAndTheListIsCutAt400) {
    // Savings and id are equal, so the titles alone show that the sort is stable.
    const auto tied = NativeFileScanner::rankedActions({action("x", 1, "first"), action("x", 1, "second")});
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].title, "first");
    EXPECT_EQ(tied[1].title, "second");

    std::vector<NextBestAction> many;
    // The input rises from a-1000 to a-1400 with matching savings, so the ranking has to reverse
    // it before it cuts.
    for (int i = 0; i < 401; ++i) {
        many.push_back(action("a-" + std::to_string(1000 + i), 1000 + i));
    }
    const auto ranked = NativeFileScanner::rankedActions(many);
    ASSERT_EQ(ranked.size(), 400u);
    EXPECT_EQ(ranked.front().id, "a-1400");
    EXPECT_EQ(ranked.back().id, "a-1001"); // the lowest-ranked one is dropped
}
