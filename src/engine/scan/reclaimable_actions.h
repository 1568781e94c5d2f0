#pragma once

#include <cstdint>
#include <string_view>

#include "engine/model/next_best_action.h"
#include "engine/scan/reclaimable_kind.h"
#include "engine/text/number_locale.h"

namespace quorvane::NativeFileScanner {

// The action that removes one whole reclaimable folder, its measured allocated size being the
// saving. The action counts at least one affected item; its single target keeps the real file count.
NextBestAction reclaimableAction(std::string_view path, std::string_view name, ReclaimableKind kind,
                                 std::int64_t logicalBytes, std::int64_t allocatedBytes, std::int64_t fileCount);
NextBestAction reclaimableAction(std::string_view path, std::string_view name, ReclaimableKind kind,
                                 std::int64_t logicalBytes, std::int64_t allocatedBytes, std::int64_t fileCount,
                                 const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
