#include "engine/compare/folder_diff_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/compare/file_integrity_probe.h"
#include "engine/compare/path_comparison_error.h"
#include "engine/compare/scope_path.h"
#include "engine/platform/directory_walker.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/trash.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/unicode.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/cancellation_poll.h"

namespace quorvane::FolderDiffAnalyzer {

namespace {

using Status = FolderDiffEntry::Status;
using Recommendation = FolderDiffEntry::Recommendation;

struct IndexedFile {
    std::string path; // full path as walked
    std::int64_t bytes = 0;
    std::optional<Timestamp> modifiedAt;
};

// Relative path (exact bytes) → file.
using Index = std::unordered_map<std::string, IndexedFile>;

struct PathPair {
    std::string relativePath;
    const IndexedFile* left = nullptr;
    const IndexedFile* right = nullptr;
};

constexpr double kSameTimeSeconds = 60.0;

// A size difference says which copy holds more only when it is clear: at least 64 bytes and more
// than 1 % of the larger copy. A few bytes (a line end, a header saved again) are no reason to keep
// one copy over the other.
constexpr std::int64_t kClearSizeBytes = 64;
constexpr double kClearSizeShare = 0.01;

bool clearlyLarger(std::int64_t larger, std::int64_t smaller) noexcept {
    const std::int64_t difference = larger - smaller;
    return difference >= kClearSizeBytes &&
           static_cast<double>(difference) > kClearSizeShare * static_cast<double>(larger);
}

void report(const ProgressHandler& progress, std::string_view german) {
    const std::string text = QVStrings::text(german, german);
    if (progress) {
        progress(text);
    }
}

std::string localized(std::string_view german) { return QVStrings::text(german, german); }

// One side's files and the folders below it that could not be read (relative paths).
struct FolderDiffSide {
    Index files;
    std::vector<std::string> unreadableFolders;
};

FolderDiffSide index(const std::string& root, const NativeScanCancellation& cancellation) {
    // Unreadable folders and items are passed over; only a walk that cannot start refuses. The
    // paths the walk could not open are kept: those that are folders hide what lies below them.
    std::vector<std::string> failedPaths;
    platform::DirectoryWalker walker(root, platform::DirectoryWalkerOptions{.includeHidden = true},
                                     [&failedPaths](std::string_view path, int) { failedPaths.emplace_back(path); });
    if (walker.rootError() != 0) {
        throw PathComparisonError(PathComparisonError::Kind::unavailable, root);
    }
    std::string_view rootPath = root;
    if (rootPath.ends_with('/')) {
        rootPath.remove_suffix(1);
    }
    FolderDiffSide out;
    // Hidden items count as in the scan; what lies in a trash inside the folder was thrown away and
    // is no part of it.
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    while (walker.next()) {
        throwIfCancelled(cancellation);
        const platform::ItemFacts& facts = walker.facts();
        if (facts.isDirectory() && trashes.isTrashFolder(walker.path(), facts.device, facts.inode)) {
            walker.skipDescendants();
            continue;
        }
        if (!facts.isRegularFile()) {
            continue;
        }
        std::optional<std::string> relative = relativePath(walker.path(), rootPath);
        if (!relative) {
            continue;
        }
        out.files.insert_or_assign(
            std::move(*relative),
            IndexedFile{walker.path(), std::max<std::int64_t>(facts.size, 0), facts.modifiedAt()});
    }
    std::sort(failedPaths.begin(), failedPaths.end());
    failedPaths.erase(std::unique(failedPaths.begin(), failedPaths.end()), failedPaths.end());
    for (const std::string& path : failedPaths) {
        const std::optional<platform::ItemFacts> facts = platform::itemFacts(path);
        if (!facts || !facts->isDirectory()) {
            continue;
        }
        if (std::optional<std::string> relative = relativePath(path, rootPath)) {
            out.unreadableFolders.push_back(std::move(*relative));
        }
    }
    return out;
}

// The matching key of a relative path: each component in composed form, undecodable ones as they are.
std::string folderDiffKey(std::string_view relativePath) { return unicode::nfcPerComponent(relativePath); }

// True when `key` lies below one of the folder keys in `folders`.
bool folderDiffLiesBelow(const std::string& key, const std::unordered_set<std::string>& folders) {
    if (folders.empty()) {
        return false;
    }
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
        if (folders.contains(key.substr(0, slash))) {
            return true;
        }
    }
    return false;
}

// Every path of both indexes once. A path present on both sides in the same bytes is one pair;
// what is left pairs with a canonically equivalent path of the other side (a name in composed form
// on one side, decomposed on the other), so two forms held by both sides stay two paths.
std::vector<PathPair> pairPaths(const Index& left, const Index& right) {
    std::vector<PathPair> pairs;
    pairs.reserve(std::max(left.size(), right.size()));
    struct Unmatched {
        std::vector<const std::pair<const std::string, IndexedFile>*> left;
        std::vector<const std::pair<const std::string, IndexedFile>*> right;
    };
    std::unordered_map<std::string, Unmatched> byComposedForm;
    for (const auto& item : left) {
        if (const auto it = right.find(item.first); it != right.end()) {
            pairs.push_back(PathPair{item.first, &item.second, &it->second});
        } else {
            byComposedForm[folderDiffKey(item.first)].left.push_back(&item);
        }
    }
    for (const auto& item : right) {
        if (!left.contains(item.first)) {
            byComposedForm[folderDiffKey(item.first)].right.push_back(&item);
        }
    }
    const auto byPath = [](const auto* a, const auto* b) { return a->first < b->first; };
    for (auto& [composed, unmatched] : byComposedForm) {
        std::sort(unmatched.left.begin(), unmatched.left.end(), byPath);
        std::sort(unmatched.right.begin(), unmatched.right.end(), byPath);
        const std::size_t paired = std::min(unmatched.left.size(), unmatched.right.size());
        for (std::size_t i = 0; i < paired; ++i) {
            pairs.push_back(
                PathPair{unmatched.left[i]->first, &unmatched.left[i]->second, &unmatched.right[i]->second});
        }
        for (std::size_t i = paired; i < unmatched.left.size(); ++i) {
            pairs.push_back(PathPair{unmatched.left[i]->first, &unmatched.left[i]->second, nullptr});
        }
        for (std::size_t i = paired; i < unmatched.right.size(); ++i) {
            pairs.push_back(PathPair{unmatched.right[i]->first, nullptr, &unmatched.right[i]->second});
        }
    }
    // Byte order of UTF-8 is code-point order: upper case before lower case, no locale rules.
    std::sort(pairs.begin(), pairs.end(),
              [](const PathPair& a, const PathPair& b) { return a.relativePath < b.relativePath; });
    return pairs;
}

// Compares two files of equal size chunk by chunk and stops at the first difference. A file that
// cannot be opened, a failed read (on either side, even at the same offset on both) and a
// cancelled token all answer "not equal": only bytes seen to match make a pair identical.
class ContentComparer {
public:
    explicit ContentComparer(const ChunkReader& readChunk) : m_readChunk(readChunk) {}

