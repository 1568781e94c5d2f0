/*
 * Writes paths into journal JSON and reads them back byte for byte, even where they are not valid
 * UTF-8. Such a path gets a second, percent-encoded key, which reading prefers while still
 * demanding the readable one. The functions share names with the general JSON helpers, so calls to
 * those are qualified with quorvane::.
 */
#include "engine/cleanup/journal_path.h"

#include "engine/platform/trash.h"
#include "engine/support/unicode.h"

namespace quorvane::journalpath {

namespace {

std::string bytesKey(std::string_view key) { return std::string(key) + "Bytes"; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

void put(Json& json, std::string_view key, const std::string& path) {
    quorvane::put(json, std::string(key), path);
    if (!unicode::isValidUTF8(path)) {
        quorvane::put(json, bytesKey(key), platform::trashInfoPathEncoding(path));
    }
}

void putOptional(Json& json, std::string_view key, const std::optional<std::string>& path) {
    // An absent path writes neither key, which optional reads back as none.
    if (path) {
        put(json, key, *path);
    }
}

std::string required(const Json& json, std::string_view key) {
    if (auto exact = quorvane::optional<std::string>(json, bytesKey(key))) {
        quorvane::required<std::string>(json, std::string(key)); // the readable form stays required
        return percentDecoded(*exact);
    }
    return quorvane::required<std::string>(json, std::string(key));
}

std::optional<std::string> optional(const Json& json, std::string_view key) {
    auto readable = quorvane::optional<std::string>(json, std::string(key));
    if (!readable) {
        return std::nullopt;
    }
    // Looked up only after the readable key was found: an exact form standing alone counts as no
    // path.
    if (auto exact = quorvane::optional<std::string>(json, bytesKey(key))) {
        return percentDecoded(*exact);
    }
    return readable;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two hex digits must follow: "%41" gives 4 * 16 + 1 = 65, an "A", while "%4" at the end
        // or "%zz" stays as written. Decoded output is not scanned again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace quorvane::journalpath
