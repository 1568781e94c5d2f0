// The shape a journal file's text must have before a document is built from it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/journal_shape.h"
#include "engine/support/json.h"

namespace quorvane {
namespace {

// Fills each field of a valid entry except the three a test varies: nothing trashed, no link
// created, nothing kept on other file systems. Designated initializers must follow the declaration
// order of the struct, so a reordered field has to be moved here too.
CleanupJournalEntry entry(std::string id, std::string path, std::optional<std::string> error = std::nullopt) {
    return CleanupJournalEntry{.id = std::move(id),
                               .originalPath = std::move(path),
                               .trashedPath = std::nullopt,
                               .symbolicLinkCreated = false,
                               .errorMessage = std::move(error),
                               .keptOtherFileSystems = std::nullopt};
}

// Builds a journal of a run still under way: status started and no end time. The canonical path
// holds an unbalanced quote, brace and bracket, so a shape that counted brackets inside texts
// would never find its way back to the top level.
CleanupExecutionJournal journal(std::vector<CleanupJournalEntry> entries, bool heldAside) {
    CleanupExecutionJournal value{.id = "cleanup-00000000-0000-4000-8000-000000000001",
                                  .actionID = "dups",
                                  .planID = "plan",
                                  .method = CleanupExecutionMethod::deletePermanently,
                                  .canonicalPath = "/home/a/kept \"{[",
                                  .startedAt = Timestamp{1'700'000'000},
                                  .completedAt = std::nullopt,
                                  .status = CleanupExecutionStatus::started,
                                  .entries = std::move(entries),
                                  .heldAside = std::nullopt};
    if (heldAside) {
        // The hex escape ends at the first bracket, since that is no hex digit. The byte 0xff
        // never occurs in valid UTF-8, so this path also tests how a name that is not plain text
        // is written and read back. The six closing brackets would close too much if they were
        // counted.
        value.heldAside = HeldAsideItem{.id = "t1",
                                        .originalPath = "/home/a/b\xff]]]]]]",
                                        .heldAsidePath = "/home/a/.b.0123abcd-4567",
                                        .device = 0,
                                        .inode = 0,
                                        .type = "file"};
    }
    return value;
}

// Fed whole and fed one byte at a time, the text gives the same answer.
bool passes(const std::string& text) {
    // The size given here is the file's size, from which the shape derives how many entries it
    // allows. Both instances get the same size, so they can differ only in how the text is cut
    // into pieces.
    JournalShape whole(static_cast<std::int64_t>(text.size()));
    whole.feed(text);
    JournalShape bytewise(static_cast<std::int64_t>(text.size()));
    for (const char c : text) {
        // The view covers one loop variable that is gone after this pass, so the shape has to
        // carry everything it needs from one call to the next in its own state. The result of feed
        // is dropped here because a failure sticks and shows in passed() at the end.
        bytewise.feed(std::string_view(&c, 1));
    }
    // EXPECT is needed rather than ASSERT, because an ASSERT returns without a value and this
    // function returns a bool. The excerpt keeps a failure message short for texts of megabytes.
    EXPECT_EQ(whole.passed(), bytewise.passed()) << text.substr(0, 200);
    return whole.passed();
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Every journal the executor writes passes, and so does the densest form the decoder takes (no
// spaces, the shortest entries): brackets, quotes and backslashes inside texts count for nothing.
TEST(JournalShape, EveryJournalPassesWrittenAsTheExecutorWritesOrWithoutSpaces) {
    // Ten thousand entries with the same id: the shape does not ask for distinct ids, only for the
    // form of each entry.
    std::vector<CleanupJournalEntry> shortest(10'000, entry("x", "/"));
    std::vector<CleanupJournalEntry> ordinary;
    for (int i = 0; i < 200; ++i) {
        // Each path holds a backslash followed by a quote. In JSON both are escaped, giving three
        // backslashes and a quote, so a reader that takes a quote after any backslash as escaped,
        // or never does, loses track of where the text ends. Only entry 199 has an error text, so
        // entries with and without one occur in the same array.
        ordinary.push_back(entry("t" + std::to_string(i), "/home/a/[" + std::to_string(i) + "]\\\"{",
                                 i == 199 ? std::optional<std::string>("Fehler: }]") : std::nullopt));
    }
    ordinary[5].keptOtherFileSystems = 2; // a folder removed around what another file system holds
    const std::vector<CleanupExecutionJournal> journals{journal({}, false), journal({}, true), journal(ordinary, true),
                                                        journal(shortest, false)};
    for (const CleanupExecutionJournal& value : journals) {
        SCOPED_TRACE(value.entries.size());
        EXPECT_TRUE(passes(encodeJournal(value)));
        // The compact form packs the most entries into the fewest bytes, which brings the text
        // closest to the entry bound derived from its size.
        const std::string compact = dumpCompact(value.toJson());
        EXPECT_TRUE(passes(compact));
        // Read back as the decoder reads it: the shape let through what the journal is.
        EXPECT_EQ(CleanupExecutionJournal::fromJson(parseJson(compact)), value);
    }
}

// A journal in its densest form around one changed piece: `entries`, `heldAside` and the journal's
// own keys are spliced in as given.
std::string compactJournal(const std::string& entries = "[]", const std::string& heldAside = "",
                           const std::string& more = "") {
    // The defaults give the eight keys a journal must have and no optional one, so a case that
    // removes or spoils a single piece fails for that piece alone.
    std::string text = R"({"id":"cleanup-1","actionID":"a","planID":"p","method":"delete_permanently",)"
                       R"("canonicalPath":"/k","startedAt":"2023-11-14T22:13:20Z","status":"started","entries":)" +
                       entries;
    // An empty argument leaves the key out altogether, while the text null writes the key with a
    // null value. Both forms pass, and the tests tell them apart.
    if (!heldAside.empty()) {
        text += R"(,"heldAside":)" + heldAside;
    }
    // Whatever is passed as `more` lands directly before the closing brace, so it must bring its
    // own leading comma.
    return text + more + "}";
}

// It uses true because that is one byte shorter than false, and one character each for id and path
// because empty ones are refused. This comes to 56 bytes.
const std::string kShortestEntry = R"({"id":"x","originalPath":"/","symbolicLinkCreated":true})";
// The device is negative and the inode is 2^53 + 1, the first whole number a double cannot hold,
// so both must pass as plain 64-bit integers. The key type is absent, which shows that it is
// optional.
const std::string kHeldAside =
    R"({"id":"t1","originalPath":"/a/b","heldAsidePath":"/a/.b.0123abcd-4567","device":-12,"inode":9007199254740993})";

TEST(JournalShape, OnlyAJournalsKeysAndValuesPass) {
    struct Case {
        const char* what;
        std::string text;
        bool passes;
    };
    // Most rejected texts differ from a valid journal in one place. The length cases sit on both
    // sides of a limit: 4096 escaped slashes take 8192 bytes and pass, while 6 * 65536 + 1 =
    // 393217 letters fail. Where a case replaces three characters at the first quoted a, it hits
    // the value of actionID, because the key itself continues after its first letter.
    const std::vector<Case> cases{
        {"the densest journal", compactJournal(), true},
        {"with an item held aside", compactJournal("[]", kHeldAside), true},
        {"with the shortest entries", compactJournal("[" + kShortestEntry + "," + kShortestEntry + "]"), true},
        {"optional keys as null", compactJournal("[]", "null", R"(,"completedAt":null,"canonicalPathBytes":null)"),
         true},
        {"an entry with every key",
         compactJournal(R"([{"id":"t","originalPath":"/x","originalPathBytes":"%FF","trashedPath":"/t",)"
                        R"("trashedPathBytes":"%FF","symbolicLinkCreated":false,"errorMessage":"}]"}])"),
         true},
        {"white space between every token",
         " {\n \"id\" : \"x\" ,\t\"actionID\":\"a\",\r\"planID\":\"p\","
         "\"method\":\"m\",\"canonicalPath\":\"/k\",\"startedAt\":\"s\","
         "\"status\":\"started\",\"entries\" : [ ] } \n",
         true},
        // Other files, however well-formed.
        {"an object of other keys", R"({"entries":[],"status":"started","a":0})", false},
        {"a journal's keys with wrong values", R"({"entries":"nope","status":42})", false},
        {"16 one-letter members padded", "{" + repeated(R"("k":0,)", 15) + R"("k":0)" + std::string(4096, ' ') + "}",
         false},
        {"an empty object", "{}", false},
        {"a key missing", compactJournal().substr(0, compactJournal().find(R"("status")")) + R"("entries":[]})", false},
        {"an entry's key missing", compactJournal(R"([{"id":"x","originalPath":"/"}])"), false},
        {"a held item's key missing", compactJournal("[]", R"({"id":"t1","originalPath":"/a/b","device":1,"inode":2})"),
         false},
        {"a key twice", compactJournal("[]", "", R"(,"status":"failed")"), false},
        {"a key of the entry in the journal", compactJournal("[]", "", R"(,"symbolicLinkCreated":true)"), false},
        {"a key of the journal in an entry",
         compactJournal(R"([{"id":"x","originalPath":"/","symbolicLinkCreated":true,"status":"x"}])"), false},
        {"an escaped key", compactJournal("[]", "", R"(,"completed\u0041t":"x")"), false},
        {"a key longer than any", compactJournal("[]", "", R"(,")" + std::string(4096, 'k') + R"(":"x")"), false},
        {"an array under another key", compactJournal("[]", "", R"(,"completedAt":[])"), false},
        {"an object under another key", compactJournal("[]", "", R"(,"completedAt":{})"), false},
        {"an element that is no entry", compactJournal("[0]"), false},
        {"an array in the entries", compactJournal("[[]]"), false},
        {"a text for a flag", compactJournal(R"([{"id":"x","originalPath":"/","symbolicLinkCreated":"true"}])"), false},
        {"a number for a text", compactJournal("[]", "", R"(,"completedAt":0)"), false},
        {"a null where a text is required", compactJournal().replace(compactJournal().find(R"("a")"), 3, "null"),
         false},
        {"a fraction for an inode",
         compactJournal("[]", R"({"id":"t","originalPath":"/a","heldAsidePath":"/b",)"
                              R"("device":1,"inode":1.5})"),
         false},
        {"an exponent for a device",
         compactJournal("[]", R"({"id":"t","originalPath":"/a","heldAsidePath":"/b",)"
                              R"("device":1e3,"inode":1})"),
         false},
        {"a number longer than 64 bits",
         compactJournal("[]", R"({"id":"t","originalPath":"/a","heldAsidePath":"/b",)"
                              R"("device":1,"inode":)" +
                                  std::string(4096, '9') + "}"),
         false},
        {"a misspelt literal", compactJournal(R"([{"id":"x","originalPath":"/","symbolicLinkCreated":truth}])"), false},
        // What a run never writes.
        {"an entry without an id", compactJournal(R"([{"id":"","originalPath":"/a","symbolicLinkCreated":true}])"),
         false},
        {"an entry without a path", compactJournal(R"([{"id":"x","originalPath":"","symbolicLinkCreated":true}])"),
         false},
        {"a path longer than a path can be",
         compactJournal(R"([{"id":"x","originalPath":")" + std::string((std::size_t{6} << 16) + 1, 'a') +
                        R"(","symbolicLinkCreated":true}])"),
         false},
        {"a path as long as a path can be written",
         compactJournal(R"([{"id":"x","originalPath":")" + repeated("\\/", 4096) + R"(","symbolicLinkCreated":true}])"),
         true},
        {"an error text of 64 MiB in the making",
         compactJournal(R"([{"id":"x","originalPath":"/","symbolicLinkCreated":true,"errorMessage":")" +
                        std::string(std::size_t{2} << 20, 'e') + R"("}])"),
         false},
        {"an action id of a page",
         compactJournal().replace(compactJournal().find(R"("a")"), 3, "\"" + std::string(2000, 'a') + "\""), false},
        // Around the journal.
        {"brackets only", std::string(4096, '['), false},
        {"an array at the top", "[" + compactJournal() + "]", false},
        {"a text at the top", R"("cleanup")", false},
        {"two objects", compactJournal() + "{}", false},
        {"something after it", compactJournal() + "0", false},
        {"a truncated journal", compactJournal("[]", kHeldAside).substr(0, 100), false},
        {"a trailing comma", compactJournal().insert(compactJournal().size() - 1, ","), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call is the helper above, which feeds the text both ways; the member of the same
        // name is the expected answer.
        EXPECT_EQ(passes(c.text), c.passes) << c.text.substr(0, 300);
    }
}

