/*
 * Sums in two stages what removing items would free. Space whose fate is known at once goes into
 * m_space; files with several links wait in m_linked, keyed by device and inode, until result()
 * can compare the names found with the link count. addFolder() feeds a tally from a directory
 * walk, and merge() joins tallies before that comparison is made.
 */
#include "engine/cleanup/removed_space_tally.h"

#include <algorithm>

#include "engine/platform/directory_walker.h"
#include "engine/support/saturating.h"

namespace quorvane::removedspace {

void SpaceTally::add(const platform::ItemFacts& facts, const std::string& path) {
    if (facts.isDirectory()) return;
    const std::int64_t allocated = std::max<std::int64_t>(facts.allocatedBytes, 0);
    if (facts.links <= 1) {
        addFreed(facts.isRegularFile() ? m_meter.measure(path, facts)
                                       : platform::FileRemovalSpace{.freedBytes = allocated});
        return;
    }
    // The first name creates a zeroed entry; later names overwrite size and link count and raise
    // only namesFound, so the bytes are never multiplied.
    Linked& entry = m_linked[{facts.device, facts.inode}];
    entry.allocated = allocated;
    entry.links = facts.links;
    ++entry.namesFound;
}

void SpaceTally::addFreed(const platform::FileRemovalSpace& space) {
    m_space.freedBytes = saturatingAdd(m_space.freedBytes, space.freedBytes);
    m_space.keptBySharedBlocksBytes = saturatingAdd(m_space.keptBySharedBlocksBytes, space.keptBySharingBytes);
}

void SpaceTally::merge(const SpaceTally& other) {
    m_space.freedBytes = saturatingAdd(m_space.freedBytes, other.m_space.freedBytes);
    m_space.keptByLinksBytes = saturatingAdd(m_space.keptByLinksBytes, other.m_space.keptByLinksBytes);
    m_space.keptBySharedBlocksBytes =
        saturatingAdd(m_space.keptBySharedBlocksBytes, other.m_space.keptBySharedBlocksBytes);
    for (const auto& [identity, entry] : other.m_linked) {
        Linked& mine = m_linked[identity];
        mine.allocated = entry.allocated;
        mine.links = entry.links;
        mine.namesFound += entry.namesFound;
    }
}

RemovedSpace SpaceTally::result() const {
    RemovedSpace space = m_space;
    for (const auto& [identity, entry] : m_linked) {
        // With 3 links and 4096 bytes, two names found put 4096 under keptByLinksBytes; a third
        // makes 3 >= 3 and puts them under freedBytes instead.
        std::int64_t& sum = entry.namesFound >= entry.links ? space.freedBytes : space.keptByLinksBytes;
        sum = saturatingAdd(sum, entry.allocated);
    }
    return space;
}

std::int64_t addFolder(SpaceTally& tally, const std::string& path, std::uint64_t device,
                       const std::vector<std::string>& mounts, std::vector<std::string>* otherFileSystems) {
    platform::DirectoryWalker walker(path, platform::DirectoryWalkerOptions{.includeHidden = true},
                                     [](std::string_view, int) {});
    std::int64_t added = 0;
    if (walker.rootError() != 0) return added;
    while (walker.next()) {
        const platform::ItemFacts& facts = walker.facts();
        const bool mounted = facts.isDirectory() && std::binary_search(mounts.begin(), mounts.end(), walker.path());
        if (facts.device != device || mounted) {
            if (facts.isDirectory()) {
                // Needed for a bind mount above all: what lies below it has the expected device,
                // so it would pass the test above and be counted.
                walker.skipDescendants();
                if (otherFileSystems) otherFileSystems->push_back(walker.path());
            }
            continue;
        }
        tally.add(facts, walker.path());
        // Counts names, not files: two links to one file add 2 here, but their bytes once.
        if (!facts.isDirectory()) ++added;
    }
    return added;
}

} // namespace quorvane::removedspace
