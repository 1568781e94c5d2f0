#pragma once

#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane::mcp {

// The two ways a tool result writes its dates: the text form as ISO-8601 in UTC with "Z" and whole
// seconds, the structured form as fractional seconds since 2001-01-01T00:00:00Z.
enum class DateEncoding { iso8601, referenceSeconds };

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
inline constexpr double kReferenceDateSince1970 = 978307200.0;

// Throws JsonError when the date cannot be written (not finite, or outside the years 0001–9999 as text).
Json encodeDate(Timestamp date, DateEncoding encoding);

} // namespace quorvane::mcp
