#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/removal_space.h"

// What removing a set of items frees, as the preparations measure it by the scan's rule.
namespace quorvane::removedspace {

// The space of the items added, each file once: freed where every link to it was added, kept by
// links where one lies elsewhere. Folders take no space of their own here.
class SpaceTally {
public:
    // `path` names the item: a regular file with one link is measured by the engine's one measure.
    void add(const platform::ItemFacts& facts, const std::string& path);
    void addFreed(const platform::FileRemovalSpace& space);
    // Adds what `other` added (a tally of other items, made on another thread): the names of a
    // linked file found by both count together.
    void merge(const SpaceTally& other);
    RemovedSpace result() const;

private:
    struct Linked {
        std::int64_t allocated = 0;
        std::uint32_t links = 0;
        std::uint32_t namesFound = 0;
    };
    struct IdentityHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& i) const noexcept {
            return std::hash<std::uint64_t>{}(i.second * 0x9e3779b97f4a7c15ULL ^ i.first);
        }
    };
    RemovedSpace m_space;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, Linked, IdentityHash> m_linked;
    platform::RemovalSpaceMeter m_meter;
};

// Adds what the folder at `path` holds, lying on `device`: walked whole, hidden items too, never
// following a link nor leaving that volume; items that cannot be read add nothing. A folder on
// another device, or one of `mounts` (sorted: a bind mount keeps the device), is passed over with
// all it holds and, with `otherFileSystems`, named there (the outermost only). Returns how many
// items other than folders it added.
std::int64_t addFolder(SpaceTally& tally, const std::string& path, std::uint64_t device,
                       const std::vector<std::string>& mounts = {},
                       std::vector<std::string>* otherFileSystems = nullptr);

} // namespace quorvane::removedspace
