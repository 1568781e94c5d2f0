#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/features/cleanup/batch_cleanup_jobs.h"
#include "app/features/cleanup/batch_refusal.h"
#include "app/features/cleanup/same_action_id.h"
#include "engine/support/json.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

NextBestAction titled(const std::string& id) {
    NextBestAction action;
    action.id = id;
    action.title = "Exakte Kopien von " + id + " prüfen";
    return action;
}

TEST(SameActionID, CanonicallyEquivalentSpellingsAreOneAction) {
    struct Row {
        std::string a, b;
        bool same;
    };
    const std::vector<Row> rows = {
        {"duplicate-1", "duplicate-1", true},
        {"duplicate-1", "duplicate-2", false},
        {"caf\u00e9", "cafe\u0301", true}, // precomposed and decomposed "é"
        {"\u00c5ngstr\u00f6m", "A\u030angstro\u0308m", true},
        {"cafe", "caf\u00e9", false},          // a mark is not nothing
        {"Duplicate-1", "duplicate-1", false}, // case counts
        {"bad\xff", "bad\xff", true},          // not UTF-8: its bytes, as they are
        {"bad\xff", "bad\xfe", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.a + " / " + row.b);
        EXPECT_EQ(sameActionID(row.a, row.b), row.same);
        EXPECT_EQ(sameActionID(row.b, row.a), row.same);
    }
}

TEST(SameActionID, TheRepeatIsNamedAsWrittenThere) {
    EXPECT_EQ(repeatedActionID({titled("a"), titled("b")}), std::nullopt);
    EXPECT_EQ(repeatedActionID({}), std::nullopt);
    EXPECT_EQ(repeatedActionID({titled("a"), titled("b"), titled("a")}), "a");
    EXPECT_EQ(repeatedActionID({titled("caf\u00e9"), titled("x"), titled("cafe\u0301")}), "cafe\u0301");
}

// Plans as the preparer makes them, through the batch's JSON form (its only other maker).
PreparedCleanupBatch batchFor(const std::vector<std::string>& actionIDs) {
    Json json = Json::object();
    json["id"] = "batch-00000000-0000-4000-8000-000000000000";
    json["plans"] = Json::array();
    for (const std::string& id : actionIDs) {
        PreparedCleanupPlan plan;
        plan.id = "plan-" + id;
        plan.actionID = id;
        const Json encoded = plan.toJson();
        json["preparedAt"] = encoded["preparedAt"];
        json["plans"].push_back(encoded);
    }
    return PreparedCleanupBatch::fromJson(json);
}

TEST(BatchRefusalText, NamesTheActionAfterThoseThatRanSkippingPlansNotHandedToTheRun) {
    const PreparedCleanupBatch batch = batchFor({"a", "b", "caf\u00e9", "d"});
    // "b" was deselected before the run: the executor skipped its plan without a journal.
    const std::vector<NextBestAction> handed = {titled("a"), titled("cafe\u0301"), titled("d")};
    const std::string error = "Der Pfad ist nicht mehr verfügbar: /x/y";
    struct Row {
        std::size_t ran;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {0, "Exakte Kopien von a prüfen: " + error},
        {1, "Exakte Kopien von cafe\u0301 prüfen: " + error},
        {2, "Exakte Kopien von d prüfen: " + error},
        {3, error}, // no plan left to blame
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ran);
        EXPECT_EQ(batchRefusalText(error, row.ran, batch, handed), row.shown);
    }
    // A list that holds an id twice is refused before any plan: no plan is named.
    EXPECT_EQ(batchRefusalText(error, 0, batch, {titled("a"), titled("a")}), error);
}

// Both batch sheets refuse a repeated action by the one rule, naming the repeat as written.
TEST(RepeatedActionError, NamesTheRepeatByTheSharedRule) {
    EXPECT_EQ(repeatedActionError({titled("a"), titled("b")}), std::nullopt);
    const auto error = repeatedActionError({titled("caf\u00e9"), titled("b"), titled("cafe\u0301")});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("cafe\u0301"), std::string::npos) << *error;
}

CleanupExecutionJournal journalOf(const std::string& actionID) {
    CleanupExecutionJournal journal;
    journal.actionID = actionID;
    journal.status = CleanupExecutionStatus::completed;
    return journal;
}

// An ended run: nothing to show when it had no error; a refusal that drops the batch when no plan
// ran; a refusal beside the plans that ran otherwise, naming the plan after them.
TEST(BatchRunOutcome, TellsARefusalBeforeAnyPlanFromOneAfterSome) {
    const PreparedCleanupBatch batch = batchFor({"a", "b"});
    const std::vector<NextBestAction> handed = {titled("a"), titled("b")};
    const std::string error = "Die Datei wurde verändert: /x";
    struct Row {
        std::string name;
        CleanupBatchRun run;
        std::optional<std::string> refusal;
        bool nothingRan;
    };
    const std::vector<Row> rows = {
        {"all ran", CleanupBatchRun{{journalOf("a"), journalOf("b")}, std::nullopt}, std::nullopt, false},
        {"refused first", CleanupBatchRun{{}, error}, "Exakte Kopien von a prüfen: " + error, true},
        {"refused second", CleanupBatchRun{{journalOf("a")}, error}, "Exakte Kopien von b prüfen: " + error, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BatchRunOutcome outcome = batchRunOutcome(row.run, batch, handed);
        EXPECT_EQ(outcome.refusal, row.refusal);
        EXPECT_EQ(outcome.nothingRan, row.nothingRan);
    }
}

} // namespace