    bool sameContent(const std::string& leftPath, const std::string& rightPath,
                     const NativeScanCancellation& cancellation) {
        std::optional<RegularFileReader> left = RegularFileReader::open(leftPath);
        if (!left) {
            return false;
        }
        std::optional<RegularFileReader> right = RegularFileReader::open(rightPath);
        if (!right) {
            return false;
        }
        if (m_left.empty()) {
            m_left.resize(RegularFileReader::chunkBytes);
            m_right.resize(RegularFileReader::chunkBytes);
        }
        std::int64_t offset = 0;
        while (true) {
            if (cancellation.isCancelled()) {
                return false;
            }
            const std::int64_t leftCount = m_readChunk(leftPath, offset, *left, m_left);
            if (leftCount < 0) {
                return false;
            }
            const std::int64_t rightCount = m_readChunk(rightPath, offset, *right, m_right);
            if (rightCount < 0 || rightCount != leftCount) {
                return false;
            }
            if (leftCount == 0) {
                return true;
            }
            if (std::memcmp(m_left.data(), m_right.data(), static_cast<std::size_t>(leftCount)) != 0) {
                return false;
            }
            offset += leftCount;
        }
    }

private:
    const ChunkReader& m_readChunk;
    std::vector<std::uint8_t> m_left;
    std::vector<std::uint8_t> m_right;
};

std::pair<Recommendation, std::string> recommend(Status status, const IndexedFile* left, const IndexedFile* right,
                                                 std::optional<FileIntegrityVerdict> leftIntegrity,
                                                 std::optional<FileIntegrityVerdict> rightIntegrity) {
    if (status != Status::modified || left == nullptr || right == nullptr) {
        return {Recommendation::undecided, std::string()};
    }
    const bool leftDamaged = leftIntegrity == FileIntegrityVerdict::damaged;
    const bool rightDamaged = rightIntegrity == FileIntegrityVerdict::damaged;
    if (leftDamaged && !rightDamaged) {
        return {Recommendation::keepRight, localized("Die linke Datei ist strukturell beschädigt.")};
    }
    if (rightDamaged && !leftDamaged) {
        return {Recommendation::keepLeft, localized("Die rechte Datei ist strukturell beschädigt.")};
    }
    if (left->modifiedAt && right->modifiedAt) {
        const double apart = right->modifiedAt->secondsSince1970 - left->modifiedAt->secondsSince1970;
        if (std::fabs(apart) > kSameTimeSeconds) {
            return apart > 0 ? std::pair{Recommendation::keepRight, localized("Die rechte Datei ist neuer.")}
                             : std::pair{Recommendation::keepLeft, localized("Die linke Datei ist neuer.")};
        }
    }
    if (clearlyLarger(right->bytes, left->bytes)) {
        return {Recommendation::keepRight, localized("Gleicher Zeitstempel, rechts ist umfangreicher.")};
    }
    if (clearlyLarger(left->bytes, right->bytes)) {
        return {Recommendation::keepLeft, localized("Gleicher Zeitstempel, links ist umfangreicher.")};
    }
    return {Recommendation::undecided, localized("Kein belastbares Unterscheidungsmerkmal.")};
}

std::int64_t readNextChunk(const std::string&, std::int64_t, RegularFileReader& file, std::span<std::uint8_t> buffer) {
    return file.read(buffer.data(), buffer.size());
}

} // namespace

