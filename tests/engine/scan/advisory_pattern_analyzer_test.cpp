#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scan/advisory_pattern_analyzer.h"

using namespace quorvane;
using namespace quorvane::AdvisoryPatternAnalyzer;

namespace {

constexpr double day = 86400;
const Timestamp now{1'800'000'000};

FileFacts file(std::string parent, std::string name, std::int64_t allocated,
               std::optional<double> ageSeconds = std::nullopt) {
    FileFacts f;
    f.path = parent + "/" + name;
    f.parentPath = std::move(parent);
    f.name = std::move(name);
    f.logicalBytes = allocated;
    f.allocatedBytes = allocated;
    if (ageSeconds) {
        f.modifiedAt = Timestamp{now.secondsSince1970 - *ageSeconds};
    }
    return f;
}

std::vector<std::string> names(const std::vector<FileFacts>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) {
        out.push_back(f.name);
    }
    return out;
}

} // namespace

TEST(AdvisoryVersionBaseName, Table) {
    struct Case {
        const char* name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Report (1).pdf", "report.pdf"},
        {"Report copy 2.pdf", "report.pdf"},
        {"Report Kopie.pdf", "report.pdf"},
        {"Report-V3.pdf", "report.pdf"},
        {"Report_final.pdf", "report.pdf"},
        {"Report final2.pdf", "report.pdf"},
        {"Report.pdf", std::nullopt},
        // Suffixes come off one after another; the extension is lower-cased.
        {"Report V2 final (1).PDF", "report.pdf"},
        // Long numbers are taken three digits at a time.
        {"Budget 2024.xlsx", "budget.xlsx"},
        {"IMG_1234.JPG", "img.jpg"},
        // No separator is needed before a suffix, but at least three characters must remain.
        {"Gestalt.pdf", "gest.pdf"},
        {"Renew.txt", std::nullopt},
        {"ab (1).txt", std::nullopt},
        {"abc (1).txt", "abc.txt"},
        {"Notes (2)", "notes"},
        // Four digits in parentheses are no copy number, and ")" is no bare number.
        {"Report (1234).pdf", std::nullopt},
        // Copy words take exactly one blank before their number.
        {"Bericht KOPIE.docx", "bericht.docx"},
        {"Bericht copy  2.docx", "bericht.docx"},
        // A run of separators goes with the suffix; white space around the rest is trimmed.
        {"Plan -_ v12.key", "plan.key"},
        {"Report\t(1).pdf", "report.pdf"},
        {"Report (1) .pdf", "report.pdf"},
        // Decimal digits of any script; Kelvin sign folds to "k".
        {"Bericht (\xD9\xA1).pdf", "bericht.pdf"},
        {"Report \xE2\x84\xAA"
         "opie.pdf",
         "report.pdf"},
        // Three user-perceived characters, not code points: "éé" (decomposed) is only two.
        {"e\xCC\x81"
         "e\xCC\x81 (1).txt",
         std::nullopt},
        {"e\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81 (1).txt",
         "e\xCC\x81"
         "e\xCC\x81"
         "e\xCC\x81.txt"},
        // A leading dot starts no extension; a line break is not trimmed and blocks the suffix.
        {".hidden (1)", ".hidden"},
        {"Report (1)\n.pdf", std::nullopt},
        // Stray bytes of a name that is not UTF-8 do no harm.
        {"Rep\xFF"
         "ort (1).pdf",
         "rep\xEF\xBF\xBD"
         "ort.pdf"},
        {"", std::nullopt},
        {"(1)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionBaseName(c.name), c.expected) << c.name;
    }
}

// Every word a suffix may end with, in capitals, still comes off; a name whose last character can
// end no suffix keeps its name.
TEST(AdvisoryVersionBaseName, EveryLastLetterOfASuffix) {
    for (const char* word : {"KOPIE", "COPY", "FINAL", "FERTIG", "NEU", "NEW", "OLD", "ALT", "ENTWURF", "DRAFT"}) {
        EXPECT_EQ(versionBaseName(std::string("Plan ") + word + ".txt"), std::optional<std::string>("plan.txt"))
            << word;
    }
    for (const char* name : {"Plan finaly.txt", "Plan (1]", "Plan v2a", "Plan 1\xC3\xA9", "Plan 1x", "Plan alt!"}) {
        EXPECT_EQ(versionBaseName(name), std::nullopt) << name;
    }
}

TEST(AdvisoryNamePattern, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"IMG_0001.JPG", "img_#.jpg"},
        {"log 2024-05-01 10.txt", "log #-#-# #.txt"},
        {"\xC2\xBD cup.txt", "# cup.txt"},        // vulgar fraction one half
        {"x\xC2\xB2\xC2\xB3y", "x#y"},            // superscript digits
        {"\xD9\xA0\xD9\xA1-\xE2\x85\xAB", "#-#"}, // Arabic-Indic digits, Roman numeral
        {"1\xE2\x83\xA3 A", "# a"},               // keycap: one character
        {"ABC", "abc"},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(namePattern(name), expected) << name;
    }
}

