#include "engine/scan/visual_file_collector.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "engine/platform/file_path.h"

#include "engine/support/unicode.h"

namespace quorvane {

void VisualFileCollector::insert(FileDraft file) {
    std::vector<FileDraft>& bucket = filesByParent[file.parentPath];
    if (static_cast<std::int64_t>(bucket.size()) < perDirectoryLimit) {
        bucket.push_back(std::move(file));
        ++storedFileCount;
        if (storedFileCount >= 2 * fileLimit) {
            pruneToLimit();
        }
        return;
    }
    didDropFiles = true;
    // min_element returns the first of several equally small files.
    const auto smallest = std::min_element(bucket.begin(), bucket.end(), [](const FileDraft& a, const FileDraft& b) {
        return a.allocatedBytes < b.allocatedBytes;
    });
    if (smallest == bucket.end() || smallest->allocatedBytes >= file.allocatedBytes) {
        return;
    }
    *smallest = std::move(file);
}

void VisualFileCollector::pruneToLimit() {
    didDropFiles = true;
    // The folders' arrays move aside (their files stay where they are) while the map is emptied and
    // refilled with the kept files, largest first, as if they had come in that order.
    std::vector<std::vector<FileDraft>> held;
    held.reserve(filesByParent.size());
    std::size_t total = 0;
    std::size_t nonASCII = 0;
    for (auto& [parent, bucket] : filesByParent) {
        total += bucket.size();
        for (const FileDraft& f : bucket) {
            if (!unicode::isASCII(f.path)) {
                ++nonASCII;
            }
        }
        held.push_back(std::move(bucket));
    }
    filesByParent.clear();

    // NFC keys once per file, never inside the comparator. An ASCII path is its own NFC form and is
    // compared in place; only the others get a composed copy.
    struct Entry {
        std::int64_t allocatedBytes;
        std::string_view key;
        FileDraft* file;
        std::size_t index;
    };
    std::vector<std::string> composed;
    composed.reserve(nonASCII); // the keys below point into it: it must not grow
    std::vector<Entry> order;
    order.reserve(total);
    for (std::vector<FileDraft>& bucket : held) {
        for (FileDraft& f : bucket) {
            std::string_view key = f.path;
            if (!unicode::isASCII(f.path)) {
                composed.push_back(unicode::nfc(f.path));
                key = composed.back();
            }
            order.push_back(Entry{f.allocatedBytes, key, &f, order.size()});
        }
    }
    // The arrival position settles equal keys, so this total order is the stable one and only the
    // kept front needs sorting.
    const auto before = [](const Entry& a, const Entry& b) {
        if (a.allocatedBytes != b.allocatedBytes) {
            return a.allocatedBytes > b.allocatedBytes;
        }
        if (const int c = a.key.compare(b.key); c != 0) {
            return c < 0;
        }
        return a.index < b.index;
    };

    const std::size_t keep = std::min(order.size(), static_cast<std::size_t>(std::max<std::int64_t>(fileLimit, 0)));
    reachedFileLimit = reachedFileLimit || keep < order.size();
    const auto keptEnd = order.begin() + static_cast<std::ptrdiff_t>(keep);
    if (keep < order.size()) {
        std::nth_element(order.begin(), keptEnd, order.end(), before);
    }
    std::sort(order.begin(), keptEnd, before);
    for (std::size_t i = 0; i < keep; ++i) {
        FileDraft& f = *order[i].file;
        filesByParent[f.parentPath].push_back(std::move(f));
    }
    storedFileCount = static_cast<std::int64_t>(keep);
}

std::vector<FileDraft> VisualFileCollector::finalizedFiles() {
    if (storedFileCount > fileLimit) {
        pruneToLimit();
    }
    std::vector<FileDraft> out;
    out.reserve(static_cast<std::size_t>(storedFileCount));
    for (const auto& [parent, bucket] : filesByParent) {
        out.insert(out.end(), bucket.begin(), bucket.end());
    }
    return out;
}

} // namespace quorvane