std::optional<std::string> relativePath(std::string_view path, std::string_view root) {
    constexpr std::string_view kPrivate = "/private";
    const auto withoutPrivate = [&](std::string_view p) -> std::optional<std::string_view> {
        if (p.starts_with("/private/")) {
            return p.substr(kPrivate.size());
        }
        return std::nullopt;
    };
    std::vector<std::string_view> roots{root};
    if (auto stripped = withoutPrivate(root)) {
        roots.push_back(*stripped);
    }
    std::vector<std::string_view> paths{path};
    if (auto stripped = withoutPrivate(path)) {
        paths.push_back(*stripped);
    }
    for (const std::string_view candidateRoot : roots) {
        for (const std::string_view candidatePath : paths) {
            if (candidatePath.size() > candidateRoot.size() && candidatePath.starts_with(candidateRoot) &&
                candidatePath[candidateRoot.size()] == '/') {
                const std::string_view rest = candidatePath.substr(candidateRoot.size() + 1);
                if (rest.empty()) {
                    return std::nullopt;
                }
                return std::string(rest);
            }
        }
    }
    return std::nullopt;
}

FolderDiffResult compare(std::string_view leftRoot, std::string_view rightRoot, bool includeIdentical,
                         bool probeIntegrity, const NativeScanCancellation& cancellation,
                         const ProgressHandler& progress) {
    return compare(leftRoot, rightRoot, includeIdentical, probeIntegrity, cancellation, progress, readNextChunk);
}

