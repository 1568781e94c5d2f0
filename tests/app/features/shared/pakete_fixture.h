#pragma once

// A folder "pakete" of 2,000 archives of 4,096 bytes beside one large file of 16,384,000 bytes, on
// a real disk and scanned once per test program with the application's options (display only): the
// large file is two thirds of the folder, and the scan keeps 79 of the small files one by one.

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/model/scan_snapshot.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app::test {

struct PaketeFixture {
    ScanSnapshot snapshot;
    std::string folderID; // "pakete"
    std::string largeID;  // "pakete/gross.bin"

    const ScanNode& node(const std::string& id) const {
        return *std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                             [&](const ScanNode& n) { return n.id == id; });
    }
};

inline const PaketeFixture& pakete() {
    static const PaketeFixture fixture = [] {
        quorvane::test::TempTree tree;
        for (int i = 0; i < 2000; ++i) tree.writeRepeated("pakete/paket-" + std::to_string(i) + ".zip", 'p', 4096);
        tree.writeRepeated("pakete/gross.bin", 'g', 16'384'000);
        NativeScanOptions options = quorvane::test::scanOptions();
        options.duplicateVerification = DuplicateVerificationDepth::none;
        NativeScanCancellation token;
        PaketeFixture f;
        f.snapshot = NativeFileScanner::scan(tree.root(), options, token);
        f.folderID = "node-" + NativeFileScanner::stableID(tree.path("pakete"));
        f.largeID = "node-" + NativeFileScanner::stableID(tree.path("pakete/gross.bin"));
        return f;
    }();
    return fixture;
}

} // namespace quorvane::app::test
