// Identical-folder-tree analysis over a generated entry list: copied package folders (each copy with
// identical subfolders nested inside, as copied node_modules trees have) among unique folders.
// Content hashes are handed in, as the duplicate-file analysis of a scan would, so no file is read.
//
// Knobs: QV_BENCH_TREE_ENTRIES (500000), QV_BENCH_TREE_GROUPS (10000).

#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "bench_support.h"
#include "duplicates_corpus.h"
#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/support/cancellation.h"
#include "engine/support/sha256.h"

using namespace quorvane;
using namespace quorvane::bench;

namespace {

// Takes the VmRSS line of /proc/self/status, which the kernel gives in kB, hence the factor 1024.
// This is what is resident at the moment of the call, not the peak. The result is 0 when the file
// cannot be read or has no such line.
std::int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        // The 6 skips "VmRSS:", and strtoll passes over the blanks and stops before the unit:
        // "VmRSS:  2048 kB" gives 2048 * 1024 = 2,097,152.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoll(line.c_str() + 6, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// The map is keyed by the path of an entry. addFile fills both members and addFolder only the
// list, so folders have no hash.
struct Corpus {
    std::vector<DirectoryFingerprintEntry> entries;
    std::unordered_map<std::string, std::string> hashes;
};

void addFolder(Corpus& c, const std::string& path, const std::string& parent) {
    DirectoryFingerprintEntry e;
    e.path = path;
    e.parentPath = parent;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    e.name = path.substr(path.rfind('/') + 1);
    e.kind = NodeKind::directory;
    c.entries.push_back(std::move(e));
}

void addFile(Corpus& c, const std::string& parent, const std::string& name, std::int64_t bytes,
             const std::string& digest) {
    DirectoryFingerprintEntry e;
    e.path = parent + "/" + name;
    e.parentPath = parent;
    e.name = name;
    e.kind = NodeKind::file;
    e.logicalBytes = bytes;
    // Using the path as the identity gives each generated file an identity of its own, so copies
    // do not look like one file met twice.
    e.identityKey = e.path;
    // This must come before the move below, which leaves e.path unspecified.
    c.hashes.emplace(e.path, digest);
    c.entries.push_back(std::move(e));
}

// One package: two subfolders of ten files and two files at its top (25 entries with the folder).
void addPackage(Corpus& c, const std::string& path, const std::string& parent, std::uint64_t templateSeed) {
    addFolder(c, path, parent);
    // Seeding by template makes a second copy draw the same sizes in the same order, so the calls
    // to `file` must keep their order too.
    SplitMix rng(templateSeed);
    // The digest is made from the seed, the name and the size but not from the folder, so both
    // copies of a package get equal digests wherever they lie. Sizes run from 1 to 200,000.
    auto file = [&](const std::string& folder, const std::string& name) {
        const std::int64_t bytes = static_cast<std::int64_t>(rng.next() % 200000) + 1;
        addFile(c, folder, name, bytes, Sha256::hex(std::to_string(templateSeed) + name + std::to_string(bytes)));
    };
    file(path, "package.json");
    file(path, "README.md");
    for (const char* sub : {"lib", "test"}) {
        const std::string folder = path + "/" + sub;
        addFolder(c, folder, path);
        for (int i = 0; i < 10; ++i) {
            file(folder, std::string(sub) + std::to_string(i) + ".js");
        }
    }
}

Corpus generate(std::int64_t totalEntries, std::int64_t groups) {
    Corpus c;
    // Only a reservation: the list may grow past it when the packages alone need more than
    // `totalEntries`.
    c.entries.reserve(static_cast<std::size_t>(totalEntries) + 64);
    DirectoryFingerprintEntry root;
    root.path = "/bench";
    root.name = "bench";
    root.kind = NodeKind::directory;
    c.entries.push_back(root);
    // Each package copied twice gives three groups: the package (maximal) and its two subfolders.
    const std::int64_t templates = std::max<std::int64_t>(1, groups / 3);
    // Template t goes to project t modulo 100. The default 10,000 groups give 3,333 templates, so
    // projects 0 to 32 hold 34 packages a side and the others 33.
    const std::int64_t projects = 100;
    // Both sides place the same templates, so each package exists exactly twice, once below A and
    // once below B.
    for (const char* side : {"A", "B"}) {
        for (std::int64_t p = 0; p < projects; ++p) {
            const std::string project = "/bench/proj" + std::string(side) + std::to_string(p);
            addFolder(c, project, "/bench");
            const std::string modules = project + "/node_modules";
            addFolder(c, modules, project);
            // A lock file of its own keeps the two sides' folders apart.
            addFile(c, modules, ".lock", 1000 + p * 2 + (side[0] == 'A' ? 0 : 1), Sha256::hex(project));
            for (std::int64_t t = p; t < templates; t += projects) {
                addPackage(c, modules + "/pkg" + std::to_string(t), modules, 0x1000 + static_cast<std::uint64_t>(t));
            }
        }
    }
    // Unique folders fill the rest.
    SplitMix rng(42);
    std::int64_t folder = 0;
    addFolder(c, "/bench/data", "/bench");
    // The packages are never cut to fit, so the total is a target. With the defaults they take
    // 166,650 entries, the projects 600 and the two top folders 2, which leaves 332,748 for this
    // loop. The inner check stops at the exact total, so the last folder can be short or empty.
    while (static_cast<std::int64_t>(c.entries.size()) < totalEntries) {
        const std::string path = "/bench/data/d" + std::to_string(folder++);
        addFolder(c, path, "/bench/data");
        const int files = 5 + static_cast<int>(rng.next() % 20);
        for (int i = 0; i < files && static_cast<std::int64_t>(c.entries.size()) < totalEntries; ++i) {
            const auto bytes = static_cast<std::int64_t>(rng.next() % 5000000);
            addFile(c, path, "file" + std::to_string(i), bytes, Sha256::hex(path + std::to_string(i)));
        }
    }
    return c;
}

} // namespace