// The entries are bounded by what the file can hold: one per shortest entry's bytes. A text read
// past the file's size (a file growing while it is read) with more entries than that fails.
TEST(JournalShape, NoMoreEntriesThanTheFileCanHold) {
    for (const std::size_t bound : {std::size_t{1}, std::size_t{4}, std::size_t{100}}) {
        SCOPED_TRACE(bound);
        // The size is an exact multiple, so the allowed count is exactly `bound`. For 4, four
        // entries pass and the fifth is refused.
        const auto fileSize = static_cast<std::int64_t>(bound * JournalShape::kShortestEntryBytes);
        const auto withEntries = [](std::size_t count) {
            std::string entries = "[";
            for (std::size_t i = 0; i < count; ++i) {
                // The comma goes before every entry but the first, since a trailing one would fail
                // the text for another reason than the count.
                entries += (i == 0 ? "" : ",") + kShortestEntry;
            }
            return compactJournal(entries + "]");
        };
        JournalShape atBound(fileSize);
        // A true result only says that nothing is wrong so far; passed() also requires that the
        // journal has been closed.
        EXPECT_TRUE(atBound.feed(withEntries(bound)));
        EXPECT_TRUE(atBound.passed());
        JournalShape pastBound(fileSize);
        EXPECT_FALSE(pastBound.feed(withEntries(bound + 1)));
        EXPECT_FALSE(pastBound.passed());
    }
    // A file too small for any entry holds none.
    JournalShape tiny(static_cast<std::int64_t>(JournalShape::kShortestEntryBytes - 1));
    // One byte less than the shortest entry must round down to zero entries, so even a single one
    // is refused.
    EXPECT_FALSE(tiny.feed(compactJournal("[" + kShortestEntry + "]")));
    // However large the file, no more entries than a plan can give.
    JournalShape huge(std::int64_t{1} << 40);
    // The first entry is already in place, so the loop starts at 1 and ends with exactly
    // kMaximumEntries. The array stays open, which lets the same string serve the check at the
    // maximum and the one past it.
    std::string entries = "[" + kShortestEntry;
    entries.reserve((JournalShape::kMaximumEntries + 2) * JournalShape::kShortestEntryBytes);
    for (std::size_t i = 1; i < JournalShape::kMaximumEntries; ++i) {
        entries += "," + kShortestEntry;
    }
    EXPECT_TRUE(huge.feed(compactJournal(entries + "]")));
    EXPECT_TRUE(huge.passed());
    // A fresh shape is needed, because one that has read a whole journal refuses anything but
    // white space after it.
    JournalShape past(std::int64_t{1} << 40);
    EXPECT_FALSE(past.feed(compactJournal(entries + "," + kShortestEntry + "]")));
}

