#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/qv_strings.h"

namespace quorvane::app {
namespace {

namespace fs = std::filesystem;

struct KeyUse {
    std::string key;
    std::string file;
    bool plural = false;
};

// Every lookup in the application's sources whose key is a literal: QVStrings::text/format/plural
// and the cleanup sheets' count helpers, which hand their key to QVStrings::plural.
std::vector<KeyUse> keyUsesIn(const fs::path& sources) {
    static const std::regex call(
        R"re((QVStrings::(text|format|plural)|countedText|groupedCountText)\(\s*"((?:[^"\\]|\\.)*)")re");
    std::vector<KeyUse> uses;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
            const std::string function = (*it)[1];
            const bool plural = function != "QVStrings::text" && function != "QVStrings::format";
            uses.push_back({(*it)[3], fs::relative(entry.path(), sources).string(), plural});
        }
    }
    return uses;
}

// A key written as an identifier ("files.size.summary"), not as the German text it stands for.
bool isIdentifierKey(const std::string& key) {
    static const std::regex identifier(R"([a-z0-9_]+(\.[a-z0-9_]+)+)");
    return std::regex_match(key, identifier);
}

// The number of placeholders a form fills ("%%" is none).
int placeholderCount(const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] == '%') {
            ++i;
            continue;
        }
        ++count;
    }
    return count;
}

// Identifier keys say nothing to a reader of the table, so each one the application looks up must
// stand in it; a German key is its own text. A plural key needs both its forms, and the two forms
// must take the same arguments.
TEST(ShippedStringTable, HoldsEveryIdentifierKeyTheApplicationLooksUp) {
    const fs::path tableFile = QV_SHIPPED_STRING_TABLE;
    std::string error;
    const auto table = QVStrings::StringTable::load(tableFile.string(), &error);
    ASSERT_TRUE(table) << error;
    const fs::path sources = tableFile.parent_path().parent_path() / "src" / "app";
    ASSERT_TRUE(fs::is_directory(sources)) << sources;

    const std::vector<KeyUse> uses = keyUsesIn(sources);
    std::set<std::string> identifierKeys;
    std::set<std::string> pluralKeys;
    for (const KeyUse& use : uses) {
        if (!isIdentifierKey(use.key)) continue;
        (use.plural ? pluralKeys : identifierKeys).insert(use.key);
        const std::vector<std::string> needed = use.plural
                                                    ? std::vector<std::string>{use.key + ".one", use.key + ".other"}
                                                    : std::vector<std::string>{use.key};
        for (const std::string& key : needed) {
            EXPECT_NE(table->find("de", key), nullptr) << "\"" << key << "\" (used in " << use.file << ")";
        }
        if (use.plural) {
            const std::string* one = table->find("de", use.key + ".one");
            const std::string* other = table->find("de", use.key + ".other");
            if (one && other) {
                EXPECT_EQ(placeholderCount(*one), placeholderCount(*other)) << use.key;
            }
        }
    }
    // The scan itself works: the sources hold dozens of such keys, and the count helpers are found.
    EXPECT_GE(identifierKeys.size(), 40u);
    EXPECT_GE(pluralKeys.size(), 10u);
    EXPECT_TRUE(pluralKeys.contains("groups.progress"));
}

TEST(ShippedStringTable, KeyScanSeesEveryLookupForm) {
    EXPECT_TRUE(isIdentifierKey("files.size.summary"));
    EXPECT_TRUE(isIdentifierKey("a.b"));
    for (const char* german : {"Ordner wählen", "Symlink", "%@: %@", "Erneut prüfen.", "files"}) {
        EXPECT_FALSE(isIdentifierKey(german)) << german;
    }
    EXPECT_EQ(placeholderCount("%2$@ von %1$@ Gruppen"), 2);
    EXPECT_EQ(placeholderCount("%@ %% erfasst"), 1);
    EXPECT_EQ(placeholderCount("%lld Aktionen"), 1);
}

} // namespace
} // namespace quorvane::app
