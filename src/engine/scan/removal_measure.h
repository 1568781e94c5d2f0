#pragma once

#include <vector>

#include "engine/duplicates/exact_directory_group.h"
#include "engine/duplicates/exact_duplicate_group.h"
#include "engine/platform/removal_space.h"

namespace quorvane::NativeFileScanner {

// Measures, for the copy groups that become actions (the first maximumFileGroupActions), what
// removing each member would not free: blocks shared with another file, blocks stored compressed,
// an overlay's lower layer. Only these files are asked, and only on volumes that can share or
// compress blocks. Linear in their members.
void measureCopyRemoval(std::vector<ExactDuplicateGroup>& groups, platform::RemovalSpaceMeter& meter);

// The same for the roots of the maximal identical-folder groups that become actions (the first
// maximumDirectoryGroupActions): each root's regular files with one link (what the walk counted
// for it), hidden ones only with `includeHidden`, without leaving the root's volume. A root on a
// volume that shares nothing is not walked.
void measureFolderRemoval(std::vector<ExactDirectoryGroup>& groups, bool includeHidden,
                          platform::RemovalSpaceMeter& meter);

} // namespace quorvane::NativeFileScanner
