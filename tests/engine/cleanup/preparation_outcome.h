#pragma once

// How a plan preparation ended, as one comparable line, for the preparers' tables of cases.

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/support/platform_error.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::test {

inline std::string kindName(CleanupPlanPreparationError::Kind kind) {
    static const std::array<const char*, 16> names = {
        "pathUnavailable",          "targetIsNotDirectory", "targetIsNotFile",
        "insufficientTargets",      "missingKeeper",        "duplicateTarget",
        "targetsChanged",           "notIdentical",         "notExecutable",
        "protectedTarget",          "targetInTrash",        "trashIntoTrash",
        "folderWithTrashIntoTrash", "targetHoldsTrash",     "trashEmpty",
        "trashUnreadable",
    };
    return names[static_cast<std::size_t>(kind)];
}

// "plan", a preparation error's case (and payload), "cancelled", the errno of a file that could not
// be read ("read error N"), or another platform error's errno and path.
inline std::string outcome(const std::function<void()>& prepare) {
    try {
        prepare();
        return "plan";
    } catch (const CleanupPlanPreparationError& error) {
        return kindName(error.kind()) + (error.path() ? " " + *error.path() : "");
    } catch (const NativeScanError& error) {
        return error.kind() == NativeScanError::Kind::cancelled ? "cancelled" : "scan error";
    } catch (const FileReadError& error) {
        return "read error " + std::to_string(error.errorNumber());
    } catch (const PlatformError& error) {
        return "platform error " + std::to_string(error.errorNumber()) + " " + error.path();
    }
}

} // namespace quorvane::test
