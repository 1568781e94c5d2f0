/*
 * Writes a timestamp either as encodeJson's text or as a number counted from 2001.
 */
#include "mcp/record_date.h"

namespace quorvane::mcp {

Json encodeDate(Timestamp date, DateEncoding encoding) {
    if (encoding == DateEncoding::iso8601) {
        return encodeJson(date);
    }
    // A date at 978307260 comes out as 60.
    return encodeJson(date.secondsSince1970 - kReferenceDateSince1970);
}

} // namespace quorvane::mcp
