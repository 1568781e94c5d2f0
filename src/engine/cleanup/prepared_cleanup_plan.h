#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/cleanup_verification_kind.h"
#include "engine/cleanup/prepared_cleanup_operation.h"
#include "engine/platform/item_identity.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// One item as the preparer saw it: the item and the folder holding it.
struct ConfirmedCleanupItem {
    platform::ItemIdentity item;
    platform::ItemIdentity folder;

    bool operator==(const ConfirmedCleanupItem&) const = default;
};

// One item of a trash's files/ folder as preparation found it.
struct ConfirmedTrashItem {
    std::string name; // its name in files/ (its .trashinfo is info/<name>.trashinfo)
    platform::ItemIdentity identity;

    bool operator==(const ConfirmedTrashItem&) const = default;
};

// The trash a plan empties: the folder holding files/ and info/, those two as they were found, and
// the items of files/ that the plan removes. What arrives in files/ later is not among them and stays.
struct TrashContents {
    std::string folder; // resolved; files/ and info/ lie directly inside it
    platform::ItemIdentity trash;
    platform::ItemIdentity files;
    std::optional<platform::ItemIdentity> info; // absent when the trash has no info/ folder
    std::vector<ConfirmedTrashItem> items;      // in listing order; none in a re-preparation's plan
    // False when the listing stopped at its bound: the items beyond it stay for a later emptying.
    bool listedWhole = true;

    bool operator==(const TrashContents&) const = default;
};

// How a reclaimable folder's plan stands to the trashes.
enum class TrashRole {
    none,
    // The folder is this user's trash in use: the plan empties it (the folder, files/ and info/
    // stay). Only a permanent deletion runs it.
    emptied,
    // A trash lies inside the folder: it is never moved into a trash.
    holdsTrash,
};

// The space what a plan removes takes, measured as it was prepared, in allocated bytes like the
// scan's savings: freed, the files whose links all lie in what goes, less their blocks shared with
// other files and those stored compressed; kept by links, the files with a name elsewhere, which
// removing frees nothing of; kept by shared blocks, what the freed files share with other files (a
// clone, a snapshot, an overlay's lower layer). Compressed blocks are in none of them: removing
// frees some of their space, never known before.
struct RemovedSpace {
    std::int64_t freedBytes = 0;
    std::int64_t keptByLinksBytes = 0;
    std::int64_t keptBySharedBlocksBytes = 0;

    bool operator==(const RemovedSpace&) const = default;
};

// What the user confirmed beyond the plan's texts, so the executor can tell that each item it is
// about to remove, and the kept item, are still the ones shown, unchanged.
struct CleanupConfirmation {
    std::optional<ConfirmedCleanupItem> kept;     // absent for a reclaimable folder (nothing is kept)
    std::vector<ConfirmedCleanupItem> operations; // one per operation, in operation order
    TrashRole trashRole = TrashRole::none;        // of a reclaimable folder's plan
    std::optional<TrashContents> trash;           // with trashRole emptied
    std::optional<RemovedSpace> space;            // what goes, as the preparer measured it
    // The folders below a reclaimable folder that lie on another device or mount (a btrfs
    // subvolume, a volume mounted inside), the outermost only: a permanent deletion leaves them,
    // and the folders on the way to them, in place; no move into a trash takes the folder.
    std::vector<std::string> otherFileSystems;
    // The operations' items that only an overlay's lower layer holds: a move into a trash would copy
    // each up, not remove it, so no move takes them.
    std::vector<std::string> lowerLayerItems;
    // The file system (its name, empty when unknown) of a copy's volume that cannot store a symbolic
    // link: links in place of the copies are refused (requireMethodFits). Absent where all can.
    std::optional<std::string> linksUnsupportedOn;

    bool operator==(const CleanupConfirmation&) const = default;
};

// What running a plan does, as whoever describes it (a sheet, a preview) needs to know it: the one
// place that reads a plan's kind and trash role for its callers.
struct CleanupRunEffect {
    enum class Kind {
        // Copies leave their paths; the kept copy stays (duplicate files and folders).
        copiesLeave,
        // A folder goes with all it holds (a reclaimable folder).
        folderLeaves,
        // The items a trash lists go for good; the trash, its files/ and info/ stay.
        trashEmptied,
        // A folder that holds this user's trash: no move into a trash takes it.
        holdsTrash,
    };
    Kind kind = Kind::copiesLeave;
    // trashEmptied: the items of files/ the plan confirmed, and whether the listing stopped at its
    // bound (what lies beyond them stays for a later emptying).
    std::size_t trashItems = 0;
    bool inPart = false;

    bool operator==(const CleanupRunEffect&) const = default;
};

// One next-best action checked on disk again just before anything is removed: what stays, what
// goes, how the sameness was proved and when. The only thing the executor accepts.
//
// JSON: exactly the eight keys below, all required when reading (unknown keys are ignored);
// `preparedAt` as ISO-8601 text in UTC, whole seconds, "Z"; keys come out sorted. Texts compare by
// canonical equivalence, the operations element by element in order, `preparedAt` exactly.
struct PreparedCleanupPlan {
    std::string id; // "plan-" + a new lower-case UUID
    std::string actionID;
    Timestamp preparedAt;
    CleanupVerificationKind verificationKind = CleanupVerificationKind::exactFile;
    std::string canonicalTargetID;       // the keeper's target id (the folder's, for a reclaimable folder)
    std::string canonicalPath;           // the kept item's resolved path (the folder removed, for a reclaimable folder)
    std::string verificationFingerprint; // "scan-verified:…", "scan-sampled:…", "sha256:…" or "location:…"
    std::vector<PreparedCleanupOperation> operations; // in the order the executor processes them
    // Set by the preparers; not part of the plan's value (equality, hash, JSON). A plan without it,
    // such as one read back from JSON, cannot be executed.
    std::optional<CleanupConfirmation> confirmation = std::nullopt;

    // Whether the plan empties a trash: a permanent deletion of each item it confirmed in the
    // trash's files/ (with its info/<name>.trashinfo) is its only method.
    bool emptiesTrash() const noexcept;
    // The number of items of files/ the plan confirmed (0 when it empties no trash).
    std::size_t trashItemCount() const noexcept;
    // Whether the plan empties a trash only in part: its listing stopped at its bound, and what lies
    // beyond the trashItemCount() items it confirmed stays for a later emptying.
    bool emptiesTrashInPart() const noexcept;

    // What a run of the plan does.
    CleanupRunEffect runEffect() const noexcept;
    // Whether the executor runs the plan with `method` (CleanupExecutor::acceptsMethod): the one
    // question a caller asks before it offers a method.
    bool acceptsMethod(CleanupExecutionMethod method) const;
    // Why the executor refuses `method` for the plan, in German; none when it takes it.
    std::optional<std::string> methodRefusal(CleanupExecutionMethod method) const;
    // What the plan leaves in place although it lies inside what it removes, one German sentence per
    // folder ("„…“ bleibt auf einem anderen Dateisystem und wird nicht entfernt."); none for most plans.
    std::vector<std::string> staysNotices() const;

    static PreparedCleanupPlan fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PreparedCleanupPlan& other) const;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::PreparedCleanupPlan> {
    std::size_t operator()(const quorvane::PreparedCleanupPlan& value) const;
};
