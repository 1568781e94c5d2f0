#pragma once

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

} // namespace quorvane::platform
