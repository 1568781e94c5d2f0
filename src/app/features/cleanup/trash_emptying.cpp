#include "app/features/cleanup/trash_emptying.h"

#include "engine/cleanup/trashed_copies.h"

namespace quorvane::app {

bool emptiesTrash(const NextBestAction& action) { return TrashedCopies::emptiesTrash(action); }

} // namespace quorvane::app
