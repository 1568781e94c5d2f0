/*
 * Saves seven environment variables, overrides them and puts them back on destruction. The
 * environment is process-wide, so overlapping scopes must end in reverse order, and other threads
 * should not touch it while either end runs.
 */
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace quorvane::test {

// Points every proxy variable libcurl reads at `proxyURL` and clears the no-proxy lists, for the
// scope's lifetime; the previous values come back afterwards.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxyURL) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            const char* value = std::getenv(kNames[i]);
            // An unset variable is kept as nullopt, distinct from one set to an empty string, so
            // the destructor knows which to unset. The text is copied because setenv may
            // invalidate getenv's pointer.
            m_saved[i] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
            ::setenv(name, proxyURL.c_str(), 1);
        }
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
    }
    ~ProxyEnvironment() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (m_saved[i]) {
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    // Indexes pair with m_saved, and a variable the constructor changes must be listed here or it
    // is not restored.
    static constexpr std::array<const char*, 7> kNames = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                                                          "all_proxy",  "no_proxy",    "NO_PROXY"};
    std::array<std::optional<std::string>, 7> m_saved{};
};

} // namespace quorvane::test
