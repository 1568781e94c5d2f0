/*
 * Decodes and encodes the scalar values and dates of the JSON layer, and turns text into a tree
 * and back. A decoder checks the node's type before reading it and reports a mismatch through
 * throwJsonError, without knowing which key it was reading; the header's required and optional
 * catch that error and put the key in front.
 */
#include "engine/support/json.h"

#include <limits>

namespace quorvane {

void throwJsonError(std::string_view message) { throw JsonError(std::string(message)); }

// The library's is_number_integer is also true for unsigned values, so these are split off first
// and checked against the signed maximum: 9223372036854775808 is refused, not wrapped to a
// negative number.
std::int64_t JsonCodec<std::int64_t>::decode(const Json& j) {
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        return j.get<std::int64_t>();
    }
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throwJsonError("integer out of range");
        }
        return static_cast<std::int64_t>(u);
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // An integral value written as 3.0 is still an integer; 1.5 and out-of-range values are not.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            // The bounds above keep this cast defined: -2^63 is a valid int64, while 2^63 is one
            // past the largest, hence the strict upper comparison.
            return static_cast<std::int64_t>(d);
        }
        throwJsonError("expected an integer");
    }
    throwJsonError("expected an integer");
}

int JsonCodec<int>::decode(const Json& j) {
    const std::int64_t v = JsonCodec<std::int64_t>::decode(j);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        throwJsonError("integer out of range");
    }
    return static_cast<int>(v);
}

// Integers are accepted too, so 3 decodes as 3.0.
double JsonCodec<double>::decode(const Json& j) {
    if (!j.is_number()) {
        throwJsonError("expected a number");
    }
    return j.get<double>();
}

Json JsonCodec<double>::encode(double v) {
    if (!std::isfinite(v)) {
        throwJsonError("a number is not finite");
    }
    return v;
}

bool JsonCodec<bool>::decode(const Json& j) {
    if (!j.is_boolean()) {
        throwJsonError("expected a boolean");
    }
    return j.get<bool>();
}

std::string JsonCodec<std::string>::decode(const Json& j) {
    if (!j.is_string()) {
        throwJsonError("expected a string");
    }
    return j.get<std::string>();
}

Timestamp JsonCodec<Timestamp>::decode(const Json& j) {
    if (!j.is_string()) {
        throwJsonError("expected a date string");
    }
    const auto t = parseISO8601(j.get_ref<const std::string&>());
    if (!t) {
        throwJsonError("invalid date \"" + j.get<std::string>() + "\"");
    }
    return *t;
}

Json JsonCodec<Timestamp>::encode(Timestamp v) {
    const auto s = iso8601String(v);
    if (!s) {
        throwJsonError("date outside the years 0001-9999");
    }
    return *s;
}

std::string dumpCompact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Library exceptions become JsonError here, so callers need to catch only one type.
Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throwJsonError(std::string("malformed JSON: ") + e.what());
    }
}

} // namespace quorvane
