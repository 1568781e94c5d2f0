#include "engine/scan/directory_aggregate.h"

#include <algorithm>

#include "engine/platform/file_path.h"
#include "engine/scan/node_rules.h"
#include "engine/support/saturating.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane {

namespace {

// Categories in the text order of their wire names: the tie order of dominantCategory.
const std::vector<FileCategory>& categoriesByWireName() {
    static const std::vector<FileCategory> order = [] {
        const auto all = allFileCategories();
        std::vector<FileCategory> v(all.begin(), all.end());
        std::stable_sort(v.begin(), v.end(), [](FileCategory a, FileCategory b) { return toWire(a) < toWire(b); });
        return v;
    }();
    return order;
}

// Calls `visit` with each path from the parent up to the root, both included, following the
// chain rule: a plain prefix test against the root, "/" as the last step above a top-level folder.
template <class Visit>
void forEachChainPath(std::string_view current, std::string_view root, Visit visit) {
    if (current.substr(0, std::min(current.size(), root.size())) != root || current.size() < root.size()) {
        return;
    }
    for (;;) {
        visit(current);
        if (current == root) {
            return;
        }
        const std::size_t slash = current.rfind('/');
        if (slash == std::string_view::npos) {
            return;
        }
        if (slash == 0) {
            if (current == "/") {
                return;
            }
            current = current.substr(0, 1);
        } else {
            current = current.substr(0, slash);
        }
        if (current.size() < root.size() || current.substr(0, root.size()) != root) {
            return;
        }
    }
}

} // namespace

void CategoryBytes::add(FileCategory category, std::int64_t bytes) {
    m_bytes[index(category)] = saturatingAdd(m_bytes[index(category)], bytes);
    m_present |= 1u << index(category);
}

DirectoryAggregate DirectoryAggregate::root(std::string path, std::optional<Timestamp> modifiedAt) {
    DirectoryAggregate a;
    const std::string_view last = platform::lastPathComponent(path);
    a.name = last.empty() ? path : std::string(last);
    a.path = std::move(path);
    a.depth = -1;
    a.kind = NodeKind::directory;
    a.modifiedAt = modifiedAt;
    return a;
}

void DirectoryAggregate::add(std::int64_t logical, std::int64_t allocated, FileCategory category, std::int64_t files,
                             const std::optional<Timestamp>& modified, bool cold) {
    // Sparse files can claim sizes whose sum passes 2^63: every byte sum clamps instead.
    logicalBytes = saturatingAdd(logicalBytes, logical);
    allocatedBytes = saturatingAdd(allocatedBytes, allocated);
    fileCount = saturatingAdd(fileCount, files);
    categoryBytes.add(category, allocated);
    if (cold) {
        coldBytes = saturatingAdd(coldBytes, allocated);
    }
    if (modified && (!newestFileModifiedAt || *newestFileModifiedAt < *modified)) {
        newestFileModifiedAt = modified;
    }
}

ScanNode DirectoryAggregate::node(const std::optional<DirectoryFingerprint>& fingerprint,
                                  const std::optional<FolderMatchSummary>& folderMatch,
                                  std::string_view volumeID) const {
    std::optional<std::string> parentID;
    if (depth == 0) {
        parentID = "root";
    } else if (parentPath) {
        parentID = "node-" + NativeFileScanner::stableID(*parentPath);
    }
    return ScanNode{
        .id = "node-" + NativeFileScanner::stableID(path),
        .parentID = std::move(parentID),
        .volumeID = std::string(volumeID),
        .name = name,
        .pathHint = NativeFileScanner::pathHint(path),
        .kind = kind,
        .category = NativeFileScanner::dominantCategory(*this),
        .fileCount = fileCount,
        // Only the node's date is clamped into what the history can write; the sums keep the raw one.
        .modifiedAt = modifiedAt ? std::optional(clampedToISO8601Range(*modifiedAt)) : std::nullopt,
        .sizes = NodeSizes{logicalBytes, allocatedBytes, duplicateMemberBytes, 0},
        .risk = NativeFileScanner::risk(path, kind),
        .duplicate = std::nullopt,
        .directoryFingerprint = fingerprint,
        .folderMatch = folderMatch,
    };
}

DirectoryAggregate* AncestorAggregates::parentOf(std::int64_t depth) {
    const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(depth, 0) + 1);
    if (m_chain.size() > keep) {
        m_chain.resize(keep);
    }
    return m_chain.size() == keep ? m_chain.back() : nullptr;
}

void AncestorAggregates::add(std::int64_t logical, std::int64_t allocated, FileCategory category, std::int64_t files,
                             const std::optional<Timestamp>& modified, Timestamp now) {
    const bool cold = NativeFileScanner::isColdFile(modified, now);
    for (DirectoryAggregate* a : m_chain) {
        a->add(logical, allocated, category, files, modified, cold);
    }
}

void AncestorAggregates::addDuplicateBytes(std::int64_t bytes) {
    for (DirectoryAggregate* a : m_chain) {
        a->duplicateMemberBytes = saturatingAdd(a->duplicateMemberBytes, bytes);
    }
}

namespace NativeFileScanner {

bool isColdFile(const std::optional<Timestamp>& modifiedAt, Timestamp now) {
    return modifiedAt && now.secondsSince1970 - modifiedAt->secondsSince1970 > coldAgeSeconds;
}

void add(std::int64_t logicalBytes, std::int64_t allocatedBytes, FileCategory category, std::int64_t fileCount,
         const std::optional<Timestamp>& modifiedAt, Timestamp now, std::string_view fromParentPath,
         std::string_view throughRoot, DirectoryAggregateTable& directories) {
    const bool cold = isColdFile(modifiedAt, now);
    std::string key;
    forEachChainPath(fromParentPath, throughRoot, [&](std::string_view p) {
        key.assign(p);
        if (const auto it = directories.find(key); it != directories.end()) {
            it->second.add(logicalBytes, allocatedBytes, category, fileCount, modifiedAt, cold);
        }
    });
}

void addDuplicateBytes(std::int64_t bytes, std::string_view fromParentPath, std::string_view throughRoot,
                       DirectoryAggregateTable& directories) {
    std::string key;
    forEachChainPath(fromParentPath, throughRoot, [&](std::string_view p) {
        key.assign(p);
        if (const auto it = directories.find(key); it != directories.end()) {
            it->second.duplicateMemberBytes = saturatingAdd(it->second.duplicateMemberBytes, bytes);
        }
    });
}

FileCategory dominantCategory(const DirectoryAggregate& aggregate) {
    if (aggregate.categoryBytes.isEmpty()) {
        return category(aggregate.path, aggregate.kind);
    }
    std::optional<FileCategory> best;
    for (const FileCategory c : categoriesByWireName()) {
        if (aggregate.categoryBytes.contains(c) &&
            (!best || aggregate.categoryBytes[c] > aggregate.categoryBytes[*best])) {
            best = c;
        }
    }
    return *best;
}

} // namespace NativeFileScanner

} // namespace quorvane
