#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/item_facts.h"
#include "engine/support/cancellation.h"

namespace quorvane {

// Checks a next-best action's targets on disk again and turns it into a prepared plan, which carries
// the identity and times of every item it names (its confirmation) for the executor. Never
// changes the file system; throws at the first failed check (CleanupPlanPreparationError,
// NativeScanError::cancelled, from the checksum proof a FileReadError, from the folder walk a
// PlatformError) and never returns a partial plan. No plan ever names "/", the home folder or a
// folder above it, a mount point or a sticky world-writable folder (protectedTarget). A plan whose
// items (the copies, the folder, the trash emptied) lie on a volume mounted read-only is refused
// (volumeReadOnly, naming the volume): nothing of it could be removed. A duplicate plan records a
// copy's volume that cannot store a symbolic link (linksUnsupportedOn; by its type, or a test link
// made and removed in the copy's folder under a private name where the type does not tell), which
// requireMethodFits refuses the link method for. Runs on the caller's thread; only the checksum
// proof and the measure of a trash's items start workers (at most four each) and return after all
// of them finished.
namespace CleanupPlanPreparer {

// Picks the preparer by the action's verification kind: exact and probable files to
// prepareExactFileTrash; exact directories and actions without a kind to
// prepareExactDirectoryTrash; reclaimable directories to prepareReclaimableDirectory; advisories
// are refused with notExecutable. `verifyChecksums` matters to file plans only.
PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping, bool verifyChecksums,
                            const NativeScanCancellation& cancellation);

// A plan of kind exactFile that keeps the target `keeping` and trashes every other target. With
// `verifyChecksums` every target's bytes are hashed and must agree. Its confirmation's `space`
// measures the copies that go, in allocated bytes: freed for a copy whose name is its file's only
// link, kept by links for one with another link, which removing that name frees nothing of.
PreparedCleanupPlan prepareExactFileTrash(const NextBestAction& action, const std::string& keeping,
                                          bool verifyChecksums, const NativeScanCancellation& cancellation);

// A plan of kind exactDirectory that keeps the folder target `keeping` and trashes every other
// one, made only when the folders, walked afresh and every file read, form one group of identical
// trees with no other member. Any walk error fails it: an unreadable folder is pathUnavailable
// with that folder's path, any other error the PlatformError; a FIFO or device inside counts as
// unreadable (targetsChanged), never waited on. Two targets that are one folder (one path, or one
// device and inode as under a bind mount) are duplicateTarget. Its confirmation's `space` measures,
// on the same walk, what the folders that go take: a file freed only when every link to it lies in
// them, else kept by links.
PreparedCleanupPlan prepareExactDirectoryTrash(const NextBestAction& action, const std::string& keeping,
                                               const NativeScanCancellation& cancellation);

// A plan of kind reclaimableDirectory with one operation for the action's first target, which must
// still lead to a folder and lie in no trash (targetInTrash). Its path is standardised and its
// folders resolved, but a final symbolic link is kept, so the plan (and its confirmation: the link's
// own identity) names the link, not its destination. With `listTrashItems` (the preparation the user
// confirms, not the execution's re-check) the confirmation's `space` measures what goes, in
// allocated bytes: a file freed only when every link to it lies in what goes, else kept by links
// (for an emptied trash, its listed items and their .trashinfo files). Nothing inside is judged
// otherwise, with two exceptions that its confirmation's trashRole records:
// - The folder is this user's trash in use (platform::KnownTrashes), or its files/ folder: the plan
//   empties that trash (trashRole emptied, emptiesTrash()). It names the trash folder resolved, and
//   its confirmation lists the items of its files/ with their identities (with `listTrashItems`; at
//   most 500,000, listedWhole says whether all), which are what a run removes, and its operation
//   counts the files they are and hold (affectedItems; nothing beside files/ and info/, no
//   .trashinfo), prepared by emptyingpreparation::prepareEmptying; a trash without any
//   item is refused (trashEmpty), and so is one that cannot be read (trashUnreadable, naming files/
//   or info/). The trash is no target to protect: it stays. No trash folder is ever removed whole.
// - The folder holds a trash the known trashes place below it (holdsTrash): it is never moved into
//   a trash (requireMethodFits).
// A folder of a trash's layout that is not this user's trash in use, or a trash's name at a mount's
// top, is refused as protected (ProtectedTarget::isTrashPlace).
PreparedCleanupPlan prepareReclaimableDirectory(const NextBestAction& action, bool listTrashItems = true);

// Refuses a method that would move a trash, or a folder holding one, into a trash: the plan's
// trashRole emptied with any method but deletePermanently (trashIntoTrash), holdsTrash
// with moveToTrash or a link (folderWithTrashIntoTrash); the payload is the plan's canonical path.
// Refuses links in place of copies whose volume cannot store one (linksUnsupported, naming its file
// system).
// The executor asks it before anything else; a sheet asks it (or CleanupExecutor::acceptsMethod)
// before it offers a method.
void requireMethodFits(const PreparedCleanupPlan& plan, CleanupExecutionMethod method);

// Whether `folders`, walked afresh and every file read, form one group of identical trees whose
// exact-tree hash is `treeHash`; false as well when any of them cannot be walked or read.
bool formIdenticalTrees(const std::vector<std::string>& folders, const std::string& treeHash,
                        const NativeScanCancellation& cancellation);

// Test seam: while alive, a trash's listing stops at `bound` items instead of 500,000. Not for use
// while preparations run on other threads.
class ScopedTrashListingBound {
public:
    explicit ScopedTrashListingBound(std::size_t bound);
    ~ScopedTrashListingBound();
    ScopedTrashListingBound(const ScopedTrashListingBound&) = delete;
    ScopedTrashListingBound& operator=(const ScopedTrashListingBound&) = delete;

private:
    std::size_t m_previous;
};

// Test seam: while alive, the proof calls `hook` with each file's path just before it reads it, on
// the worker that reads it. Not for use while preparations run on other threads.
class ScopedProofReadHook {
public:
    explicit ScopedProofReadHook(std::function<void(const std::string&)> hook);
    ~ScopedProofReadHook();
    ScopedProofReadHook(const ScopedProofReadHook&) = delete;
    ScopedProofReadHook& operator=(const ScopedProofReadHook&) = delete;
};

// A path hint to a disk path: exactly "~" is the home folder, "~/rest" the home folder with rest
// appended; any other text (also "~name") is taken unchanged.
std::string expandedPath(std::string_view pathHint);

} // namespace CleanupPlanPreparer

} // namespace quorvane
