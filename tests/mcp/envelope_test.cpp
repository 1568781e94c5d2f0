/*
 * Checks the results that the service hands to a client, each of which carries the same envelope
 * twice: as JSON text in content[0] and as structuredContent. Most tests save a snapshot first,
 * call a service method and compare the two forms or their fields. Others build an envelope by
 * hand and pass it to service->result, to reach values that need no stored scan. Covered are key
 * order, request identifiers, dates, invalid text, numbers that JSON cannot hold, path redaction
 * and roll-ups.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "mcp/envelope.h"
#include "mcp_fixture.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

// The top-level keys of a JSON text in the order the text writes them.
std::vector<std::string> keysInTextOrder(const std::string& text) {
    // ordered_json keeps keys in the order they were parsed. The default nlohmann::json sorts
    // them, which would make every key-order check pass whatever the text looked like.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Gives the tests both sides of each optional field. The node "top" has no parent, duplicate or
// folder match while "inner" has all three, and one action has two targets while the other has
// none. The paths among them are what the redaction checks look for.
ScanSnapshot snapshotWithPaths() {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/srv/data", 1000.75);
    snapshot.nodes = {nodeOf("top", std::nullopt, 30), nodeOf("inner", "root", 20)};
    snapshot.nodes[1].duplicate = DuplicateSummary{"dup-1", 2, 10, 50};
    snapshot.nodes[1].folderMatch =
        FolderMatchSummary{"folder-7", FolderMatchKind::exactDirectoryTree, {"top"}, 20, 100, 100, true};
    NextBestAction withTargets;
    withTargets.id = "with-targets";
    withTargets.targets = {ActionTarget{"t1", std::nullopt, "/srv/data/one", 1, 1},
                           ActionTarget{"t2", std::nullopt, "~/two", 1, 1}};
    NextBestAction withoutTargets;
    withoutTargets.id = "without-targets";
    snapshot.actions = {withTargets, withoutTargets};
    return snapshot;
}

// Adds nothing to ServiceTest but a suite name of its own. GoogleTest builds a new fixture object
// for each TEST_F, so a test has to save the snapshots it reads.
class ToolResultEnvelope : public ServiceTest {};

TEST_F(ToolResultEnvelope, TopLevelKeysAreSortedAndTheScopeListHasNoScan) {
    save(snapshotWithPaths());
    const std::vector<std::string> withScan = {"data",    "generated_at",   "request_id",
                                               "scan_id", "schema_version", "warnings"};
    EXPECT_EQ(keysInTextOrder(service->structure(std::nullopt).content[0].text), withScan);
    EXPECT_EQ(keysInTextOrder(service->analyze(std::nullopt).content[0].text), withScan);
    EXPECT_EQ(keysInTextOrder(service->listScopes(5, false).content[0].text),
              (std::vector<std::string>{"data", "generated_at", "request_id", "schema_version", "warnings"}));
    // Paths are asked for here so that the text holds slashes; without them the check for escaped
    // slashes below would have little to find.
    const std::string text = service->structure(Json{{"include_paths", true}}).content[0].text;
    // Sorted at every level, compact, and written without escaped slashes.
    const std::string firstNode = nlohmann::ordered_json::parse(text).at("data").at("nodes")[0].dump();
    // The 45 characters end just after the comma that follows "documents", so the check covers the
    // first two keys, their order and the lack of spaces, and does not depend on the fields behind
    // them.
    EXPECT_EQ(firstNode.substr(0, 45), R"({"allocated_bytes":30,"category":"documents",)");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_NE(text.find(R"("path_hint":"/data/top")"), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_EQ(textJson(service->structure(std::nullopt)).at("schema_version"), "1.0.0");
}

TEST_F(ToolResultEnvelope, EveryResultHasAFreshRequestIdentifier) {
    save(snapshotWithPaths());
    const std::regex form("req_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        // Two different methods are called in each of three rounds, so six results are made. The
        // set drops repeats, and its size reaches 6 only if no identifier was reused between calls
        // or between methods.
        for (const ToolResult& result : {service->structure(std::nullopt), service->listScopes(1, false)}) {
            const std::string id = textJson(result).at("request_id").get<std::string>();
            EXPECT_TRUE(std::regex_match(id, form)) << id;
            EXPECT_EQ(result.structuredContent->at("request_id"), id);
            seen.insert(id);
        }
    }
    EXPECT_EQ(seen.size(), 6u);
}

// The text writes ISO-8601 dates in whole seconds; the structured value the same moments as
// fractional seconds since 2001; every other value is the same in both. (A stored snapshot keeps
// its scan time in whole seconds; the scope list's time column keeps the fraction.)
TEST_F(ToolResultEnvelope, DatesAreTextInOneFormAndSecondsSince2001InTheOther) {
    // 978307200 is 2001-01-01T00:00:00Z in Unix seconds, so this scan lies a quarter second before
    // the structured form's zero point. Its fraction must be dropped downwards: 978307199.75
    // becomes 978307199, which is 23:59:59 and -1.0, whereas rounding to nearest would give 0.
    ScanSnapshot older = snapshotOf("older", "/srv/data", 978307200.0 - 0.25);
    ScanSnapshot newer = snapshotOf("newer", "/srv/data", 1700000000.5);
    save(older);
    save(newer);
    for (const ToolResult& result : {service->compareHistory(Json{{"root_path", "/srv/data"}}),
                                     service->listScopes(3, true), service->structure(std::nullopt)}) {
        Json text = textJson(result);
        Json structured = *result.structuredContent;
        const auto generated = parseISO8601(text.at("generated_at").get<std::string>());
        ASSERT_TRUE(generated.has_value());
        ASSERT_TRUE(structured.at("generated_at").is_number_float());
        const double generatedSince2001 = structured.at("generated_at").get<double>();
        // The text has lost the fraction that the structured value still holds, so the structured
        // value is moved back to the 1970 epoch and floored before the two are compared.
        EXPECT_EQ(std::floor(generatedSince2001 + 978307200.0), generated->secondsSince1970);
        // The two forms of this date differ by design and were compared above. Both are removed so
        // that the whole-value comparison at the end of the loop can stay strict; request_id
        // remains and must match.
        text.erase("generated_at");
        structured.erase("generated_at");

        Json& data = text.at("data");
        // The shape of data tells which call produced the result: the comparison has
        // previous_scanned_at, the scope list is an array, and the structure page has no date to
        // convert. Each date is checked in both forms, then the text's copy is overwritten with
        // the number.
        if (data.contains("previous_scanned_at")) {
            EXPECT_EQ(data.at("previous_scanned_at"), "2000-12-31T23:59:59Z");
            EXPECT_EQ(data.at("current_scanned_at"), "2023-11-14T22:13:20Z");
            EXPECT_EQ(structured.at("data").at("previous_scanned_at"), -1.0);
            EXPECT_EQ(structured.at("data").at("current_scanned_at"), 1700000000.0 - 978307200.0);
            data["previous_scanned_at"] = -1.0;
            data["current_scanned_at"] = 1700000000.0 - 978307200.0;
        } else if (data.is_array()) {
            // The scope list reads the time column, which keeps the fraction.
            EXPECT_EQ(data[0].at("scanned_at"), "2023-11-14T22:13:20Z");
            EXPECT_EQ(structured.at("data")[0].at("scanned_at"), 1700000000.5 - 978307200.0);
            // Only the first entry is converted, so the final comparison also requires that no
            // later entry carries a date, although two scans of this root were saved.
            data[0]["scanned_at"] = 1700000000.5 - 978307200.0;
        }
        EXPECT_EQ(text, structured);
    }
}

TEST_F(ToolResultEnvelope, InvalidUTF8IsReplacedInBothForms) {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/srv/data", 1000);
    ScanNode node = nodeOf("n1", "root", 5);
    // E9 opens a three-byte UTF-8 sequence but a space follows it, and FF is not valid anywhere in
    // UTF-8. Each of the two bytes becomes one U+FFFD, written EF BF BD, and the space between
    // them survives.
    node.name = "caf\xE9 \xFF";
    StructurePage page = StructurePage::of(snapshot, "root", 0, 10, false);
    // The node is put into the page directly, so the bad bytes reach service->result without
    // passing through the database.
    page.nodes = {NodeRecord::from(node, false)};
    const ToolResult result = service->result(Envelope<StructurePage>::make("scan-1", page, {}));
    const std::string replaced = "caf\xEF\xBF\xBD \xEF\xBF\xBD";
    EXPECT_NE(result.content[0].text.find("\"display_name\":\"" + replaced + "\""), std::string::npos);
    EXPECT_EQ(result.structuredContent->at("data").at("nodes")[0].at("display_name"), replaced);
}

TEST_F(ToolResultEnvelope, ANonFiniteFigureFailsTheCallInsteadOfWritingNull) {
    AnalysisRecord analysis = AnalysisRecord::of(snapshotOf("scan-1", "/srv/data", 1000), 10, false);
    // JSON has no notation for NaN or infinity, and nlohmann's dump would write null for them
    // without any error. The client could not tell that from a missing figure, so the call has to
    // throw.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        analysis.kpis = {KPIValue{"kpi", "Label", value, "GB", std::nullopt, "gauge", std::nullopt}};
        EXPECT_THROW(service->result(Envelope<AnalysisRecord>::make("scan-1", analysis, {})), JsonError);
    }

    // A stored row edited by hand: the number reads back as infinity.
    ScanSnapshot snapshot = snapshotOf("scan-1", "/srv/data", 1000);
    // The figure is one that is easy to find in the stored text. 1e999 is valid JSON syntax but
    // exceeds the range of a double. If the replace below matched nothing, analyze would succeed
    // and the last expectation would fail.
    snapshot.kpis = {KPIValue{"kpi", "Label", 12345.5, "GB", std::nullopt, "gauge", std::nullopt}};
    save(snapshot);
    {
        RawDatabase raw(databasePath);
        raw.exec("UPDATE scan_snapshots SET payload = replace(payload, '12345.5', '1e999')");
    }
    EXPECT_THROW(service->analyze(std::nullopt), JsonError);
}

TEST_F(ToolResultEnvelope, ADateThatCannotBeWrittenFailsTheCall) {
    // Minus 1e12 seconds is roughly 31,700 years before 1970, far outside the four-digit years of
    // the date form. The second timestamp, 0, is an ordinary date, so the failure comes from the
    // first.
    const HistoryComparison comparison{"root", Timestamp{-1e12}, Timestamp{0}, 0, 0, 0};
    EXPECT_THROW(service->result(Envelope<HistoryComparison>::make("scan-1", comparison, {})), JsonError);
}

TEST_F(ToolResultEnvelope, PathsAppearOnlyWhenAskedFor) {
    save(snapshotWithPaths());
    const std::string redacted = "Paths are redacted by default. Set include_paths only when needed.";
    const std::string estimates = "Savings remain estimates until immediate local revalidation.";
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include ? "include_paths true" : "include_paths false");
        // The scope list and the structure page warn about redaction only when paths are left out.
        // The analysis carries the savings warning in both cases and no redaction warning.
        const Json expectedRedactionWarnings = include ? Json::array() : Json::array({redacted});

        const Json scopes = textJson(service->listScopes(5, include));
        EXPECT_EQ(scopes.at("warnings"), expectedRedactionWarnings);
        EXPECT_EQ(scopes.at("data")[0].contains("root_path"), include);

        // A non-boolean include_paths counts as absent.
        const Json structure =
            textJson(service->structure(Json{{"include_paths", include ? Json(true) : Json("true")}}));
        EXPECT_EQ(structure.at("warnings"), expectedRedactionWarnings);
        const Json& top = structure.at("data").at("nodes")[0];
        const Json& inner = structure.at("data").at("nodes")[1];
        std::vector<std::string> topKeys = {"allocated_bytes", "category", "display_name", "file_count", "kind",
                                            "logical_bytes",   "node_id",  "risk"};
        if (include) {
            // The keys are compared in sorted order, and path_hint belongs between node_id and
            // risk, so it goes in just before the last element. The list has no parent_id or group
            // identifiers because "top" has none: absent values are left out, not written as null.
            topKeys.insert(topKeys.end() - 1, "path_hint");
        }
        EXPECT_EQ(keysOf(top), topKeys);
        EXPECT_EQ(inner.at("duplicate_group_id"), "dup-1");
        EXPECT_EQ(inner.at("exact_folder_group_id"), "folder-7");
        EXPECT_EQ(inner.at("parent_id"), "root");
        EXPECT_EQ(inner.contains("path_hint"), include);

        const Json analysis = textJson(service->analyze(Json{{"include_paths", include}}));
        EXPECT_EQ(analysis.at("warnings"), Json::array({estimates}));
        const Json& withTargets = analysis.at("data").at("actions")[0];
        const Json& withoutTargets = analysis.at("data").at("actions")[1];
        EXPECT_EQ(withTargets.at("target_count"), 2);
        EXPECT_EQ(withoutTargets.at("target_count"), 0);
        if (include) {
            EXPECT_EQ(withTargets.at("target_paths"), Json::array({"/srv/data/one", "~/two"}));
            // An empty array means that paths were asked for and the action has no targets. When
            // paths are not asked for the key is missing altogether, and target_count still gives
            // the number.
            EXPECT_EQ(withoutTargets.at("target_paths"), Json::array());
        } else {
            EXPECT_FALSE(withTargets.contains("target_paths"));
            EXPECT_FALSE(withoutTargets.contains("target_paths"));
        }
        // Names are never redacted.
        EXPECT_EQ(analysis.at("data").at("root_name"), "Name of /srv/data");
        EXPECT_EQ(structure.at("data").at("scope_name"), "Name of /srv/data");
    }
}

// A roll-up (the smaller items of a folder folded together) reaches the client as what it is, read
// back from the history, where it is written as a folder: its kind, files and bytes, and no path,
// for its stored hint is a sentence. A real folder beside it keeps its kind and path.
TEST_F(ToolResultEnvelope, ARollUpIsListedAsARollUpWithItsCountsAndNoPath) {
    ScanSnapshot snapshot = snapshotOf("scan-1", "/srv/data", 1000);
    ScanNode folder = nodeOf("docs", "root", 5000);
    folder.kind = NodeKind::directory;
    ScanNode rollUp = nodeOf(std::string(kRollUpIDPrefix) + "docs", "docs", 3000);
    rollUp.kind = NodeKind::rollUp;
    rollUp.name = "12 kleinere Elemente";
    rollUp.pathHint = "Für die Darstellung zusammengefasst";
    rollUp.category = FileCategory::other;
    rollUp.fileCount = 12;
    snapshot.nodes = {folder, rollUp};
    save(snapshot);

    // Without a parent_id the page lists the folder but not the roll-up, whose parent is "docs".
    // The second request names that parent to reach it.
    const Json folders = textJson(service->structure(Json{{"include_paths", true}})).at("data").at("nodes");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].at("kind"), "directory");
    EXPECT_EQ(folders[0].at("path_hint"), "/data/docs");

    for (const bool include : {false, true}) {
        SCOPED_TRACE(include ? "include_paths true" : "include_paths false");
        const Json nodes = textJson(service->structure(Json{{"parent_id", "docs"}, {"include_paths", include}}))
                               .at("data")
                               .at("nodes");
        ASSERT_EQ(nodes.size(), 1u);
        // Comparing the whole object makes any extra key a failure, so a path_hint would be caught
        // even with include_paths true. The logical size and risk are not set in this test; they
        // come with the node that nodeOf builds.
        EXPECT_EQ(nodes[0], (Json{{"node_id", "aggregate-docs"},
                                  {"parent_id", "docs"},
                                  {"display_name", "12 kleinere Elemente"},
                                  {"kind", "roll_up"},
                                  {"category", "other"},
                                  {"allocated_bytes", 3000},
                                  {"logical_bytes", 2999},
                                  {"file_count", 12},
                                  {"risk", "review"}}));
    }
}

} // namespace