TEST(AdvisoryVersionChains, GroupsByFolderAndBaseNameAndOrdersByAge) {
    const std::vector<FileFacts> in = {
        file("/d", "Report.pdf", 1000, 1 * day), // no suffix: never in a chain
        file("/d", "Report (2).pdf", 300, 2 * day),        file("/d", "REPORT (1).PDF", 200, 3 * day),
        file("/d", "Report final.pdf", 100, std::nullopt), // no date: oldest
        file("/e", "Report (1).pdf", 999, 1 * day),        // other folder, other chain
        file("/e", "Report (2).pdf", 999, 2 * day),
    };
    const auto chains = versionChains(in, 3, 0);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].baseName, "report.pdf");
    EXPECT_EQ(chains[0].parentPath, "/d");
    EXPECT_EQ(names(chains[0].files),
              (std::vector<std::string>{"Report final.pdf", "REPORT (1).PDF", "Report (2).pdf"}));
    EXPECT_EQ(chains[0].supersededBytes(), 300);

    const auto two = versionChains(in, 2, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].parentPath, "/e"); // 999 superseded before 300
    EXPECT_EQ(two[0].supersededBytes(), 999);
}

TEST(AdvisoryVersionChains, ThresholdsAndTies) {
    const std::vector<FileFacts> in = {
        file("/a", "xxx (1).txt", 50), file("/a", "xxx (2).txt", 50), file("/a", "xxx (3).txt", 7),
        file("/b", "yyy (1).txt", 50), file("/b", "yyy (2).txt", 50), file("/b", "yyy (3).txt", 9),
    };
    // Without dates the input order stands: the last file is the newest.
    auto chains = versionChains(in, 3, 100);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].parentPath, "/a"); // equal superseded bytes keep the input order
    EXPECT_EQ(chains[0].files.back().name, "xxx (3).txt");
    EXPECT_TRUE(versionChains(in, 3, 101).empty());
    EXPECT_TRUE(versionChains(in, 4, 0).empty());

    // A single file becomes a chain with 0 superseded bytes when the caller allows it.
    const auto single = versionChains({file("/c", "zzz (1).txt", 5)}, 1, 0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].supersededBytes(), 0);
    EXPECT_TRUE(versionChains({}, 1, 0).empty());
}

TEST(AdvisoryVersionChains, CanonicallyEquivalentNamesShareAChain) {
    const std::vector<FileFacts> in = {
        file("/d", "Caf\xC3\xA9 (1).txt", 10, 2 * day),  // precomposed
        file("/d", "Cafe\xCC\x81 (2).txt", 10, 1 * day), // decomposed
    };
    const auto chains = versionChains(in, 2, 0);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].files.size(), 2u);
}

TEST(AdvisoryAgedInstallers, SuffixesAgeAndSize) {
    const double year = 365 * day;
    const std::vector<FileFacts> in = {
        file("/d", "Setup.DMG", 300, year + 1),       file("/d", "Tool.app.zip", 500, year + 1),
        file("/d", "archive.zip", 900, year + 1),     file("/d", "Setup.dmg.part", 900, year + 1),
        file("/d", "exact.iso", 900, year), // exactly the threshold: not older
        file("/d", "undated.pkg", 900, std::nullopt), file("/d", "small.msi", 199, year + 1),
        file("/d", "other.exe", 300, 2 * year),       file("/d", "dmg", 900, year + 1), // no suffix, just the word
    };
    const auto aged = agedInstallers(in, now, year, 200);
    // Largest first; equal sizes keep the input order.
    EXPECT_EQ(names(aged), (std::vector<std::string>{"Tool.app.zip", "Setup.DMG", "other.exe"}));
}

TEST(AdvisorySeriesFolders, ShareSampleAndCounts) {
    auto sample = [](const std::string& folder, int matching, int total) {
        std::vector<FileFacts> files;
        for (int i = 0; i < total; ++i) {
            files.push_back(i < matching ? file(folder, "frame_" + std::to_string(i) + ".png", 1)
                                         : file(folder, "other" + std::string(1, static_cast<char>('a' + i)), 1));
        }
        return files;
    };
    std::vector<FileFacts> in;
    for (auto part : {sample("/seven", 7, 8), sample("/six", 6, 8), sample("/missing", 8, 8), sample("/few", 7, 7),
                      sample("/small", 8, 8), sample("/big", 8, 8)}) {
        in.insert(in.end(), part.begin(), part.end());
    }
    const std::unordered_map<std::string, std::int64_t> counts = {
        {"/seven", 500}, {"/six", 500}, {"/few", 900}, {"/small", 499}, {"/big", 2000}};
    const auto folders = seriesFolders(in, counts, 500, 0.8, 8);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].parentPath, "/big");
    EXPECT_EQ(folders[0].sampledCount, 2000);
    EXPECT_DOUBLE_EQ(folders[0].sampleShare, 1.0);
    EXPECT_EQ(folders[1].parentPath, "/seven");
    EXPECT_EQ(folders[1].pattern, "frame_#.png");
    EXPECT_DOUBLE_EQ(folders[1].sampleShare, 0.875);
    EXPECT_EQ(folders[1].sampledCount, 500);
}

TEST(AdvisorySeriesFolders, TieGoesToThePatternMetFirst) {
    std::vector<FileFacts> in;
    for (int i = 0; i < 4; ++i) {
        in.push_back(file("/t", "b" + std::to_string(i), 1));
        in.push_back(file("/t", "a" + std::to_string(i), 1));
    }
    const auto folders = seriesFolders(in, {{"/t", 8}}, 0, 0.5, 1);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].pattern, "b#");
    EXPECT_DOUBLE_EQ(folders[0].sampleShare, 0.5);
}
