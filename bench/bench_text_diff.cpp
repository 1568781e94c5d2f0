// Line text diff at its limits: 4,000 against 4,000 wholly different lines (the full table, every
// line emitted), two identical 4,000-line files, and two 2 MiB files of long lines with one line in
// seven changed and non-ASCII text, so each line's NFC form is really computed. Each case runs in a
// child process of its own; its time is the median of the repetitions and its memory the growth of
// the peak resident set over what the child held before the first compare.
//
// Knobs: QV_BENCH_DIFF_REPEATS (5).

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/compare/text_diff.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

std::int64_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtoll(line.c_str() + prefix.size(), nullptr, 10) * 1024;
        }
    }
    return 0;
}

// Resets the kernel's peak-RSS mark to the current resident set (Linux 4.0 and later).
bool resetPeakRSS() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string numbered(const char* prefix, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += std::string(prefix) + " line " + std::to_string(i) + " of the generated text file\n";
    }
    return out;
}

// 2,048 lines of 1,023 bytes: exactly 2 MiB. "ä" (2 bytes) keeps every line non-ASCII.
std::string longLines(bool changed) {
    std::string out;
    out.reserve(2097152);
    for (int i = 0; i < 2048; ++i) {
        std::string line = "Zeile " + std::to_string(i) + (changed && i % 7 == 3 ? " geändert " : " gleich ä ");
        while (line.size() < 1023) {
            line.push_back(static_cast<char>('a' + (line.size() * 7 + static_cast<std::size_t>(i)) % 26));
        }
        line.resize(1023);
        out += line + "\n";
    }
    return out;
}

struct Case {
    const char* name;
    std::string left;
    std::string right;
};

} // namespace

int main() {
    const auto repeats = static_cast<int>(std::max<std::int64_t>(1, envInt("QV_BENCH_DIFF_REPEATS", 5)));
    char pattern[] = "/tmp/quorvane-bench-diff-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::vector<Case> cases = {
        {"4,000 vs 4,000 wholly different lines", folder + "/different-left", folder + "/different-right"},
        {"two identical 4,000-line files", folder + "/same-left", folder + "/same-right"},
        {"2 MiB of long lines, 1 in 7 changed", folder + "/long-left", folder + "/long-right"},
    };
    writeFile(cases[0].left, numbered("left", 4000));
    writeFile(cases[0].right, numbered("right", 4000));
    writeFile(cases[1].left, numbered("same", 4000));
    writeFile(cases[1].right, numbered("same", 4000));
    writeFile(cases[2].left, longLines(false));
    writeFile(cases[2].right, longLines(true));

    std::printf("text diff, median of %d runs per case, one core\n", repeats);
    bool ok = true;
    for (const Case& c : cases) {
        const ChildRun run = inChild([&] {
            const bool reset = resetPeakRSS();
            const std::int64_t before = statusBytes("VmRSS");
            std::vector<double> seconds;
            TextDiff::Result result;
            for (int r = 0; r < repeats; ++r) {
                const auto start = std::chrono::steady_clock::now();
                result = TextDiff::compare(c.left, c.right);
                seconds.push_back(secondsSince(start));
            }
            std::sort(seconds.begin(), seconds.end());
            const std::int64_t growth = statusBytes("VmHWM") - before;
            char report[512];
            std::snprintf(report, sizeof report,
                          "  %-40s %8.1f ms   peak RSS growth %6.1f MB%s   (%zu lines, +%d -%d%s)\n", c.name,
                          seconds[seconds.size() / 2] * 1000.0, static_cast<double>(growth) / 1e6,
                          reset ? "" : " (peak not reset)", result.lines.size(), result.addedCount, result.removedCount,
                          result.wasTruncated ? ", truncated" : "");
            return std::string(report);
        });
        std::printf("%s", run.ok ? run.output.c_str() : "  (failed)\n");
        ok = ok && run.ok;
    }
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
