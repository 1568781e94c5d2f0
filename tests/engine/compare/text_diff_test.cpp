/*
 * Writes pairs of small files into a temporary tree, compares them with TextDiff::compare and
 * checks what comes back. A finished comparison is flattened to one string per line by describe,
 * while failureOf turns a thrown failure into its kind, so both outcomes can be compared with
 * plain values. The tests go from line matching and numbering through the line cap to files that
 * are refused for their size, encoding or file type. The last ones cover the guess whether a path
 * is text, which needs no comparison, and the texts and wire names of the enums.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/compare/text_diff.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

using namespace quorvane;

namespace {

using Kind = TextDiff::Line::Kind;

// One line per diff line: "<id> <sign><left>,<right> <text>" with "-" for an absent number.
std::vector<std::string> describe(const TextDiff::Result& result) {
    std::vector<std::string> out;
    for (const TextDiff::Line& line : result.lines) {
        const char sign = line.kind == Kind::unchanged ? '=' : line.kind == Kind::removed ? '-' : '+';
        const auto number = [](std::optional<int> n) { return n ? std::to_string(*n) : std::string("-"); };
        out.push_back(std::to_string(line.id) + " " + sign + number(line.leftNumber) + "," + number(line.rightNumber) +
                      " " + line.text);
    }
    return out;
}

// The comparison's result is dropped; an empty optional means that compare returned normally. An
// empty optional equals no kind, so an expected failure that is never thrown fails the check.
// Exceptions of another type pass through to the test framework.
std::optional<TextDiff::Failure::Kind> failureOf(const std::string& left, const std::string& right) {
    try {
        TextDiff::compare(left, right);
    } catch (const TextDiff::Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// `count` lines "line <i>", each ended by a line feed.
std::string numberedLines(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += "line " + std::to_string(i) + "\n";
    }
    return out;
}

} // namespace

TEST(TextDiff, LinesAndNumbers) {
    test::TempTree tree;
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"changed line", "A\nB\n", "A\nC\n", {"0 =1,1 A", "1 -2,- B", "2 +-,2 C"}},
        {"both empty", "", "", {}},
        {"empty against three", "", "x\ny\nz", {"0 +-,1 x", "1 +-,2 y", "2 +-,3 z"}},
        {"three against empty", "x\ny\n", "", {"0 -1,- x", "1 -2,- y"}},
        {"final line feed", "A\n", "A", {"0 =1,1 A"}},
        // Only one trailing empty line is dropped.
        {"two trailing line feeds", "A\n\n", "A\n", {"0 =1,1 A", "1 -2,- "}},
        // CR LF leaves an empty line between its two characters.
        {"CR LF", "A\r\nB\r\n", "A\nB\n", {"0 =1,1 A", "1 -2,- ", "2 =3,2 B", "3 -4,- "}},
        // Canonically equivalent lines are equal; the left text is shown.
        {"NFD equals NFC", "Cafe\xCC\x81\nx\n", "Caf\xC3\xA9\nx\n", {"0 =1,1 Cafe\xCC\x81", "1 =2,2 x"}},
        {"every separator",
         "A\xE2\x80\xA8"
         "B\xE2\x80\xA9"
         "C\xC2\x85"
         "D\vE\fF\rG",
         "A\nB\nC\nD\nE\nF\nG",
         {"0 =1,1 A", "1 =2,2 B", "2 =3,3 C", "3 =4,4 D", "4 =5,5 E", "5 =6,6 F", "6 =7,7 G"}},
        // Within a changed block every removal comes before the additions.
        {"changed block",
         "A\nB\nC\nD\n",
         "A\nX\nY\nD\n",
         {"0 =1,1 A", "1 -2,- B", "2 -3,- C", "3 +-,2 X", "4 +-,3 Y", "5 =4,4 D"}},
        // The longer common run wins over an early match: C is added before A, B are kept.
        {"moved line", "A\nB\nC\n", "C\nA\nB\n", {"0 +-,1 C", "1 =1,2 A", "2 =2,3 B", "3 -3,- C"}},
        {"repeated lines", "x\nx\ny\n", "x\ny\ny\n", {"0 =1,1 x", "1 -2,- x", "2 =3,2 y", "3 +-,3 y"}},
    };
    // Gives each case its own pair of files, left0 and right0, then left1 and right1, so no case
    // overwrites another's input.
    int index = 0;
    for (const Case& c : cases) {
        const std::string left = tree.write("left" + std::to_string(index), c.left);
        const std::string right = tree.write("right" + std::to_string(index), c.right);
        ++index;
        const TextDiff::Result result = TextDiff::compare(left, right);
        EXPECT_EQ(describe(result), c.expected) << c.name;
        // The totals are counted again from the lines themselves, so the result's two counters
        // must agree with its own list.
        int added = 0;
        int removed = 0;
        for (const auto& line : result.lines) {
            added += line.kind == Kind::added ? 1 : 0;
            removed += line.kind == Kind::removed ? 1 : 0;
        }
        EXPECT_EQ(result.addedCount, added) << c.name;
        EXPECT_EQ(result.removedCount, removed) << c.name;
        EXPECT_FALSE(result.wasTruncated) << c.name;
    }
}

TEST(TextDiff, LineCap) {
    test::TempTree tree;
    const std::string lines4000 = tree.write("4000.txt", numberedLines(4000));
    const std::string lines4001 = tree.write("4001.txt", numberedLines(4001));
    const std::string small = tree.write("small.txt", "line 1\nline 2\n");

    // 4,000 lines and a final line feed: not cut.
    const TextDiff::Result whole = TextDiff::compare(lines4000, lines4000);
    EXPECT_FALSE(whole.wasTruncated);
    // Stops the test here if the size is wrong, because back() on an empty vector is undefined.
    ASSERT_EQ(whole.lines.size(), 4000u);
    EXPECT_EQ(whole.lines.back().text, "line 4000");

    // One line more: the first 4,000 are compared, on either side.
    const TextDiff::Result cut = TextDiff::compare(lines4001, lines4000);
    EXPECT_TRUE(cut.wasTruncated);
    EXPECT_EQ(cut.lines.size(), 4000u);
    EXPECT_EQ(cut.addedCount + cut.removedCount, 0);
    const TextDiff::Result rightCut = TextDiff::compare(small, lines4001);
    EXPECT_TRUE(rightCut.wasTruncated);
    // The two lines of the small file match the first two on the right, which leaves 4,000 - 2 =
    // 3,998 additions.
    EXPECT_EQ(rightCut.addedCount, 3998);
    EXPECT_EQ(rightCut.lines.back().rightNumber, 4000);

    // A 4,001st line that is empty still counts; a file of nothing but separators is cut as well.
    const std::string emptyExtra = tree.write("empty-extra.txt", numberedLines(4000) + "\n");
    EXPECT_TRUE(TextDiff::compare(emptyExtra, small).wasTruncated);
    const std::string separators = tree.write("separators.txt", std::string(100000, '\n'));
    const TextDiff::Result blank = TextDiff::compare(separators, small);
    EXPECT_TRUE(blank.wasTruncated);
    // The 4,000 lines kept are all empty and the small file has no empty line, so nothing matches
    // and each of them is a removal.
    EXPECT_EQ(blank.removedCount, 4000);
}

TEST(TextDiff, RefusedFiles) {
    test::TempTree tree;
    using F = TextDiff::Failure::Kind;
    // 2,048 lines of 1,023 letters and a line feed: exactly 2 MiB.
    std::string twoMiB;
    for (int i = 0; i < 2048; ++i) {
        twoMiB += std::string(1023, static_cast<char>('a' + i % 26)) + "\n";
    }
    // Pins the boundary itself: 2,048 * 1,024 = 2,097,152 bytes. If the loop is changed, the test
    // stops here instead of checking some other size.
    ASSERT_EQ(twoMiB.size(), 2097152u);
    const std::string limit = tree.write("limit.txt", twoMiB);
    // One byte over the limit.
    const std::string above = tree.write("above.txt", twoMiB + "x");
    const std::string text = tree.write("text.txt", "fine\n");
    // The explicit length 6 is needed because a string built from the bare literal would end at
    // the zero byte and hold only "a\nb".
    const std::string nul = tree.write("nul.txt", std::string("a\nb\0c\n", 6));
    // In UTF-8 the byte E9 opens a three-byte sequence, but a line feed follows instead of a
    // continuation byte.
    const std::string latin1 = tree.write("latin1.txt", "caf\xE9\n");
    // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
    const std::string surrogate = tree.write("surrogate.txt", "a\xED\xA0\x80z\n");
    // C0 AF is a two-byte spelling of "/", which fits in one byte; UTF-8 forbids such longer
    // forms.
    const std::string overlong = tree.write("overlong.txt", "a\xC0\xAF\n");
    // The file ends after two bytes of a three-byte sequence.
    const std::string cutOff = tree.write("cut.txt", "ab\xE2\x80");
    // Only the path is formed and no file is written; a missing file is expected to fail as
    // notText as well.
    const std::string missing = tree.path("missing.txt");

    const TextDiff::Result atLimit = TextDiff::compare(limit, limit);
    // A file of exactly the limit is accepted, and its 2,048 lines stay below the line cap, so all
    // of them appear.
    EXPECT_EQ(atLimit.lines.size(), 2048u);
    EXPECT_EQ(failureOf(above, text), F::tooLarge);
    EXPECT_EQ(failureOf(text, above), F::tooLarge);
    for (const std::string& bad : {nul, latin1, surrogate, overlong, cutOff, missing}) {
        EXPECT_EQ(failureOf(bad, text), F::notText) << bad;
        EXPECT_EQ(failureOf(text, bad), F::notText) << bad;
    }
    // Both files failing: the left file's failure is the one reported.
    EXPECT_EQ(failureOf(above, nul), F::tooLarge);
    // The left file has to be judged completely before the right one. Checking both sizes first
    // would report tooLarge here and in the next line.
    EXPECT_EQ(failureOf(nul, above), F::notText);
    EXPECT_EQ(failureOf(missing, above), F::notText);
}

// Mode 0 forbids opening a file but not asking for its size, which only needs search permission on
// the folders above it. The checks run as an unprivileged user because root may open files
// whatever their mode.
TEST(TextDiff, SizeIsCheckedBeforeTheFileIsOpened) {
    test::TempTree tree;
    const std::string big = tree.write("big.txt", std::string(3 * 1048576, 'a'));
    const std::string small = tree.write("small.txt", "a\n");
    const std::string text = tree.write("text.txt", "a\n");
    tree.chmod("big.txt", 0);
    tree.chmod("small.txt", 0);
    tree.chmod("", 0755); // the unprivileged user must reach the files
    test::runAsUnprivilegedUser([&] {
        // The file has 3 MiB against a limit of 2 MiB. It cannot be opened, so tooLarge can only
        // come from its metadata.
        EXPECT_EQ(failureOf(big, text), TextDiff::Failure::Kind::tooLarge);
        // The counterpart: the size is fine, so the open is tried, and its failure is reported as
        // notText.
        EXPECT_EQ(failureOf(small, text), TextDiff::Failure::Kind::notText);
    });
}

// A FIFO with no writer would block an ordinary open forever; a hang here ends in the test timeout.
TEST(TextDiff, WhatIsNoRegularFileIsNotTextAndNeverWaitedOn) {
    test::TempTree tree;
    const std::string text = tree.write("text.txt", "a\n");
    // The names with a text extension show that compare does not go by the name. The link is
    // refused although its target is a readable text file, and /dev/zero would deliver bytes
    // without end.
    const std::vector<std::string> paths = {
        tree.fifo("pipe.txt"), tree.fifo("pipe"), tree.mkdir("folder.txt"), tree.symlink("link.txt", "text.txt"),
        "/dev/zero",
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(failureOf(path, text), TextDiff::Failure::Kind::notText) << path;
        EXPECT_EQ(failureOf(text, path), TextDiff::Failure::Kind::notText) << path;
    }
    // Neither name has an extension, so the answer depends on the content, and reading it would
    // block on the pipe.
    EXPECT_FALSE(TextDiff::isProbablyText(tree.path("pipe")));
    EXPECT_FALSE(TextDiff::isProbablyText("/dev/zero"));
}

TEST(TextDiff, IsProbablyText) {
    test::TempTree tree;
    struct Case {
        const char* name;
        std::string content;
        bool expected;
    };
    // The names are also the file names in the tree, so they must differ. Extensions match in
    // either case, and an unlisted one such as .bin gives false even for plain text. Names without
    // an extension are judged by content: empty or with an early zero byte is false. A zero at
    // offset 1,023 is the last byte looked at, one at offset 1,024 is past it.
    const std::vector<Case> cases = {
        {"notes.txt", "hello", true},
        {"NOTES.TXT", "hello", true},
        {"Main.Swift", "let x = 1", true},
        {".gitignore", "build/", true},
        // The extension alone decides: a zero byte does not matter here.
        {"zero.json", std::string("{\0}", 3), true},
        {"empty.md", "", true},
        {"data.bin", "plain text", false},
        {"photo.jpg", "plain text", false},
        {"README", "plain text", true},
        {"EMPTY", "", false},
        {"BINARY", std::string("ab\0cd", 5), false},
        // Only the first 1,024 bytes are looked at.
        {"LATE-ZERO", std::string(1024, 'a') + std::string(1, '\0'), true},
        {"EDGE-ZERO", std::string(1023, 'a') + std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextDiff::isProbablyText(tree.write(c.name, c.content)), c.expected) << c.name;
    }
    // Without an extension there is nothing to judge, so the answer is false; with .txt the file
    // need not even exist.
    EXPECT_FALSE(TextDiff::isProbablyText(tree.path("MISSING")));
    EXPECT_TRUE(TextDiff::isProbablyText(tree.path("missing.txt")));
}

TEST(TextDiff, FailuresAndKinds) {
    const TextDiff::Failure notText(TextDiff::Failure::Kind::notText);
    const TextDiff::Failure tooLarge(TextDiff::Failure::Kind::tooLarge);
    EXPECT_STREQ(notText.what(), "Diese Datei ist kein lesbarer Text — der Zeilenvergleich entfällt.");
    EXPECT_STREQ(tooLarge.what(), "Die Datei ist für den Zeilenvergleich zu groß.");
    // Two failures are equal when their kinds are, even as separate objects.
    EXPECT_EQ(notText, TextDiff::Failure(TextDiff::Failure::Kind::notText));
    EXPECT_FALSE(notText == tooLarge);
    // Bound by reference, so the object stays a Failure and the message is read through the base
    // class.
    const Error& base = tooLarge;
    EXPECT_EQ(base.description(), "Die Datei ist für den Zeilenvergleich zu groß.");
    std::unordered_set<TextDiff::Failure::Kind> kinds{notText.kind(), tooLarge.kind()};
    EXPECT_EQ(kinds.size(), 2u);

    for (const auto& [kind, wire] : {std::pair{Kind::unchanged, "unchanged"}, std::pair{Kind::removed, "removed"},
                                     std::pair{Kind::added, "added"}}) {
        EXPECT_EQ(TextDiff::toWire(kind), wire);
        // The start value may equal one of the kinds, so the return value is checked besides the
        // decoded one.
        Kind decoded{};
        EXPECT_TRUE(TextDiff::fromWire(wire, decoded));
        EXPECT_EQ(decoded, kind);
    }
    // Wire texts are case-sensitive, and a refused text leaves the output as it was.
    Kind untouched = Kind::added;
    EXPECT_FALSE(TextDiff::fromWire("Added", untouched));
    EXPECT_EQ(untouched, Kind::added);
}
