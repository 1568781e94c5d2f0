// A trash's own folders fill up with names of one pattern (files/IMG_0001.JPG and
// info/IMG_0001.JPG.trashinfo): that is what a trash is, not a service that writes and never cleans
// up, so no series-folder note names them; a live folder of the same shape still gets its note.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

constexpr int kSeriesFiles = 520; // above the 500 files a series folder needs

std::string seriesName(const char* stem, int i, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%04d%s", stem, i, extension);
    return name;
}

// home/.local/share/Trash with files/ and info/ of one pattern each, and a live camera folder.
void buildTrashWithSeries(test::TempTree& tree) {
    for (int i = 0; i < kSeriesFiles; ++i) {
        const std::string name = seriesName("IMG", i, ".JPG");
        tree.write("home/.local/share/Trash/files/" + name, "p");
        tree.write("home/.local/share/Trash/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x\n");
        tree.write("home/cam/" + seriesName("DSC", i, ".JPG"), "c");
    }
}

std::vector<std::string> seriesNoteIDs(const ScanSnapshot& snapshot) {
    std::vector<std::string> ids;
    for (const NextBestAction& action : snapshot.actions) {
        if (action.id.starts_with("advisory-series-")) ids.push_back(action.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string seriesID(const std::string& path) { return "advisory-series-" + NativeFileScanner::stableID(path); }

} // namespace

TEST(TrashSeriesNotes, NoSeriesNoteForATrashsOwnFoldersWhateverTheScope) {
    test::TempTree tree;
    buildTrashWithSeries(tree);
    // The home trash of this user: the tree's home is the home.
    const test::ScopedEnv home("HOME", tree.path("home"));
    const test::ScopedEnv dataHome("XDG_DATA_HOME", "");
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true; // as the application scans on Linux: trashes live in dot folders
    NativeScanCancellation token;
    const std::string trash = tree.root() + "/home/.local/share/Trash";
    struct Case {
        const char* what;
        std::string scope;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the trash as the scope", trash, {}},
        {"its files folder as the scope", trash + "/files", {}},
        {"the home holding it: only the live folder", tree.root() + "/home", {seriesID(tree.root() + "/home/cam")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanSnapshot snapshot = NativeFileScanner::scan(c.scope, options, token);
        EXPECT_EQ(seriesNoteIDs(snapshot), c.expected);
    }
}
