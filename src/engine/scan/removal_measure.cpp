/*
 * Fills in, for duplicate groups already found, how many bytes the removal of each copy or folder
 * root would leave occupied. File copies are measured one by one from their recorded size, folder
 * roots by a fresh walk that sums over their files. Both passes write into the groups they are
 * given and stop at the action limits, so the order of the groups decides which are measured. The
 * caller's meter is used throughout.
 */
#include "engine/scan/removal_measure.h"

#include <algorithm>
#include <utility>

#include "engine/platform/directory_walker.h"
#include "engine/platform/item_facts.h"
#include "engine/scan/duplicate_actions.h"
#include "engine/support/saturating.h"

namespace quorvane::NativeFileScanner {

namespace {

// What removing the folder at `path` would not free, over its files with one link.
platform::FileRemovalSpace folderKeeps(const std::string& path, bool includeHidden,
                                       platform::RemovalSpaceMeter& meter) {
    // Stays all zero on each early return: a root that is gone, is no folder, lies on a volume
    // that shares nothing or cannot be opened.
    platform::FileRemovalSpace sum;
    const std::optional<platform::ItemFacts> root = platform::itemFacts(path);
    if (!root || !root->isDirectory() || meter.sharingOf(root->device, path) == platform::SpaceSharing::none) {
        return sum;
    }
    // Errors below the root are ignored; what cannot be read adds nothing to the sums.
    platform::DirectoryWalker walker(
        path, platform::DirectoryWalkerOptions{.includeHidden = includeHidden, .readFacts = true},
        [](std::string_view, int) {});
    if (walker.rootError() != 0) return sum;
    while (walker.next()) {
        const platform::ItemFacts& facts = walker.facts();
        // A folder on another device is cut off with everything below it, a file there just
        // skipped.
        if (facts.device != root->device) {
            if (facts.isDirectory()) walker.skipDescendants();
            continue;
        }
        if (!facts.isRegularFile() || facts.links > 1) continue;
        const platform::FileRemovalSpace file = meter.measure(walker.path(), facts);
        sum.keptBySharingBytes = saturatingAdd(sum.keptBySharingBytes, file.keptBySharingBytes);
        sum.compressedBytes = saturatingAdd(sum.compressedBytes, file.compressedBytes);
    }
    return sum;
}

} // namespace

void measureCopyRemoval(std::vector<ExactDuplicateGroup>& groups, platform::RemovalSpaceMeter& meter) {
    const std::size_t count = std::min(groups.size(), maximumFileGroupActions);
    for (std::size_t g = 0; g < count; ++g) {
        for (DuplicateFileCandidate& member : groups[g].members) {
            // A copy whose space other links keep frees nothing whatever its blocks.
            if (!member.freedByRemoval()) continue;
            const platform::FileRemovalSpace space = meter.measure(member.path, member.allocatedBytes);
            member.keptBySharingBytes = space.keptBySharingBytes;
            member.compressedBytes = space.compressedBytes;
        }
    }
}

void measureFolderRemoval(std::vector<ExactDirectoryGroup>& groups, bool includeHidden,
                          platform::RemovalSpaceMeter& meter) {
    // Counts maximal groups only: with a limit of 2 and the groups maximal, nested, maximal, both
    // maximal ones are measured. A group that turns out to keep nothing still uses up its place.
    std::size_t measured = 0;
    for (ExactDirectoryGroup& group : groups) {
        if (measured >= maximumDirectoryGroupActions) break;
        if (!group.isMaximal) continue;
        ++measured;
        // Both lists run parallel to `paths`: entry i belongs to root i, and a root that keeps
        // nothing holds 0.
        std::vector<std::int64_t> shared(group.paths.size(), 0);
        std::vector<std::int64_t> compressed(group.paths.size(), 0);
        bool any = false;
        for (std::size_t i = 0; i < group.paths.size(); ++i) {
            const platform::FileRemovalSpace keeps = folderKeeps(group.paths[i], includeHidden, meter);
            shared[i] = keeps.keptBySharingBytes;
            compressed[i] = keeps.compressedBytes;
            any = any || shared[i] > 0 || compressed[i] > 0;
        }
        // Groups on volumes that keep nothing stay as they were found.
        if (any) {
            group.keptBySharingBytesPerPath = std::move(shared);
            group.compressedBytesPerPath = std::move(compressed);
        }
    }
}

} // namespace quorvane::NativeFileScanner
