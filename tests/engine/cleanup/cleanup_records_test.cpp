/*
 * Pins down the fixed texts and value behaviour of the types around a prepared cleanup: the wire
 * names of the verification kinds, the JSON form, equality and hash of a plan, and the German
 * messages of two error types. The plan tests each start from a fresh samplePlan(), change copies
 * of it or of its JSON, and expect a round trip, a JsonError or an inequality. The paths are
 * sample text, and no file is created for them. The tests share no state that changes, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_verification_kind.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/support/json.h"

using namespace quorvane;

namespace {

// The two operations differ only in id and path, which is enough for a swap to be noticed. The
// time 1'700'000'123 is 2023-11-14T22:15:23Z, the text the JSON tests expect.
PreparedCleanupPlan samplePlan() {
    return PreparedCleanupPlan{
        .id = "plan-0f8e2a44-9c1b-4d7e-8a36-5b2c1d0e9f7a",
        .actionID = "review-group-1",
        .preparedAt = Timestamp{1'700'000'123},
        .verificationKind = CleanupVerificationKind::exactFile,
        .canonicalTargetID = "target-a",
        .canonicalPath = "/home/u/keep.bin",
        .verificationFingerprint = "sha256:" + std::string(64, 'a'),
        .operations =
            {
                {.id = "trash-target-b", .originalPath = "/home/u/b.bin", .logicalBytes = 4096, .affectedItems = 1},
                {.id = "trash-target-c", .originalPath = "/home/u/c.bin", .logicalBytes = 4096, .affectedItems = 1},
            },
    };
}

} // namespace

TEST(CleanupVerificationKind, OnlyTheThreeWireValuesMakeAKind) {
    EXPECT_EQ(cleanupVerificationKind("exact_file"), CleanupVerificationKind::exactFile);
    EXPECT_EQ(cleanupVerificationKind("exact_directory"), CleanupVerificationKind::exactDirectory);
    EXPECT_EQ(cleanupVerificationKind("reclaimable_directory"), CleanupVerificationKind::reclaimableDirectory);
    // Matching is exact: another case, a trailing space or an empty text gives no kind instead of
    // the nearest one.
    for (const char* text : {"probable_file", "advisory", "", "Exact_File", "exact_file "}) {
        EXPECT_EQ(cleanupVerificationKind(text), std::nullopt) << text;
    }
    // Goes the other way round, so a wire name changed in toWire alone is caught too.
    for (const auto kind : {CleanupVerificationKind::exactFile, CleanupVerificationKind::exactDirectory,
                            CleanupVerificationKind::reclaimableDirectory}) {
        EXPECT_EQ(cleanupVerificationKind(toWire(kind)), kind);
    }
}

TEST(PreparedCleanupPlan, JsonHasExactlyTheEightSortedKeysAndRoundTrips) {
    const PreparedCleanupPlan plan = samplePlan();
    const std::string text = dumpCompact(plan.toJson());
    // Compared as text, not as parsed JSON, so that key order, spacing and number form are fixed
    // as well. Capitals sort before small letters, but here the order is settled by the first
    // differing letter, as in canonicalPath before canonicalTargetID.
    EXPECT_EQ(
        text,
        "{\"actionID\":\"review-group-1\",\"canonicalPath\":\"/home/u/keep.bin\",\"canonicalTargetID\":\"target-a\","
        "\"id\":\"plan-0f8e2a44-9c1b-4d7e-8a36-5b2c1d0e9f7a\",\"operations\":["
        "{\"affectedItems\":1,\"id\":\"trash-target-b\",\"logicalBytes\":4096,\"originalPath\":\"/home/u/b.bin\"},"
        "{\"affectedItems\":1,\"id\":\"trash-target-c\",\"logicalBytes\":4096,\"originalPath\":\"/home/u/c.bin\"}],"
        "\"preparedAt\":\"2023-11-14T22:15:23Z\",\"verificationFingerprint\":\"sha256:" +
            std::string(64, 'a') + "\",\"verificationKind\":\"exact_file\"}");
    const auto decoded = PreparedCleanupPlan::fromJson(parseJson(text));
    EXPECT_EQ(decoded, plan);
    // Equal plans must hash alike, or an unordered_set could hold the same plan twice.
    EXPECT_EQ(std::hash<PreparedCleanupPlan>{}(decoded), std::hash<PreparedCleanupPlan>{}(plan));
}

TEST(PreparedCleanupPlan, SubSecondTimesAreWrittenInWholeSeconds) {
    PreparedCleanupPlan plan = samplePlan();
    // Three quarters of a second tell cutting off from rounding: rounding would give 22:15:24.
    plan.preparedAt = Timestamp{1'700'000'123.75};
    EXPECT_EQ(plan.toJson()["preparedAt"], "2023-11-14T22:15:23Z");
}

TEST(PreparedCleanupPlan, DecodingRequiresEveryKeyAndIgnoresUnknownOnes) {
    const Json good = samplePlan().toJson();
    for (const char* key : {"id", "actionID", "preparedAt", "verificationKind", "canonicalTargetID", "canonicalPath",
                            "verificationFingerprint", "operations"}) {
        // A fresh copy each time, so exactly one key is missing and the error can only come from
        // that one.
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(PreparedCleanupPlan::fromJson(missing), JsonError) << key;
    }
    for (const char* key : {"id", "originalPath", "logicalBytes", "affectedItems"}) {
        Json missing = good;
        // The same rule holds one level down: a single incomplete operation makes the whole plan
        // undecodable.
        missing["operations"][0].erase(key);
        EXPECT_THROW(PreparedCleanupPlan::fromJson(missing), JsonError) << key;
    }

    Json extra = good;
    extra["riskNote"] = "ignored";
    // Placed in the second operation, so unknown keys are tried inside the list as well as at the
    // top.
    extra["operations"][1]["note"] = 7;
    const auto decoded = PreparedCleanupPlan::fromJson(extra);
    EXPECT_EQ(decoded, samplePlan());
    // Unknown keys are dropped in decoding, so they do not come back when the plan is written
    // again.
    EXPECT_EQ(decoded.toJson(), good);

    struct Bad {
        const char* what;
        Json json;
    };
    // Every case starts as a complete, valid plan; the assignments below spoil one value each and
    // rely on this order.
    std::vector<Bad> bad = {{"probable kind", good}, {"null text", good},         {"fractional size", good},
                            {"boolean items", good}, {"operations object", good}, {"date with fraction", good}};
    bad[0].json["verificationKind"] = "probable_file";
    bad[1].json["canonicalPath"] = nullptr;
    bad[2].json["operations"][0]["logicalBytes"] = 1.5;
    // A boolean must not pass as the number 1.
    bad[3].json["operations"][0]["affectedItems"] = true;
    bad[4].json["operations"] = Json::object();
    // Whole seconds are the only form the writer produces, and the decoder refuses a fraction
    // instead of cutting it off.
    bad[5].json["preparedAt"] = "2023-11-14T22:15:23.5Z";
    for (const Bad& b : bad) {
        EXPECT_THROW(PreparedCleanupPlan::fromJson(b.json), JsonError) << b.what;
    }
}

TEST(PreparedCleanupPlan, EveryFieldAndTheOperationOrderCount) {
    const PreparedCleanupPlan base = samplePlan();
    // Nine copies with one change each: seven for the plain fields, one for the order of the
    // operations and one for a value inside an operation.
    std::vector<PreparedCleanupPlan> variants(9, base);
    variants[0].id = "plan-other";
    variants[1].actionID = "review-group-2";
    variants[2].preparedAt = Timestamp{1'700'000'124};
    variants[3].verificationKind = CleanupVerificationKind::exactDirectory;
    variants[4].canonicalTargetID = "target-b";
    variants[5].canonicalPath = "/home/u/b.bin";
    variants[6].verificationFingerprint = "scan-verified:review-group-1";
    std::swap(variants[7].operations[0], variants[7].operations[1]);
    variants[8].operations[1].logicalBytes = 4097;
    // Begins with the base plan, so the final size of ten shows that the variants also differ from
    // one another and not just from the base.
    std::unordered_set<PreparedCleanupPlan> distinct{base};
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        distinct.insert(variant);
    }
    EXPECT_EQ(distinct.size(), variants.size() + 1);

    // Canonically equivalent texts are equal and hash alike: "é" precomposed and decomposed.
    PreparedCleanupPlan composed = base;
    PreparedCleanupPlan decomposed = base;
    // One code point, U+00E9, in two bytes; the text below spells the same letter as "e" followed
    // by the combining accent U+0301.
    composed.canonicalPath = "/home/u/caf\xC3\xA9";
    decomposed.canonicalPath = "/home/u/cafe\xCC\x81";
    EXPECT_EQ(composed, decomposed);
    // The hash has to treat the two spellings as equality does; hashing the raw bytes would break
    // the rule that equal values hash alike.
    EXPECT_EQ(std::hash<PreparedCleanupPlan>{}(composed), std::hash<PreparedCleanupPlan>{}(decomposed));
}

TEST(CleanupPlanPreparationError, TextsWithAndWithoutPayload) {
    using Kind = CleanupPlanPreparationError::Kind;
    struct Case {
        Kind kind;
        const char* expected;
    };
    // For these kinds the path follows the fixed sentence after a colon, and path() also returns
    // it by itself.
    const std::vector<Case> withPath = {
        {Kind::pathUnavailable, "Das Ziel ist nicht mehr verfügbar: ~/Fotos/a.jpg"},
        {Kind::targetIsNotDirectory, "Das Ziel ist kein regulärer Ordner mehr: ~/Fotos/a.jpg"},
        {Kind::targetIsNotFile, "Das Ziel ist keine reguläre Datei mehr: ~/Fotos/a.jpg"},
    };
    for (const Case& c : withPath) {
        const CleanupPlanPreparationError error(c.kind, "~/Fotos/a.jpg");
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(error.what(), c.expected);
        EXPECT_EQ(error.path(), "~/Fotos/a.jpg");
    }
    // These kinds are made without a path, so their text is complete as it stands and path() is
    // empty.
    const std::vector<Case> plain = {
        {Kind::insufficientTargets, "Mindestens zwei geprüfte Ordnerkopien sind erforderlich."},
        {Kind::missingKeeper, "Bitte die beizubehaltende Kopie auswählen."},
        {Kind::duplicateTarget, "Der Plan enthält dasselbe Dateisystemziel mehrfach."},
        {Kind::targetsChanged, "Die Ziele wurden seit dem Scan verändert oder sind nicht mehr byte-identisch. Vor der "
                               "Vorbereitung dieser Aktion bitte neu scannen."},
        {Kind::notIdentical, "Die byte-genaue Prüfung zeigt: Diese Dateien sind trotz gleicher Größe und Stichproben "
                             "NICHT identisch. Sie werden nicht bereinigt — die Schnellprüfung hat hier nur eine "
                             "Ähnlichkeit gefunden."},
        {Kind::notExecutable,
         "Dieser Hinweis lässt sich nicht automatisch ausführen — er zeigt nur, wo sich ein Blick lohnt."},
    };
    for (const Case& c : plain) {
        const CleanupPlanPreparationError error(c.kind);
        EXPECT_STREQ(error.what(), c.expected);
        EXPECT_EQ(error.path(), std::nullopt);
        EXPECT_EQ(error.kind(), c.kind);
    }
    // A path holding "%@" or "%d" is put in as it stands.
    EXPECT_STREQ(CleanupPlanPreparationError(Kind::pathUnavailable, "/x/100%@%d").what(),
                 "Das Ziel ist nicht mehr verfügbar: /x/100%@%d");
}

TEST(CleanupExecutionError, TextsWithAndWithoutPayload) {
    // The detail is appended unchanged after the fixed sentence, so the cause given by the system
    // stays readable in the message.
    const auto unavailable = CleanupExecutionError::journalUnavailable("open '/j': Permission denied");
    EXPECT_EQ(unavailable.kind(), CleanupExecutionError::Kind::journalUnavailable);
    EXPECT_STREQ(unavailable.what(),
                 "Das Bereinigungsprotokoll konnte nicht geschrieben werden: open '/j': Permission denied");
    // Takes no detail: the whole text is fixed.
    const auto changed = CleanupExecutionError::planChanged();
    EXPECT_EQ(changed.kind(), CleanupExecutionError::Kind::planChanged);
    EXPECT_STREQ(changed.what(), "Der vorbereitete Plan ist veraltet. Bitte vor der Ausführung erneut prüfen.");
}
