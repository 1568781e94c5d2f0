/*
 * Checks how texts are looked up in JSON tables keyed by language, with the German section as
 * fallback and the caller's own text as the last resort. Tables are written into a temporary tree,
 * loaded from there, and then either asked directly or put in force through a TableScope, whose
 * lifetime decides which table the lookup functions see. A LanguageScope sets the user's language
 * for one test or one pass of a loop. Where no TableScope is alive, the lookups reach the
 * program's own table.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/text/qv_strings.h"
#include "support/language_scope.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

using test::LanguageScope;

// The gtest ASSERT macros need a void function, so a failed load is recorded with ADD_FAILURE and
// the loader's reason. The test then goes on with a table that holds nothing.
QVStrings::StringTable tableFrom(test::TempTree& tree, const std::string& json) {
    const std::string path = tree.write("Localizable.json", json);
    std::string error;
    auto table = QVStrings::StringTable::load(path, &error);
    if (!table) {
        ADD_FAILURE() << error;
        return {};
    }
    return *table;
}

} // namespace

TEST(StringTable, GermanOnlyTableServesEveryLanguage) {
    test::TempTree tree;
    QVStrings::TableScope scope{
        tableFrom(tree, R"({"de": {"k.greeting": "Grüß dich, %@", "Ein Text.": "Ein anderer Text."}})")};
    for (const char* lang : {"de_DE.UTF-8", "en_US.UTF-8", "fr_FR", "C", "POSIX"}) {
        LanguageScope language(lang);
        // The %@ is filled in after the lookup: the table's "Grüß dich, %@" replaces the given
        // template, then "Welt" goes into it.
        EXPECT_EQ(QVStrings::format("k.greeting", "Hallo %@", {"Welt"}), "Grüß dich, Welt") << lang;
        EXPECT_EQ(QVStrings::value("Ein Text."), "Ein anderer Text.") << lang;
        EXPECT_EQ(QVStrings::text("k.missing", "Vorgabe"), "Vorgabe") << lang;
        EXPECT_EQ(QVStrings::value("Fehlt."), "Fehlt.") << lang;
    }
}

TEST(StringTable, UsersLanguageBeforeGerman) {
    test::TempTree tree;
    const auto table = tableFrom(tree, R"({"en": {"both": "English"},
                                           "de": {"both": "Deutsch", "german": "Nur deutsch"}})");
    struct Case {
        const char* language;
        const char* key;
        const char* expected; // null: not in the table
    };
    // "fr" has no section and "" names no language, so both end at German; "en" has a section but
    // lacks "german", so the fallback works per key and not per section.
    const std::vector<Case> cases = {
        {"en", "both", "English"}, {"en", "german", "Nur deutsch"}, {"de", "both", "Deutsch"},
        {"fr", "both", "Deutsch"}, {"", "both", "Deutsch"},         {"en", "neither", nullptr},
    };
    for (const auto& c : cases) {
        const std::string* found = table.find(c.language, c.key);
        if (c.expected) {
            // Must be fatal, because the next line dereferences the pointer.
            ASSERT_NE(found, nullptr) << c.language << "/" << c.key;
            EXPECT_EQ(*found, c.expected) << c.language << "/" << c.key;
        } else {
            EXPECT_EQ(found, nullptr) << c.language << "/" << c.key;
        }
    }
    EXPECT_EQ(QVStrings::StringTable().find("de", "both"), nullptr);
}

TEST(StringTable, BadFilesAreRefusedWithTheReason) {
    test::TempTree tree;
    struct Case {
        const char* contents; // null: no file at all
        const char* reason;
    };
    const std::vector<Case> cases = {
        {nullptr, "cannot be read"},
        {"{\"de\": {\"a\": \"b\"", "not valid JSON"},
        {"[\"de\"]", "not an object of languages"},
        {"{\"de\": \"Text\"}", "language \"de\" is not an object of texts"},
        {"{\"de\": {\"a\": 1}}", "the entry \"a\" of \"de\" is not a text"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "table" + std::to_string(n++) + ".json";
        // Each case gets a file name of its own; for the null case the path is only composed, so
        // nothing exists there.
        const std::string path = c.contents ? tree.write(name, c.contents) : tree.path(name);
        std::string error;
        EXPECT_FALSE(QVStrings::StringTable::load(path, &error).has_value()) << c.reason;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // An object without languages is a valid table, only an empty one.
    EXPECT_TRUE(QVStrings::StringTable::load(tree.write("empty.json", "{}")).has_value());
}

TEST(StringTable, ScopeRecordsLookupsAndNests) {
    LanguageScope language("de_DE.UTF-8");
    test::TempTree tree;
    QVStrings::TableScope outer{tableFrom(tree, R"({"de": {"k": "äußere Tabelle"}})")};
    {
        // An empty inner table hides the outer one completely: "k" yields the fallback although
        // the outer table has it.
        QVStrings::TableScope inner{QVStrings::StringTable()};
        EXPECT_EQ(QVStrings::text("k", "Vorgabe"), "Vorgabe");
        EXPECT_EQ(QVStrings::value("Ein Text."), "Ein Text.");
        EXPECT_EQ(QVStrings::format("f", "%@ Stück", {3}), "3 Stück");
        EXPECT_EQ(QVStrings::text("ohne"), "ohne");
        // Fatal, because the loop below indexes the lookups by position.
        ASSERT_EQ(inner.lookups().size(), 4u);
        // Misses are recorded too, in call order. A call with only one text records it as both key
        // and fallback, and format records the template with its %@, not "3 Stück".
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"k", "Vorgabe"}, {"Ein Text.", "Ein Text."}, {"f", "%@ Stück"}, {"ohne", "ohne"}};
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(inner.lookups()[i].key, expected[i].first);
            EXPECT_EQ(inner.lookups()[i].fallback, expected[i].second);
        }
    }
    EXPECT_EQ(QVStrings::text("k", "Vorgabe"), "äußere Tabelle");
    // Only the lookup just above counts; the four made under the inner scope were not passed on to
    // the outer one.
    EXPECT_EQ(outer.lookups().size(), 1u);
    // Another thread keeps the program's table and records nothing here.
    std::thread([] { EXPECT_EQ(QVStrings::text("k", "Vorgabe"), "Vorgabe"); }).join();
    EXPECT_EQ(outer.lookups().size(), 1u);
}

// The program's own table (this test program ships one with an "en" and a "de" section).
TEST(StringTable, ProgramTableFallsBackToGerman) {
    for (const char* lang : {"en_US.UTF-8", "C", "de_DE.UTF-8"}) {
        LanguageScope language(lang);
        EXPECT_EQ(QVStrings::value("Nur in der deutschen Tabelle."), "Aus der deutschen Tabelle.") << lang;
        EXPECT_EQ(QVStrings::format("test.german_only", "Nur deutsch: %@", {"x"}), "Aus der deutschen Tabelle: x")
            << lang;
    }
    // "test.greeting" is answered in English here, so the "en" section does take part and the
    // German answers above come from the fallback.
    LanguageScope english("en_US.UTF-8");
    EXPECT_EQ(QVStrings::format("test.greeting", "Hallo %@", {"Welt"}), "Hello Welt");
}
