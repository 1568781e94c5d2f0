#include "engine/scan/visual_file_collector.h"

#include <algorithm>
#include <iterator>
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