// Only a journal of a run cut short with an item held aside needs settling: one with an end time,
// a final status or no item held aside does not, whatever else it holds.
TEST(JournalShape, TellsWhetherTheJournalMayHoldAnItemAside) {
    // The status must be passed with its own quotes, since the nine characters replaced include
    // them. The closing quote in the search also keeps it from matching the key startedAt, which
    // comes earlier in the text.
    const auto withStatus = [](const std::string& status) {
        std::string text = compactJournal("[]", kHeldAside);
        return text.replace(text.find(R"("started")"), 9, status);
    };
    struct Case {
        const char* what;
        std::string text;
        bool mayHold;
        bool unfinished;
    };
    // An item may be held aside only if the run is unfinished and the held item is not null. An
    // end time of null counts as none. The status is compared as written, so one spelt with an
    // escape does not count as started.
    const std::vector<Case> cases{
        {"started, an item held aside", compactJournal("[]", kHeldAside), true, true},
        {"with an end time", compactJournal("[]", kHeldAside, R"(,"completedAt":"2023-11-14T22:14:00Z")"), false,
         false},
        {"with an end time of null", compactJournal("[]", kHeldAside, R"(,"completedAt":null)"), true, true},
        {"no item held aside", compactJournal(), false, true},
        {"a held item of null", compactJournal("[]", "null"), false, true},
        {"a final status", withStatus(R"("failed")"), false, false},
        {"a status spelt with an escape", withStatus(R"("st\u0061rted")"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JournalShape shape(static_cast<std::int64_t>(c.text.size()));
        // Feeding single bytes makes the shape gather keys and the status across calls, the harder
        // way to get these two answers right.
        for (const char ch : c.text) {
            shape.feed(std::string_view(&ch, 1));
        }
        // The two answers are checked only for a text that passed as a whole, so a broken case
        // stops the test here.
        ASSERT_TRUE(shape.passed());
        EXPECT_EQ(shape.mayHoldAnItemAside(), c.mayHold);
        EXPECT_EQ(shape.isUnfinished(), c.unfinished);
    }
}

// Once failed, it stays failed, and it fails on the byte that shows it: a planted file is read no
// further than that.
TEST(JournalShape, FailsAtTheByteThatShowsItAndStaysFailed) {
    // The size is 64 MiB, ample for these few bytes, so the entry bound plays no part in the
    // failures below.
    JournalShape shape(std::int64_t{64} << 20);
    EXPECT_TRUE(shape.feed(R"({"entries":)"));
    // The two literals join into one text of two brackets. The first opens the entries, the second
    // is an element that is no object and fails.
    EXPECT_FALSE(shape.feed("["
                            "["));
    EXPECT_TRUE(shape.failed());
    // These bytes would balance the brackets, yet the earlier failure must stand.
    EXPECT_FALSE(shape.feed("]]}"));
    EXPECT_FALSE(shape.passed());

    // A foreign key fails at its closing quote, a long one once it is longer than any key.
    JournalShape foreign(std::int64_t{64} << 20);
    // One letter may still grow into a key, so nothing fails until the quote ends it.
    EXPECT_TRUE(foreign.feed(R"({"k)"));
    EXPECT_FALSE(foreign.feed(R"(")"));
    JournalShape longKey(std::int64_t{64} << 20);
    // Twenty bytes of a key are still accepted; the twenty-first fails without waiting for a
    // closing quote, so a key of any length is not read to its end.
    EXPECT_TRUE(longKey.feed(R"({")" + std::string(20, 'k')));
    EXPECT_FALSE(longKey.feed("k"));

    JournalShape truncated(100);
    // A text that merely stops early is neither failed nor passed, so a caller at the end of a
    // file has to ask passed() and not rely on failed().
    EXPECT_TRUE(truncated.feed(R"({"id":"x)"));
    EXPECT_FALSE(truncated.failed());
    EXPECT_FALSE(truncated.passed()); // an open text and object: no journal yet
}

} // namespace
} // namespace quorvane
