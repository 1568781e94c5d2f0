#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/model/action_target.h"
#include "engine/text/number_locale.h"

// Pieces shared by the builders of the scan's next-best actions.
namespace quorvane::NativeFileScanner {

// The target for one path: "target-" + stableID, node id `nodePrefix` + stableID, the path's display form.
ActionTarget pathTarget(std::string_view path, std::string_view nodePrefix, std::int64_t logicalBytes,
                        std::int64_t affectedItems);
// The same with the home folder the display form shortens to "~" given, for a caller making many.
ActionTarget pathTarget(std::string_view path, std::string_view nodePrefix, std::int64_t logicalBytes,
                        std::int64_t affectedItems, std::string_view home);

// A count as the user's locale writes it, with digit grouping.
std::string countText(std::int64_t count, const NumberLocale& locale);

} // namespace quorvane::NativeFileScanner
