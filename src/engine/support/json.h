#pragma once

// Strict JSON helpers over nlohmann-json: required keys have no default, optional keys are absent
// when missing or null (and never written as null), unknown keys are ignored, enumerations are
// their exact wire strings, integers reject booleans and fractions, and non-finite numbers make
// encoding fail instead of silently writing null.
//
// A record type T takes part by providing
//     static T fromJson(const Json&);   Json toJson() const;
// an enumeration E by providing the free functions
//     std::string_view toWire(E);       bool fromWire(std::string_view, E&);

#include <cmath>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/support/error.h"
#include "engine/support/timestamp.h"

namespace quorvane {

using Json = nlohmann::json;

// A value could not be decoded or encoded; the message names the key path.
class JsonError : public Error {
public:
    using Error::Error;
};

template <class T>
struct JsonCodec;

template <class T>
concept JsonRecord = requires(const Json& j, const T& t) {
    { T::fromJson(j) } -> std::same_as<T>;
    { t.toJson() } -> std::same_as<Json>;
};

template <class E>
concept WireEnum = std::is_enum_v<E> && requires(E e, std::string_view s) {
    { toWire(e) } -> std::convertible_to<std::string_view>;
    { fromWire(s, e) } -> std::same_as<bool>;
};

[[noreturn]] void throwJsonError(std::string_view message);

template <>
struct JsonCodec<std::int64_t> {
    static std::int64_t decode(const Json& j);
    static Json encode(std::int64_t v) { return v; }
};

template <>
struct JsonCodec<int> {
    static int decode(const Json& j);
    static Json encode(int v) { return v; }
};

template <>
struct JsonCodec<double> {
    static double decode(const Json& j);
    static Json encode(double v);
};

template <>
struct JsonCodec<bool> {
    static bool decode(const Json& j);
    static Json encode(bool v) { return v; }
};

template <>
struct JsonCodec<std::string> {
    static std::string decode(const Json& j);
    static Json encode(const std::string& v) { return v; }
};

// Dates are ISO-8601 text in UTC, whole seconds.
template <>
struct JsonCodec<Timestamp> {
    static Timestamp decode(const Json& j);
    static Json encode(Timestamp v);
};

template <JsonRecord T>
struct JsonCodec<T> {
    static T decode(const Json& j) {
        if (!j.is_object()) {
            throwJsonError("expected an object");
        }
        return T::fromJson(j);
    }
    static Json encode(const T& v) { return v.toJson(); }
};

template <WireEnum E>
struct JsonCodec<E> {
    static E decode(const Json& j) {
        if (!j.is_string()) {
            throwJsonError("expected an enumeration string");
        }
        E e{};
        if (!fromWire(j.get_ref<const std::string&>(), e)) {
            throwJsonError("unknown enumeration value \"" + j.get<std::string>() + "\"");
        }
        return e;
    }
    static Json encode(E e) { return std::string(toWire(e)); }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) {
            throwJsonError("expected an array");
        }
        std::vector<T> out;
        out.reserve(j.size());
        for (const auto& e : j) {
            out.push_back(JsonCodec<T>::decode(e));
        }
        return out;
    }
    static Json encode(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) {
            a.push_back(JsonCodec<T>::encode(e));
        }
        return a;
    }
};

// A JSON object with text keys.
template <class T>
struct JsonCodec<std::map<std::string, T>> {
    static std::map<std::string, T> decode(const Json& j) {
        if (!j.is_object()) {
            throwJsonError("expected an object");
        }
        std::map<std::string, T> out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            out.emplace(it.key(), JsonCodec<T>::decode(it.value()));
        }
        return out;
    }
    static Json encode(const std::map<std::string, T>& v) {
        Json o = Json::object();
        for (const auto& [k, e] : v) {
            o[k] = JsonCodec<T>::encode(e);
        }
        return o;
    }
};

template <class T>
T decodeJson(const Json& j) {
    return JsonCodec<T>::decode(j);
}

template <class T>
Json encodeJson(const T& v) {
    return JsonCodec<T>::encode(v);
}

// Reads a required key: missing, null or ill-typed throws JsonError naming the key.
template <class T>
T required(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        throwJsonError("missing key \"" + std::string(key) + "\"");
    }
    try {
        return JsonCodec<T>::decode(*it);
    } catch (const JsonError& e) {
        throwJsonError(std::string(key) + ": " + e.description());
    }
}

// Reads an optional key: missing or null gives absent; anything else must decode.
template <class T>
std::optional<T> optional(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    try {
        return JsonCodec<T>::decode(*it);
    } catch (const JsonError& e) {
        throwJsonError(std::string(key) + ": " + e.description());
    }
}

template <class T>
void put(Json& object, std::string_view key, const T& value) {
    object[std::string(key)] = JsonCodec<T>::encode(value);
}

// An absent value writes no key.
template <class T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) {
        object[std::string(key)] = JsonCodec<T>::encode(*value);
    }
}

// Compact text; invalid UTF-8 in strings becomes U+FFFD; "/" is never escaped.
std::string dumpCompact(const Json& j);

// Parses text; malformed input throws JsonError.
Json parseJson(std::string_view text);

} // namespace quorvane