namespace quorvane {

std::vector<FileDraft> VisualFileCollector::takeFinalizedFiles() {
    if (storedFileCount > fileLimit) {
        pruneToLimit();
    }
    std::vector<FileDraft> out;
    out.reserve(static_cast<std::size_t>(storedFileCount));
    for (auto& [parent, bucket] : filesByParent) {
        out.insert(out.end(), std::make_move_iterator(bucket.begin()), std::make_move_iterator(bucket.end()));
    }
    filesByParent.clear();
    storedFileCount = 0;
    return out;
}

} // namespace quorvane

namespace quorvane {

namespace {

// The folders below the visual depth that may become nodes for the largest files, per file kept.
constexpr std::size_t kChainFoldersPerFile = 8;

// Largest first; equal sizes by path, so that the choice does not depend on the walk's order.
bool ranksBefore(const FileDraft& a, const FileDraft& b) {
    if (a.allocatedBytes != b.allocatedBytes) {
        return a.allocatedBytes > b.allocatedBytes;
    }
    return a.path < b.path;
}

// The folders between a file's parent and the visual depth, the parent first.
template <typename Visit>
void forEachDeepFolder(const FileDraft& file, std::int64_t maxDepth, Visit visit) {
    std::string_view folder = file.parentPath;
    for (std::int64_t depth = file.depth - 1; depth > maxDepth && !folder.empty(); --depth) {
        visit(folder);
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string_view::npos || slash == 0) {
            break;
        }
        folder = folder.substr(0, slash);
    }
}

} // namespace

DeepFileCollector::DeepFileCollector(std::int64_t maximumVisualDepth, std::size_t keep, Timestamp now)
    : m_maxDepth(maximumVisualDepth), m_keep(keep), m_now(now), m_pruneAt(std::max<std::size_t>(4 * keep, 64)) {}

void DeepFileCollector::reach(std::int64_t depth) {
    while (!m_open.empty() && m_open.back().sums.depth >= depth) {
        close();
    }
}

void DeepFileCollector::close() {
    Open left = std::move(m_open.back());
    m_open.pop_back();
    if (!m_open.empty()) {
        m_open.back().sums.addBelow(left.sums);
    }
    if (left.wanted) {
        std::string key = left.sums.path;
        m_left.insert_or_assign(std::move(key), std::move(left.sums));
        if (m_left.size() >= m_pruneAt) {
            prune();
        }
    }
}

void DeepFileCollector::add(const WalkItem& item, FileCategory category, bool parentAggregated) {
    if (item.depth <= m_maxDepth || m_keep == 0) {
        return;
    }
    // Followed: one level below the visual depth under a folder with an aggregate (which counts the
    // item itself), or directly in a followed folder.
    Open* parent = nullptr;
    if (item.depth == m_maxDepth + 1) {
        if (!parentAggregated) {
            return;
        }
    } else if (!m_open.empty() && m_open.back().sums.depth == item.depth - 1) {
        parent = &m_open.back();
    } else {
        return;
    }
    const bool isFolder = item.kind == NodeKind::directory || item.kind == NodeKind::package;
    if (parent) {
        ++parent->sums.directItems;
        if (!isFolder) {
            const bool isFile = item.kind == NodeKind::file;
            const std::optional<Timestamp> modified = isFile ? item.modifiedAt : std::nullopt;
            parent->sums.add(item.logicalBytes, item.allocatedBytes, category, isFile ? 1 : 0, modified,
                             NativeFileScanner::isColdFile(modified, m_now));
        }
    }
    if (isFolder) {
        Open open;
        open.sums.depth = item.depth;
        open.sums.kind = item.kind;
        open.sums.modifiedAt = item.modifiedAt;
        open.pathLength = item.path.size();
        open.parentLength = item.parentPath.size();
        m_open.push_back(std::move(open));
    } else if (item.kind == NodeKind::file) {
        offer(item, category);
    }
}

