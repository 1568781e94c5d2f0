#include "engine/cleanup/overlapping_paths.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "engine/platform/file_path.h"
#include "engine/support/unicode.h"

namespace quorvane {

namespace {

struct PathEntry {
    std::string form;                  // resolved, NFC
    std::size_t plan = 0;              // index of the plan that names it
    const std::string* text = nullptr; // the plan's own text
    bool removed = false;              // an operation path (a kept path is only ever the inner side)
};

// The form the check compares: the real path, or the lexical form where it cannot be resolved.
std::string comparedForm(const std::string& path) {
    if (auto resolved = platform::realPath(path)) {
        return unicode::nfc(*resolved);
    }
    std::string lexical = platform::lexicallyNormalized(path);
    return unicode::nfc(lexical.empty() ? path : lexical);
}

} // namespace

std::vector<std::string> overlappingPaths(const std::vector<PreparedCleanupPlan>& plans) {
    std::vector<PathEntry> entries;
    for (std::size_t p = 0; p < plans.size(); ++p) {
        const PreparedCleanupPlan& plan = plans[p];
        entries.push_back(PathEntry{comparedForm(plan.canonicalPath), p, &plan.canonicalPath, false});
        for (const PreparedCleanupOperation& operation : plan.operations) {
            entries.push_back(PathEntry{comparedForm(operation.originalPath), p, &operation.originalPath, true});
        }
    }
    // Byte order of NFC UTF-8 is code-point order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PathEntry& a, const PathEntry& b) { return a.form < b.form; });

    // nextOtherPlan[i]: the first index from i on whose plan differs from entry i's, so "does
    // [lo, hi) hold a path of another plan than p" is answered in constant time.
    const std::size_t count = entries.size();
    std::vector<std::size_t> nextOtherPlan(count, count);
    for (std::size_t i = count; i-- > 0;) {
        if (i + 1 < count) {
            nextOtherPlan[i] = entries[i + 1].plan != entries[i].plan ? i + 1 : nextOtherPlan[i + 1];
        }
    }
    const auto holdsOtherPlan = [&](std::size_t lo, std::size_t hi, std::size_t plan) {
        if (lo >= hi) {
            return false;
        }
        return entries[lo].plan != plan || nextOtherPlan[lo] < hi;
    };
    const auto lowerBound = [&](std::string_view key) {
        return static_cast<std::size_t>(
            std::lower_bound(entries.begin(), entries.end(), key,
                             [](const PathEntry& entry, std::string_view k) { return entry.form < k; }) -
            entries.begin());
    };
    const auto upperBound = [&](std::string_view key) {
        return static_cast<std::size_t>(
            std::upper_bound(entries.begin(), entries.end(), key,
                             [](std::string_view k, const PathEntry& entry) { return k < entry.form; }) -
            entries.begin());
    };

    std::vector<std::pair<std::string, const std::string*>> found; // (NFC of the text, the text)
    for (const PathEntry& entry : entries) {
        if (!entry.removed) {
            continue;
        }
        const std::string& a = entry.form;
        // Equal paths, then everything inside: the range [a + "/", a + "0"), "0" following "/".
        bool overlaps = holdsOtherPlan(lowerBound(a), upperBound(a), entry.plan);
        if (!overlaps) {
            const std::string inside = a.ends_with('/') ? a : a + "/";
            std::string after = inside;
            after.back() = '0';
            overlaps = holdsOtherPlan(lowerBound(inside), lowerBound(after), entry.plan);
        }
        if (overlaps) {
            found.emplace_back(unicode::nfc(*entry.text), entry.text);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == 0 || found[i].first != found[i - 1].first) {
            result.push_back(*found[i].second);
        }
    }
    return result;
}

} // namespace quorvane
