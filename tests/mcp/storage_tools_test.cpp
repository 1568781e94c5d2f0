/*
 * Checks the answers of the storage tools against small histories saved for each test: paging,
 * choice of scan, scope listing, analysis and comparison. Most tests save snapshots through the
 * fixture, call the service with JSON arguments, and compare either the returned JSON or the exact
 * failure text. Later tests follow the ways a root path may be spelt, first through the service
 * and then directly on the function that matches spellings, using a fake resolver. The last ones
 * damage the database, or make it read-only, beneath the service.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/store/scan_snapshot_store_error.h"
#include "mcp/server_failure.h"
#include "mcp/stored_root.h"
#include "mcp_fixture.h"
#include "support/file_checks.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

// The failure texts are compared as whole strings, so a change of wording in the server has to be
// made here as well.
const std::string kUnknownScan =
    "No approved stored scan matches this request. Open the scope in the app and scan it first.";
const std::string kNoHistory = "At least two stored scans of this scope are required.";

// Keeps the order of the page, so comparing the result checks sorting as well as membership. A
// page without "nodes", or a node without "node_id", throws instead of passing as empty.
std::vector<std::string> nodeIDs(const Json& page) {
    std::vector<std::string> ids;
    for (const Json& node : page.at("nodes")) {
        ids.push_back(node.at("node_id").get<std::string>());
    }
    return ids;
}

class StorageTools : public ServiceTest {
protected:
    // A root "/data" whose top level holds `count` children of distinct sizes, "c0" the largest.
    ScanSnapshot wideSnapshot(const std::string& scanID, int count) {
        ScanSnapshot snapshot = snapshotOf(scanID, "/data", 1000);
        for (int i = 0; i < count; ++i) {
            // Distinct falling sizes leave no ties, so child "cN" sits exactly at offset N; the
            // paging and cursor tests rely on that.
            snapshot.nodes.push_back(nodeOf("c" + std::to_string(i), "root", 100000 - i));
        }
        return snapshot;
    }
};

TEST_F(StorageTools, PagesThroughOneHundredTwentyChildrenInSteadyPages) {
    save(wideSnapshot("scan-1", 120));
    std::vector<std::string> cursors;
    std::vector<std::string> seen;
    std::optional<std::string> cursor = "0";
    // Follows next_cursor as a client would, until a page carries none. With the default page of
    // 50, the 120 children come at offsets 0, 50 and 100, and the last page holds the remaining
    // 20.
    while (cursor) {
        cursors.push_back(*cursor);
        const Json page = dataOf(service->structure(Json{{"cursor", *cursor}}));
        for (const std::string& id : nodeIDs(page)) {
            seen.push_back(id);
        }
        // The flag and the cursor must agree on every page: a truncated page without a cursor
        // would leave the client no way on, and a cursor on a complete page would send it for
        // nothing.
        ASSERT_EQ(page.at("truncated").get<bool>(), page.contains("next_cursor"));
        cursor = page.contains("next_cursor") ? std::optional(page.at("next_cursor").get<std::string>()) : std::nullopt;
        if (!cursor) {
            EXPECT_EQ(page.at("nodes").size(), 20u);
        }
    }
    EXPECT_EQ(cursors, (std::vector<std::string>{"0", "50", "100"}));
    ASSERT_EQ(seen.size(), 120u);
    // Matching every position shows that no child is skipped or repeated where two pages meet.
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], "c" + std::to_string(i));
    }
}

TEST_F(StorageTools, CursorTextsGiveTheirOffsets) {
    save(wideSnapshot("scan-1", 30));
    struct Case {
        Json cursor;
        std::string firstNode;
    };
    // A plus sign and leading zeros still give a decimal offset, so "+10" and "010" both mean 10.
    // Negative numbers, spaces, exponents, a lone sign and a number too large for 64 bits all
    // start at offset 0 instead of failing the call.
    const std::vector<Case> cases = {
        {"+10", "c10"}, {"010", "c10"}, {"10", "c10"}, {"-5", "c0"},  {" 10", "c0"}, {"10 ", "c0"},
        {"abc", "c0"},  {"", "c0"},     {"+", "c0"},   {"+-3", "c0"}, {"1e1", "c0"}, {"99999999999999999999", "c0"},
        {10, "c0"}, // a number is no cursor
    };
    for (const Case& c : cases) {
        // With a limit of 1, the single node returned reveals the offset that was used.
        const Json page = dataOf(service->structure(Json{{"cursor", c.cursor}, {"limit", 1}}));
        ASSERT_EQ(page.at("nodes").size(), 1u) << c.cursor.dump();
        EXPECT_EQ(page.at("nodes")[0].at("node_id"), c.firstNode) << c.cursor.dump();
    }
}

TEST_F(StorageTools, EqualSizesAreOrderedByIdentifierWhateverTheStoredOrder) {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/data", 1000);
    // "big" leads with 9, and the three nodes of size 5 follow by identifier. "c" has no parent
    // but still belongs to the top level, while "child", the largest of all, stays off this page
    // because its parent is "b".
    snapshot.nodes = {nodeOf("b", "root", 5), nodeOf("big", "root", 9), nodeOf("c", std::nullopt, 5),
                      nodeOf("a", "root", 5), nodeOf("child", "b", 50)};
    save(snapshot);
    const Json page = dataOf(service->structure(std::nullopt));
    EXPECT_EQ(nodeIDs(page), (std::vector<std::string>{"big", "a", "b", "c"}));
    EXPECT_EQ(page.at("parent_id"), "root");
    EXPECT_EQ(page.at("scope_name"), "Name of /data");
    // Listed under "root", yet carrying no parent: the stored link is shown as stored.
    EXPECT_FALSE(page.at("nodes")[3].contains("parent_id"));
    EXPECT_EQ(page.at("nodes")[0].at("parent_id"), "root");

    const Json below = dataOf(service->structure(Json{{"parent_id", "b"}}));
    EXPECT_EQ(nodeIDs(below), (std::vector<std::string>{"child"}));
    EXPECT_EQ(below.at("parent_id"), "b");
}

TEST_F(StorageTools, EmptyPagesEndTheListing) {
    save(wideSnapshot("scan-1", 3));
    // The offset "3" is exactly the number of children, the first one past the end. The last
    // cursor is the largest signed 64-bit value, where adding a page size to the offset would
    // overflow.
    const std::vector<Json> arguments = {
        Json{{"parent_id", "no-such-node"}},
        Json{{"parent_id", "c0"}}, // a node without children
        Json{{"cursor", "3"}},
        Json{{"cursor", "9223372036854775807"}},
    };
    for (const Json& argument : arguments) {
        const Json page = dataOf(service->structure(argument));
        EXPECT_TRUE(page.at("nodes").empty()) << argument.dump();
        EXPECT_FALSE(page.at("truncated").get<bool>()) << argument.dump();
        EXPECT_FALSE(page.contains("next_cursor")) << argument.dump();
    }
}

TEST_F(StorageTools, LimitsAreClampedAndWrongTypesCountAsAbsent) {
    save(wideSnapshot("scan-1", 250));
    // Limits end up between 1 and 200, and 50 applies when none is usable. A string, a boolean and
    // even 5.0, a floating-point number in JSON, count as no limit, as does an array in place of
    // the argument object.
    const auto pageSize = [&](Json arguments) { return dataOf(service->structure(arguments)).at("nodes").size(); };
    EXPECT_EQ(pageSize(Json{{"limit", 0}}), 1u);
    EXPECT_EQ(pageSize(Json{{"limit", -7}}), 1u);
    EXPECT_EQ(pageSize(Json{{"limit", 1000}}), 200u);
    // The largest unsigned 64-bit value must be clamped from above: converted to a signed number
    // it would become -1 and give a page of 1.
    EXPECT_EQ(pageSize(Json{{"limit", 18446744073709551615u}}), 200u);
    EXPECT_EQ(pageSize(Json{{"limit", "5"}}), 50u);
    EXPECT_EQ(pageSize(Json{{"limit", 5.0}}), 50u);
    EXPECT_EQ(pageSize(Json{{"limit", true}}), 50u);
    EXPECT_EQ(pageSize(Json::array()), 50u);
    EXPECT_EQ(pageSize(Json{{"limit", 7}}), 7u);
}

// Parent links are data, not a walk: a damaged tree still gives its pages.
TEST_F(StorageTools, CyclesAndRepeatedIdentifiersNeitherHangNorCrashAPage) {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/data", 1000);
    // "a" and "b" are each other's parent, "self" is its own, and "x" occurs three times, twice
    // under "root" and once under itself. A page lists only nodes whose stored parent is the one
    // asked for, so "a" yields "b" and "b" yields "a" without following the loop.
    snapshot.nodes = {nodeOf("a", "b", 10),   nodeOf("b", "a", 20),   nodeOf("self", "self", 5),
                      nodeOf("x", "root", 7), nodeOf("x", "root", 7), nodeOf("x", "x", 3)};
    save(snapshot);
    EXPECT_EQ(nodeIDs(dataOf(service->structure(Json{{"parent_id", "a"}}))), (std::vector<std::string>{"b"}));
    EXPECT_EQ(nodeIDs(dataOf(service->structure(Json{{"parent_id", "b"}}))), (std::vector<std::string>{"a"}));
    EXPECT_EQ(nodeIDs(dataOf(service->structure(Json{{"parent_id", "self"}}))), (std::vector<std::string>{"self"}));
    EXPECT_EQ(nodeIDs(dataOf(service->structure(std::nullopt))), (std::vector<std::string>{"x", "x"}));
    const Json paged = dataOf(service->structure(Json{{"limit", 1}}));
    // The cursor is an offset and not a node identifier, so two neighbours with the same
    // identifier cannot hold paging at the same place.
    EXPECT_EQ(paged.at("next_cursor"), "1");
    EXPECT_EQ(nodeIDs(dataOf(service->structure(Json{{"parent_id", "x"}}))), (std::vector<std::string>{"x"}));
}

TEST_F(StorageTools, ResolvesTheScanByIdentifierThenRootThenNewest) {
    save(snapshotOf("old-a", "/a", 100));
    save(snapshotOf("new-a", "/a", 200));
    // Saved last but older than "new-a", so picking the newest by order of saving instead of by
    // time would show up below.
    save(snapshotOf("only-b", "/b", 150));
    struct Case {
        Json arguments;
        std::string scanID;
    };
    // A textual scan_id wins even when root_path names another root. An identifier of the wrong
    // type is ignored, so the root decides, and without a usable root the newest scan of the whole
    // history is taken.
    const std::vector<Case> cases = {
        {Json{{"scan_id", "old-a"}, {"root_path", "/b"}}, "old-a"},
        {Json{{"root_path", "/b"}}, "only-b"},
        {Json{{"root_path", "/a"}}, "new-a"},
        {Json{{"scan_id", 17}, {"root_path", "/b"}}, "only-b"}, // a number is no scan identifier
        {Json{{"scan_id", 17}}, "new-a"},
        {Json::object(), "new-a"},
        {Json(nullptr), "new-a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(service->resolveSnapshot(c.arguments).scanID, c.scanID) << c.arguments.dump();
        EXPECT_EQ(textJson(service->structure(c.arguments)).at("scan_id"), c.scanID) << c.arguments.dump();
    }
    EXPECT_EQ(service->resolveSnapshot(std::nullopt).scanID, "new-a");
}

TEST_F(StorageTools, AMissingScanNeverFallsBackToTheRoot) {
    save(snapshotOf("scan-a", "/a", 100));
    // The root beside the unknown identifier does have a scan; answering with that one would show
    // the caller data of a scan it did not ask for.
    const Json unknownID{{"scan_id", "scan-zz"}, {"root_path", "/a"}};
    const Json unknownRoot{{"root_path", "/A"}}; // letter case makes it another root
    for (const Json& arguments : {unknownID, unknownRoot}) {
        try {
            service->resolveSnapshot(arguments);
            ADD_FAILURE() << "resolved " << arguments.dump();
        } catch (const ServerFailure& failure) {
            EXPECT_EQ(failure.kind(), ServerFailure::Kind::unknownScan);
            EXPECT_EQ(failure.description(), kUnknownScan);
        }
        // The tools must report the same text as the direct call above, whichever of them the
        // arguments reach.
        EXPECT_EQ(failureText([&] { service->structure(arguments); }), kUnknownScan);
        EXPECT_EQ(failureText([&] { service->analyze(arguments); }), kUnknownScan);
        EXPECT_EQ(failureText([&] { service->previewCleanup(arguments); }), kUnknownScan);
    }
}

TEST_F(StorageTools, AnEmptyHistoryListsNoScopeAndKnowsNoScan) {
    EXPECT_EQ(dataOf(service->listScopes(20, false)), Json::array());
    EXPECT_EQ(failureText([&] { service->structure(std::nullopt); }), kUnknownScan);
    EXPECT_EQ(failureText([&] { service->analyze(std::nullopt); }), kUnknownScan);
    // The snapshot is chosen before the arguments of the preview are looked at.
    EXPECT_EQ(failureText([&] { service->previewCleanup(std::nullopt); }), kUnknownScan);
    // Comparison has a failure of its own: a root without scans is reported as too little history,
    // not as an unknown scan.
    EXPECT_EQ(failureText([&] { service->compareHistory(Json{{"root_path", "/a"}}); }), kNoHistory);
}

TEST_F(StorageTools, ListsTheNewestScanOfEachRootNewestFirstWithinTheLimit) {
    // The 120 roots are scanned at seconds 1000 to 1119. A limit of 1000 is cut to 100, which
    // leaves "scan-119" down to "scan-20"; limits of 0 and below are raised to 1.
    for (int i = 0; i < 120; ++i) {
        save(snapshotOf("scan-" + std::to_string(i), "/root-" + std::to_string(i), 1000 + i));
    }
    // A second, older scan of a root already listed: it must neither add an entry nor replace
    // "scan-119".
    save(snapshotOf("older-119", "/root-119", 10));
    const Json all = dataOf(service->listScopes(1000, false));
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all[0].at("scan_id"), "scan-119");
    EXPECT_EQ(all[99].at("scan_id"), "scan-20");
    EXPECT_EQ(dataOf(service->listScopes(0, false)).size(), 1u);
    EXPECT_EQ(dataOf(service->listScopes(-3, false)).size(), 1u);

    const Json one = dataOf(service->listScopes(1, true))[0];
    // Comparing the whole object also catches keys that are added by mistake. The scan time of
    // 1119 seconds is 18 minutes and 39 seconds after the epoch.
    EXPECT_EQ(one, (Json{{"scan_id", "scan-119"},
                         {"root_name", "Name of /root-119"},
                         {"root_path", "/root-119"},
                         {"volume_name", "Data"},
                         {"scanned_at", "1970-01-01T00:18:39Z"},
                         {"allocated_bytes", 600},
                         {"free_immediate_bytes", 400},
                         {"file_count", 12}}));
}

TEST_F(StorageTools, AnalysisTakesTheFirstRankedActionsWithTheirFigures) {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/data", 1000);
    // The first figure has every optional value and the second lacks the delta and the tone. In
    // the expected JSON below, missing values are left out as keys and not written as null.
    snapshot.kpis = {KPIValue{"kpi-b", "Belegt", 1.5, "GB", "+2", "internaldrive", CleanupRisk::review},
                     KPIValue{"kpi-a", "Frei", 3, "GB", std::nullopt, "sparkles", std::nullopt}};
    // 25 actions exceed the cap of 20, so the counts below can tell the cap, the default of 10 and
    // the minimum of 1 apart.
    for (int i = 0; i < 25; ++i) {
        NextBestAction action;
        action.id = "action-" + std::to_string(i);
        action.title = "Title " + std::to_string(i);
        action.method = "Method";
        action.risk = CleanupRisk::conditionalLow;
        action.savingsExpectedBytes = 1000 - i;
        action.savingsBasis = i % 2 ? SavingsBasis::logicalOverlap : SavingsBasis::physicalEstimate;
        action.affectedItems = 3;
        action.targets = {ActionTarget{"t1", std::nullopt, "/data/one", 10, 1},
                          ActionTarget{"t2", std::nullopt, "/data/two", 10, 1}};
        snapshot.actions.push_back(action);
    }
    save(snapshot);

    const auto actionCount = [&](Json arguments) { return dataOf(service->analyze(arguments)).at("actions").size(); };
    EXPECT_EQ(actionCount(Json::object()), 10u);
    EXPECT_EQ(actionCount(Json{{"limit", 1000}}), 20u);
    EXPECT_EQ(actionCount(Json{{"limit", 0}}), 1u);
    EXPECT_EQ(actionCount(Json{{"limit", "3"}}), 10u);

    const Json analysis = dataOf(service->analyze(Json{{"limit", 2}}));
    EXPECT_EQ(analysis.at("root_name"), "Name of /data");
    EXPECT_EQ(analysis.at("allocated_bytes"), 600);
    EXPECT_EQ(analysis.at("free_immediate_bytes"), 400);
    EXPECT_EQ(analysis.at("file_count"), 12);
    EXPECT_EQ(
        analysis.at("kpis"),
        (Json{{{"id", "kpi-b"},
               {"label", "Belegt"},
               {"value", 1.5},
               {"unit", "GB"},
               {"deltaLabel", "+2"},
               {"systemImage", "internaldrive"},
               {"tone", "review"}},
              {{"id", "kpi-a"}, {"label", "Frei"}, {"value", 3.0}, {"unit", "GB"}, {"systemImage", "sparkles"}}}));
    // For i = 1 the expected saving is 1000 - 1 = 999 and the odd index selects the logical
    // overlap. The target count comes from the two targets, independently of the 3 affected items.
    EXPECT_EQ(analysis.at("actions")[1], (Json{{"action_id", "action-1"},
                                               {"title", "Title 1"},
                                               {"method", "Method"},
                                               {"risk", "conditional_low"},
                                               {"expected_bytes", 999},
                                               {"savings_basis", "logical_overlap"},
                                               {"affected_items", 3},
                                               {"target_count", 2}}));
}

TEST_F(StorageTools, ComparesTheTwoNewestScansOfTheRootFromOlderToNewer) {
    ScanSnapshot first = snapshotOf("first", "/data", 1000);
    ScanSnapshot second = snapshotOf("second", "/data", 2000);
    ScanSnapshot third = snapshotOf("third", "/data", 3600);
    second.scannedAllocatedBytes = 900;
    second.totalFileCount = 20;
    third.scannedAllocatedBytes = 700;
    third.totalFileCount = 15;
    third.rootName = "Renamed";
    // One action object is reused with different savings: 40 goes into the third scan and, after
    // the change, 100 into the second. Assigning it copies it, so the third scan keeps 40.
    NextBestAction saving;
    saving.id = "a";
    saving.savingsExpectedBytes = 40;
    third.actions = {saving};
    saving.savingsExpectedBytes = 100;
    second.actions = {saving};
    // Saved out of order: the times decide.
    save(third);
    save(first);
    save(second);
    // The newest scan of the whole history belongs to another root and must stay out of the
    // comparison.
    save(snapshotOf("other", "/other", 9000));

    // Differences are newer minus older, third against second: 700 - 900 = -200 bytes, 15 - 20 =
    // -5 files and 40 - 100 = -60 bytes of savings. The times are 2000 and 3600 seconds, and the
    // name is the newer scan's.
    const Json expected{{"root_name", "Renamed"},
                        {"previous_scanned_at", "1970-01-01T00:33:20Z"},
                        {"current_scanned_at", "1970-01-01T01:00:00Z"},
                        {"allocated_delta_bytes", -200},
                        {"file_count_delta", -5},
                        {"proposed_savings_delta_bytes", -60}};
    // The scan identifier names only the root, even the oldest scan's.
    for (const Json& arguments : {Json{{"root_path", "/data"}}, Json{{"scan_id", "first"}}}) {
        const Json text = textJson(service->compareHistory(arguments));
        EXPECT_EQ(text.at("data"), expected) << arguments.dump();
        EXPECT_EQ(text.at("scan_id"), "third");
        EXPECT_EQ(text.at("warnings"), Json::array());
    }
}

TEST_F(StorageTools, ComparisonFailures) {
    save(snapshotOf("lonely", "/data", 1000));
    const std::string missing = "Missing required argument: scan_id or root_path";
    EXPECT_EQ(failureText([&] { service->compareHistory(std::nullopt); }), missing);
    EXPECT_EQ(failureText([&] { service->compareHistory(Json::object()); }), missing);
    // Both arguments are present but of the wrong type, which counts as giving neither.
    EXPECT_EQ(failureText([&] { service->compareHistory(Json{{"scan_id", 3}, {"root_path", false}}); }), missing);
    EXPECT_EQ(failureText([&] { service->compareHistory(Json{{"root_path", "/data"}}); }), kNoHistory);
    EXPECT_EQ(failureText([&] { service->compareHistory(Json{{"scan_id", "lonely"}}); }), kNoHistory);
    // An unknown scan_id fails as such, although the root beside it is stored; the root is not
    // used as a substitute.
    EXPECT_EQ(failureText([&] {
                  service->compareHistory(Json{{"scan_id", "gone"}, {"root_path", "/data"}});
              }),
              kUnknownScan);
}

// A scope stored as "~" is found under the home folder's path, under a link to it and with a
// trailing slash: the comparison finds the newest two of its scans. Another folder's path, or a
// spelling of one, finds none of them.
TEST_F(StorageTools, AStoredScopeIsFoundUnderEverySpellingOfItsPath) {
    const std::string home = tree.mkdir("home");
    const std::string link = tree.symlink("home-link", home);
    tree.mkdir("other");
    // "~" stands for whatever HOME names, so it has to point at the test's own folder before any
    // spelling is looked up.
    const quorvane::test::ScopedEnv homeVariable("HOME", home);
    for (int i = 1; i <= 5; ++i) {
        save(snapshotOf("tilde-" + std::to_string(i), "~", 1000 * i));
    }
    for (const std::string& given : {std::string("~"), std::string("~/"), home, home + "/", link, home + "/./"}) {
        SCOPED_TRACE(given);
        const Json comparison = textJson(service->compareHistory(Json{{"root_path", given}}));
        EXPECT_EQ(comparison.at("scan_id"), "tilde-5");
        // The scans lie at 1000 to 5000 seconds, so the one before "tilde-5" is at 4000 seconds,
        // which is 01:06:40.
        EXPECT_EQ(comparison.at("data").at("previous_scanned_at"), "1970-01-01T01:06:40Z");
        EXPECT_EQ(textJson(service->structure(Json{{"root_path", given}})).at("scan_id"), "tilde-5");
        EXPECT_EQ(textJson(service->analyze(Json{{"root_path", given}})).at("scan_id"), "tilde-5");
    }
    // These come close to the home folder without being it: a folder inside it or beside it,
    // "~other", which is no path below "~", and the home path with one more letter, which a bare
    // prefix comparison would accept.
    for (const std::string& given : {tree.path("other"), std::string("~/other"), std::string("~other"), home + "x"}) {
        SCOPED_TRACE(given);
        EXPECT_EQ(failureText([&] { service->compareHistory(Json{{"root_path", given}}); }), kNoHistory);
        EXPECT_EQ(failureText([&] { service->structure(Json{{"root_path", given}}); }), kUnknownScan);
    }
}

// One folder stored under two spellings, "~" (five scans) and its real path (one newer scan): a
// spelling that is stored answers with its own scans alone, whatever its slashes (trailing or
// repeated), in every tool alike; only a spelling stored under neither (a link, a "." in it) takes
// the scans of both, newest first.
TEST_F(StorageTools, TheExactStoredSpellingAnswersWithItsOwnScans) {
    const std::string home = tree.mkdir("home");
    const std::string link = tree.symlink("home-link", home);
    const quorvane::test::ScopedEnv homeVariable("HOME", home);
    for (int i = 1; i <= 5; ++i) {
        save(snapshotOf("tilde-" + std::to_string(i), "~", 1000 * i));
    }
    // Newer than all the "~" scans, so any answer that wrongly mixes the two spellings changes
    // from "tilde-5" to "real-6".
    save(snapshotOf("real-6", home, 6000));
    struct Case {
        std::string given;
        std::string newest;
        std::optional<std::string> previousAt; // absent: the spelling holds one scan only
    };
    // The time of the older scan compared tells which scans were considered: 4000 seconds when
    // "tilde-5" is compared with "tilde-4", and 5000 when "real-6" is compared with "tilde-5".
    const std::string tildeAnswer = "1970-01-01T01:06:40Z";
    const std::string bothAnswer = "1970-01-01T01:23:20Z";
    const std::vector<Case> cases = {
        {"~", "tilde-5", tildeAnswer},        {"~/", "tilde-5", tildeAnswer},
        {"~//", "tilde-5", tildeAnswer},      {home, "real-6", std::nullopt},
        {home + "/", "real-6", std::nullopt}, {home + "//", "real-6", std::nullopt},
        {"/" + home, "real-6", std::nullopt}, {link, "real-6", bothAnswer},
        {link + "/", "real-6", bothAnswer},   {home + "/.", "real-6", bothAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const Json arguments{{"root_path", c.given}};
        EXPECT_EQ(service->resolveSnapshot(arguments).scanID, c.newest);
        EXPECT_EQ(textJson(service->structure(arguments)).at("scan_id"), c.newest);
        EXPECT_EQ(textJson(service->analyze(arguments)).at("scan_id"), c.newest);
        // The real path alone holds a single scan, so comparison must fail there instead of
        // borrowing an older one from "~".
        if (c.previousAt) {
            const Json comparison = textJson(service->compareHistory(arguments));
            EXPECT_EQ(comparison.at("scan_id"), c.newest);
            EXPECT_EQ(comparison.at("data").at("previous_scanned_at"), *c.previousAt);
        } else {
            EXPECT_EQ(failureText([&] { service->compareHistory(arguments); }), kNoHistory);
        }
    }
    // A scan's identifier names the spelling it was stored under.
    EXPECT_EQ(textJson(service->compareHistory(Json{{"scan_id", "tilde-1"}})).at("scan_id"), "tilde-5");
    EXPECT_EQ(failureText([&] { service->compareHistory(Json{{"scan_id", "real-6"}}); }), kNoHistory);
}

// Only the caller's path is resolved on disk (and the home folder, for a root stored with "~"):
// a stored root is compared as text, so one that no longer answers is never asked.
TEST(StoredSpellings, OnlyTheCallersPathIsEverResolved) {
    const std::string home = "/home/someone";
    const quorvane::test::ScopedEnv homeVariable("HOME", home);
    const std::vector<std::string> stored = {"/mnt/stalled/scope", "/data/photos", "~/music",
                                             "/real/home/music",   "/srv/share/",  "//srv//share"};
    std::vector<std::string> asked;
    // Stands in for the disk and notes each path it is asked about. It knows one link and the home
    // folder, itself reached through a link; for other paths it returns nothing, as for a path
    // that cannot be resolved.
    const PathResolver resolve = [&](std::string_view path) -> std::optional<std::string> {
        asked.emplace_back(path);
        if (path == "/data/photo-link") {
            return "/data/photos";
        }
        if (path == home) {
            return "/real/home/someone";
        }
        return std::nullopt;
    };
    struct Case {
        std::string given;
        std::vector<std::string> spellings;
        std::vector<std::string> asked;
    };
    // Each case lists the spelling given, the stored spellings it must find in stored order, and
    // the exact lookups in sequence. The home folder is asked about only after the caller's path,
    // and not at all once a match is found. "~/music/." is expanded and loses its "." before the
    // lookup, and a relative path causes none.
    const std::vector<Case> cases = {
        {"/data/photos", {"/data/photos"}, {}}, // stored as spelt: nothing is resolved
        {"/data/photos/", {"/data/photos"}, {}},
        {"//data///photos//", {"/data/photos"}, {}},
        {"/srv/share", {"/srv/share/", "//srv//share"}, {}}, // stored twice, slashes aside
        {"~/music/", {"~/music"}, {}},
        {"/data/photos/.", {"/data/photos"}, {"/data/photos", home}},
        {"/data/photo-link", {"/data/photos"}, {"/data/photo-link", home}},
        {"/home/someone/music", {"~/music"}, {"/home/someone/music"}},
        {"~/music/.", {"~/music"}, {"/home/someone/music"}},
        {"/real/home/someone/music", {"~/music"}, {"/real/home/someone/music", home}}, // home through a link
        {"/real/home/music", {"/real/home/music"}, {}},
        {"/elsewhere", {}, {"/elsewhere", home}},
        {"relative", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The resolver adds to one shared list, so lookups of the previous case must be dropped
        // first.
        asked.clear();
        EXPECT_EQ(storedSpellingsOf(c.given, stored, resolve), c.spellings);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(StorageTools, StoreFailuresPassThroughUnchanged) {
    save(snapshotOf("scan-1", "/data", 1000));
    {
        // The inner block destroys this second connection before the service reads again.
        RawDatabase raw(databasePath);
        // The payload is still valid JSON, but scanID is a number where text is needed, so
        // decoding fails and not the database.
        raw.exec("UPDATE scan_snapshots SET payload = '{\"scanID\": 5}'");
    }
    EXPECT_THROW(service->structure(std::nullopt), JsonError);
    {
        RawDatabase raw(databasePath);
        // Now the query itself fails, which must surface as the store's own error kind and not as
        // an unknown scan.
        raw.exec("DROP TABLE scan_snapshots");
    }
    try {
        service->analyze(std::nullopt);
        ADD_FAILURE() << "no failure";
    } catch (const ScanSnapshotStoreError& error) {
        EXPECT_EQ(error.kind(), ScanSnapshotStoreError::Kind::databaseFailure);
    }
}

} // namespace

// A history this user may only read, in a folder it may not write (so the files of the history's
// write-ahead log cannot be made beside it): the server opens it and answers from it, and leaves
// the folder as it was.
TEST(StorageToolsReadOnly, AHistoryThisUserMayOnlyReadIsServed) {
    TempTree tree;
    // The other user needs search permission on the root of the tree to reach the history inside
    // it.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string path = tree.path("shared/scan-index.sqlite");
    {
        // The block ends the writing store before the permissions are taken away, so both scans
        // are saved by then.
        ScanSnapshotStore store(path);
        store.save(snapshotOf("scan-1", "/data", 1000));
        store.save(snapshotOf("scan-2", "/data", 2000));
    }
    tree.chmod("shared", 0555);
    tree.chmod("shared/scan-index.sqlite", 0444);
    // Root ignores permission bits, so the reads have to run as an ordinary user for the modes
    // above to matter.
    quorvane::test::runAsUnprivilegedUser([&] {
        StorageMCPService service(path);
        // Two scans of one root make a single scope.
        EXPECT_EQ(dataOf(service.listScopes(10, false)).size(), 1u);
        EXPECT_EQ(textJson(service.compareHistory(Json{{"root_path", "/data"}})).at("scan_id"), "scan-2");
        EXPECT_EQ(textJson(service.structure(Json{{"scan_id", "scan-1"}})).at("scan_id"), "scan-1");
    });
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("shared"))) {
        names.push_back(entry.path().filename().string());
    }
    // SQLite names its write-ahead log files after the database with "-wal" and "-shm" added;
    // either one left behind would appear in this list.
    EXPECT_EQ(names, std::vector<std::string>{"scan-index.sqlite"});
    // Deleting a file needs write permission on its folder, so it is given back before the tree
    // goes away.
    tree.chmod("shared", 0755);
}
