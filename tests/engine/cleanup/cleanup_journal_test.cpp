/*
 * Pins down the stored form of a cleanup run's journal: the strings for method and status, the
 * file name, the exact JSON text and the shape of new ids. The journal tests take a fresh value
 * from startedJournal(), change the fields they are about and pass it to encodeJournal. The text
 * is then compared directly, or read back through parseJson and CleanupExecutionJournal::fromJson
 * and compared with what went in. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_execution_status.h"
#include "engine/support/json.h"

using namespace quorvane;

namespace {

// The start time carries 0.4 s that the encoded text drops, so a journal read back equals this one
// only after startedAt is cut to the whole second. The two fields left as nullopt produce no key
// at all, while the empty entries list is still written as [].
CleanupExecutionJournal startedJournal() {
    return CleanupExecutionJournal{
        .id = "cleanup-5d0c7e1a-2b3f-4a6d-9e8c-1f2a3b4c5d6e",
        .actionID = "review-g",
        .planID = "plan-1",
        .method = CleanupExecutionMethod::moveToTrash,
        .canonicalPath = "/Users/a/keep.txt",
        .startedAt = Timestamp{1'700'000'000.4},
        .completedAt = std::nullopt,
        .status = CleanupExecutionStatus::started,
        .entries = {},
        .heldAside = std::nullopt,
    };
}

} // namespace

TEST(CleanupExecutionMethod, WireValuesTitlesAndOrder) {
    const auto all = allCleanupExecutionMethods();
    // This has to stop the test on a wrong size, because the checks below index up to all[2].
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], CleanupExecutionMethod::moveToTrash);
    EXPECT_EQ(all[1], CleanupExecutionMethod::replaceWithSymbolicLink);
    EXPECT_EQ(all[2], CleanupExecutionMethod::deletePermanently);
    EXPECT_EQ(toWire(all[0]), "move_to_trash");
    EXPECT_EQ(toWire(all[1]), "replace_with_symbolic_link");
    EXPECT_EQ(toWire(all[2]), "delete_permanently");
    EXPECT_EQ(title(all[0]), "In den Papierkorb verschieben");
    EXPECT_EQ(title(all[1]), "Durch symbolischen Link ersetzen");
    EXPECT_EQ(title(all[2]), "Endgültig löschen (ohne Papierkorb)");
    // Replacing a copy with a link counts as reversible, like the trash; of the three, permanent
    // deletion alone does not.
    EXPECT_FALSE(isIrreversible(all[0]));
    EXPECT_FALSE(isIrreversible(all[1]));
    EXPECT_TRUE(isIrreversible(all[2]));
    for (const auto method : all) {
        EXPECT_EQ(cleanupExecutionMethod(toWire(method)), method);
    }
    // Parsing is exact: another case, a hyphen for the underscore or a leading space gives
    // nullopt, not the nearest method.
    for (const char* text : {"Move_To_Trash", "move-to-trash", "MOVE_TO_TRASH", " move_to_trash", ""}) {
        EXPECT_EQ(cleanupExecutionMethod(text), std::nullopt) << text;
    }
}

TEST(CleanupExecutionStatus, WireValuesAndTitles) {
    struct Case {
        CleanupExecutionStatus status;
        const char* wire;
        const char* title;
    };
    for (const Case& c : std::vector<Case>{
             {CleanupExecutionStatus::started, "started", "gestartet"},
             {CleanupExecutionStatus::completed, "completed", "abgeschlossen"},
             {CleanupExecutionStatus::partialFailure, "partial_failure", "teilweise fehlgeschlagen"},
             {CleanupExecutionStatus::failed, "failed", "fehlgeschlagen"},
         }) {
        EXPECT_EQ(toWire(c.status), c.wire);
        EXPECT_EQ(title(c.status), c.title);
        EXPECT_EQ(cleanupExecutionStatus(c.wire), c.status);
    }
    // The enumerator's own spelling, partialFailure, is refused as well; the stored word is
    // partial_failure.
    for (const char* text : {"partial-failure", "Partial_Failure", "partialFailure", "Started", ""}) {
        EXPECT_EQ(cleanupExecutionStatus(text), std::nullopt) << text;
    }
}

// The text is compared whole, so sorted keys, two-space indentation, "\/" for a slash and the
// missing completedAt key are all part of the format. Changing any of them in the encoder fails
// here.
TEST(CleanupJournal, StartedJournalFile) {
    const CleanupExecutionJournal journal = startedJournal();
    EXPECT_EQ(journalFileName(journal), "cleanup-5d0c7e1a-2b3f-4a6d-9e8c-1f2a3b4c5d6e.json");
    EXPECT_EQ(encodeJournal(journal), R"({
  "actionID": "review-g",
  "canonicalPath": "\/Users\/a\/keep.txt",
  "entries": [],
  "id": "cleanup-5d0c7e1a-2b3f-4a6d-9e8c-1f2a3b4c5d6e",
  "method": "move_to_trash",
  "planID": "plan-1",
  "startedAt": "2023-11-14T22:13:20Z",
  "status": "started"
})");
}

TEST(CleanupJournal, FinishedJournalWithEntries) {
    CleanupExecutionJournal journal = startedJournal();
    journal.method = CleanupExecutionMethod::deletePermanently;
    // 61 seconds after the whole start second: 22:13:20 becomes 22:14:21 in the text below.
    journal.completedAt = Timestamp{1'700'000'061};
    journal.status = CleanupExecutionStatus::partialFailure;
    journal.entries = {
        {.id = "trash-t1",
         .originalPath = "/Users/a/b.txt",
         .trashedPath = std::nullopt,
         .symbolicLinkCreated = false,
         .errorMessage = std::nullopt,
         .keptOtherFileSystems = std::nullopt},
        {.id = "trash-t2",
         .originalPath = "/Users/a/c.txt",
         .trashedPath = "/Users/a/.Trash/c.txt",
         .symbolicLinkCreated = true,
         .errorMessage = "Zugriff verweigert",
         .keptOtherFileSystems = std::nullopt},
    };
    const std::string text = encodeJournal(journal);
    // An absent optional leaves its key out, but a false symbolicLinkCreated is written. That is
    // why the first entry has three keys and the second has five.
    EXPECT_EQ(text, R"({
  "actionID": "review-g",
  "canonicalPath": "\/Users\/a\/keep.txt",
  "completedAt": "2023-11-14T22:14:21Z",
  "entries": [
    {
      "id": "trash-t1",
      "originalPath": "\/Users\/a\/b.txt",
      "symbolicLinkCreated": false
    },
    {
      "errorMessage": "Zugriff verweigert",
      "id": "trash-t2",
      "originalPath": "\/Users\/a\/c.txt",
      "symbolicLinkCreated": true,
      "trashedPath": "\/Users\/a\/.Trash\/c.txt"
    }
  ],
  "id": "cleanup-5d0c7e1a-2b3f-4a6d-9e8c-1f2a3b4c5d6e",
  "method": "delete_permanently",
  "planID": "plan-1",
  "startedAt": "2023-11-14T22:13:20Z",
  "status": "partial_failure"
})");
    // The file form reads back (a JSON reader takes "\/" as "/"); dates come back in whole seconds.
    CleanupExecutionJournal expected = journal;
    // Only the start time needs cutting, since completedAt was already a whole second.
    expected.startedAt = Timestamp{1'700'000'000};
    EXPECT_EQ(CleanupExecutionJournal::fromJson(parseJson(text)), expected);
}

TEST(CleanupJournal, NamesThatAreNotUTF8StillEncode) {
    CleanupExecutionJournal journal = startedJournal();
    // A hex escape in a literal takes every hex digit that follows it. "\xFE" ends here because
    // 'n' is not one; a name going on with a letter from a to f would change the bytes.
    journal.entries = {{.id = "trash-t",
                        .originalPath = "/data/bad\xFF\xFEname",
                        .trashedPath = std::nullopt,
                        .symbolicLinkCreated = false,
                        .errorMessage = "kaputt \xC3",
                        .keptOtherFileSystems = std::nullopt}};
    std::string text;
    ASSERT_NO_THROW(text = encodeJournal(journal));
    // Each invalid byte becomes its own U+FFFD, the bytes EF BF BD, so FF FE gives two. The
    // literal is in three pieces because escapes are not processed inside a raw string.
    EXPECT_NE(text.find(R"("originalPath": "\/data\/bad)"
                        "\xEF\xBF\xBD\xEF\xBF\xBD"
                        R"(name")"),
              std::string::npos)
        << text;
    // C3 opens a two-byte sequence that never continues, so it is replaced by a single U+FFFD.
    EXPECT_NE(text.find("\"kaputt \xEF\xBF\xBD\""), std::string::npos) << text;
    // Beside the readable form, the exact bytes; reading gives the path back byte for byte.
    EXPECT_NE(text.find(R"("originalPathBytes": "\/data\/bad%FF%FEname")"), std::string::npos) << text;
    // The kept path is valid UTF-8, so its readable form is already exact and gets no second key.
    EXPECT_EQ(text.find("canonicalPathBytes"), std::string::npos) << text;
    const CleanupExecutionJournal decoded = CleanupExecutionJournal::fromJson(parseJson(text));
    EXPECT_EQ(decoded.entries.at(0).originalPath, "/data/bad\xFF\xFEname");

    // A journal written before the exact form reads with the readable text.
    Json old = parseJson(text);
    old["entries"][0].erase("originalPathBytes");
    // With the exact key gone, the result holds the six replacement bytes; the original two cannot
    // be recovered from them.
    EXPECT_EQ(CleanupExecutionJournal::fromJson(old).entries.at(0).originalPath,
              "/data/bad\xEF\xBF\xBD\xEF\xBF\xBDname");
}

TEST(CleanupJournal, AnItemHeldAsideIsNamedByteForByteAndOldJournalsLackTheKey) {
    CleanupExecutionJournal journal = startedJournal();
    journal.heldAside = HeldAsideItem{.id = "delete-t",
                                      .originalPath = "/data/bad\xFFname",
                                      .heldAsidePath = "/data/.bad\xFFname.0a1b2c3d-4e5f",
                                      .device = 2049,
                                      .inode = 1234567,
                                      .type = "file"};
    const std::string text = encodeJournal(journal);
    EXPECT_NE(text.find(R"("heldAsidePathBytes": "\/data\/.bad%FFname.0a1b2c3d-4e5f")"), std::string::npos) << text;
    // The whole record is compared, so device, inode and type must survive the round trip along
    // with both paths.
    EXPECT_EQ(CleanupExecutionJournal::fromJson(parseJson(text)).heldAside, journal.heldAside);
    // Keys stay sorted: the record follows "entries".
    EXPECT_LT(text.find("\"entries\""), text.find("\"heldAside\""));
    EXPECT_EQ(encodeJournal(startedJournal()).find("heldAside"), std::string::npos);
    // A missing heldAside reads as nullopt instead of throwing, unlike a missing "entries".
    EXPECT_EQ(CleanupExecutionJournal::fromJson(parseJson(encodeJournal(startedJournal()))).heldAside, std::nullopt);
}

TEST(CleanupJournal, DecodingRejectsUnknownWireValuesAndMissingKeys) {
    const Json good = parseJson(encodeJournal(startedJournal()));
    // The unchanged document decodes, so each throw below comes from the one change made to its
    // copy.
    EXPECT_EQ(CleanupExecutionJournal::fromJson(good).completedAt, std::nullopt);
    Json badMethod = good;
    badMethod["method"] = "Move_To_Trash";
    EXPECT_THROW(CleanupExecutionJournal::fromJson(badMethod), JsonError);
    Json badStatus = good;
    badStatus["status"] = "partial-failure";
    EXPECT_THROW(CleanupExecutionJournal::fromJson(badStatus), JsonError);
    Json noEntries = good;
    noEntries.erase("entries");
    EXPECT_THROW(CleanupExecutionJournal::fromJson(noEntries), JsonError);
}

TEST(CleanupJournal, EqualityAndHashCoverEveryField) {
    CleanupExecutionJournal base = startedJournal();
    base.entries = {{.id = "trash-t",
                     .originalPath = "/a",
                     .trashedPath = std::nullopt,
                     .symbolicLinkCreated = false,
                     .errorMessage = std::nullopt,
                     .keptOtherFileSystems = std::nullopt}};
    // Each variant differs from the base in one field only, so a field left out of the comparison
    // makes exactly its own variant equal to the base.
    std::vector<CleanupExecutionJournal> variants(8, base);
    variants[0].planID = "plan-2";
    variants[1].method = CleanupExecutionMethod::replaceWithSymbolicLink;
    // Same moment as the start, yet unequal to the base: a value that is set differs from one that
    // is absent.
    variants[2].completedAt = base.startedAt;
    variants[3].status = CleanupExecutionStatus::failed;
    variants[4].entries[0].trashedPath = "";
    variants[5].entries[0].errorMessage = "";
    variants[6].heldAside = HeldAsideItem{
        .id = "trash-t", .originalPath = "/a", .heldAsidePath = "/.a.1", .device = 0, .inode = 0, .type = std::nullopt};
    variants[7].entries[0].keptOtherFileSystems = 1;
    std::unordered_set<CleanupExecutionJournal> distinct{base};
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base);
        distinct.insert(variant);
    }
    // Eight variants and the base make nine; two journals taken for equal would lower the count.
    EXPECT_EQ(distinct.size(), variants.size() + 1);
}

TEST(CleanupJournal, NewIDsAreLowerCaseUUIDs) {
    const std::string a = newCleanupJournalID();
    const std::string b = newCleanupJournalID();
    EXPECT_NE(a, b);
    // The prefix "cleanup-" has 8 characters and a UUID in text form 36. Stopping on another
    // length keeps the fixed positions below meaningful.
    ASSERT_EQ(a.size(), 8u + 36u);
    EXPECT_EQ(a.substr(0, 8), "cleanup-");
    for (std::size_t i = 8; i < a.size(); ++i) {
        const char c = a[i];
        // A UUID has hyphens at offsets 8, 13, 18 and 23; the prefix shifts each by 8.
        const bool hyphen = i == 16 || i == 21 || i == 26 || i == 31;
        EXPECT_TRUE(hyphen ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
    }
}
