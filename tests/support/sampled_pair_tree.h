#pragma once

// A tree whose duplicate figures tell proof from sampling: a pair hashed whole, a pair of folders,
// and a pair that the quick depth only samples and that differs in one byte no sample reads.

#include <cstdint>
#include <string>

#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"

namespace quorvane::test {

struct SampledPairTree {
    std::string exactA, exactB;     // 100,000 bytes each: proven by full digests at every depth
    std::string sampledA, sampledB; // 1 MiB each, above the full-hash limit: sampled at the quick depth
    std::int64_t differingOffset = 0;
};

inline SampledPairTree buildSampledPairTree(TempTree& tree) {
    SampledPairTree t;
    const std::string exact = patternedContents('e', 100000);
    t.exactA = tree.write("exact/a.bin", exact);
    t.exactB = tree.write("exact/b.bin", exact);
    // Files below the candidate size: the folders pair up as trees, not as file groups.
    for (const char* folder : {"folders/one", "folders/two"}) {
        tree.write(std::string(folder) + "/notes.txt", patternedContents('n', 3000));
        tree.write(std::string(folder) + "/more.txt", patternedContents('m', 4000));
    }
    constexpr std::int64_t kSize = 1 << 20;
    static_assert(kSize > ExactDuplicateAnalyzer::fullHashLimitBytes);
    const std::string sampled = patternedContents('s', static_cast<std::size_t>(kSize));
    // The first byte after the first sample that is also before the next one.
    const auto offsets = ExactDuplicateAnalyzer::sampleOffsets(kSize, ExactDuplicateAnalyzer::sampleLengthBytes);
    t.differingOffset = offsets.front() + ExactDuplicateAnalyzer::sampleLengthBytes;
    std::string other = sampled;
    const auto at = static_cast<std::size_t>(t.differingOffset);
    other[at] = static_cast<char>(other[at] ^ 0x5a);
    t.sampledA = tree.write("sampled/a.bin", sampled);
    t.sampledB = tree.write("sampled/b.bin", other);
    return t;
}

} // namespace quorvane::test