FolderDiffResult compare(std::string_view leftRoot, std::string_view rightRoot, bool includeIdentical,
                         bool probeIntegrity, const NativeScanCancellation& cancellation,
                         const ProgressHandler& progress, const ChunkReader& readChunk) {
    const std::string left = canonicalScopePath(leftRoot);
    const std::string right = canonicalScopePath(rightRoot);
    if (left == right) {
        throw PathComparisonError(PathComparisonError::Kind::identicalScopes);
    }

    report(progress, "Linker Ordner wird gelesen");
    const FolderDiffSide leftSide = index(left, cancellation);
    report(progress, "Rechter Ordner wird gelesen");
    const FolderDiffSide rightSide = index(right, cancellation);
    report(progress, "Unterschiede werden bestimmt");

    // A path that one side has below a folder the other side could not read is not known to be
    // missing there: it is left out rather than claimed as one-sided.
    const auto folderKeys = [](const FolderDiffSide& side) {
        std::unordered_set<std::string> keys;
        for (const std::string& folder : side.unreadableFolders) {
            keys.insert(folderDiffKey(folder));
        }
        return keys;
    };
    const std::unordered_set<std::string> unreadableOnLeft = folderKeys(leftSide);
    const std::unordered_set<std::string> unreadableOnRight = folderKeys(rightSide);
    std::vector<PathPair> pairs = pairPaths(leftSide.files, rightSide.files);
    std::erase_if(pairs, [&](const PathPair& pair) {
        if (pair.left != nullptr && pair.right != nullptr) {
            return false;
        }
        const std::string key = folderDiffKey(pair.relativePath);
        return folderDiffLiesBelow(key, pair.left != nullptr ? unreadableOnRight : unreadableOnLeft);
    });
    ContentComparer comparer(readChunk);
    std::vector<FolderDiffEntry> entries;
    bool wasTruncated = false;
    for (const PathPair& pair : pairs) {
        throwIfCancelled(cancellation);
        pollCancellation(cancellation);
        if (entries.size() >= FolderDiffResult::maximumEntries) {
            wasTruncated = true;
            break;
        }
        Status status;
        if (pair.right == nullptr) {
            status = Status::onlyLeft;
        } else if (pair.left == nullptr) {
            status = Status::onlyRight;
        } else if (pair.left->bytes == pair.right->bytes &&
                   (pair.left->bytes == 0 || comparer.sameContent(pair.left->path, pair.right->path, cancellation))) {
            status = Status::identical;
        } else {
            status = Status::modified;
        }
        if (status == Status::identical && !includeIdentical) {
            continue;
        }
        std::optional<FileIntegrityVerdict> leftIntegrity;
        std::optional<FileIntegrityVerdict> rightIntegrity;
        if (status != Status::identical && probeIntegrity) {
            if (pair.left != nullptr) {
                leftIntegrity = FileIntegrityProbe::probe(pair.left->path);
            }
            if (pair.right != nullptr) {
                rightIntegrity = FileIntegrityProbe::probe(pair.right->path);
            }
        }
        auto [recommendation, reason] = recommend(status, pair.left, pair.right, leftIntegrity, rightIntegrity);
        entries.push_back(FolderDiffEntry{
            .id = "diff-" + std::string(toWire(status)) + "-" + pair.relativePath,
            .relativePath = pair.relativePath,
            .status = status,
            .leftBytes = pair.left ? std::optional(pair.left->bytes) : std::nullopt,
            .rightBytes = pair.right ? std::optional(pair.right->bytes) : std::nullopt,
            .leftModifiedAt = pair.left ? pair.left->modifiedAt : std::nullopt,
            .rightModifiedAt = pair.right ? pair.right->modifiedAt : std::nullopt,
            .leftIntegrity = leftIntegrity,
            .rightIntegrity = rightIntegrity,
            .recommendation = recommendation,
            .recommendationReason = std::move(reason),
        });
    }
    // A pair compared while the token was cancelled counted as modified; such a list is never returned.
    throwIfCancelled(cancellation);
    return FolderDiffResult{
        .leftRoot = left,
        .rightRoot = right,
        .entries = std::move(entries),
        .comparedAt = Timestamp::now(),
        .wasTruncated = wasTruncated,
        .unreadableFolderCount =
            static_cast<std::int64_t>(leftSide.unreadableFolders.size() + rightSide.unreadableFolders.size()),
    };
}

} // namespace quorvane::FolderDiffAnalyzer
