/*
 * Checks the JSON form of ScanSnapshot in both directions. Most tests start from the fixture's
 * small snapshot and either edit its JSON and decode that, or change fields of the struct and
 * encode it. Decoding goes through decodeJson, which yields a whole snapshot or throws JsonError;
 * encoding goes through toJson and dumpCompact, or through compactJsonText, which must give the
 * same text. Entries are addressed by position, so the tests lean on the fixture's order: node 0
 * is a folder with a match and a fingerprint, node 1 carries a duplicate instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/model/scan_snapshot.h"
#include "model_fixture.h"

using namespace quorvane;

namespace {

// Goes through text and the parser, so that the cases edit a document as a reader would get it and
// not the value toJson built in memory.
Json smallJson() { return parseJson(dumpCompact(test::smallSnapshot().toJson())); }

// One edit to the small document and the outcome it must have. check is run only where decodes is
// true, so a refused case leaves it out.
struct DecodeCase {
    const char* name;
    // Changes the document in place. The loop calls it without testing it, so a case that changes
    // nothing still passes an empty lambda.
    std::function<void(Json&)> edit;
    bool decodes;
    // Does nothing by default, for cases that merely have to decode. It must stay callable: an
    // empty std::function would throw when the loop calls it.
    std::function<void(const ScanSnapshot&)> check = [](const ScanSnapshot&) {};
};

} // namespace

// One bad field, however deep in a node or a step, must refuse the whole snapshot; dropping the
// entry or putting in a default would hide the damage. The accepted cases mark out what may vary:
// optional keys that are missing or null, empty lists, keys the decoder does not know, and a whole
// number written as 3.0.
TEST(ScanSnapshotJson, DecodingIsAllOrNothing) {
    const std::vector<DecodeCase> cases = {
        {"unchanged", [](Json&) {}, true},
        {"missing kpis", [](Json& j) { j.erase("kpis"); }, false},
        {"missing actions", [](Json& j) { j.erase("actions"); }, false},
        {"null nodes", [](Json& j) { j["nodes"] = nullptr; }, false},
        {"unknown node kind", [](Json& j) { j["nodes"][1]["kind"] = "folder"; }, false},
        {"node kind in other letter case", [](Json& j) { j["nodes"][1]["kind"] = "File"; }, false},
        {"unknown category", [](Json& j) { j["nodes"][0]["category"] = "music"; }, false},
        {"missing reclaimableExpectedBytes", [](Json& j) { j["nodes"][0]["sizes"].erase("reclaimableExpectedBytes"); },
         false},
        {"missing peerNodeIDs", [](Json& j) { j["nodes"][0]["folderMatch"].erase("peerNodeIDs"); }, false},
        {"unknown fingerprint status", [](Json& j) { j["nodes"][0]["directoryFingerprint"]["status"] = "done"; },
         false},
        {"hyphenated verification kind", [](Json& j) { j["actions"][0]["verificationKind"] = "exact-file"; }, false},
        {"verification kind with a space", [](Json& j) { j["actions"][0]["verificationKind"] = "exact_file "; }, false},
        {"missing steps", [](Json& j) { j["actions"][0].erase("steps"); }, false},
        {"fractional file count", [](Json& j) { j["nodes"][1]["fileCount"] = 1.5; }, false},
        {"boolean byte count", [](Json& j) { j["scannedAllocatedBytes"] = true; }, false},
        {"text for a number", [](Json& j) { j["kpis"][0]["value"] = "12.5"; }, false},
        {"fractional seconds in a date", [](Json& j) { j["scannedAt"] = "2023-11-14T22:15:00.5Z"; }, false},
        {"unknown tone", [](Json& j) { j["kpis"][0]["tone"] = "low"; }, false},
        {"isSafetyGate as number", [](Json& j) { j["actions"][0]["steps"][0]["isSafetyGate"] = 1; }, false},
        {"totalFolderCount null", [](Json& j) { j["totalFolderCount"] = nullptr; }, true,
         [](const ScanSnapshot& s) { EXPECT_FALSE(s.totalFolderCount); }},
        {"reserve given", [](Json& j) { j["reservedCapacityBytes"] = 168000; }, true,
         [](const ScanSnapshot& s) { EXPECT_EQ(s.reservedCapacityBytes, 168000); }},
        {"reserve as text", [](Json& j) { j["reservedCapacityBytes"] = "168000"; }, false},
        {"no analysisNotes", [](Json& j) { j.erase("analysisNotes"); }, true,
         [](const ScanSnapshot& s) { EXPECT_FALSE(s.analysisNotes); }},
        // A snapshot from before the limits were recorded has none; one from a later version may
        // record more than this one knows.
        {"no analysisLimits", [](Json&) {}, true, [](const ScanSnapshot& s) { EXPECT_FALSE(s.analysisLimits); }},
        {"both limits and one unknown",
         [](Json& j) {
             // Braces around key and value pairs build an object. The two known keys fill
             // AnalysisLimits and "later" is passed over.
             j["analysisLimits"] = {{"duplicateCandidates", 100000}, {"folderTreeEntries", 75000}, {"later", 1}};
         },
         true,
         [](const ScanSnapshot& s) {
             // Positional: duplicateCandidates comes first, folderTreeEntries second.
             EXPECT_EQ(s.analysisLimits, (AnalysisLimits{100000, 75000}));
         }},
        {"empty limits", [](Json& j) { j["analysisLimits"] = Json::object(); }, true,
         [](const ScanSnapshot& s) { EXPECT_EQ(s.analysisLimits, AnalysisLimits{}); }},
        {"limits as a number", [](Json& j) { j["analysisLimits"] = 75000; }, false},
        {"limit as text",
         [](Json& j) {
             // The limits are optional, but a known one that is present must be a number;
             // otherwise the whole snapshot is refused, not just this limit.
             j["analysisLimits"] = {{"folderTreeEntries", "75000"}};
         },
         false},
        {"node without parentID", [](Json& j) { j["nodes"][1].erase("parentID"); }, true,
         [](const ScanSnapshot& s) { EXPECT_FALSE(s.nodes[1].parentID); }},
        {"empty peerNodeIDs", [](Json& j) { j["nodes"][0]["folderMatch"]["peerNodeIDs"] = Json::array(); }, true,
         [](const ScanSnapshot& s) { EXPECT_TRUE(s.nodes[0].folderMatch->peerNodeIDs.empty()); }},
        // Summaries stored before the peer list was capped name every other root and no count.
        {"an older summary naming forty peers",
         [](Json& j) {
             // Builds node-0 to node-39, forty names, which must all be kept: reading applies no
             // cap of its own to the list.
             Json peers = Json::array();
             for (int i = 0; i < 40; ++i) peers.push_back("node-" + std::to_string(i));
             j["nodes"][0]["folderMatch"]["peerNodeIDs"] = peers;
         },
         true,
         [](const ScanSnapshot& s) {
             // Stops this check before back() is called on a list that might be empty. It returns
             // from the lambda only, so the remaining cases still run.
             ASSERT_EQ(s.nodes[0].folderMatch->peerNodeIDs.size(), 40u);
             EXPECT_EQ(s.nodes[0].folderMatch->peerNodeIDs.back(), "node-39");
             EXPECT_FALSE(s.nodes[0].folderMatch->rootCount);
         }},
        {"root count", [](Json& j) { j["nodes"][0]["folderMatch"]["rootCount"] = 2500; }, true,
         [](const ScanSnapshot& s) { EXPECT_EQ(s.nodes[0].folderMatch->rootCount, 2500); }},
        {"root count as text", [](Json& j) { j["nodes"][0]["folderMatch"]["rootCount"] = "2500"; }, false},
        // Notes of snapshots from before their kinds were kept are all limits.
        {"no note kinds", [](Json&) {}, true,
         [](const ScanSnapshot& s) {
             // The optional stays unset, which keeps "not recorded" apart from an empty list,
             // while noteKind still gives an answer for any caller that asks.
             EXPECT_FALSE(s.analysisNoteKinds);
             EXPECT_EQ(s.noteKind(0), AnalysisNoteKind::limit);
         }},
        {"an information note",
         [](Json& j) {
             j["analysisNotes"].push_back("Prüfsummen-Cache: 3 übernommen, 1 neu berechnet.");
             // Kinds pair with notes by position: entry 0 classes note 0, entry 1 note 1. An index
             // without an entry reads as a limit.
             j["analysisNoteKinds"] = Json::array({"limit", "information"});
         },
         true,
         [](const ScanSnapshot& s) {
             EXPECT_EQ(s.noteKind(0), AnalysisNoteKind::limit);
             EXPECT_EQ(s.noteKind(1), AnalysisNoteKind::information);
             EXPECT_EQ(s.noteKind(2), AnalysisNoteKind::limit); // past the end
         }},
        {"unknown note kind", [](Json& j) { j["analysisNoteKinds"] = Json::array({"warning"}); }, false},
        {"unknown keys",
         [](Json& j) {
             // Unknown keys are tried at three depths, in the snapshot, in a node and in a target
             // of an action, with a list, a text and a null as their values.
             j["futureField"] = {1, 2};
             j["nodes"][0]["colour"] = "red";
             j["actions"][0]["targets"][0]["extra"] = nullptr;
         },
         true},
        {"null verification kind and tone",
         [](Json& j) {
             // For an optional enumeration, null reads like a missing key, whereas a word outside
             // its vocabulary is refused, as the unknown tone above shows.
             j["actions"][0]["verificationKind"] = nullptr;
             j["kpis"][0]["tone"] = nullptr;
         },
         true,
         [](const ScanSnapshot& s) {
             EXPECT_FALSE(s.actions[0].verificationKind);
             EXPECT_FALSE(s.kpis[0].tone);
         }},
        {"null exactTreeHash", [](Json& j) { j["nodes"][0]["directoryFingerprint"]["exactTreeHash"] = nullptr; }, true,
         [](const ScanSnapshot& s) { EXPECT_FALSE(s.nodes[0].directoryFingerprint->exactTreeHash); }},
        {"empty steps", [](Json& j) { j["actions"][0]["steps"] = Json::array(); }, true,
         [](const ScanSnapshot& s) { EXPECT_TRUE(s.actions[0].steps.empty()); }},
        {"integral number written as 3.0", [](Json& j) { j["totalFileCount"] = 3.0; }, true,
         [](const ScanSnapshot& s) { EXPECT_EQ(s.totalFileCount, 3); }},
        {"sizes by category",
         [](Json& j) {
             // The outer braces hold the array's elements, the next pair its single object, and
             // the innermost ones the key and value pairs.
             j["nodes"][0]["categorySizes"] = Json::array(
                 {{{"category", "archives"}, {"logicalBytes", 10}, {"allocatedBytes", 12}, {"fileCount", 3}}});
         },
         true,
         [](const ScanSnapshot& s) {
             // Fields in order: category, logical bytes, allocated bytes, file count. Node 1 has
             // no such key and reads as an empty list, not as an error.
             EXPECT_EQ(s.nodes[0].categorySizes, (std::vector<CategorySize>{{FileCategory::archives, 10, 12, 3}}));
             EXPECT_TRUE(s.nodes[1].categorySizes.empty());
         }},
        // A folder on another file system is marked; nodes stored before carry no mark and read
        // as folders of this file system.
        {"other file system", [](Json& j) { j["nodes"][0]["otherFileSystem"] = true; }, true,
         [](const ScanSnapshot& s) {
             EXPECT_TRUE(s.nodes[0].otherFileSystem);
             EXPECT_FALSE(s.nodes[1].otherFileSystem);
         }},
        {"other file system null", [](Json& j) { j["nodes"][0]["otherFileSystem"] = nullptr; }, true,
         [](const ScanSnapshot& s) { EXPECT_FALSE(s.nodes[0].otherFileSystem); }},
        {"other file system as text", [](Json& j) { j["nodes"][0]["otherFileSystem"] = "yes"; }, false},
        {"sizes by category null", [](Json& j) { j["nodes"][0]["categorySizes"] = nullptr; }, true,
         [](const ScanSnapshot& s) { EXPECT_TRUE(s.nodes[0].categorySizes.empty()); }},
        {"unknown category in sizes by category",
         [](Json& j) {
             // An entry of the list is held to the same vocabulary as the node's own category,
             // where "music" is refused too.
             j["nodes"][0]["categorySizes"] =
                 Json::array({{{"category", "music"}, {"logicalBytes", 1}, {"allocatedBytes", 1}, {"fileCount", 1}}});
         },
         false},
        {"sizes by category without a file count",
         [](Json& j) {
             // The list may be missing or null, but an entry that is there needs its file count;
             // it is not taken as zero.
             j["nodes"][0]["categorySizes"] =
                 Json::array({{{"category", "other"}, {"logicalBytes", 1}, {"allocatedBytes", 1}}});
         },
         false},
        {"all enumeration vocabularies",
         [](Json& j) {
             // Picks words of several parts, since there the two spellings differ: free_space on
             // the wire is freeSpace in C++. One such word is tried for each of five enumerations.
             j["nodes"][0]["kind"] = "capacity_unattributed";
             j["nodes"][0]["category"] = "free_space";
             j["nodes"][0]["folderMatch"]["kind"] = "similar_directory";
             j["nodes"][0]["directoryFingerprint"]["status"] = "non_comparable";
             j["actions"][0]["verificationKind"] = "reclaimable_directory";
         },
         true,
         [](const ScanSnapshot& s) {
             EXPECT_EQ(s.nodes[0].kind, NodeKind::capacityUnattributed);
             EXPECT_EQ(s.nodes[0].category, FileCategory::freeSpace);
             EXPECT_EQ(s.nodes[0].folderMatch->kind, FolderMatchKind::similarDirectory);
             EXPECT_EQ(s.nodes[0].directoryFingerprint->status, FingerprintStatus::nonComparable);
             EXPECT_EQ(s.actions[0].verificationKind, ActionVerificationKind::reclaimableDirectory);
         }},
    };
    for (const auto& c : cases) {
        // Puts the case's name into each failure reported below, including those raised inside its
        // check.
        SCOPED_TRACE(c.name);
        // A new document for each case, so that no edit reaches the next one and the order of the
        // table does not matter.
        Json j = smallJson();
        c.edit(j);
        if (c.decodes) {
            // A throw here leaves the test body: a case that ought to decode but does not ends the
            // test, and the cases after it are not tried.
            const auto snapshot = decodeJson<ScanSnapshot>(j);
            c.check(snapshot);
        } else {
            EXPECT_THROW(decodeJson<ScanSnapshot>(j), JsonError);
        }
    }
}

// An unset optional leaves its key out, although the decoder would read null the same way. Five
// fields the fixture fills are cleared here; others looked for below, such as
// reservedCapacityBytes and rootCount, are unset in the fixture already.
TEST(ScanSnapshotJson, AbsentOptionalsWriteNoKey) {
    ScanSnapshot s = test::smallSnapshot();
    s.totalFolderCount.reset();
    s.analysisNotes.reset();
    s.nodes[1].parentID.reset();
    s.kpis[0].tone.reset();
    s.actions[0].verificationKind.reset();
    const Json j = s.toJson();
    EXPECT_FALSE(j.contains("totalFolderCount"));
    EXPECT_FALSE(j.contains("analysisNotes"));
    EXPECT_FALSE(j.contains("reservedCapacityBytes"));
    EXPECT_FALSE(j.contains("analysisLimits"));
    EXPECT_FALSE(j.contains("analysisNoteKinds"));
    EXPECT_FALSE(j["nodes"][0]["folderMatch"].contains("rootCount"));
    const Json& file = j["nodes"][1];
    // An empty categorySizes list and an unset otherFileSystem mark are left out as well, not
    // written as an empty array or as false. Reading turns the missing keys back into an empty
    // list and no mark.
    for (const char* key :
         {"parentID", "modifiedAt", "directoryFingerprint", "folderMatch", "categorySizes", "otherFileSystem"}) {
        EXPECT_FALSE(file.contains(key)) << key;
    }
    // The counterpart to the absences: a key whose value is set must still be written, and only in
    // the node that has it.
    EXPECT_TRUE(file.contains("duplicate"));
    EXPECT_FALSE(j["nodes"][0].contains("duplicate"));
    EXPECT_FALSE(j["nodes"][0]["directoryFingerprint"].contains("exactTreeHash"));
    EXPECT_FALSE(j["kpis"][0].contains("deltaLabel"));
    EXPECT_FALSE(j["kpis"][0].contains("tone"));
    EXPECT_FALSE(j["actions"][0].contains("verificationKind"));
    // Decided for each target on its own: in the same action the first has a node and the second
    // has none.
    EXPECT_TRUE(j["actions"][0]["targets"][0].contains("nodeID"));
    EXPECT_FALSE(j["actions"][0]["targets"][1].contains("nodeID"));
    // No null is ever written.
    const std::string text = dumpCompact(j);
    // Searches the whole text, names and notes included, so the fixture must not contain the word
    // in any of its strings.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
}

// Stored snapshots hold these keys and words, so renaming a field or an enumerator in C++ must not
// change them. Comparing with literals, not with a round trip, is what notices a change made to
// the writer and the reader together.
TEST(ScanSnapshotJson, KeysAndWireStringsAreTheFieldNames) {
    const Json j = test::smallSnapshot().toJson();
    EXPECT_EQ(j["nodes"][0]["kind"], "directory");
    EXPECT_EQ(j["nodes"][0]["risk"], "review");
    EXPECT_EQ(j["nodes"][0]["parentID"], "root");
    // 1700000000 seconds after the start of 1970, in UTC and without a fraction.
    EXPECT_EQ(j["nodes"][0]["modifiedAt"], "2023-11-14T22:13:20Z");
    EXPECT_EQ(j["nodes"][0]["folderMatch"]["kind"], "exact_directory_tree");
    EXPECT_EQ(j["nodes"][0]["directoryFingerprint"]["status"], "structural_candidate");
    EXPECT_EQ(j["kpis"][0]["tone"], "conditional_low");
    EXPECT_EQ(j["actions"][0]["savingsBasis"], "logical_overlap");
    EXPECT_EQ(j["actions"][0]["verificationKind"], "exact_file");
    EXPECT_EQ(j["actions"][0]["steps"][0]["isSafetyGate"], true);
    EXPECT_EQ(j["actions"][0]["targets"][0]["nodeID"], "node-file");
    // The totals notice a key that is added or dropped without a line of its own here. The fixture
    // leaves reservedCapacityBytes, analysisLimits and analysisNoteKinds unset; filling one of
    // them there would raise the 14 by one.
    EXPECT_EQ(j.size(), 14u);
    EXPECT_EQ(j["nodes"][0].size(), 13u); // every key but "duplicate"
    EXPECT_EQ(j["actions"][0].size(), 14u);
}

TEST(ScanSnapshotJson, RoundTripKeepsEveryField) {
    // Two rounds: the filled fixture and a default snapshot, told apart below by the empty scanID.
    // The loop takes a copy because the elements of an initializer list are const and the body
    // changes them.
    for (ScanSnapshot original : {test::smallSnapshot(), ScanSnapshot{}}) {
        if (original.scanID.empty()) {
            // Only the identity and the date are filled in; nodes, kpis and actions stay empty and
            // must come back as empty lists.
            original.scanID = "scan-empty-lists";
            original.scannedAt = Timestamp{1700000000};
        } else {
            // The fixture has no reserve, limits or note kinds, so without these lines the
            // comparisons below would only match unset with unset.
            original.reservedCapacityBytes = 168'000;
            // One limit set and one not: each must travel on its own, and the unset one must not
            // come back as zero.
            original.analysisLimits = AnalysisLimits{std::nullopt, 75'000};
            // Zeros must be kept as values, and the entries must keep their order, since vectors
            // compare element by element.
            original.nodes[0].categorySizes = {{FileCategory::photos, 5, 8, 1}, {FileCategory::other, 7, 0, 0}};
            original.nodes[0].folderMatch->rootCount = 12;
            original.nodes[1].otherFileSystem = true;
            original.analysisNoteKinds = std::vector<AnalysisNoteKind>{AnalysisNoteKind::information};
        }
        const Json written = original.toJson();
        const ScanSnapshot back = decodeJson<ScanSnapshot>(parseJson(dumpCompact(written)));
        // Compared field by field, so that a failure names the field that was lost. A new field of
        // the snapshot needs its own line here.
        EXPECT_EQ(back.scanID, original.scanID);
        EXPECT_EQ(back.rootName, original.rootName);
        EXPECT_EQ(back.rootPath, original.rootPath);
        EXPECT_EQ(back.volumeName, original.volumeName);
        EXPECT_EQ(back.scannedAt, original.scannedAt);
        EXPECT_EQ(back.totalCapacityBytes, original.totalCapacityBytes);
        EXPECT_EQ(back.scannedAllocatedBytes, original.scannedAllocatedBytes);
        EXPECT_EQ(back.freeImmediateBytes, original.freeImmediateBytes);
        EXPECT_EQ(back.totalFileCount, original.totalFileCount);
        EXPECT_EQ(back.totalFolderCount, original.totalFolderCount);
        EXPECT_EQ(back.analysisNotes, original.analysisNotes);
        EXPECT_EQ(back.reservedCapacityBytes, original.reservedCapacityBytes);
        EXPECT_EQ(back.analysisLimits, original.analysisLimits);
        EXPECT_EQ(back.analysisNoteKinds, original.analysisNoteKinds);
        EXPECT_EQ(back.nodes, original.nodes);
        EXPECT_EQ(back.kpis, original.kpis);
        EXPECT_EQ(back.actions, original.actions);
        // Writing what was read gives the same document again, which also shows up a written key
        // that the decoder drops.
        EXPECT_EQ(back.toJson(), written);
    }
    ScanSnapshot bare;
    bare.scanID = "s";
    const Json emptyLists = bare.toJson();
    // Unlike the optional keys, these lists are written even when empty: a document without kpis
    // or actions is refused on reading.
    for (const char* key : {"nodes", "kpis", "actions"}) {
        EXPECT_TRUE(emptyLists[key].is_array() && emptyLists[key].empty()) << key;
    }
}

// A roll-up is written as a folder, so that readers that do not know the kind read one; a folder
// with the roll-up prefix, as every stored snapshot holds them, is read back as a roll-up.
TEST(ScanSnapshotJson, RollUpsTravelAsFoldersAndComeBackByTheirPrefix) {
    Json stored = smallJson();
    // Starts as a copy of an ordinary folder, so that the ID is what makes it a roll-up; the kind
    // stays "directory".
    Json rollUp = stored["nodes"][0];
    rollUp["id"] = "aggregate-9c";
    rollUp["name"] = "48 kleinere Elemente";
    rollUp["pathHint"] = "Für die Darstellung zusammengefasst";
    rollUp.erase("folderMatch");
    rollUp.erase("directoryFingerprint");
    stored["nodes"].push_back(rollUp);
    // The prefix counts for folders only: a package that has it stays a package.
    Json prefixedPackage = rollUp;
    prefixedPackage["id"] = "aggregate-9d";
    prefixedPackage["kind"] = "package";
    stored["nodes"].push_back(prefixedPackage);
    // The prefix must begin the ID. This one contains it further on and stays a folder.
    Json prefixInside = rollUp;
    prefixInside["id"] = "node-aggregate-9e";
    stored["nodes"].push_back(prefixInside);

    const ScanSnapshot read = decodeJson<ScanSnapshot>(stored);
    const std::size_t n = read.nodes.size();
    // Guards the indexes below: they count from the end, where the three nodes were appended, and
    // with fewer than three the unsigned n - 3 would wrap to a huge number.
    ASSERT_GE(n, 3u);
    EXPECT_EQ(read.nodes[n - 3].kind, NodeKind::rollUp);
    EXPECT_TRUE(isRollUpNode(read.nodes[n - 3]));
    EXPECT_EQ(read.nodes[n - 2].kind, NodeKind::package);
    EXPECT_EQ(read.nodes[n - 1].kind, NodeKind::directory);
    EXPECT_EQ(read.nodes[0].kind, NodeKind::directory);

    const Json written = read.toJson();
    EXPECT_EQ(written["nodes"][n - 3]["kind"], "directory");
    EXPECT_EQ(written["nodes"][n - 3]["id"], "aggregate-9c");
    // The whole document is unchanged, because the roll-up kind is written as the "directory" it
    // was read from.
    EXPECT_EQ(written, stored);
    EXPECT_EQ(decodeJson<ScanSnapshot>(written).nodes, read.nodes);
}

// The fraction is cut off, not rounded: 1700000100.75 comes back as 1700000100, where rounding
// would give 1700000101. Cutting on writing matters, since a date with a fraction is refused on
// reading.
TEST(ScanSnapshotJson, TimesKeepWholeSecondsOnly) {
    ScanSnapshot s = test::smallSnapshot();
    s.scannedAt = Timestamp{1700000100.75};
    s.nodes[0].modifiedAt = Timestamp{1700000000.25};
    const ScanSnapshot back = decodeJson<ScanSnapshot>(s.toJson());
    EXPECT_EQ(back.scannedAt, Timestamp{1700000100});
    EXPECT_EQ(back.nodes[0].modifiedAt, Timestamp{1700000000});
}

// JSON has no form for NaN or the infinities, so toJson itself must throw instead of handing on a
// document that cannot hold the value.
TEST(ScanSnapshotJson, NonFiniteNumbersRefuseToEncode) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (const double value : bad) {
        // Each of the four fields gets its own fresh snapshot, so that the value under test is the
        // only possible reason for the throw.
        ScanSnapshot kpi = test::smallSnapshot();
        kpi.kpis[0].value = value;
        EXPECT_THROW(kpi.toJson(), JsonError);

        ScanSnapshot duplicate = test::smallSnapshot();
        duplicate.nodes[1].duplicate->coveredPercent = value;
        EXPECT_THROW(duplicate.toJson(), JsonError);

        ScanSnapshot fingerprint = test::smallSnapshot();
        fingerprint.nodes[0].directoryFingerprint->coveragePercent = value;
        EXPECT_THROW(fingerprint.toJson(), JsonError);

        ScanSnapshot match = test::smallSnapshot();
        match.nodes[0].folderMatch->targetCoveredPercent = value;
        EXPECT_THROW(match.toJson(), JsonError);
    }
}

// The store's text, nodes encoded on several threads, is the document's text byte for byte:
// few nodes and many, names that are not UTF-8, absent and present optionals; and a value that
// cannot be encoded refuses as the document does.
TEST(ScanSnapshotJson, TextWithNodesEncodedApartIsTheDocumentsText) {
    const ScanSnapshot base = ScanSnapshot::preview(Timestamp{1700000000});
    // With no node or one there is no comma to place between nodes; the larger counts give several
    // threads parts to join in the right order.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2048}, std::size_t{5000}}) {
        ScanSnapshot s = base;
        s.nodes.clear();
        for (std::size_t i = 0; i < count; ++i) {
            // Repeats the preview's nodes in turn. The preview must have at least one, or the
            // remainder would divide by zero.
            ScanNode node = base.nodes[i % base.nodes.size()];
            node.id = "node-" + std::to_string(i);
            // Nodes 0, 7, 14 and so on get two bytes that never occur in UTF-8; the others get a
            // quote and a backslash, which need escaping. Both ways of writing must treat them
            // alike.
            node.name = i % 7 == 0 ? std::string("bad\xff\xfe-") + std::to_string(i) : "n\"ame\\" + std::to_string(i);
            node.sizes.logicalBytes = static_cast<std::int64_t>(i) * 4097;
            // Steps of 3 against the 7 above mix the cases: node 3 lacks only the date, node 7 has
            // only the bad name, node 21 has both.
            if (i % 3 == 0) node.modifiedAt = std::nullopt;
            s.nodes.push_back(std::move(node));
        }
        const std::string document = dumpCompact(s.toJson());
        for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
            EXPECT_EQ(s.compactJsonText(threads), document) << count << " nodes, " << threads << " threads";
        }
    }
    ScanSnapshot broken = base;
    broken.nodes.resize(3000, base.nodes.front());
    // Far into the list, so that it need not fall to the thread that starts the work. An exception
    // that escaped a thread would end the program; here it must reach the caller as JsonError.
    broken.nodes[2500].modifiedAt = Timestamp{std::numeric_limits<double>::infinity()};
    EXPECT_THROW((void)broken.compactJsonText(4), JsonError);
}

// What an action's items take beyond its savings, held by links outside, travels with it; an action
// with none writes no key, and one stored without the key reads none.
TEST(ScanSnapshotJson, KeptByLinksBytesTravelOnlyWhenThereAreAny) {
    // A copy, because the snapshot is a temporary that is gone after this statement.
    NextBestAction action = test::smallSnapshot().actions.at(0);
    action.keptByLinksBytes = 0;
    // The key is longer than the field's name; looking for "keptByLinksBytes" would pass whatever
    // was written.
    EXPECT_FALSE(action.toJson().contains("savingsKeptByLinksBytes"));
    EXPECT_EQ(NextBestAction::fromJson(action.toJson()), action);

    action.keptByLinksBytes = 31'000'000;
    const Json json = action.toJson();
    EXPECT_EQ(json.at("savingsKeptByLinksBytes"), 31'000'000);
    const NextBestAction back = NextBestAction::fromJson(json);
    EXPECT_EQ(back.keptByLinksBytes, 31'000'000);
    EXPECT_EQ(back, action);
    NextBestAction none = action;
    none.keptByLinksBytes = 0;
    // Shows that equality takes this field into account; without that, the comparisons above would
    // hold even if the bytes were lost on the way.
    EXPECT_FALSE(back == none);
}
