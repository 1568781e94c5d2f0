#include "engine/compare/text_diff.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

#include "engine/compare/path_status.h"
#include "engine/scan/node_rules.h"
#include "engine/support/file_reader.h"
#include "engine/support/unicode.h"

namespace quorvane::TextDiff {

namespace {

constexpr std::array<std::string_view, 42> kTextExtensions{
    "txt", "md",   "markdown", "json", "yml",   "yaml", "xml",   "html",      "htm",  "css", "scss",
    "js",  "ts",   "tsx",      "jsx",  "swift", "py",   "rb",    "php",       "java", "kt",  "c",
    "h",   "cpp",  "hpp",      "cs",   "go",    "rs",   "sh",    "zsh",       "bash", "sql", "toml",
    "ini", "conf", "cfg",      "log",  "csv",   "tsv",  "plist", "gitignore", "env",
};

constexpr std::size_t kSniffBytes = 1024;

// The table holds common-subsequence lengths, which never exceed the line cap.
using Cell = std::uint16_t;
static_assert(maximumLines < 65535, "table cells are 16 bits wide");

struct LineSpan {
    std::size_t offset;
    std::size_t length;
};

struct FileLines {
    std::string content;
    std::vector<LineSpan> lines;
    bool wasTruncated = false;

    std::string_view line(std::size_t index) const {
        return std::string_view(content).substr(lines[index].offset, lines[index].length);
    }
};

[[noreturn]] void fail(Failure::Kind kind) { throw Failure(kind); }

// The whole file, at most maximumFileBytes long. The size is checked before anything is read, and
// again while reading, so a file that grows meanwhile is still refused without being held.
std::string readContent(const std::string& path) {
    struct stat st {};
    if (statNoFollow(path, st) && st.st_size > maximumFileBytes) {
        fail(Failure::Kind::tooLarge);
    }
    auto reader = RegularFileReader::open(path);
    if (!reader) {
        fail(Failure::Kind::notText);
    }
    if (reader->size() > maximumFileBytes) {
        fail(Failure::Kind::tooLarge);
    }
    constexpr auto limit = static_cast<std::size_t>(maximumFileBytes);
    // One byte more than expected, so the end of the file is seen without a further read.
    std::string content(static_cast<std::size_t>(reader->size()) + 1, '\0');
    std::size_t used = 0;
    while (true) {
        const std::int64_t n = reader->read(content.data() + used, content.size() - used);
        if (n < 0) {
            fail(Failure::Kind::notText);
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
        if (used == content.size()) {
            if (used > limit) {
                fail(Failure::Kind::tooLarge);
            }
            content.resize(limit + 1, '\0'); // the file grew since it was opened
        }
    }
    content.resize(used);
    return content;
}

// Length of the line separator at `i`, 0 when there is none: U+000A to U+000D, U+0085 (C2 85),
// U+2028 and U+2029 (E2 80 A8/A9). The text is valid UTF-8, so these bytes cannot be mid-character.
std::size_t separatorAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x0A && c <= 0x0D) {
        return 1;
    }
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) {
        return 2;
    }
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(s[i + 2]);
        if (last == 0xA8 || last == 0xA9) {
            return 3;
        }
    }
    return 0;
}

// Every separator ends a line, so CR LF leaves an empty line between its two characters. One
// trailing empty line is dropped. Only the first maximumLines lines are kept; splitting stops
// there, so a file of nothing but separators never holds more than that many spans.
FileLines lines(const std::string& path) {
    FileLines file;
    file.content = readContent(path);
    const std::string_view text = file.content;
    if (std::memchr(text.data(), 0, text.size()) != nullptr || !unicode::isValidUTF8(text)) {
        fail(Failure::Kind::notText);
    }
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t separator = separatorAt(text, i);
        if (separator == 0) {
            ++i;
            continue;
        }
        file.lines.push_back({start, i - start});
        i += separator;
        start = i;
        if (file.lines.size() == maximumLines) {
            // Whatever follows makes at least one more line that is kept; nothing following
            // is the empty last line, which would be dropped.
            file.wasTruncated = start < text.size();
            return file;
        }
    }
    if (start < text.size()) {
        file.lines.push_back({start, text.size() - start}); // the last line had no separator
    }
    return file;
}

