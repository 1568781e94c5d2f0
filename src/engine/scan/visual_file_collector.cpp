#include "engine/scan/visual_file_collector.h"

#include <algorithm>
#include <string_view>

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

    // NFC keys once per file, never inside the comparator. An ASCII path is its own NFC form and is
    // compared in place; only the others get a composed copy.
    struct Entry {
        std::int64_t allocatedBytes;
        std::string_view key;
        std::size_t index;
    };
    std::vector<std::string> composed(all.size());
    std::vector<Entry> order;
    order.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& path = all[i].path;
        std::string_view key = path;
        if (!unicode::isASCII(path)) {
            composed[i] = unicode::nfc(path);
            key = composed[i];
        }
        order.push_back(Entry{all[i].allocatedBytes, key, i});
    }
    // The input position settles equal keys, so this total order is the stable one and only the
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
    const auto keptEnd = order.begin() + static_cast<std::ptrdiff_t>(keep);
    if (keep < order.size()) {
        std::nth_element(order.begin(), keptEnd, order.end(), before);
    }
    std::sort(order.begin(), keptEnd, before);
    for (std::size_t i = 0; i < keep; ++i) {
        FileDraft& f = all[order[i].index];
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
