#include "engine/cleanup/overlapping_paths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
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

// One removed path that another plan's path equals or lies in: the path and the two plans.
struct Overlap {
    std::string form;                  // NFC of the text
    const std::string* text = nullptr; // the removing plan's own text
    std::size_t removing = 0;
    std::size_t other = 0;
};

struct ItemKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const ItemKey&) const = default;
};

struct ItemKeyHash {
    std::size_t operator()(const ItemKey& key) const noexcept {
        return std::hash<std::uint64_t>{}(key.device) * 31 + std::hash<std::uint64_t>{}(key.inode);
    }
};

// (device, inode) of paths, each looked up once: the item itself without following a final link,
// the folders above it followed, as the path reaches them.
class IdentityCache {
public:
    std::optional<ItemKey> of(const std::string& path, bool follow) {
        auto& cache = follow ? m_followed : m_own;
        if (const auto found = cache.find(path); found != cache.end()) {
            return found->second;
        }
        struct stat facts {};
        const int result = follow ? ::stat(path.c_str(), &facts) : ::lstat(path.c_str(), &facts);
        std::optional<ItemKey> key;
        if (result == 0) {
            key = ItemKey{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
        }
        cache.emplace(path, key);
        return key;
    }

private:
    std::unordered_map<std::string, std::optional<ItemKey>> m_own;
    std::unordered_map<std::string, std::optional<ItemKey>> m_followed;
};

// The overlaps that paths alone do not show: an item one plan removes that is, by device and inode,
// another plan's item or a folder above one, reached under another name (a hard link, a bind-mounted
// alias of a folder, a folder reached through a link). Adds the removed item's text to `found`.
void addOverlapsByIdentity(const std::vector<PreparedCleanupPlan>& plans, std::vector<Overlap>& found) {
    IdentityCache identities;
    std::unordered_map<ItemKey, std::vector<std::pair<std::size_t, const std::string*>>, ItemKeyHash> removed;
    for (std::size_t p = 0; p < plans.size(); ++p) {
        for (const PreparedCleanupOperation& operation : plans[p].operations) {
            const std::string path = platform::lexicallyNormalized(operation.originalPath);
            if (const auto key = identities.of(path, false)) {
                removed[*key].emplace_back(p, &operation.originalPath);
            }
        }
    }
    if (removed.empty()) {
        return;
    }
    const auto check = [&](std::size_t plan, const std::string& text) {
        std::string path = platform::lexicallyNormalized(text);
        bool self = true;
        while (!path.empty()) {
            if (const auto key = identities.of(path, !self)) {
                if (const auto hit = removed.find(*key); hit != removed.end()) {
                    for (const auto& [other, removedText] : hit->second) {
                        if (other != plan) {
                            found.push_back(Overlap{unicode::nfc(*removedText), removedText, other, plan});
                        }
                    }
                }
            }
            if (path == "/") {
                break;
            }
            path = std::string(platform::deletingLastPathComponent(path));
            self = false;
        }
    };
    for (std::size_t q = 0; q < plans.size(); ++q) {
        check(q, plans[q].canonicalPath);
        for (const PreparedCleanupOperation& operation : plans[q].operations) {
            check(q, operation.originalPath);
        }
    }
}

// Every overlap of the plans, by their paths and by the identities of their items.
std::vector<Overlap> overlapsOf(const std::vector<PreparedCleanupPlan>& plans) {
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
    // The first entry of [lo, hi) whose plan is not `plan`, else hi.
    const auto otherPlanIn = [&](std::size_t lo, std::size_t hi, std::size_t plan) {
        if (lo >= hi) {
            return hi;
        }
        const std::size_t first = entries[lo].plan != plan ? lo : nextOtherPlan[lo];
        return first < hi ? first : hi;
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

    std::vector<Overlap> found;
    for (const PathEntry& entry : entries) {
        if (!entry.removed) {
            continue;
        }
        const std::string& a = entry.form;
        // Equal paths, then everything inside: the range [a + "/", a + "0"), "0" following "/".
        std::size_t hi = upperBound(a);
        std::size_t hit = otherPlanIn(lowerBound(a), hi, entry.plan);
        if (hit == hi) {
            const std::string inside = a.ends_with('/') ? a : a + "/";
            std::string after = inside;
            after.back() = '0';
            hi = lowerBound(after);
            hit = otherPlanIn(lowerBound(inside), hi, entry.plan);
        }
        if (hit < hi) {
            found.push_back(Overlap{unicode::nfc(*entry.text), entry.text, entry.plan, entries[hit].plan});
        }
    }
    addOverlapsByIdentity(plans, found);
    return found;
}

} // namespace

std::vector<std::string> overlappingPaths(const std::vector<PreparedCleanupPlan>& plans) {
    std::vector<Overlap> found = overlapsOf(plans);
    std::stable_sort(found.begin(), found.end(), [](const Overlap& a, const Overlap& b) { return a.form < b.form; });
    std::vector<std::string> result;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == 0 || found[i].form != found[i - 1].form) {
            result.push_back(*found[i].text);
        }
    }
    return result;
}

std::vector<std::size_t> overlappingPlans(const std::vector<PreparedCleanupPlan>& plans) {
    std::vector<std::size_t> result;
    for (const Overlap& overlap : overlapsOf(plans)) {
        result.push_back(overlap.removing);
        result.push_back(overlap.other);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace quorvane