int main() {
    const std::int64_t entries = envInt("QV_BENCH_TREE_ENTRIES", 500000);
    const std::int64_t groups = envInt("QV_BENCH_TREE_GROUPS", 10000);
    std::printf("identical folder trees: %" PRId64 " entries, about %" PRId64 " groups asked for\n", entries, groups);
    // The list is built inside the child as well, so its memory counts in the child's peak. The
    // figures come back as text for the parent to print.
    const ChildRun run = inChild([&] {
        const auto genStart = std::chrono::steady_clock::now();
        const Corpus corpus = generate(entries, groups);
        const double genSeconds = secondsSince(genStart);
        // Taken between building and analysing, so that the memory of the list can be told from
        // what the analysis adds to the peak.
        const std::int64_t before = residentBytes();
        NativeScanCancellation token;
        const auto start = std::chrono::steady_clock::now();
        const auto analysis =
            ExactDirectoryAnalyzer::analyze(corpus.entries, corpus.hashes, nullptr, std::nullopt, token);
        const double seconds = secondsSince(start);
        char report[512];
        std::snprintf(report, sizeof report,
                      "  entries %zu (built in %.2f s, resident %.1f MB)\n  analysis %.3f s = %.0f entries/s\n"
                      "  groups %zu, maximal %zu, fingerprints %zu, files read %" PRId64 "\n",
                      corpus.entries.size(), genSeconds, static_cast<double>(before) / 1e6, seconds,
                      static_cast<double>(corpus.entries.size()) / seconds, analysis.groups.size(),
                      analysis.maximalGroups().size(), analysis.fingerprintsByPath.size(), analysis.hashedFiles);
        return std::string(report);
    });
    std::printf("%s", run.output.c_str());
    std::printf("  peak RSS of the run (entries included) %.1f MB%s\n", static_cast<double>(run.peakRSSBytes) / 1e6,
                run.ok ? "" : "  (failed)");
    return run.ok ? 0 : 1;
}
