#include "engine/cleanup/cleanup_plan_preparer.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/cleanup/method_fit.h"
#include "engine/cleanup/protected_target.h"
#include "engine/cleanup/removed_space_tally.h"
#include "engine/cleanup/trash_emptying_preparation.h"
#include "engine/duplicates/directory_fingerprint_entry.h"
#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/platform/directory_walker.h"
#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/overlay_layers.h"
#include "engine/platform/package_directory.h"
#include "engine/platform/removal_space.h"
#include "engine/platform/trash.h"
#include "engine/platform/trash_names.h"
#include "engine/platform/volume_abilities.h"
#include "engine/platform/volume_facts.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"
#include "engine/support/platform_error.h"
#include "engine/support/saturating.h"
#include "engine/support/sha256.h"
#include "engine/support/unicode.h"
#include "engine/support/unique_fd.h"
#include "engine/support/uuid.h"
#include "engine/vocabulary/cancellation_poll.h"

namespace quorvane::CleanupPlanPreparer {

namespace {

using Kind = CleanupPlanPreparationError::Kind;

constexpr std::size_t kMaximumProofWorkers = 4;

// One action target as checked on disk.
struct TargetRecord {
    const ActionTarget* target = nullptr;
    std::string resolvedPath;
    std::string identityKey;
    platform::ItemFacts facts;
    ConfirmedCleanupItem confirmed;
};

// A copy in a trash is neither kept nor removed: the user put it there, and its live twin is no
// copy of it. Judged on the path as named and again as resolved, before the target is looked at, by
// the trashes' names and by their identities (a linked data folder or a bind mount hides neither).
void refuseTrashed(const platform::KnownTrashes& trashes, std::string_view path, const ActionTarget& target) {
    if (trashes.enclosingTrashFolder(path)) {
        throw CleanupPlanPreparationError(Kind::targetInTrash, target.pathHint);
    }
}

// Expanded, standardised and resolved. A final component that is a symbolic link now was not one
// when scanned (scanned paths hold no links): resolving it would put the link's destination, maybe
// outside the scanned folder, into the plan, so it counts as changed. Links in earlier components
// resolve as usual. Returns the resolved path and the no-follow facts of what it names.
std::pair<std::string, platform::ItemFacts> resolveTarget(const ActionTarget& target,
                                                          const platform::KnownTrashes& trashes) {
    const std::string standardised = platform::lexicallyNormalized(expandedPath(target.pathHint));
    const auto unavailable = [&] { return CleanupPlanPreparationError(Kind::pathUnavailable, target.pathHint); };
    if (standardised.empty()) {
        throw unavailable();
    }
    refuseTrashed(trashes, standardised, target);
    const auto seen = platform::itemFacts(standardised);
    if (!seen) {
        throw unavailable();
    }
    if (seen->isSymbolicLink()) {
        throw CleanupPlanPreparationError(Kind::targetsChanged);
    }
    auto resolved = platform::realPath(standardised);
    if (!resolved) {
        throw unavailable();
    }
    refuseTrashed(trashes, *resolved, target);
    const auto facts = platform::itemFacts(*resolved);
    if (!facts) {
        throw unavailable();
    }
    return {std::move(*resolved), *facts};
}

// The item at a resolved path and the folder holding it, as the executor will compare them.
std::optional<ConfirmedCleanupItem> confirmedItemAt(const std::string& path) {
    const auto item = platform::itemIdentity(path);
    const auto folder = platform::itemIdentity(std::string(platform::deletingLastPathComponent(path)));
    if (!item || !folder) {
        return std::nullopt;
    }
    return ConfirmedCleanupItem{.item = *item, .folder = *folder};
}

// Checked once the target is known to exist and to be of the right kind, before anything else.
void refuseProtected(const std::string& path, const ActionTarget& target) {
    if (ProtectedTarget::isProtected(path)) {
        throw CleanupPlanPreparationError(Kind::protectedTarget, target.pathHint);
    }
}

// A target resolved, then of the kind its plan takes: a regular file (so not a folder, package,
// FIFO, socket or device), or a folder (a package is one).
TargetRecord checkTarget(const ActionTarget& target, bool folder, const platform::KnownTrashes& trashes) {
    auto [resolved, facts] = resolveTarget(target, trashes);
    if (folder ? !facts.isDirectory() : !facts.isRegularFile()) {
        throw CleanupPlanPreparationError(folder ? Kind::targetIsNotDirectory : Kind::targetIsNotFile, target.pathHint);
    }
    refuseProtected(resolved, target);
    auto confirmed = confirmedItemAt(resolved);
    if (!confirmed) {
        throw CleanupPlanPreparationError(Kind::pathUnavailable, target.pathHint);
    }
    if (!confirmed->item.sameItem(
            platform::ItemIdentity{.device = facts.device, .inode = facts.inode, .type = facts.type})) {
        throw CleanupPlanPreparationError(Kind::targetsChanged); // replaced while it was being checked
    }
    return TargetRecord{
        .target = &target,
        .resolvedPath = std::move(resolved),
        .identityKey = platform::fileIdentifierText(facts),
        .facts = facts,
        .confirmed = *confirmed,
    };
}

// The walk of the target folders: every item's record, folders in target order, each folder's own
// record first; and each folder's canonical root path.
struct CollectedEntries {
    std::vector<DirectoryFingerprintEntry> entries;
    std::vector<std::string> canonicalRootPaths;
};

// The first error the walker met: the path it named, its errno, and whether it was a folder just
// yielded (one that could not be opened or read) rather than an item that could not be described.
struct WalkFailure {
    std::string path;
    int error = 0;
    bool atFolder = false;
};

std::string identityKeyOf(const platform::ItemFacts& facts) {
    return platform::identityKeyText(platform::volumeIdentifierText(facts.device), facts);
}

using removedspace::SpaceTally;

// The no-follow facts of a target folder, checked again as the walk starts.
platform::ItemFacts targetFolderFacts(const std::string& folder) {
    int statError = 0;
    const auto facts = platform::itemFacts(folder, &statError);
    if (!facts) {
        throw PlatformError("stat", folder, statError);
    }
    if (!facts->isDirectory()) {
        throw CleanupPlanPreparationError(Kind::targetsChanged); // replaced since it was checked
    }
    return *facts;
}

// The walker's current item as an entry. A link's text is read raw, never followed; with
// `trashes`, a trash folder met here is refused for `folder`. `lastFolderYielded` follows the
// folders yielded, so a failure can tell an unreadable folder from an item it could not describe.
DirectoryFingerprintEntry entryOf(platform::DirectoryWalker& walker, std::string parent,
                                  const platform::KnownTrashes* trashes, const std::string& folder,
                                  std::string& lastFolderYielded) {
    const std::string& path = walker.path();
    const std::string_view name = walker.name();
    const platform::ItemFacts& facts = walker.facts();
    DirectoryFingerprintEntry entry{
        .path = path,
        .parentPath = std::move(parent),
        .name = std::string(name),
        .kind = NodeKind::file,
        .logicalBytes = 0,
        .identityKey = identityKeyOf(facts),
        .modifiedAt = facts.modifiedAt(),
        .symlinkTarget = std::nullopt,
    };
    switch (facts.type) {
    case platform::ItemType::symlink: {
        entry.kind = NodeKind::symlink;
        errno = 0;
        auto destination = walker.readSymbolicLink();
        if (!destination) {
            throw PlatformError("readlink", path, errno != 0 ? errno : EIO);
        }
        entry.symlinkTarget = std::move(destination);
        break;
    }
    case platform::ItemType::directory:
        if (trashes && trashes->isTrashFolder(path, facts.device, facts.inode)) {
            throw CleanupPlanPreparationError(Kind::targetHoldsTrash, folder);
        }
        entry.kind = platform::hasPackageExtension(name) ? NodeKind::package : NodeKind::directory;
        lastFolderYielded = path;
        break;
    default:
        // FIFOs, sockets and devices are files that the analysis finds unreadable.
        entry.logicalBytes = std::max<std::int64_t>(facts.size, 0);
        break;
    }
    return entry;
}

// A folder that cannot be opened or read is unavailable; one that vanished or was replaced, or an
// item that cannot be described, is the system's error.
[[noreturn]] void throwWalkFailure(const WalkFailure& failure) {
    const bool vanished = failure.error == ENOENT || failure.error == ENOTDIR || failure.error == ELOOP;
    if (failure.atFolder && !vanished) {
        throw CleanupPlanPreparationError(Kind::pathUnavailable, failure.path);
    }
    throw PlatformError(failure.atFolder ? "open" : "stat", failure.path, failure.error);
}

// The items below one target folder, in walk order, and the folder's canonical root path (the
// parent its first item names; the folder as given when it is empty).
struct FolderItems {
    std::vector<DirectoryFingerprintEntry> items;
    std::optional<std::string> canonicalRoot;
};

// One target folder walked; see collectEntries. `tally` measures its items, when given.
FolderItems walkFolder(const std::string& folder, const platform::ItemFacts& folderFacts,
                       const NativeScanCancellation& cancellation, const platform::KnownTrashes* trashes,
                       SpaceTally* tally) {
    std::optional<WalkFailure> failure;
    std::string lastFolderYielded = folder; // the root's own listing can fail too
    platform::DirectoryWalkerOptions options;
    options.includeHidden = true;
    options.readFacts = true;
    platform::DirectoryWalker walker(folder, options, [&](std::string_view path, int error) {
        if (!failure) {
            failure = WalkFailure{std::string(path), error, path == lastFolderYielded};
        }
    });
    if (walker.rootError() != 0) {
        throw CleanupPlanPreparationError(Kind::pathUnavailable, folder);
    }
    FolderItems out;
    platform::TrashLayoutRecords layoutRecords;
    while (walker.next()) {
        if (failure) {
            break;
        }
        throwIfCancelled(cancellation);
        const std::string& path = walker.path();
        const std::string_view name = walker.name();
        std::string parent = path.substr(0, path.size() - name.size() - 1);
        if (!out.canonicalRoot) {
            out.canonicalRoot = parent;
        }
        // An item of a trash's layout (whoever's trash it was) is no part of a copy either: the
        // scan's rule, so what it offers prepares.
        if (trashes &&
            layoutRecords.partOf(parent, name, walker.facts().isDirectory()) != platform::TrashLayoutPart::none) {
            throw CleanupPlanPreparationError(Kind::targetHoldsTrash, folder);
        }
        const platform::ItemFacts& facts = walker.facts();
        if (tally && facts.device == folderFacts.device) { // a volume mounted inside frees nothing here
            tally->add(facts, path);
        }
        out.items.push_back(entryOf(walker, std::move(parent), trashes, folder, lastFolderYielded));
    }
    if (failure) {
        throwWalkFailure(*failure);
    }
    return out;
}

// Every error fails the walk: trees cut short at the same place would otherwise be judged
// identical although what lies beyond was never compared. Opens no file; a link's text is read
// raw, never followed. With `trashes`, a folder holding a trash is refused (targetHoldsTrash with
// its path): what was thrown away is no part of a copy. With `removedSpace`, the items of every
// folder but the one at `keptFolder` are measured into it as they are met.
CollectedEntries collectEntries(const std::vector<std::string>& folders, const NativeScanCancellation& cancellation,
                                const platform::KnownTrashes* trashes = nullptr, SpaceTally* removedSpace = nullptr,
                                std::size_t keptFolder = 0) {
    CollectedEntries out;
    for (std::size_t folderIndex = 0; folderIndex < folders.size(); ++folderIndex) {
        const std::string& folder = folders[folderIndex];
        SpaceTally* const tally = folderIndex == keptFolder ? nullptr : removedSpace;
        throwIfCancelled(cancellation);
        const platform::ItemFacts folderFacts = targetFolderFacts(folder);
        FolderItems walked = walkFolder(folder, folderFacts, cancellation, trashes, tally);
        const std::string root = walked.canonicalRoot.value_or(folder);
        out.entries.push_back(DirectoryFingerprintEntry{
            .path = root,
            .parentPath = std::nullopt,
            .name = std::string(platform::lastPathComponent(folder)),
            .kind = platform::isPackageDirectory(folder) ? NodeKind::package : NodeKind::directory,
            .logicalBytes = 0,
            .identityKey = std::nullopt,
            .modifiedAt = folderFacts.modifiedAt(),
            .symlinkTarget = std::nullopt,
        });
        out.entries.insert(out.entries.end(), std::make_move_iterator(walked.items.begin()),
                           std::make_move_iterator(walked.items.end()));
        out.canonicalRootPaths.push_back(root);
    }
    return out;
}

// The same members, order aside, canonically equivalent texts equal.
bool sameMembers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto normalisedSorted = [](const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        out.reserve(paths.size());
        for (const std::string& path : paths) {
            out.push_back(unicode::nfc(path));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    return normalisedSorted(a) == normalisedSorted(b);
}

// The position of the first record whose target is the keeper; missingKeeper when none is.
std::size_t keeperIndex(const std::vector<TargetRecord>& records, const std::string& keeping) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (unicode::equalNFC(records[i].target->id, keeping)) {
            return i;
        }
    }
    throw CleanupPlanPreparationError(Kind::missingKeeper);
}

// Two targets that resolve to one path, or one item reached at two paths (a hard link, a bind
// mount), would make the keeper's own item an operation: duplicateTarget, paths checked first.
void requireDistinctTargets(const std::vector<TargetRecord>& records) {
    std::unordered_set<std::string> resolvedPaths;
    for (const TargetRecord& record : records) {
        if (!resolvedPaths.insert(unicode::nfc(record.resolvedPath)).second) {
            throw CleanupPlanPreparationError(Kind::duplicateTarget);
        }
    }
    std::unordered_set<std::string> identities;
    for (const TargetRecord& record : records) {
        if (!identities.insert(record.identityKey).second) {
            throw CleanupPlanPreparationError(Kind::duplicateTarget);
        }
    }
}

void requireKeeperNamed(const NextBestAction& action, const std::string& keeping) {
    for (const ActionTarget& target : action.targets) {
        if (unicode::equalNFC(target.id, keeping)) {
            return;
        }
    }
    throw CleanupPlanPreparationError(Kind::missingKeeper);
}

// Through the engine's one content digest: the shared reader (a FIFO or device is unreadable,
// never waited on), 4 MiB reads, the token honoured before each read; a large file that is mostly
// holes by its data extents, as the scan hashed it ("sparse:" first), so its holes are not read.
std::string sha256(const std::string& path, const NativeScanCancellation& cancellation, Sha256& hasher,
                   std::vector<std::uint8_t>& buffer) {
    const WholeFileDigest digest = contentDigestOfWholeFile(path, std::nullopt, hasher, buffer, &cancellation);
    if (digest.cancelled) {
        throwIfCancelled(cancellation);
    }
    if (!digest.hexDigest) {
        throw FileReadError(path, digest.error);
    }
    return *digest.hexDigest;
}

std::function<void(const std::string&)>& proofReadHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The common digest of every record's bytes. Worker k hashes files k, k + w, … one after the
// other; a failing file stops nobody. The first failure in target order wins, whichever finished
// first.
std::string proveIdentical(const std::vector<TargetRecord>& records, const NativeScanCancellation& cancellation,
                           Kind mismatch) {
    const std::size_t count = records.size();
    const std::size_t workers = parallelWorkerCount(count, kMaximumProofWorkers);
    using Slot = std::variant<std::monostate, std::string, std::exception_ptr>;
    std::vector<Slot> slots(count);
    std::mutex slotsMutex;
    parallelFor(workers, workers, [&](std::size_t first, std::size_t) {
        Sha256 hasher;
        std::vector<std::uint8_t> buffer;
        for (std::size_t i = first; i < count; i += workers) {
            Slot result;
            try {
                if (proofReadHook()) proofReadHook()(records[i].resolvedPath);
                result = sha256(records[i].resolvedPath, cancellation, hasher, buffer);
            } catch (...) {
                result = std::current_exception();
            }
            std::lock_guard lock(slotsMutex);
            slots[i] = std::move(result);
        }
    });

    // Failures first, in target order; only then are the digests compared.
    for (const Slot& slot : slots) {
        if (const auto* error = std::get_if<std::exception_ptr>(&slot)) {
            std::rethrow_exception(*error);
        }
        if (std::holds_alternative<std::monostate>(slot)) {
            throw CleanupPlanPreparationError(mismatch);
        }
    }
    const std::string& common = std::get<std::string>(slots.front());
    for (const Slot& slot : slots) {
        if (std::get<std::string>(slot) != common) {
            throw CleanupPlanPreparationError(mismatch);
        }
    }
    return common;
}

// The mount points of the mount table strictly below `folder`: a bind mount keeps the device, so
// only the table tells it from a folder.
std::vector<std::string> mountPointsBelow(const std::string& folder) {
    std::vector<std::string> out;
    const std::string inside = folder == "/" ? folder : folder + "/";
    for (platform::MountEntry& mount : platform::readMountTable()) {
        if (mount.mountPoint.size() > inside.size() && mount.mountPoint.starts_with(inside)) {
            out.push_back(std::move(mount.mountPoint));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The space the item at `path` takes, each file once: freed where every link to it lies inside it,
// kept by links where one lies elsewhere. A folder is walked whole (removedspace::addFolder); the
// folders met on another device or mount (a btrfs subvolume, a volume mounted inside), which no
// removal enters, are added to `otherFileSystems`, the outermost only. Unreadable items add nothing.
RemovedSpace removedSpaceOf(const std::string& path, std::vector<std::string>& otherFileSystems) {
    SpaceTally tally;
    if (const std::optional<platform::ItemFacts> root = platform::itemFacts(path)) {
        if (root->isDirectory()) {
            removedspace::addFolder(tally, path, root->device, mountPointsBelow(path), &otherFileSystems);
        } else {
            tally.add(*root, path);
        }
    }
    return tally.result();
}

// The operations' items that only an overlay's lower layer holds: moved into a trash, one would be
// copied up into the upper layer, not removed. The mount table is read once, and only when an item
// lies on an overlay.
std::vector<std::string> lowerLayerItems(const std::vector<PreparedCleanupOperation>& operations) {
    std::vector<std::string> out;
    std::optional<platform::OverlayLayers> layers;
    for (const PreparedCleanupOperation& operation : operations) {
        std::string name;
        const UniqueFd parent = platform::openParentNoFollow(operation.originalPath, name);
        if (!parent || !platform::isOnOverlay(parent.get())) continue;
        if (!layers) layers = platform::OverlayLayers::current();
        if (layers->placement(parent.get(), name) == platform::OverlayPlacement::lowerLayerOnly) {
            out.push_back(operation.originalPath);
        }
    }
    return out;
}

// Nothing on a volume mounted read-only can be removed, by any method: refused before anything is
// tried, naming the volume. `paths` are what the plan removes; each is asked of its folder's volume
// (for an emptied trash, of the trash folder itself, passed with `own`).
void refuseReadOnlyVolumes(const std::vector<std::string>& paths, bool own = false) {
    for (const std::string& path : paths) {
        const std::string folder = own ? path : std::string(platform::deletingLastPathComponent(path));
        if (const auto mountPoint = platform::readOnlyMountPointOf(folder)) {
            throw CleanupPlanPreparationError(Kind::volumeReadOnly, *mountPoint);
        }
    }
}

// The file system of the first copy's volume that cannot store a link, where the link that replaces
// it would be made; asked once per folder.
std::optional<std::string> volumeWithoutLinks(const std::vector<PreparedCleanupOperation>& operations) {
    std::unordered_set<std::string> asked;
    for (const PreparedCleanupOperation& operation : operations) {
        const std::string folder(platform::deletingLastPathComponent(operation.originalPath));
        if (!asked.insert(folder).second) {
            continue;
        }
        if (const platform::LinkAbility ability = platform::linkAbilityOf(folder); !ability.holdsLinks) {
            return ability.fileSystemName;
        }
    }
    return std::nullopt;
}

// Where a reclaimable folder's plan acts: the target's path standardised, the folders above it
// resolved (the executor reaches it without following a link), a final link kept as it is (a link
// to a folder is removed as the link itself); and the trash the plan empties, resolved, when the
// path leads to this user's trash in use or to its files/.
struct ReclaimableScope {
    std::string path;
    std::optional<std::string> trashFolder;
};

ReclaimableScope reclaimableScope(const ActionTarget& target, const platform::KnownTrashes& trashes) {
    const std::string standardised = platform::lexicallyNormalized(expandedPath(target.pathHint));
    const auto unavailable = [&] { return CleanupPlanPreparationError(Kind::pathUnavailable, target.pathHint); };
    struct stat followed {};
    if (standardised.empty() || ::stat(standardised.c_str(), &followed) != 0) {
        throw unavailable();
    }
    ReclaimableScope scope{.path = standardised, .trashFolder = std::nullopt};
    if (standardised != "/") {
        const auto parent = platform::realPath(platform::deletingLastPathComponent(standardised));
        if (!parent) {
            throw unavailable();
        }
        const std::string_view name = platform::lastPathComponent(standardised);
        scope.path = (*parent == "/" ? std::string() : *parent) + "/" + std::string(name);
        if (name == platform::trash_names::kFiles && trashes.isTrashFolderNow(*parent)) {
            scope.trashFolder = *parent; // a trash's files/ as the scope stands for the trash: it is emptied
        } else {
            // The trash itself is one reclaimable folder; a folder inside it is not.
            refuseTrashed(trashes, platform::deletingLastPathComponent(standardised), target);
            refuseTrashed(trashes, *parent, target);
        }
    }
    if (!S_ISDIR(followed.st_mode)) {
        throw CleanupPlanPreparationError(Kind::targetIsNotDirectory, target.pathHint);
    }
    // This user's trash in use, by the identity of the folder the path leads to (or its name at a
    // network mount's top, checked now).
    if (!scope.trashFolder && trashes.isTrashFolder(scope.path, static_cast<std::uint64_t>(followed.st_dev),
                                                    static_cast<std::uint64_t>(followed.st_ino))) {
        scope.trashFolder = platform::realPath(scope.path);
        if (!scope.trashFolder) {
            throw unavailable();
        }
    }
    return scope;
}

// The item at the scope's path as the executor will compare it, and its facts. A folder that goes
// itself (`emptied` false) is never a protected one, nor a trash's folder (another user's, a former
// one), whole.
std::pair<ConfirmedCleanupItem, platform::ItemFacts> confirmScope(const std::string& path, bool emptied,
                                                                  const ActionTarget& target) {
    const auto own = platform::itemFacts(path);
    if (!own) {
        throw CleanupPlanPreparationError(Kind::pathUnavailable, target.pathHint);
    }
    if (!emptied) {
        refuseProtected(path, target);
        if (ProtectedTarget::isTrashPlace(path)) {
            throw CleanupPlanPreparationError(Kind::protectedTarget, target.pathHint);
        }
    }
    const auto confirmed = confirmedItemAt(path);
    if (!confirmed || !confirmed->item.sameItem(
                          platform::ItemIdentity{.device = own->device, .inode = own->inode, .type = own->type})) {
        throw CleanupPlanPreparationError(Kind::pathUnavailable, target.pathHint);
    }
    return {*confirmed, *own};
}

// The resolved paths of the targets other than the keeper.
std::vector<std::string> copyPaths(const std::vector<TargetRecord>& records, const std::string& keeping) {
    std::vector<std::string> paths;
    for (const TargetRecord& record : records) {
        if (!unicode::equalNFC(record.target->id, keeping)) {
            paths.push_back(record.resolvedPath);
        }
    }
    return paths;
}

} // namespace

std::string expandedPath(std::string_view pathHint) {
    if (pathHint == "~") {
        return platform::homeFolder();
    }
    if (pathHint.starts_with("~/")) {
        return platform::homeFolder() + "/" + std::string(pathHint.substr(2));
    }
    return std::string(pathHint);
}

PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping, bool verifyChecksums,
                            const NativeScanCancellation& cancellation) {
    if (!action.verificationKind) {
        return prepareExactDirectoryTrash(action, keeping, cancellation);
    }
    switch (*action.verificationKind) {
    case ActionVerificationKind::exactFile:
    case ActionVerificationKind::probableFile:
        return prepareExactFileTrash(action, keeping, verifyChecksums, cancellation);
    case ActionVerificationKind::exactDirectory:
        return prepareExactDirectoryTrash(action, keeping, cancellation);
    case ActionVerificationKind::reclaimableDirectory:
        return prepareReclaimableDirectory(action);
    case ActionVerificationKind::advisory:
        break;
    }
    throw CleanupPlanPreparationError(Kind::notExecutable);
}

PreparedCleanupPlan prepareExactFileTrash(const NextBestAction& action, const std::string& keeping,
                                          bool verifyChecksums, const NativeScanCancellation& cancellation) {
    if (action.targets.size() < 2) {
        throw CleanupPlanPreparationError(Kind::insufficientTargets);
    }
    const auto isKeeper = [&](const ActionTarget& target) { return unicode::equalNFC(target.id, keeping); };
    requireKeeperNamed(action, keeping);

    // Every target on its own first, so a missing third target is reported even when the first two
    // are one file.
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    std::vector<TargetRecord> records;
    records.reserve(action.targets.size());
    for (const ActionTarget& target : action.targets) {
        throwIfCancelled(cancellation);
        records.push_back(checkTarget(target, false, trashes));
    }

    requireDistinctTargets(records);
    refuseReadOnlyVolumes(copyPaths(records, keeping));

    // The facts were read moments ago, when each target was resolved.
    for (const TargetRecord& record : records) {
        if (record.facts.size != record.target->logicalBytes) {
            throw CleanupPlanPreparationError(Kind::targetsChanged);
        }
    }

    const bool probable = action.verificationKind == ActionVerificationKind::probableFile;
    const Kind mismatch = probable ? Kind::notIdentical : Kind::targetsChanged;
    std::string fingerprint;
    if (verifyChecksums) {
        fingerprint = "sha256:" + proveIdentical(records, cancellation, mismatch);
    } else {
        fingerprint = (probable ? "scan-sampled:" : "scan-verified:") + action.id;
    }

    const TargetRecord* keeper = &records[keeperIndex(records, keeping)];

    std::vector<PreparedCleanupOperation> operations;
    CleanupConfirmation confirmation;
    // By the scan's rule, from the link counts just read: each copy goes by one name (no two targets
    // are one file), so its space is freed only when that name is its only link, and then less what
    // it shares with other files.
    SpaceTally space;
    for (const TargetRecord& record : records) {
        if (isKeeper(*record.target)) {
            continue;
        }
        operations.push_back(PreparedCleanupOperation{
            .id = "trash-" + record.target->id,
            .originalPath = record.resolvedPath,
            .logicalBytes = record.target->logicalBytes,
            .affectedItems = 1,
        });
        confirmation.operations.push_back(record.confirmed);
        space.add(record.facts, record.resolvedPath);
    }
    confirmation.kept = keeper->confirmed;
    confirmation.space = space.result();
    confirmation.lowerLayerItems = lowerLayerItems(operations);
    confirmation.linksUnsupportedOn = volumeWithoutLinks(operations);

    return PreparedCleanupPlan{
        .id = "plan-" + randomUUID(),
        .actionID = action.id,
        .preparedAt = Timestamp::now(), // after every check and the proof
        .verificationKind = CleanupVerificationKind::exactFile,
        .canonicalTargetID = keeper->target->id,
        .canonicalPath = keeper->resolvedPath,
        .verificationFingerprint = std::move(fingerprint),
        .operations = std::move(operations),
        .confirmation = std::move(confirmation),
    };
}

PreparedCleanupPlan prepareExactDirectoryTrash(const NextBestAction& action, const std::string& keeping,
                                               const NativeScanCancellation& cancellation) {
    if (action.targets.size() < 2) {
        throw CleanupPlanPreparationError(Kind::insufficientTargets);
    }
    requireKeeperNamed(action, keeping);

    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    std::vector<TargetRecord> records;
    records.reserve(action.targets.size());
    for (const ActionTarget& target : action.targets) {
        records.push_back(checkTarget(target, true, trashes));
    }
    requireDistinctTargets(records);
    refuseReadOnlyVolumes(copyPaths(records, keeping));

    std::vector<std::string> folders;
    folders.reserve(records.size());
    for (const TargetRecord& record : records) {
        folders.push_back(record.resolvedPath);
    }
    // What the copies that go free is measured on the same walk, by the scan's rule: a file with a
    // link in the kept folder or outside the copies frees nothing.
    SpaceTally removedSpace;
    const CollectedEntries walk =
        collectEntries(folders, cancellation, &trashes, &removedSpace, keeperIndex(records, keeping));

    // No hashes handed in and no cache: every file's bytes are read afresh.
    const ExactDirectoryAnalysis analysis =
        ExactDirectoryAnalyzer::analyze(walk.entries, {}, nullptr, std::nullopt, cancellation);
    const ExactDirectoryGroup* group = nullptr;
    for (const ExactDirectoryGroup& candidate : analysis.groups) {
        if (sameMembers(candidate.paths, walk.canonicalRootPaths)) {
            group = &candidate;
            break;
        }
    }
    if (!group) {
        throw CleanupPlanPreparationError(Kind::targetsChanged);
    }

    const std::size_t keeper = keeperIndex(records, keeping);

    std::vector<PreparedCleanupOperation> operations;
    CleanupConfirmation confirmation;
    for (const TargetRecord& record : records) {
        if (unicode::equalNFC(record.target->id, keeping)) {
            continue;
        }
        operations.push_back(PreparedCleanupOperation{
            .id = "trash-" + record.target->id,
            .originalPath = record.resolvedPath,
            .logicalBytes = record.target->logicalBytes,
            .affectedItems = record.target->affectedItems,
        });
        confirmation.operations.push_back(record.confirmed);
    }
    confirmation.kept = records[keeper].confirmed;
    confirmation.space = removedSpace.result();
    confirmation.lowerLayerItems = lowerLayerItems(operations);
    confirmation.linksUnsupportedOn = volumeWithoutLinks(operations);

    return PreparedCleanupPlan{
        .id = "plan-" + randomUUID(),
        .actionID = action.id,
        .preparedAt = Timestamp::now(), // after every check and the analysis
        .verificationKind = CleanupVerificationKind::exactDirectory,
        .canonicalTargetID = records[keeper].target->id,
        .canonicalPath = walk.canonicalRootPaths[keeper],
        .verificationFingerprint = group->exactTreeHash,
        .operations = std::move(operations),
        .confirmation = std::move(confirmation),
    };
}

PreparedCleanupPlan prepareReclaimableDirectory(const NextBestAction& action, bool listTrashItems) {
    if (action.targets.empty()) {
        throw CleanupPlanPreparationError(Kind::insufficientTargets);
    }
    const ActionTarget& target = action.targets.front();
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    ReclaimableScope scope = reclaimableScope(target, trashes);
    refuseReadOnlyVolumes({scope.trashFolder.value_or(scope.path)}, scope.trashFolder.has_value());
    std::optional<emptyingpreparation::PreparedEmptying> emptying;
    if (scope.trashFolder) {
        emptying = emptyingpreparation::prepareEmptying(*scope.trashFolder, listTrashItems, target.pathHint);
        // Emptied: the trash folder stays, so it is named as it really is.
        scope.path = *scope.trashFolder;
        if (listTrashItems && emptying->contents.items.empty()) {
            throw CleanupPlanPreparationError(Kind::trashEmpty, target.pathHint);
        }
    }
    const auto [confirmed, own] = confirmScope(scope.path, emptying.has_value(), target);
    // Measured as it stands now, by the scan's rule: a file whose link stays elsewhere frees nothing.
    // The execution's re-check (no listing) leaves it: what the user confirmed was measured already.
    std::optional<RemovedSpace> space;
    std::vector<std::string> otherFileSystems; // what stays of the folder: it lies on another one
    if (listTrashItems) {
        space = emptying ? emptying->space : removedSpaceOf(scope.path, otherFileSystems);
    }
    const std::vector<PreparedCleanupOperation> operations{PreparedCleanupOperation{
        .id = "operation-" + target.id,
        .originalPath = scope.path,
        .logicalBytes = target.logicalBytes,
        // An emptying removes the files of files/ alone: what else lies in the trash folder stays.
        .affectedItems = emptying && listTrashItems ? emptying->files : target.affectedItems,
    }};
    // An emptied trash's items stay in it: no move is in question.
    std::vector<std::string> lowerLayer = emptying ? std::vector<std::string>{} : lowerLayerItems(operations);
    TrashRole role = TrashRole::none;
    if (emptying) {
        role = TrashRole::emptied;
    } else if (own.isDirectory() && trashes.holdsTrash(scope.path)) {
        role = TrashRole::holdsTrash;
    }
    return PreparedCleanupPlan{
        .id = "plan-" + randomUUID(),
        .actionID = action.id,
        .preparedAt = Timestamp::now(),
        .verificationKind = CleanupVerificationKind::reclaimableDirectory,
        .canonicalTargetID = target.id,
        .canonicalPath = scope.path,
        .verificationFingerprint = "location:" + scope.path,
        .operations = operations,
        .confirmation =
            CleanupConfirmation{.kept = std::nullopt,
                                .operations = {confirmed},
                                .trashRole = role,
                                .trash = emptying ? std::optional(std::move(emptying->contents)) : std::nullopt,
                                .space = space,
                                .otherFileSystems = std::move(otherFileSystems),
                                .lowerLayerItems = std::move(lowerLayer),
                                .linksUnsupportedOn = std::nullopt},
    };
}

void requireMethodFits(const PreparedCleanupPlan& plan, CleanupExecutionMethod method) {
    methodfit::requireFits(plan, method);
}

ScopedTrashListingBound::ScopedTrashListingBound(std::size_t bound)
    : m_previous(emptyingpreparation::listingBound().exchange(bound)) {}

ScopedTrashListingBound::~ScopedTrashListingBound() { emptyingpreparation::listingBound().store(m_previous); }

ScopedProofReadHook::ScopedProofReadHook(std::function<void(const std::string&)> hook) {
    proofReadHook() = std::move(hook);
}

ScopedProofReadHook::~ScopedProofReadHook() { proofReadHook() = nullptr; }

bool formIdenticalTrees(const std::vector<std::string>& folders, const std::string& treeHash,
                        const NativeScanCancellation& cancellation) {
    try {
        const CollectedEntries walk = collectEntries(folders, cancellation);
        const ExactDirectoryAnalysis analysis =
            ExactDirectoryAnalyzer::analyze(walk.entries, {}, nullptr, std::nullopt, cancellation);
        for (const ExactDirectoryGroup& group : analysis.groups) {
            if (sameMembers(group.paths, walk.canonicalRootPaths)) {
                return group.exactTreeHash == treeHash;
            }
        }
    } catch (const CleanupPlanPreparationError&) {
    } catch (const PlatformError&) {
    }
    return false;
}

} // namespace quorvane::CleanupPlanPreparer
