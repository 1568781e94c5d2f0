#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/support/error.h"

namespace quorvane {

// Why a plan could not be prepared; thrown at the first failed check, never with a partial plan.
// The first three cases, protectedTarget, targetInTrash and the trash cases name the target in
// question by its path (hint); the description shows it as a path is shown (controls as visible marks),
// while path() keeps it as it is.
class CleanupPlanPreparationError : public Error {
public:
    enum class Kind {
        pathUnavailable,
        targetIsNotDirectory,
        targetIsNotFile,
        insufficientTargets,
        missingKeeper,
        duplicateTarget,
        targetsChanged,
        notIdentical,
        notExecutable,
        // "/", the home folder or a folder above it, a mount point, or a sticky world-writable
        // folder such as /tmp: never removed, whatever an action names.
        protectedTarget,
        // A target or the keeper is a trash or lies inside one: a trashed copy is neither kept nor
        // removed.
        targetInTrash,
        // A trash would be moved into a trash: it is only ever emptied for good.
        trashIntoTrash,
        // A folder holding a trash would be moved into a trash.
        folderWithTrashIntoTrash,
        // A copy (or the kept one) is a folder holding a trash: a trash's contents are no copy.
        targetHoldsTrash,
        // The trash to empty holds no item any more.
        trashEmpty,
        // The trash to empty cannot be read (its files/ missing, a link or closed to us, its info/ a
        // link or closed to us): refused, never removed whole. The payload names that folder.
        trashUnreadable,
        // A folder holding another file system (the payload: that folder below it) would be moved
        // into a trash, where no emptying could enter it.
        otherFileSystemIntoTrash,
        // An item only an overlay's lower layer holds (the payload) would be moved into a trash: it
        // would be copied up, not removed.
        lowerLayerIntoTrash,
        // An item the plan removes lies on a volume mounted read-only: nothing of it could go. The
        // payload is the volume's mount point.
        volumeReadOnly,
        // Links in place of the copies: the volume of a copy cannot store a symbolic link. The
        // payload is its file system's name ("exFAT"; empty when unknown). Refused for that method
        // alone (requireMethodFits).
        linksUnsupported,
    };

    // For the cases without a payload.
    explicit CleanupPlanPreparationError(Kind kind);
    // For the cases with a path (hasPayload).
    CleanupPlanPreparationError(Kind kind, std::string path);

    Kind kind() const noexcept { return m_kind; }
    // The payload of the path cases; absent for the others.
    const std::optional<std::string>& path() const noexcept { return m_path; }

    bool operator==(const CleanupPlanPreparationError& other) const noexcept {
        return m_kind == other.m_kind && m_path == other.m_path;
    }

    static bool hasPayload(Kind kind) noexcept;
    // The German default text of a case: a format with one "%@" for the payload cases.
    static const char* germanText(Kind kind) noexcept;
    // The lookup key of a payload case ("cleanup.error.…"); the others use their German text.
    static const char* textKey(Kind kind) noexcept;

private:
    Kind m_kind;
    std::optional<std::string> m_path;
};

} // namespace quorvane

template <>
struct std::hash<quorvane::CleanupPlanPreparationError> {
    std::size_t operator()(const quorvane::CleanupPlanPreparationError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.kind())) ^
               (error.path() ? std::hash<std::string>{}(*error.path()) << 1 : 0);
    }
};