void DeepFileCollector::offer(const WalkItem& item, FileCategory category) {
    const auto smaller = [](const FileDraft& a, const FileDraft& b) { return ranksBefore(a, b); };
    if (m_heap.size() >= m_keep) {
        const FileDraft& smallest = m_heap.front();
        if (item.allocatedBytes < smallest.allocatedBytes ||
            (item.allocatedBytes == smallest.allocatedBytes && item.path >= smallest.path)) {
            return;
        }
    }
    // Its open folders are wanted, innermost first: one already wanted has its own folders wanted too.
    for (auto open = m_open.rbegin(); open != m_open.rend() && !open->wanted; ++open) {
        open->wanted = true;
        open->sums.path = std::string(item.path.substr(0, open->pathLength));
        open->sums.parentPath = std::string(item.path.substr(0, open->parentLength));
        open->sums.name = std::string(platform::lastPathComponent(open->sums.path));
    }
    m_heap.push_back(FileDraft{std::string(item.path), std::string(item.parentPath), std::string(item.name), item.depth,
                               item.kind, category, item.logicalBytes, item.allocatedBytes, item.modifiedAt});
    // A heap whose front ranks last: the file to let go when another comes.
    std::push_heap(m_heap.begin(), m_heap.end(), smaller);
    if (m_heap.size() > m_keep) {
        std::pop_heap(m_heap.begin(), m_heap.end(), smaller);
        m_heap.pop_back();
    }
}

void DeepFileCollector::prune() {
    std::unordered_set<std::string_view> needed;
    for (const FileDraft& file : m_heap) {
        forEachDeepFolder(file, m_maxDepth, [&](std::string_view folder) { needed.insert(folder); });
    }
    for (auto it = m_left.begin(); it != m_left.end();) {
        it = needed.contains(it->first) ? std::next(it) : m_left.erase(it);
    }
    m_pruneAt = std::max(m_pruneAt, 2 * m_left.size());
}

bool DeepFileCollector::finish(std::vector<FileDraft>& shown, std::int64_t fileLimit, DirectoryAggregateTable& table,
                               std::vector<const DirectoryAggregate*>& order) {
    reach(-1);
    bool leftOut = false;
    // The deep files that rank among the `keep` largest of all files kept, largest first.
    std::vector<FileDraft> deep = std::move(m_heap);
    m_heap.clear();
    std::sort(deep.begin(), deep.end(), ranksBefore);
    if (!deep.empty() && !shown.empty()) {
        std::vector<const FileDraft*> all;
        all.reserve(deep.size() + shown.size());
        for (const FileDraft& f : shown) all.push_back(&f);
        for (const FileDraft& f : deep) all.push_back(&f);
        const std::size_t rank = std::min(m_keep, all.size()) - 1;
        const auto before = [](const FileDraft* a, const FileDraft* b) { return ranksBefore(*a, *b); };
        std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rank), all.end(), before);
        const FileDraft& last = *all[rank];
        while (!deep.empty() && ranksBefore(last, deep.back())) {
            deep.pop_back();
        }
    }
    // Each file with the folders that lead to it, as long as they stay within eight per file kept.
    std::unordered_set<std::string> chain;
    std::vector<std::string> added;
    std::size_t kept = 0;
    for (FileDraft& file : deep) {
        added.clear();
        bool complete = true;
        forEachDeepFolder(file, m_maxDepth, [&](std::string_view folder) {
            std::string path(folder);
            if (!chain.contains(path)) {
                complete = complete && m_left.contains(path);
                added.push_back(std::move(path));
            }
        });
        if (!complete || chain.size() + added.size() > kChainFoldersPerFile * m_keep) {
            leftOut = true;
            continue;
        }
        chain.insert(std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        if (&deep[kept] != &file) {
            deep[kept] = std::move(file);
        }
        ++kept;
    }
    deep.resize(kept);
    // The folders outermost first, in the order the chains name them.
    std::vector<std::string> folders(chain.begin(), chain.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        auto left = m_left.find(folder);
        auto [it, inserted] = table.emplace(folder, std::move(left->second));
        if (inserted) {
            order.push_back(&it->second);
        }
    }
    m_left.clear();
    shown.insert(shown.end(), std::make_move_iterator(deep.begin()), std::make_move_iterator(deep.end()));
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(fileLimit, 0));
    if (shown.size() > limit) {
        std::nth_element(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(limit), shown.end(), ranksBefore);
        shown.resize(limit);
        leftOut = true;
    }
    return leftOut;
}

} // namespace quorvane
