/*
 * Pins the JSON line format that carries helper requests and events, so that a change in key
 * order, optional fields or accepted input shows up as a failing test. Two fixed lines and two
 * builders describe the same request and event, one as text and one as values. The tests encode
 * the values and compare bytes, decode the text and compare values, then encode again to show that
 * nothing is lost. Other cases cover input that must raise JsonError, equality and hashing, and a
 * result event holding a whole snapshot.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scan/helper_contract.h"

using namespace quorvane;

namespace {

// Keys stand in alphabetical order at both levels, and the comparison is byte for byte, so a field
// added to the request must land in its sorted place here too.
const char* const kStartLine =
    R"({"command":"start_scan","protocolVersion":"1.0.0","requestID":"r1","scan":{"crossMounts":false,"duplicateDetection":"exact_candidates","folderEquivalence":"none","includeHidden":true,"mode":"full","rootBookmarkID":"b1"}})";
const char* const kProgressLine =
    R"({"jobID":"j1","kind":"progress","progress":{"completed":1200,"percentEstimate":12.5,"phase":"hash_candidates","totalEstimate":9600},"protocolVersion":"1.0.0","requestID":"r1"})";

// Filled by position: the two detection modes share one enum type and the last two payload values
// are both booleans, so a swapped pair would still compile. The differing values (exactCandidates
// and none, true and false) make such a swap visible in the encoded line.
HelperRequest startRequest() {
    return HelperRequest{std::string(HelperContract::protocolVersion), "r1", HelperCommand::startScan,
                         ScanRequestPayload{"b1", ScanMode::full, DuplicateDetectionMode::exactCandidates,
                                            DuplicateDetectionMode::none, true, false},
                         std::nullopt};
}

// The numbers agree with each other: 1200 of 9600 is 12.5 percent, which a double holds exactly
// and prints without rounding digits.
HelperEvent progressEvent() {
    return HelperEvent{"1.0.0",
                       "r1",
                       "j1",
                       HelperEventKind::progress,
                       HelperProgress{ScanPhase::hashCandidates, 1200, 9600, 12.5},
                       std::nullopt,
                       std::nullopt};
}

} // namespace

TEST(HelperContract, ExampleLinesByteForByte) {
    EXPECT_EQ(HelperJSONCodec::encodeLine(startRequest()), std::string(kStartLine) + "\n");
    EXPECT_EQ(HelperJSONCodec::encodeLine(progressEvent()), std::string(kProgressLine) + "\n");

    // Unset optionals must drop their keys altogether rather than write null.
    HelperEvent bare = progressEvent();
    bare.jobID.reset();
    bare.progress->totalEstimate.reset();
    bare.progress->percentEstimate.reset();
    EXPECT_EQ(
        HelperJSONCodec::encodeLine(bare),
        R"({"kind":"progress","progress":{"completed":1200,"phase":"hash_candidates"},"protocolVersion":"1.0.0","requestID":"r1"})"
        "\n");

    // The slash in the message must come out as a plain "/", not as "\/".
    const HelperEvent failure{"1.0.0",
                              "r2",
                              std::nullopt,
                              HelperEventKind::failure,
                              std::nullopt,
                              std::nullopt,
                              HelperErrorPayload{"denied", "a/b", false}};
    EXPECT_EQ(
        HelperJSONCodec::encodeLine(failure),
        R"({"error":{"code":"denied","message":"a/b","retryable":false},"kind":"failure","protocolVersion":"1.0.0","requestID":"r2"})"
        "\n");
}

TEST(HelperContract, DecodesWithOrWithoutTerminatorAndReencodesIdentically) {
    // The loop variable is a std::string because kStartLine is a plain pointer, and two pointers
    // cannot be joined with +.
    for (const std::string suffix : {"", "\n", "\r\n"}) {
        const auto request = HelperJSONCodec::decodeLine<HelperRequest>(kStartLine + suffix);
        EXPECT_EQ(request, startRequest());
        EXPECT_EQ(HelperJSONCodec::encodeLine(request), std::string(kStartLine) + "\n");
        const auto event = HelperJSONCodec::decodeLine<HelperEvent>(kProgressLine + suffix);
        EXPECT_EQ(event.progress, progressEvent().progress);
        EXPECT_EQ(HelperJSONCodec::encodeLine(event), std::string(kProgressLine) + "\n");
    }
}

TEST(HelperContract, DecodeTable) {
    struct Case {
        const char* line;
        bool ok;
    };
    // The checks after the loop pick entries 1 and 2 by index, so add new cases at the end. A null
    // is accepted for the optional scan but not for the required requestID, and the number 1 does
    // not pass for a boolean.
    const Case requests[] = {
        {R"({"protocolVersion":"1.0.0","requestID":"r","command":"capabilities","extra":1})", true},
        {R"({"protocolVersion":"1.0.0","requestID":"r","command":"capabilities","scan":null})", true},
        {R"({"protocolVersion":"2.0.0","requestID":"r","command":"cancel_scan"})", true},
        {R"({"protocolVersion":"1.0.0","requestID":null,"command":"capabilities"})", false},
        {R"({"protocolVersion":"1.0.0","command":"capabilities"})", false},
        {R"({"protocolVersion":"1.0.0","requestID":"r","command":"START_SCAN"})", false},
        {R"({"protocolVersion":"1.0.0","requestID":"r","command":"pause_scan"})", false},
        {R"({"protocolVersion":"1.0.0","requestID":"r","command":"start_scan","scan":{"rootBookmarkID":"b","mode":"full","duplicateDetection":"none","folderEquivalence":"none","includeHidden":1,"crossMounts":false}})",
         false},
        {"", false},
        {"   \n", false},
        {"[]", false},
    };
    for (const auto& c : requests) {
        if (c.ok) {
            EXPECT_NO_THROW(HelperJSONCodec::decodeLine<HelperRequest>(c.line)) << c.line;
        } else {
            EXPECT_THROW(HelperJSONCodec::decodeLine<HelperRequest>(c.line), JsonError) << c.line;
        }
    }
    // Decoding keeps a foreign protocol version as it came, so comparing versions is left to
    // whoever receives the request.
    const auto kept = HelperJSONCodec::decodeLine<HelperRequest>(requests[2].line);
    EXPECT_EQ(kept.protocolVersion, "2.0.0");
    EXPECT_FALSE(HelperJSONCodec::decodeLine<HelperRequest>(requests[1].line).scan);

    // A fractional count is refused, not truncated to 12.
    EXPECT_THROW(
        HelperJSONCodec::decodeLine<HelperEvent>(
            R"({"kind":"progress","progress":{"completed":12.5,"phase":"enumerate"},"protocolVersion":"1.0.0","requestID":"r"})"),
        JsonError);
    // This is 2^63, one more than the largest signed 64-bit integer, and must be refused rather
    // than wrap or saturate.
    EXPECT_THROW(
        HelperJSONCodec::decodeLine<HelperEvent>(
            R"({"kind":"progress","progress":{"completed":9223372036854775808,"phase":"enumerate"},"protocolVersion":"1.0.0","requestID":"r"})"),
        JsonError);
}

// JSON has no notation for NaN, so encoding throws instead of emitting a line the other side could
// not parse.
TEST(HelperContract, NonFinitePercentageYieldsNoLine) {
    HelperEvent event = progressEvent();
    event.progress->percentEstimate = std::nan("");
    EXPECT_THROW(HelperJSONCodec::encodeLine(event), JsonError);
}

TEST(HelperContract, EqualityAndHashOverAllFields) {
    HelperRequest a = startRequest();
    HelperRequest b = startRequest();
    EXPECT_EQ(std::hash<HelperRequest>{}(a), std::hash<HelperRequest>{}(b));
    // An optional that holds a value differs from an unset one whatever its text, and the hash
    // must take in this last field as well.
    b.cancellationJobID = "";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<HelperRequest>{}(a), std::hash<HelperRequest>{}(b));
}

TEST(HelperContract, ResultEventCarriesTheSnapshotWithSlashesUnescaped) {
    ScanSnapshot snapshot;
    snapshot.scanID = "scan-1";
    snapshot.rootName = "x";
    snapshot.rootPath = "/home/u/x";
    snapshot.volumeName = "disk";
    // 1700000000 seconds is 19675 whole days plus 80000 seconds, which is the 22:13:20 expected
    // below.
    snapshot.scannedAt = Timestamp{1700000000};
    const HelperEvent result{"1.0.0", "r1", "j1", HelperEventKind::result, std::nullopt, snapshot, std::nullopt};
    const std::string line = HelperJSONCodec::encodeLine(result);
    EXPECT_NE(line.find("\"rootPath\":\"/home/u/x\""), std::string::npos);
    EXPECT_NE(line.find("\"scannedAt\":\"2023-11-14T22:13:20Z\""), std::string::npos);
    // The first newline found is also the last character, so a reader splitting on newlines gets
    // the event whole.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto back = HelperJSONCodec::decodeLine<HelperEvent>(line);
    ASSERT_TRUE(back.snapshot);
    EXPECT_EQ(back.snapshot->rootPath, "/home/u/x");
    EXPECT_EQ(HelperJSONCodec::encodeLine(back), line);
}
