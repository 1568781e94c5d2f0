#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/scan/native_file_scanner.h"
#include "engine/scan/snapshot_assembly.h"
#include "engine/support/cancellation.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

bool hasNoteStartingWith(const ScanSnapshot& snapshot, std::string_view start) {
    const auto& notes = snapshot.analysisNotes;
    return notes &&
           std::any_of(notes->begin(), notes->end(), [&](const std::string& note) { return note.starts_with(start); });
}

} // namespace

// The visual-limit note says the treemap holds at most so many folders and files: only true where a
// budget left something out, not where one folder merely shows its largest children.
TEST(ScanNotes, TheBudgetNoteOnlyWhereABudgetWasReached) {
    test::TempTree tree;
    for (int i = 0; i < 2001; ++i)
        tree.write("pakete/p" + std::to_string(i) + ".zip", std::string(static_cast<std::size_t>(100 + i % 7), 'z'));
    tree.write("andere/a", "a");
    tree.write("andere/b", "b");
    struct Case {
        const char* name;
        std::function<void(NativeScanOptions&)> options;
        bool noted;
    };
    for (const Case& c : {
             Case{"a scope of 2,001 files", [](NativeScanOptions&) {}, false},
             // The folder keeps its 80 largest files and so refuses the others either way; with
             // fewer allowed in all, the budget cuts those it kept.
             Case{"the file budget cut", [](NativeScanOptions& o) { o.maximumVisualFileNodes = 50; }, true},
             Case{"the folder budget cut", [](NativeScanOptions& o) { o.maximumVisualDirectoryNodes = 1; }, true},
         }) {
        SCOPED_TRACE(c.name);
        NativeScanOptions options = test::scanOptions();
        c.options(options);
        NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), options, token);
        EXPECT_EQ(hasNoteStartingWith(snapshot, "Die Treemap hält höchstens"), c.noted);
        EXPECT_LE(snapshot.nodes.size(), maximumNodeCount(options.clamped()));
    }
}

// The hash cache's line tells how the run went and limits nothing; a limit's note beside it is one.
TEST(ScanNotes, TheHashCacheLineIsInformation) {
    test::TempTree tree;
    const std::string copy = test::patternedContents('c', 300);
    tree.write("a", copy);
    tree.write("b", copy);
    tree.write("c", test::patternedContents('d', 100));
    NativeScanOptions options = test::scanOptions();
    options.minimumExactDuplicateFileSize = 1;
    options.maximumExactDuplicateCandidates = 2;
    const test::TempTree cacheFolder;
    options.contentHashCachePath = cacheFolder.path("content-hashes.sqlite");
    NativeScanCancellation token;
    const ScanSnapshot snapshot = NativeFileScanner::scan(tree.root(), options, token);
    ASSERT_TRUE(snapshot.analysisNotes);
    ASSERT_EQ(snapshot.analysisNotes->size(), 2u);
    EXPECT_TRUE(snapshot.analysisNotes->at(0).starts_with("Die exakte Duplikatprüfung wurde"));
    EXPECT_EQ(snapshot.noteKind(0), AnalysisNoteKind::limit);
    EXPECT_TRUE(snapshot.analysisNotes->at(1).starts_with("Prüfsummen-Cache:"));
    EXPECT_EQ(snapshot.noteKind(1), AnalysisNoteKind::information);
    EXPECT_EQ(snapshot.analysisNoteKinds->size(), 2u);
}
