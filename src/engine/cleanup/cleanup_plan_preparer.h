#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/item_facts.h"
#include "engine/support/cancellation.h"

namespace quorvane {

// What preparation saw of one operation's item, kept outside the plan (and its JSON) so the
// executor can check, just before it acts, that the path still names that very item.
struct CheckedCleanupItem {
    std::uint64_t device = 0; // st_dev
    std::uint64_t inode = 0;  // st_ino
    platform::ItemType type = platform::ItemType::unknown;

    bool operator==(const CheckedCleanupItem&) const = default;
};

// Checks a next-best action's targets on disk again and turns it into a prepared plan. Never
// changes the file system; throws at the first failed check (CleanupPlanPreparationError,
// NativeScanError::cancelled, or from the checksum proof a FileReadError) and never returns a
// partial plan. Runs on the caller's thread; only the checksum proof starts workers (at most four)
// and returns after all of them finished.
namespace CleanupPlanPreparer {

// Picks the preparer by the action's verification kind: exact and probable files to
// prepareExactFileTrash; exact directories and actions without a kind to the identical-folder
// preparer; reclaimable directories to the reclaimable-folder preparer; advisories are refused
// with notExecutable. `verifyChecksums` matters to file plans only. The two folder preparers are
// not built yet: their kinds throw std::logic_error until they are.
PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping, bool verifyChecksums,
                            const NativeScanCancellation& cancellation);

// A plan of kind exactFile that keeps the target `keeping` and trashes every other target. With
// `verifyChecksums` every target's bytes are hashed and must agree.
PreparedCleanupPlan prepareExactFileTrash(const NextBestAction& action, const std::string& keeping,
                                          bool verifyChecksums, const NativeScanCancellation& cancellation);

// The same, also giving the checked item of each operation, in operation order (set only when a
// plan is returned).
PreparedCleanupPlan prepareExactFileTrash(const NextBestAction& action, const std::string& keeping,
                                          bool verifyChecksums, const NativeScanCancellation& cancellation,
                                          std::vector<CheckedCleanupItem>& checkedItems);

// A path hint to a disk path: exactly "~" is the home folder, "~/rest" the home folder with rest
// appended; any other text (also "~name") is taken unchanged.
std::string expandedURL(std::string_view pathHint);

} // namespace CleanupPlanPreparer

} // namespace quorvane
