#include "engine/scan/visual_file_collector.h"

#include <algorithm>
#include <iterator>
#include <string_view>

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
bool draftRanksBefore(const FileDraft& a, const FileDraft& b) {
    if (a.allocatedBytes != b.allocatedBytes) {
        return a.allocatedBytes > b.allocatedBytes;
    }
    return a.path < b.path;
}

// A path below a folder other than "/" (items below the visual depth lie at least two levels down).
std::string joined(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    path += '/';
    path.append(name);
    return path;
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
    if (left.folder != kNone) {
        m_folders[left.folder].sums = std::move(left.sums);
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
    if (m_heap.size() >= m_keep) {
        const File& last = m_heap.front();
        if (item.allocatedBytes < last.allocatedBytes ||
            (item.allocatedBytes == last.allocatedBytes && item.path >= filePath(last))) {
            return;
        }
    }
    File file{std::string(item.name), {}, kNone, item.depth, category, item.logicalBytes, item.allocatedBytes,
              item.modifiedAt};
    // Directly in a folder at the visual depth no folder of this collector is open.
    if (m_open.empty()) {
        file.parentPath = std::string(item.parentPath);
    } else {
        file.folder = wantOpenFolders(item.path);
    }
    const auto ranks = [this](const File& a, const File& b) { return ranksBefore(a, b); };
    m_heap.push_back(std::move(file));
    // A heap whose front ranks last: the file to let go when another comes.
    std::push_heap(m_heap.begin(), m_heap.end(), ranks);
    if (m_heap.size() > m_keep) {
        std::pop_heap(m_heap.begin(), m_heap.end(), ranks);
        m_heap.pop_back();
    }
    if (m_folders.size() >= m_pruneAt) {
        prune();
    }
}

std::uint32_t DeepFileCollector::wantOpenFolders(std::string_view path) {
    // The innermost open folders not yet kept, outermost first: a kept folder's own folders are kept.
    auto first = m_open.end();
    while (first != m_open.begin() && std::prev(first)->folder == kNone) {
        --first;
    }
    for (auto open = first; open != m_open.end(); ++open) {
        Folder folder;
        folder.pathLength = open->pathLength;
        if (open == m_open.begin()) {
            folder.text = std::string(path.substr(0, open->pathLength));
        } else {
            folder.parent = std::prev(open)->folder;
            const std::size_t nameStart = open->parentLength + 1;
            folder.text = std::string(path.substr(nameStart, open->pathLength - nameStart));
        }
        open->folder = static_cast<std::uint32_t>(m_folders.size());
        m_folders.push_back(std::move(folder));
    }
    return m_open.back().folder;
}

// Keeps the folders of the kept files and of the open ones, in their order (a parent before its
// children), and renumbers them.
void DeepFileCollector::prune() {
    std::vector<bool> needed(m_folders.size(), false);
    const auto mark = [&](std::uint32_t folder) {
        for (; folder != kNone && !needed[folder]; folder = m_folders[folder].parent) {
            needed[folder] = true;
        }
    };
    for (const File& file : m_heap) mark(file.folder);
    for (const Open& open : m_open) mark(open.folder);
    std::vector<std::uint32_t> moved(m_folders.size(), kNone);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < m_folders.size(); ++i) {
        if (!needed[i]) {
            continue;
        }
        Folder& folder = m_folders[i];
        if (folder.parent != kNone) {
            folder.parent = moved[folder.parent];
        }
        moved[i] = kept;
        if (kept != i) {
            m_folders[kept] = std::move(folder);
        }
        ++kept;
    }
    m_folders.erase(m_folders.begin() + kept, m_folders.end());
    for (File& file : m_heap) {
        if (file.folder != kNone) file.folder = moved[file.folder];
    }
    for (Open& open : m_open) {
        if (open.folder != kNone) open.folder = moved[open.folder];
    }
    m_pruneAt = std::max(m_pruneAt, 2 * m_folders.size());
}

std::string DeepFileCollector::folderPath(std::uint32_t folder) const {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = folder; at != kNone; at = m_folders[at].parent) {
        chain.push_back(at);
    }
    std::string path;
    path.reserve(m_folders[folder].pathLength);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (at != chain.rbegin()) {
            path += '/';
        }
        path += m_folders[*at].text;
    }
    return path;
}

std::string DeepFileCollector::filePath(const File& file) const {
    return joined(file.folder == kNone ? file.parentPath : folderPath(file.folder), file.name);
}

bool DeepFileCollector::ranksBefore(const File& a, const File& b) const {
    if (a.allocatedBytes != b.allocatedBytes) {
        return a.allocatedBytes > b.allocatedBytes;
    }
    // Equal sizes are rare among the largest files: their paths are built only then.
    return filePath(a) < filePath(b);
}

FileDraft DeepFileCollector::draftOf(File file, const std::vector<std::string>& paths) const {
    std::string parentPath = file.folder == kNone ? std::move(file.parentPath) : paths[file.folder];
    std::string path = joined(parentPath, file.name);
    return FileDraft{std::move(path), std::move(parentPath), std::move(file.name), file.depth,     NodeKind::file,
                     file.category,   file.logicalBytes,     file.allocatedBytes,  file.modifiedAt};
}

