/*
 * Runs the real action builders on made-up scan data and checks the wording they produce. One
 * helper assembles a sample of actions, another flattens them into plain texts. The first test
 * builds them under an empty table, takes the recorded lookups whose fallback names a macOS term,
 * and compares these with the German entries of the shipped table. The second builds them again
 * under the shipped table in three languages and searches the finished texts. Both depend on the
 * sample reaching each builder, so the sample checks itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scan/advisory_actions.h"
#include "engine/scan/duplicate_actions.h"
#include "engine/scan/reclaimable_actions.h"
#include "engine/text/qv_strings.h"
#include "support/language_scope.h"

// The shipped string table against the texts the action builders really look up: every built-in
// text that names a macOS program or file system must have Linux wording in the table's German
// section, and with the table in place no action text names them any more.

using namespace quorvane;

namespace {

const NumberLocale englishShipped{".", ","};
constexpr double shippedYear = 365 * 86400.0;
const Timestamp shippedNow{1'800'000'000};
constexpr std::int64_t kShippedMB = 1'000'000;
constexpr std::int64_t kShippedGB = 1'000'000'000;

// A case-sensitive search for these two words; other macOS terms in a text would go unnoticed.
bool namesMacOS(const std::string& text) {
    return text.find("Finder") != std::string::npos || text.find("APFS") != std::string::npos;
}

// The placeholders of a format text as QVStrings::substitute reads them ("%@", "%1$@", "%ld",
// "%.2f"), sorted so that reordered positional arguments compare equal; "%%" is no placeholder.
std::vector<std::string> placeholders(const std::string& f) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            continue;
        }
        // The second percent sign is skipped too, or it would be read as the start of a
        // placeholder of its own.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        // From the percent sign, j runs over digits, "$", "." and "l" and stops at the conversion
        // letter. For "%2$@" it stops at "@", and the whole four characters are stored. The cast
        // is needed because isdigit is undefined for negative char values, which the bytes of
        // umlauts can be.
        std::size_t j = i + 1;
        while (j < f.size() &&
               (std::isdigit(static_cast<unsigned char>(f[j])) || f[j] == '$' || f[j] == '.' || f[j] == 'l')) {
            ++j;
        }
        // A percent sign with no conversion letter before the end of the text is left out.
        if (j < f.size()) {
            out.push_back(f.substr(i, j + 1 - i));
        }
        i = j;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the aggregate of a folder below "/r". Without a newest age the folder stays undated,
// which keeps it out of the cold-data advisories.
DirectoryAggregate folder(const std::string& path, std::int64_t allocated, std::int64_t fileCount,
                          std::int64_t coldBytes = 0, std::optional<double> newestAge = std::nullopt) {
    DirectoryAggregate a;
    a.path = path;
    const auto slash = path.rfind('/');
    a.parentPath = path.substr(0, slash);
    a.name = path.substr(slash + 1);
    // Counts slashes so that children of the root get 0: "/r/old" has two slashes and gives 0,
    // "/r/p/a" has three and gives 1.
    a.depth = static_cast<std::int64_t>(std::count(path.begin(), path.end(), '/')) - 2;
    a.kind = NodeKind::directory;
    a.logicalBytes = allocated;
    a.allocatedBytes = allocated;
    a.fileCount = fileCount;
    a.coldBytes = coldBytes;
    if (newestAge) {
        a.newestFileModifiedAt = Timestamp{shippedNow.secondsSince1970 - *newestAge};
    }
    return a;
}

// The age is given in seconds before the fixed present, so the result does not depend on the real
// clock.
FileDraft draft(const std::string& parent, const std::string& name, std::int64_t bytes, double age) {
    FileDraft f;
    f.path = parent + "/" + name;
    f.parentPath = parent;
    f.name = name;
    f.depth = 1;
    f.kind = NodeKind::file;
    f.category = FileCategory::other;
    f.logicalBytes = bytes;
    f.allocatedBytes = bytes;
    f.modifiedAt = Timestamp{shippedNow.secondsSince1970 - age};
    return f;
}

// Every kind of action the scan proposes: all reclaimable kinds, all five advisory families, a
// folder group and a verified and a sampled file group.
std::vector<NextBestAction> everyKindOfAction() {
    std::vector<NextBestAction> actions;
    for (const ReclaimableKind kind : allReclaimableKinds) {
        actions.push_back(NativeFileScanner::reclaimableAction("/r/Caches", "Caches", kind, 10, 12, 3, englishShipped));
    }

    std::unordered_map<std::string, DirectoryAggregate> map;
    DirectoryAggregate root = folder("/r", 500 * kShippedGB, 100'000);
    // The helper cuts an empty string as the parent of "/r"; the root must have no parent at all.
    root.parentPath.reset();
    root.depth = -1;
    map["/r"] = root;
    map["/r/old"] = folder("/r/old", 6 * kShippedGB, 10, 5 * kShippedGB, 3 * shippedYear); // cold data
    map["/r/p"] = folder("/r/p", 6 * kShippedGB, 40);                                      // outlier parent
    // Three siblings of 10 MB set the typical size against which the 5 GB of "big" stand out 500
    // times. The root has just three children, too few for a sibling comparison, so no second
    // outlier appears there.
    for (const char* name : {"a", "b", "c"}) {
        map[std::string("/r/p/") + name] = folder(std::string("/r/p/") + name, 10 * kShippedMB, 10);
    }
    map["/r/p/big"] = folder("/r/p/big", 5 * kShippedGB, 10);
    // The file count of 1200 comes from this aggregate; the eight drafts added further down merely
    // show the name pattern.
    map["/r/cam"] = folder("/r/cam", 3 * kShippedGB, 1200); // series folder
    std::vector<FileDraft> files;
    for (int i = 0; i < 5; ++i) { // version chain
        files.push_back(
            draft("/r/docs", "Thesis v" + std::to_string(i + 1) + ".odt", 100 * kShippedMB, (30 - i) * 86400.0));
    }
    // The names hold no number, so the two files do not form a version chain as well.
    for (const char* name : {"Setup a.iso", "Setup b.iso"}) { // old installers
        files.push_back(draft("/r/Downloads", name, 300 * kShippedMB, 2 * shippedYear));
    }
    for (int i = 0; i < 8; ++i) {
        files.push_back(draft("/r/cam", "IMG_" + std::to_string(1000 + i) + ".JPG", 1 * kShippedMB, 10 * 86400.0));
    }
    const auto advisories =
        NativeFileScanner::advisoryActions(map, files, shippedNow, 1 * kShippedGB, 2 * kShippedGB, englishShipped);
    std::vector<std::string> families;
    for (const auto& a : advisories) {
        // "advisory-" is nine characters long, so the search starts behind it and finds the second
        // hyphen: "advisory-cold-…" becomes "advisory-cold". The id "advisory-installers" has no
        // second hyphen, the search gives npos, and the id is kept whole.
        families.push_back(a.id.substr(0, a.id.find('-', 9)));
    }
    // Guards the sample itself. If a changed limit made one family drop out, its texts would no
    // longer be looked up and the wording tests would pass without having seen them.
    EXPECT_EQ(families, (std::vector<std::string>{"advisory-cold", "advisory-outlier", "advisory-versions",
                                                  "advisory-installers", "advisory-series"}));
    actions.insert(actions.end(), advisories.begin(), advisories.end());

    ExactDirectoryGroup folders;
    folders.id = "folder-0123456789abcdef0123";
    folders.paths = {"/r/a/Album", "/r/b/Album"};
    folders.logicalBytesPerRoot = 1000;
    folders.filesPerRoot = 10;
    folders.isMaximal = true;
    for (const auto& a : NativeFileScanner::directoryActions({folders}, englishShipped)) {
        actions.push_back(a);
    }
    std::vector<ExactDuplicateGroup> fileGroups;
    // Verified and sampled groups differ in flag and id prefix, so the texts for both cases are
    // looked up.
    for (const bool verified : {true, false}) {
        ExactDuplicateGroup g;
        g.id = verified ? "duplicate-0123456789abcdef0123" : "probable-0123456789abcdef0123";
        g.logicalBytesPerCopy = 500;
        g.isByteVerified = verified;
        g.members = {DuplicateFileCandidate{"/r/x/Photo.jpg", 500, 500, "k1", 0},
                     DuplicateFileCandidate{"/r/y/Photo.jpg", 500, 500, "k2", 0}};
        fileGroups.push_back(std::move(g));
    }
    for (const auto& a : NativeFileScanner::fileActions(fileGroups, englishShipped)) {
        actions.push_back(a);
    }
    return actions;
}

// Collects titles, summaries, methods and steps. Target paths are left out, since they are data
// from the disk and not wording.
std::vector<std::string> textsOf(const std::vector<NextBestAction>& actions) {
    std::vector<std::string> texts;
    for (const auto& a : actions) {
        texts.insert(texts.end(), {a.title, a.summary, a.method});
        for (const auto& step : a.steps) {
            texts.insert(texts.end(), {step.title, step.detail});
        }
    }
    return texts;
}

QVStrings::StringTable shippedTable() {
    std::string error;
    auto table = QVStrings::StringTable::load(QV_SHIPPED_STRING_TABLE, &error);
    if (!table) {
        // A fatal assertion needs a function that returns void, so the failure is recorded and an
        // empty table returned.
        ADD_FAILURE() << error;
        return {};
    }
    return *table;
}

using test::LanguageScope;

} // namespace

TEST(ActionsShippedWording, EveryMacOSTextLookedUpHasLinuxWording) {
    const QVStrings::StringTable shipped = shippedTable();
    ASSERT_FALSE(shipped.empty());

    // Built without a table: the built-in German texts, and a record of every key looked up.
    std::vector<QVStrings::TableScope::Lookup> lookups;
    std::vector<std::string> defaults;
    {
        // The record belongs to the scope, so it is copied out before the block ends. The texts
        // have to be built while the scope is alive, because lookups happen during building.
        QVStrings::TableScope scope{QVStrings::StringTable()};
        defaults = textsOf(everyKindOfAction());
        lookups = scope.lookups();
    }
    std::vector<QVStrings::TableScope::Lookup> macOS;
    std::copy_if(lookups.begin(), lookups.end(), std::back_inserter(macOS),
                 [](const auto& l) { return namesMacOS(l.fallback); });
    // Without a single macOS lookup the loop below would pass with nothing checked.
    ASSERT_FALSE(macOS.empty());
    ASSERT_TRUE(std::any_of(defaults.begin(), defaults.end(), namesMacOS));

    for (const auto& l : macOS) {
        const std::string* mapped = shipped.find("de", l.key);
        // This one is fatal because the pointer is dereferenced right after it.
        ASSERT_NE(mapped, nullptr) << "no German entry for: " << l.key;
        EXPECT_FALSE(namesMacOS(*mapped)) << l.key << " -> " << *mapped;
        EXPECT_NE(*mapped, l.fallback) << l.key;
        // Both texts are filled with the same arguments, so the table entry must ask for the same
        // kinds and numbers of them, in whatever order.
        EXPECT_EQ(placeholders(*mapped), placeholders(l.fallback)) << l.key << " -> " << *mapped;
    }
}

TEST(ActionsShippedWording, WithTheTableNoActionNamesMacOSInAnyLanguage) {
    const QVStrings::StringTable shipped = shippedTable();
    // German directly, and English and a C locale through the German section.
    for (const char* lang : {"de_DE.UTF-8", "en_US.UTF-8", "C"}) {
        // The actions are built anew for each language, as their texts are fixed once they exist.
        LanguageScope language(lang);
        QVStrings::TableScope scope{shipped};
        for (const std::string& text : textsOf(everyKindOfAction())) {
            EXPECT_FALSE(namesMacOS(text)) << lang << ": " << text;
        }
    }
}

TEST(ActionsShippedWording, PlaceholderReading) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // The expected lists are in sorted order, not in text order: "%.1f" comes before "%ld" because
    // "." sorts before "l".
    const std::vector<Case> cases = {
        {"%@ und %@", {"%@", "%@"}},
        {"%2$@ vor %1$@", {"%1$@", "%2$@"}},
        {"100%% von %ld, %.1f", {"%.1f", "%ld"}},
        {"kein Platzhalter", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeholders(c.text), c.expected) << c.text;
    }
}
