#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::url {

// The scheme exactly as written (letter case kept): the text before the first ":" when it is a
// valid scheme name; absent otherwise.
std::optional<std::string> scheme(std::string_view url);

// The host of an absolute URL, without IPv6 brackets; absent when the text does not parse.
std::optional<std::string> host(std::string_view url);

// The port the URL names, or its scheme's default port; absent when the text does not parse.
std::optional<int> port(std::string_view url);

// True when the text parses as an absolute URL with a scheme.
bool isAbsolute(std::string_view url);

// The URL with one path component appended: exactly one "/" separates it from the base path,
// and a query or fragment of the base stays behind the new path.
std::string appendingPathComponent(std::string_view base, std::string_view component);

// "localhost" (lower case, no ending dot), an IPv4 address of 127.0.0.0/8 in dotted-decimal form
// and "::1": the spellings that name this machine without asking a resolver.
bool isLoopbackHost(std::string_view host);

} // namespace quorvane::url
