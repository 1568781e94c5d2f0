#pragma once

#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/file_path.h"
#include "engine/scan/native_file_scanner.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::app::test {

// A tree scanned at the quick verification depth, with two duplicate groups the scan vouches for:
// - `probable`: two 2 MiB files that differ in one byte no sampled window covers, so the scan
//   calls them probable copies although they are not;
// - `exact`: two 300 KiB files hashed whole by the scan, one of them edited at its size afterwards
//   with its times put back, so only a fresh read of its bytes notices;
// - `intact`: two 200 KiB files that are and stay identical.
// A cleanup that moved a copy of the first without reading the bytes would lose data.
struct SampledDuplicateTree {
    SampledDuplicateTree() {
        constexpr std::int64_t size = 2 * 1024 * 1024;
        std::string bytes = quorvane::test::patternedContents('s', std::size_t(size));
        tree.write("scope/a/clip.mov", bytes);
        bytes[std::size_t(unsampledOffset(size))] ^= 0x5a;
        tree.write("scope/b/clip.mov", bytes);
        const std::string song = quorvane::test::patternedContents('e', 300 * 1024);
        tree.write("scope/c/song.flac", song);
        tree.write("scope/d/song.flac", song);
        const std::string notes = quorvane::test::patternedContents('n', 200 * 1024);
        tree.write("scope/e/notes.pdf", notes);
        tree.write("scope/f/notes.pdf", notes);
        scope = *platform::realPath(tree.path("scope"));

        NativeScanOptions options = quorvane::test::scanOptions();
        options.duplicateVerification = DuplicateVerificationDepth::quick;
        const NativeScanCancellation token;
        const ScanSnapshot snapshot = NativeFileScanner::scan(scope, options, token);
        for (const NextBestAction& action : snapshot.actions) {
            if (action.targets.size() != 2) continue;
            if (action.verificationKind == ActionVerificationKind::probableFile) probable = action;
            if (action.verificationKind != ActionVerificationKind::exactFile) continue;
            (action.targets[0].pathHint.ends_with("song.flac") ? exact : intact) = action;
        }
        if (!probable || !exact || !intact) {
            ADD_FAILURE() << "the scan found not every group";
            return;
        }
        editInPlace(scope + "/d/song.flac");
        before = quorvane::test::filesUnder(scope, tree.path("data"));
    }

    // A byte of a file of `size` that none of the scan's sampled windows reads.
    static std::int64_t unsampledOffset(std::int64_t size) {
        std::int64_t candidate = 0;
        using ExactDuplicateAnalyzer::sampleLengthBytes;
        for (const std::int64_t offset : ExactDuplicateAnalyzer::sampleOffsets(size, sampleLengthBytes)) {
            if (candidate >= offset && candidate < offset + sampleLengthBytes) candidate = offset + sampleLengthBytes;
        }
        EXPECT_LT(candidate, size);
        return candidate;
    }

    static void editInPlace(const std::string& path) {
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "EDIT", 4, 1000), 4);
        ::close(fd);
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // Every file under the scope with its bytes as they are now.
    std::map<std::string, std::string> files() const { return quorvane::test::filesUnder(scope, tree.path("data")); }

    quorvane::test::TempTree tree;
    std::string scope;
    std::optional<NextBestAction> probable;
    std::optional<NextBestAction> exact;
    std::optional<NextBestAction> intact;
    std::map<std::string, std::string> before;
};

} // namespace quorvane::app::test
