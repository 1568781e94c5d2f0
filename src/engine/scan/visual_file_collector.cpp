#include "engine/scan/visual_file_collector.h"

#include <algorithm>
#include <numeric>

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
    std::vector<FileDraft> all;
    all.reserve(static_cast<std::size_t>(storedFileCount));
    for (auto& [parent, bucket] : filesByParent) {
        for (FileDraft& f : bucket) {
            all.push_back(std::move(f));
        }
    }
    filesByParent.clear();

    // NFC keys once per file, never inside the comparator.
    std::vector<std::string> keys;
    keys.reserve(all.size());
    for (const FileDraft& f : all) {
        keys.push_back(unicode::nfc(f.path));
    }
    std::vector<std::size_t> order(all.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (all[a].allocatedBytes != all[b].allocatedBytes) {
            return all[a].allocatedBytes > all[b].allocatedBytes;
        }
        return keys[a] < keys[b];
    });

    const std::size_t keep = std::min(order.size(), static_cast<std::size_t>(std::max<std::int64_t>(fileLimit, 0)));
    for (std::size_t i = 0; i < keep; ++i) {
        FileDraft& f = all[order[i]];
        std::string parent = f.parentPath;
        filesByParent[std::move(parent)].push_back(std::move(f));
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