Result diff(const FileLines& left, const FileLines& right, bool wasTruncated) {
    const std::size_t n = left.lines.size();
    const std::size_t m = right.lines.size();

    // Each line's NFC form is computed once and stands for the line as a small number.
    std::unordered_map<std::string, std::uint32_t> idsByForm;
    idsByForm.reserve(n + m);
    const auto idsOf = [&idsByForm](const FileLines& file) {
        std::vector<std::uint32_t> ids(file.lines.size());
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const auto next = static_cast<std::uint32_t>(idsByForm.size());
            ids[k] = idsByForm.try_emplace(unicode::nfc(file.line(k)), next).first->second;
        }
        return ids;
    };
    const std::vector<std::uint32_t> leftIDs = idsOf(left);
    const std::vector<std::uint32_t> rightIDs = idsOf(right);
    idsByForm = {};

    // table[i][j]: length of the longest common subsequence of left[i...] and right[j...].
    const std::size_t width = m + 1;
    std::vector<Cell> table;
    if (n > 0 && m > 0) {
        table.assign((n + 1) * width, 0);
        for (std::size_t i = n; i-- > 0;) {
            Cell* row = table.data() + i * width;
            const Cell* below = row + width;
            const std::uint32_t leftID = leftIDs[i];
            for (std::size_t j = m; j-- > 0;) {
                row[j] = leftID == rightIDs[j] ? static_cast<Cell>(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
            }
        }
    }

    Result result;
    result.wasTruncated = wasTruncated;
    result.lines.reserve(n + m);
    const auto emit = [&result](Line::Kind kind, std::optional<int> leftNumber, std::optional<int> rightNumber,
                                std::string_view text) {
        result.lines.push_back(
            Line{static_cast<std::int64_t>(result.lines.size()), kind, leftNumber, rightNumber, std::string(text)});
    };
    const auto number = [](std::size_t index) { return std::optional<int>(static_cast<int>(index + 1)); };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n && j < m) {
        if (leftIDs[i] == rightIDs[j]) {
            emit(Line::Kind::unchanged, number(i), number(j), left.line(i));
            ++i;
            ++j;
        } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) {
            // On a tie the removal comes first, so a changed block lists its removed lines first.
            emit(Line::Kind::removed, number(i), std::nullopt, left.line(i));
            ++result.removedCount;
            ++i;
        } else {
            emit(Line::Kind::added, std::nullopt, number(j), right.line(j));
            ++result.addedCount;
            ++j;
        }
    }
    for (; i < n; ++i) {
        emit(Line::Kind::removed, number(i), std::nullopt, left.line(i));
        ++result.removedCount;
    }
    for (; j < m; ++j) {
        emit(Line::Kind::added, std::nullopt, number(j), right.line(j));
        ++result.addedCount;
    }
    return result;
}

} // namespace

Result compare(const std::string& leftPath, const std::string& rightPath) {
    const FileLines left = lines(leftPath);
    const FileLines right = lines(rightPath);
    return diff(left, right, left.wasTruncated || right.wasTruncated);
}

bool isProbablyText(const std::string& path) noexcept {
    try {
        const std::string extension = NativeFileScanner::lowercasedPathExtension(path);
        if (std::find(kTextExtensions.begin(), kTextExtensions.end(), extension) != kTextExtensions.end()) {
            return true;
        }
        if (!extension.empty()) {
            return false;
        }
        auto reader = RegularFileReader::open(path);
        if (!reader) {
            return false;
        }
        std::array<char, kSniffBytes> head{};
        const std::int64_t n = reader->read(head.data(), head.size());
        return n > 0 && std::memchr(head.data(), 0, static_cast<std::size_t>(n)) == nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace quorvane::TextDiff
