#include "engine/scan/item_counting.h"

#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/vocabulary/cancellation_poll.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::NativeFileScanner {

namespace {
constexpr int kBatch = 512;
constexpr std::int64_t kReportEvery = 4096;
} // namespace

std::int64_t countItems(std::string_view rootURL, bool includeHidden, const NativeScanCancellation& cancellation,
                        const ItemCountHandler& progress) {
    const std::string normalized = platform::lexicallyNormalized(rootURL);
    if (normalized.empty()) {
        throw NativeScanError(NativeScanError::Kind::rootIsInaccessible);
    }
    const std::string root = platform::realPath(normalized).value_or(normalized);

    platform::DirectoryWalkerOptions options;
    options.includeHidden = includeHidden;
    options.readFacts = false;
    platform::DirectoryWalker walker(root, options);

    std::int64_t count = 0;
    for (;;) {
        // Pausing is checked once per batch: it may wait.
        cancellation.blockWhilePaused();
        for (int i = 0; i < kBatch; ++i) {
            throwIfCancelled(cancellation);
            if (!walker.next()) {
                return count;
            }
            ++count;
            if (count % kReportEvery == 0 && progress) {
                progress(count);
            }
        }
    }
}

} // namespace quorvane::NativeFileScanner