// Drops the deep files (ranked) that rank after the `keep`-th of them and `shown` together.
void DeepFileCollector::dropBeyondKeep(std::vector<File>& deep, const std::vector<FileDraft>& shown) const {
    if (deep.empty() || shown.empty()) {
        return;
    }
    struct Ranked {
        std::int64_t allocatedBytes;
        const FileDraft* shown;
        const File* deep;
    };
    std::vector<Ranked> all;
    all.reserve(deep.size() + shown.size());
    for (const FileDraft& f : shown) all.push_back(Ranked{f.allocatedBytes, &f, nullptr});
    for (const File& f : deep) all.push_back(Ranked{f.allocatedBytes, nullptr, &f});
    const auto pathOf = [this](const Ranked& r, std::string& built) -> std::string_view {
        if (r.shown) {
            return r.shown->path;
        }
        built = filePath(*r.deep);
        return built;
    };
    const auto before = [&pathOf](const Ranked& a, const Ranked& b) {
        if (a.allocatedBytes != b.allocatedBytes) {
            return a.allocatedBytes > b.allocatedBytes;
        }
        std::string builtA;
        std::string builtB;
        return pathOf(a, builtA) < pathOf(b, builtB);
    };
    const std::size_t rank = std::min(m_keep, all.size()) - 1;
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(rank), all.end(), before);
    // The files are copied out of `all` before `deep` shrinks.
    const Ranked last = all[rank];
    const File lastDeep = last.deep ? *last.deep : File{};
    const Ranked lastKept{last.allocatedBytes, last.shown, last.deep ? &lastDeep : nullptr};
    while (!deep.empty() && before(lastKept, Ranked{deep.back().allocatedBytes, nullptr, &deep.back()})) {
        deep.pop_back();
    }
}

// Keeps the deep files (ranked) whose folders fit the bounds beside those of the files before them;
// by folder, whether it leads to a file kept.
std::vector<bool> DeepFileCollector::fitChains(std::vector<File>& deep, bool& leftOut) const {
    std::vector<bool> inChain(m_folders.size(), false);
    std::size_t folders = 0;
    std::size_t pathBytes = 0;
    std::vector<std::uint32_t> added;
    std::size_t kept = 0;
    for (File& file : deep) {
        added.clear();
        std::size_t addedBytes = 0;
        for (std::uint32_t at = file.folder; at != kNone && !inChain[at]; at = m_folders[at].parent) {
            added.push_back(at);
            addedBytes += m_folders[at].pathLength;
        }
        if (folders + added.size() > kChainFoldersPerFile * m_keep || pathBytes + addedBytes > kChainPathBytes) {
            leftOut = true;
            continue;
        }
        for (const std::uint32_t at : added) inChain[at] = true;
        folders += added.size();
        pathBytes += addedBytes;
        if (&deep[kept] != &file) {
            deep[kept] = std::move(file);
        }
        ++kept;
    }
    deep.erase(deep.begin() + static_cast<std::ptrdiff_t>(kept), deep.end());
    return inChain;
}

// The paths of the folders in a chain (empty for the others), each from its parent's.
std::vector<std::string> DeepFileCollector::chainPaths(const std::vector<bool>& inChain) const {
    std::vector<std::string> paths(m_folders.size());
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        if (inChain[i]) {
            const Folder& folder = m_folders[i];
            paths[i] = folder.parent == kNone ? folder.text : joined(paths[folder.parent], folder.text);
        }
    }
    return paths;
}

bool DeepFileCollector::finish(std::vector<FileDraft>& shown, std::int64_t fileLimit, DirectoryAggregateTable& table,
                               std::vector<const DirectoryAggregate*>& order) {
    reach(-1);
    bool leftOut = false;
    // The deep files that rank among the `keep` largest of all files kept, largest first.
    std::vector<File> deep = std::move(m_heap);
    m_heap.clear();
    std::sort(deep.begin(), deep.end(), [this](const File& a, const File& b) { return ranksBefore(a, b); });
    dropBeyondKeep(deep, shown);
    // Each file with the folders that lead to it, as long as they stay within the bounds.
    const std::vector<bool> inChain = fitChains(deep, leftOut);
    const std::vector<std::string> paths = chainPaths(inChain);
    // The folders outermost first, in the order of their paths.
    std::vector<std::uint32_t> folders;
    for (std::uint32_t i = 0; i < m_folders.size(); ++i) {
        if (inChain[i]) folders.push_back(i);
    }
    std::sort(folders.begin(), folders.end(),
              [&paths](std::uint32_t a, std::uint32_t b) { return paths[a] < paths[b]; });
    for (const std::uint32_t i : folders) {
        Folder& folder = m_folders[i];
        DirectoryAggregate aggregate = std::move(folder.sums);
        aggregate.path = paths[i];
        if (folder.parent == kNone) {
            aggregate.parentPath = folder.text.substr(0, folder.text.rfind('/'));
            aggregate.name = std::string(platform::lastPathComponent(folder.text));
        } else {
            aggregate.parentPath = paths[folder.parent];
            aggregate.name = std::move(folder.text);
        }
        std::string key = aggregate.path;
        auto [it, inserted] = table.emplace(std::move(key), std::move(aggregate));
        if (inserted) {
            order.push_back(&it->second);
        }
    }
    for (File& file : deep) {
        shown.push_back(draftOf(std::move(file), paths));
    }
    m_folders.clear();
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(fileLimit, 0));
    if (shown.size() > limit) {
        std::nth_element(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(limit), shown.end(),
                         draftRanksBefore);
        shown.resize(limit);
        leftOut = true;
    }
    return leftOut;
}

} // namespace quorvane
