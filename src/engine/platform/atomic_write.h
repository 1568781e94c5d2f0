#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/platform/file_operation_seams.h"

namespace quorvane::platform {

// Replaces folder/name with `bytes` (mode 0600) through a temporary file in the same folder and a
// rename, so readers see the old or the new content, never a mix. With `durable` the file and then
// the folder are fsync'ed. A failure removes the temporary file and keeps the old content. Throws
// PlatformError ("write '<folder/name>': ...").
void atomicWriteFile(const std::string& folder, const std::string& name, std::string_view bytes, bool durable,
                     const FileOperationSeams& seams = {});

// atomicWriteFile inside the open folder `folderFD` (`folder` only names it in errors): no path is
// looked up again, so a folder renamed or replaced by a link meanwhile is never written through.
void atomicWriteFileAt(int folderFD, const std::string& folder, const std::string& name, std::string_view bytes,
                       bool durable, const FileOperationSeams& seams = {});

// Removes what atomicWriteFile left behind in `folder` when a process ended between creating its
// temporary file and the rename: regular files ".NAME.XXXXXX" whose NAME starts with `namePrefix`
// and ends with `nameSuffix`, last written more than a minute ago (younger ones may belong to a
// write under way). Errors are ignored: a stray file costs space, never correctness.
void removeStrayTemporaryFiles(const std::string& folder, std::string_view namePrefix, std::string_view nameSuffix);
// Which leftovers go: those at least `minimumAgeSeconds` old (0 where the caller holds the folder
// alone, so no write can be under way) whose NAME also passes `nameAccepted` when given.
struct StrayTemporaryRule {
    std::int64_t minimumAgeSeconds = 60;
    bool (*nameAccepted)(std::string_view name) = nullptr;
};
// The same inside the open folder `folderFD`.
void removeStrayTemporaryFilesAt(int folderFD, std::string_view namePrefix, std::string_view nameSuffix,
                                 const StrayTemporaryRule& rule = {});

// mkdir -p; an existing folder (or a link to one) is accepted. Throws PlatformError ("create folder
// '<path>': ...").
void ensureFolder(const std::string& folder);

} // namespace quorvane::platform
