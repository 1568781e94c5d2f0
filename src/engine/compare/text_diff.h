#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/compare/text_diff_failure.h"
#include "engine/compare/text_diff_line.h"

// Line-by-line comparison of two text files: a longest-common-subsequence diff over whole lines,
// lines compared under canonical equivalence (composed and decomposed forms are equal). Stateless;
// every call is synchronous and safe on any thread.
namespace quorvane::TextDiff {

// A larger file is refused before any of it is read.
inline constexpr std::int64_t maximumFileBytes = 2097152;
// Only this many lines of a file are compared; the rest is cut off and reported.
inline constexpr std::size_t maximumLines = 4000;

struct Result {
    std::vector<Line> lines; // in output order
    int addedCount = 0;
    int removedCount = 0;
    bool wasTruncated = false; // either file had more than maximumLines lines

    bool operator==(const Result&) const = default;
};

// Reads the left file, then the right one; a failure of the left file is thrown without reading the
// right one. Throws Failure: tooLarge above maximumFileBytes; notText for a file that cannot be read,
// is not a regular file (a FIFO or device is never waited on), holds a zero byte or is not valid UTF-8.
Result compare(const std::string& leftPath, const std::string& rightPath);

// True for one of the known text extensions (any letter case); false for any other extension; a
// name without extension is text when its first 1,024 bytes are not empty and hold no zero byte.
// Never throws; only regular files are opened.
bool isProbablyText(const std::string& path) noexcept;

} // namespace quorvane::TextDiff
