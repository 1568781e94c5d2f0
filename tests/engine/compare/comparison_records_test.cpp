/*
 * Pins down the values and JSON forms of the records that a comparison of two scopes or folders
 * hands out: error texts, duplicate groups, comparison results and folder diff entries. The
 * records are built by hand, so no file system is touched. Values go out through toJson or toWire,
 * come back through fromJson or fromWire, and the copy is held against the original. Exact dumps
 * also fix key names and key order, so renaming a field or a wire value fails here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_set>

#include "engine/compare/cross_scope_duplicate_group.h"
#include "engine/compare/folder_diff_entry.h"
#include "engine/compare/folder_diff_result.h"
#include "engine/compare/path_comparison_error.h"
#include "engine/compare/path_comparison_result.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"

using namespace quorvane;

// The German texts are fixed word for word. An error built without a path gives nullopt from
// path(), not an empty string.
TEST(ComparisonRecords, ErrorDescriptions) {
    using K = PathComparisonError::Kind;
    EXPECT_EQ(PathComparisonError(K::unavailable, "/media/disk").description(),
              "Der Vergleichsbereich ist nicht verfügbar: /media/disk");
    EXPECT_EQ(PathComparisonError(K::identicalScopes).description(),
              "Bitte zwei unterschiedliche Ordner oder Volumes auswählen.");
    EXPECT_EQ(PathComparisonError(K::nestedScopes).description(),
              "Bitte unabhängige Bereiche wählen; ein Vergleichsbereich darf nicht im anderen liegen.");
    EXPECT_EQ(PathComparisonError(K::unavailable, "/x").path(), "/x");
    EXPECT_EQ(PathComparisonError(K::nestedScopes).path(), std::nullopt);
    EXPECT_STREQ(PathComparisonError::textKey(K::unavailable), "comparison.error.unavailable");
}

TEST(ComparisonRecords, CrossScopeGroupMatchedBytesAndJson) {
    // A group matches as many files as its shorter side holds: three left copies and one right
    // copy give 1 * 700 = 700, and a second right copy gives 2 * 700 = 1400.
    CrossScopeDuplicateGroup group{"cross-duplicate-0123456789abcdef0123", 700, {"/l/a", "/l/b", "/l/c"}, {"/r/a"}};
    EXPECT_EQ(group.matchedBytes(), 700);
    group.rightPaths = {"/r/a", "/r/b"};
    EXPECT_EQ(group.matchedBytes(), 1400);
    const Json json = group.toJson();
    // Keys come out in alphabetical order, and matchedBytes is not written because it follows from
    // the size and the two path lists.
    EXPECT_EQ(json.dump(), R"({"id":"cross-duplicate-0123456789abcdef0123","leftPaths":["/l/a","/l/b","/l/c"],)"
                           R"("logicalBytesPerFile":700,"rightPaths":["/r/a","/r/b"]})");
    EXPECT_EQ(CrossScopeDuplicateGroup::fromJson(json), group);
    // Equal groups must hash alike, or a decoded group would not be found in an unordered
    // container that holds the original.
    EXPECT_EQ(std::hash<CrossScopeDuplicateGroup>{}(CrossScopeDuplicateGroup::fromJson(json)),
              std::hash<CrossScopeDuplicateGroup>{}(group));

    // Two matched files of the largest 64-bit size would overflow, which is undefined for signed
    // integers. The product has to stop at the maximum.
    const CrossScopeDuplicateGroup huge{
        "x", std::numeric_limits<std::int64_t>::max(), {"/l/a", "/l/b"}, {"/r/a", "/r/b"}};
    EXPECT_EQ(huge.matchedBytes(), std::numeric_limits<std::int64_t>::max());
    // Each group is at the maximum already, so the sum over the groups must saturate as well; a
    // limit inside matchedBytes alone would not be enough.
    PathComparisonResult result{.id = "comparison-x",
                                .comparedAt = Timestamp{},
                                .left = ScanSnapshot::empty(),
                                .right = ScanSnapshot::empty(),
                                .exactGroups = {huge, huge}};
    EXPECT_EQ(result.exactMatchedBytes(), std::numeric_limits<std::int64_t>::max());
}

TEST(ComparisonRecords, ComparisonResultJsonRoundTrip) {
    ScanSnapshot left = ScanSnapshot::empty();
    left.scannedAllocatedBytes = 5000;
    left.totalFileCount = 7;
    ScanSnapshot right = ScanSnapshot::empty();
    right.scannedAllocatedBytes = 3000;
    right.totalFileCount = 4;
    const PathComparisonResult result{
        .id = "comparison-6f1c2b1e-4d1a-4c39-8f5e-0b1f3e2d4c5a",
        .comparedAt = Timestamp{1700000000},
        .left = left,
        .right = right,
        .exactGroups = {CrossScopeDuplicateGroup{"cross-duplicate-a", 10, {"/l/a"}, {"/r/a"}}},
    };
    // Deltas are right minus left: 3000 - 5000 = -2000 bytes and 4 - 7 = -3 files, so a negative
    // value means the right side holds less.
    EXPECT_EQ(result.allocatedDeltaBytes(), -2000);
    EXPECT_EQ(result.fileCountDelta(), -3);
    const Json json = result.toJson();
    EXPECT_EQ(json.at("comparedAt"), "2023-11-14T22:13:20Z");
    const PathComparisonResult back = PathComparisonResult::fromJson(json);
    EXPECT_EQ(back.toJson(), json);
    // Missing keys are an error; an empty object must not decode to a default result.
    EXPECT_THROW(PathComparisonResult::fromJson(Json::object()), JsonError);
}

TEST(ComparisonRecords, FolderDiffEntryWireTitlesAndJson) {
    using Status = FolderDiffEntry::Status;
    using Rec = FolderDiffEntry::Recommendation;
    const std::vector<std::pair<Status, std::pair<const char*, const char*>>> statuses = {
        {Status::onlyLeft, {"onlyLeft", "Nur links"}},
        {Status::onlyRight, {"onlyRight", "Nur rechts"}},
        {Status::identical, {"identical", "Identisch"}},
        {Status::modified, {"modified", "Abweichend"}},
    };
    // The loop only walks the table, so this check is what fails when a status is added without a
    // row for it.
    ASSERT_EQ(allFolderDiffStatuses().size(), statuses.size());
    for (const auto& [status, texts] : statuses) {
        EXPECT_EQ(toWire(status), texts.first);
        EXPECT_EQ(title(status), texts.second);
        Status back{};
        EXPECT_TRUE(fromWire(texts.first, back));
        EXPECT_EQ(back, status);
    }
    Status unused{};
    // Wire names are case-sensitive, so a capital first letter is refused.
    EXPECT_FALSE(fromWire("OnlyLeft", unused));
    EXPECT_EQ(toWire(Rec::keepLeft), "keepLeft");
    EXPECT_EQ(toWire(Rec::keepRight), "keepRight");
    EXPECT_EQ(toWire(Rec::undecided), "undecided");

    const FolderDiffEntry lone{
        .id = "diff-onlyRight-a/b.txt",
        .relativePath = "a/b.txt",
        .status = Status::onlyRight,
        .leftBytes = std::nullopt,
        .rightBytes = 12,
        .leftModifiedAt = std::nullopt,
        .rightModifiedAt = Timestamp{1700000000},
        .leftIntegrity = std::nullopt,
        .rightIntegrity = FileIntegrityVerdict::damaged,
        .recommendation = Rec::undecided,
        .recommendationReason = "",
    };
    // The absent left side counts as zero: 12 - 0 = 12.
    EXPECT_EQ(lone.byteDelta(), 12);
    const Json json = lone.toJson();
    // Absent sides write no keys.
    EXPECT_EQ(json.dump(), R"({"id":"diff-onlyRight-a/b.txt","recommendation":"undecided","recommendationReason":"",)"
                           R"("relativePath":"a/b.txt","rightBytes":12,"rightIntegrity":"damaged",)"
                           R"("rightModifiedAt":"2023-11-14T22:13:20Z","status":"onlyRight"})");
    EXPECT_EQ(FolderDiffEntry::fromJson(json), lone);

    // The two entries differ in one verdict only, so equality has to look at it. The set then
    // keeps two of the three inserted entries.
    FolderDiffEntry other = lone;
    other.rightIntegrity = FileIntegrityVerdict::intact;
    EXPECT_NE(other, lone);
    const std::unordered_set<FolderDiffEntry> set{lone, other, lone};
    EXPECT_EQ(set.size(), 2u);

    const FolderDiffResult result{.leftRoot = "/l",
                                  .rightRoot = "/r",
                                  .entries = {lone},
                                  .comparedAt = Timestamp{1700000000},
                                  .wasTruncated = true};
    EXPECT_EQ(FolderDiffResult::fromJson(result.toJson()), result);
}
