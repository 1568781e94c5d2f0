#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/duplicates/duplicate_analysis_stage.h"
#include "engine/duplicates/duplicate_file_candidate.h"
#include "engine/duplicates/exact_duplicate_analysis.h"
#include "engine/vocabulary/duplicate_verification_depth.h"

namespace quorvane {

class ContentHashCache;
class NativeScanCancellation;

// Finds byte-identical files among candidates: hard links folded, sizes grouped, files above 512 KiB
// screened by a sampled signature, the rest proven by full SHA-256 on parallel workers, with digests
// reused from and recorded into the content-hash cache. Stateless.
namespace ExactDuplicateAnalyzer {

// Progress report: stage, files hashed so far in the stage (cache answers included), files of the
// stage, bytes processed so far in the stage, path of the file just finished, live duplicate groups,
// live redundant bytes (both 0 while screening). Called from worker threads, possibly concurrently,
// never while the analysis holds a lock.
using ProgressHandler = std::function<void(
    DuplicateAnalysisStage stage, std::int64_t hashedFiles, std::int64_t stageFiles, std::int64_t processedBytes,
    const std::string& path, std::int64_t liveDuplicateGroups, std::int64_t liveRedundantBytes)>;

// Files up to this size are hashed in full at every depth; larger ones are screened first.
inline constexpr std::int64_t fullHashLimitBytes = 524288;
inline constexpr std::int64_t sampleLengthBytes = 65536;

// Blocks until done. Throws NativeScanError::cancelled when the token is cancelled (nothing is then
// stored in the cache). The cache is used only when both `hashCache` and `volumeUUID` are given.
ExactDuplicateAnalysis analyze(const std::vector<DuplicateFileCandidate>& candidates,
                               DuplicateVerificationDepth verification, std::int64_t workerLimit,
                               ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                               const NativeScanCancellation& cancellation, const ProgressHandler& progress = {});

// The same, with candidates given up: the groups' members take their texts instead of copies.
// With `release`, what the analysis worked with (the candidates left over, an item and a digest
// per file) is freed on the thread it is given, which the caller joins when it likes; without, here.
ExactDuplicateAnalysis analyze(std::vector<DuplicateFileCandidate>&& candidates,
                               DuplicateVerificationDepth verification, std::int64_t workerLimit,
                               ContentHashCache* hashCache, const std::optional<std::string>& volumeUUID,
                               const NativeScanCancellation& cancellation, const ProgressHandler& progress = {},
                               std::jthread* release = nullptr);

// Ascending sample offsets for a file size: 3 to 16 samples spread over the file, growing with log2
// of its size in MiB; the single offset 0 when the file is not longer than one sample.
std::vector<std::int64_t> sampleOffsets(std::int64_t logicalBytes, std::int64_t sampleLength);

} // namespace ExactDuplicateAnalyzer

} // namespace quorvane
