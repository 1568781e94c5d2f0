// Prints the snapshot of one scan as JSON, its scan identifier and time fixed, so that the output of
// two builds over the same tree can be compared byte for byte (diff). Every other field (nodes,
// duplicate and folder groups, key figures, actions, notes) is as the scan made it.
//
//     build/release/bench_scan_equivalence ROOT none|quick|exact [CONTENT_HASH_CACHE]
//
// With QV_EQUIVALENCE_COUNT_FIRST=1 the items are counted first and the scan takes the count's
// folder listings, as the application's first scan of a folder does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/scan/item_counting.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/support/json.h"
#include "engine/vocabulary/native_scan_options.h"
#include "support/scan_fixture.h"

using namespace quorvane;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT none|quick|exact [CONTENT_HASH_CACHE]\n", argv[0]);
        return 2;
    }
    NativeScanOptions options = test::scanOptions();
    const std::string depth = argv[2];
    options.duplicateVerification = depth == "exact"   ? DuplicateVerificationDepth::exact
                                    : depth == "quick" ? DuplicateVerificationDepth::quick
                                                       : DuplicateVerificationDepth::none;
    if (argc >= 4) {
        options.contentHashCachePath = std::string(argv[3]);
    }
    NativeScanCancellation token;
    std::shared_ptr<const platform::CountedListings> listings;
    const char* countFirst = std::getenv("QV_EQUIVALENCE_COUNT_FIRST");
    if (countFirst != nullptr && std::string(countFirst) == "1") {
        (void)NativeFileScanner::countItems(argv[1], options.includeHidden, token, {}, &listings);
        if (!listings) {
            std::fprintf(stderr, "the count kept no listings here\n");
        }
    }
    ScanSnapshot snapshot = NativeFileScanner::scan(argv[1], options, token, {}, {},
                                                    NativeFileScanner::defaultPrefetchWorkers(), listings.get());
    snapshot.scanID = "scan-fixed";
    snapshot.scannedAt = Timestamp{};
    const std::string text = dumpCompact(snapshot.toJson());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
