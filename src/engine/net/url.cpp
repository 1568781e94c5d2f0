/*
 * Takes URLs apart and extends them, with libcurl's own parser behind host and port, so a check
 * made here reads an address as the transfer does. Scheme and path work is done on the text
 * itself, which keeps the caller's spelling. Text that does not parse gives an absent value, not
 * an exception.
 */
#include "engine/net/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvane::url {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
    void operator()(char* s) const noexcept { curl_free(s); }
};

std::unique_ptr<CURLU, UrlDeleter> parsed(std::string_view text) {
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) {
        return nullptr;
    }
    // libcurl needs a NUL-terminated string, which a string_view does not promise.
    const std::string copy(text);
    // The flag admits schemes libcurl cannot transfer, so parsing says nothing about whether a
    // request would work.
    if (curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return nullptr;
    }
    return u;
}

} // namespace

std::optional<std::string> scheme(std::string_view url) {
    // Checks syntax alone: a letter, then letters, digits, "+", "-" or ".". "localhost:8080"
    // therefore yields "localhost", which is why isAbsolute asks the parser too.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::nullopt;
    }
    for (const char c : url.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return std::string(url.substr(0, colon));
}

std::optional<std::string> host(std::string_view url) {
    // curl reads "http:///x" as the host "x"; an empty authority is no host at all.
    const auto authority = url.find("://");
    if (authority != std::string_view::npos) {
        const auto rest = url.substr(authority + 3);
        if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
            return std::nullopt;
        }
    }
    const auto u = parsed(url);
    if (!u) {
        return std::nullopt;
    }
    char* raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, CurlTextDeleter> owned(raw);
    std::string h(raw);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') {
        h = h.substr(1, h.size() - 2);
    }
    return h;
}

std::optional<int> port(std::string_view url) {
    const auto u = parsed(url);
    if (!u) {
        return std::nullopt;
    }
    char* raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_PORT, &raw, CURLU_DEFAULT_PORT) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, CurlTextDeleter> owned(raw);
    try {
        return std::stoi(raw);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isAbsolute(std::string_view url) { return scheme(url).has_value() && parsed(url) != nullptr; }

std::string appendingPathComponent(std::string_view base, std::string_view component) {
    // The path ends where a query or fragment begins.
    const auto authorityStart = base.find("://");
    const auto searchFrom = authorityStart == std::string_view::npos ? 0 : authorityStart + 3;
    const auto tailStart = std::min(base.find('?', searchFrom), base.find('#', searchFrom));
    const std::string_view head = base.substr(0, tailStart);
    const std::string_view tail = tailStart == std::string_view::npos ? std::string_view() : base.substr(tailStart);
    std::string out(head);
    // The slashes of "://" belong to the authority, not to the path.
    if (out.empty() || out.back() != '/' || (authorityStart != std::string_view::npos && out.size() == searchFrom)) {
        out.push_back('/');
    }
    // Leading slashes go because the separator is already in place; an empty component just leaves
    // the base ending in "/".
    while (!component.empty() && component.front() == '/') {
        component.remove_prefix(1);
    }
    out.append(component);
    out.append(tail);
    return out;
}

bool isLoopbackHost(std::string_view hostText) {
    // Only spellings that never reach a resolver: "localhost." or "LOCALHOST" would be looked up
    // through the network's DNS by the transfer, whatever this machine calls itself.
    if (hostText == "localhost") {
        return true;
    }
    const std::string text(hostText);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    return text == "::1";
}

} // namespace quorvane::url
