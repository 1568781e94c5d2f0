#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/features/cleanup/cleanup_text.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"
#include "support/language_scope.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

const NumberLocale kGerman{",", "."};

QVStrings::StringTable shippedTable() {
    std::string error;
    auto table = QVStrings::StringTable::load(QV_SHIPPED_STRING_TABLE, &error);
    if (!table) {
        ADD_FAILURE() << error;
    }
    return table.value_or(QVStrings::StringTable());
}

// The shipped forms: the singular for exactly one, the plural for none, two and many; the count
// grouped, and further arguments where the form puts them.
TEST(PluralText, ShippedFormsFollowTheCount) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    QVStrings::TableScope scope(shippedTable());
    struct Case {
        const char* key;
        std::int64_t count;
        std::vector<FormatArgument> more;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"files.count", 0, {}, "0 Dateien"},
        {"files.count", 1, {}, "1 Datei"},
        {"files.count", 2, {}, "2 Dateien"},
        {"files.count", 1234567, {}, "1.234.567 Dateien"},
        {"files.count", -1, {}, "-1 Dateien"},
        {"copies.count", 1, {}, "1 Kopie"},
        {"cleanup.plan.summary", 1, {"3 MB"}, "1 Aktion · 3 MB logische oder erwartete Einsparung"},
        {"cleanup.plan.summary", 40, {"3 MB"}, "40 Aktionen · 3 MB logische oder erwartete Einsparung"},
        {"groups.progress", 1, {"0"}, "0 von 1 Gruppe"},
        {"groups.progress", 12000, {"3"}, "3 von 12.000 Gruppen"},
        {"comparison.scope.summary", 1, {"4 KB"}, "4 KB · 1 Datei"},
        {"update.highlights", 1, {"12. Jan. 2025"}, "12. Jan. 2025 · 1 Neuerung"},
    };
    for (const Case& c : cases) {
        // Forms that would betray a missing table entry: the table must answer.
        EXPECT_EQ(QVStrings::plural(c.key, c.count, "?", "?", c.more, kGerman), c.expected) << c.key << " " << c.count;
    }
}

// Without a table the given forms are used; the count helper of the plan texts keeps the count ungrouped.
TEST(PluralText, GivenFormsWithoutATableAndUngroupedPlanCounts) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    QVStrings::TableScope scope{QVStrings::StringTable()};
    EXPECT_EQ(QVStrings::plural("x.things", 1, "%@ Ding", "%@ Dinge", {}, kGerman), "1 Ding");
    EXPECT_EQ(QVStrings::plural("x.things", 0, "%@ Ding", "%@ Dinge", {}, kGerman), "0 Dinge");
    EXPECT_EQ(countedText("x.actions", 1234, "%lld Aktion", "%lld Aktionen"), "1234 Aktionen");
    EXPECT_EQ(countedText("x.actions", 1, "%lld Aktion", "%lld Aktionen"), "1 Aktion");
    ASSERT_EQ(scope.lookups().size(), 4u);
    EXPECT_EQ(scope.lookups()[0].key, "x.things.one");
    EXPECT_EQ(scope.lookups()[1].key, "x.things.other");
}

// A table's forms win over the given ones, each form looked up by itself.
TEST(PluralText, TableFormsWin) {
    quorvane::test::LanguageScope language("de_DE.UTF-8");
    quorvane::test::TempTree tree;
    const auto table = QVStrings::StringTable::load(
        tree.write("Localizable.json", R"({"de": {"x.things.one": "ein Ding", "x.things.other": "%@ Sachen"}})"));
    ASSERT_TRUE(table);
    QVStrings::TableScope scope(*table);
    EXPECT_EQ(QVStrings::plural("x.things", 1, "%@ Ding", "%@ Dinge", {}, kGerman), "ein Ding");
    EXPECT_EQ(QVStrings::plural("x.things", 2, "%@ Ding", "%@ Dinge", {}, kGerman), "2 Sachen");
}

} // namespace
} // namespace quorvane::app
