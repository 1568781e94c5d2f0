// The shape a journal file's text must have before a document is built from it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/journal_shape.h"
#include "engine/support/json.h"

namespace quorvane {
namespace {

CleanupJournalEntry entry(std::string id, std::string path, std::optional<std::string> error = std::nullopt) {
    return CleanupJournalEntry{.id = std::move(id),
                               .originalPath = std::move(path),
                               .trashedPath = std::nullopt,
                               .symbolicLinkCreated = false,
                               .errorMessage = std::move(error)};
}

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
    JournalShape whole(static_cast<std::int64_t>(text.size()));
    whole.feed(text);
    JournalShape bytewise(static_cast<std::int64_t>(text.size()));
    for (const char c : text) {
        bytewise.feed(std::string_view(&c, 1));
    }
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
    std::vector<CleanupJournalEntry> shortest(10'000, entry("", ""));
    std::vector<CleanupJournalEntry> ordinary;
    for (int i = 0; i < 200; ++i) {
        ordinary.push_back(entry("t" + std::to_string(i), "/home/a/[" + std::to_string(i) + "]\\\"{",
                                 i == 199 ? std::optional<std::string>("Fehler: }]") : std::nullopt));
    }
    const std::vector<CleanupExecutionJournal> journals{journal({}, false), journal({}, true), journal(ordinary, true),
                                                        journal(shortest, false)};
    for (const CleanupExecutionJournal& value : journals) {
        SCOPED_TRACE(value.entries.size());
        EXPECT_TRUE(passes(encodeJournal(value)));
        const std::string compact = dumpCompact(value.toJson());
        EXPECT_TRUE(passes(compact));
        // Read back as the decoder reads it: the shape let through what the journal is.
        EXPECT_EQ(CleanupExecutionJournal::fromJson(parseJson(compact)), value);
    }
}

TEST(JournalShape, AStructureNoJournalHasFails) {
    const std::string head = R"({"id":"cleanup-1","entries":)";
    struct Case {
        const char* what;
        std::string text;
        bool passes;
    };
    const std::vector<Case> cases{
        {"brackets only", std::string(4096, '['), false},
        {"nested empty arrays", std::string(2048, '[') + std::string(2048, ']'), false},
        {"an array at the top", "[" + encodeJournal(journal({}, false)) + "]", false},
        {"a text at the top", R"("cleanup")", false},
        {"two objects", encodeJournal(journal({}, false)) + "{}", false},
        {"four levels", head + R"([{"a":[]}]})", true},
        {"five levels", head + R"([{"a":[[]]}]})", false},
        {"five levels of objects", R"({"a":{"b":{"c":{"d":{}}}}})", false},
        {"16 members", "{" + repeated(R"("k":0,)", 15) + R"("k":0})", true},
        {"17 members", "{" + repeated(R"("k":0,)", 16) + R"("k":0})", false},
        // 1,000 zeros: more elements than 56-byte entries fit in the file.
        {"an array of tiny values", head + "[" + repeated("0,", 999) + "0]}", false},
        {"as many values padded to entry size", head + "[" + repeated("0" + std::string(55, ' ') + ",", 999) + "0]}",
         true},
        // Objects of 8 tiny members, each in an entry's room: more values than a journal's densest part.
        {"dense members", head + "[" + repeated(R"({"a":0,"b":0,"c":0,"d":0,"e":0,"f":0,"g":0,"h":0},)", 300) + "{}]}",
         false},
        // Not JSON, but no structure beyond a journal's: the parser refuses it.
        {"a truncated journal", encodeJournal(journal({}, true)).substr(0, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(passes(c.text), c.passes);
    }
}

// Once failed, it stays failed, and it fails on the byte that shows it: a planted file is read no
// further than that.
TEST(JournalShape, FailsAtTheByteThatShowsItAndStaysFailed) {
    JournalShape shape(std::int64_t{64} << 20);
    EXPECT_TRUE(shape.feed(R"({"entries":[[[)"));
    EXPECT_FALSE(shape.feed("["));
    EXPECT_TRUE(shape.failed());
    EXPECT_FALSE(shape.feed("]]]]]}"));
    EXPECT_FALSE(shape.passed());

    JournalShape truncated(100);
    EXPECT_TRUE(truncated.feed(R"({"id":"x)"));
    EXPECT_FALSE(truncated.failed());
    EXPECT_FALSE(truncated.passed()); // an open text and object: left to the parser to refuse
}

} // namespace
} // namespace quorvane
