#pragma once

namespace quorvane {

// The stage a progress report of the duplicate-file analysis names: screening reads sampled
// signatures of files above 512 KiB, verifying reads (or looks up) full SHA-256 digests.
enum class DuplicateAnalysisStage { screening, verifying };

} // namespace quorvane
