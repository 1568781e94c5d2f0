/*
 * Swaps the process's language variables for a scope; m_saved keeps the old values at the same
 * positions as kNames, so the destructor can pair them by index.
 */
#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// Sets the user's language for one block and puts the variables back afterwards.
class LanguageScope {
public:
    explicit LanguageScope(const char* lang) {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // Copied before unsetenv, which may invalidate the pointer. An unset variable is kept
            // as nullopt, apart from an empty one, so each returns to its own state.
            m_saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LC_ALL", lang, 1);
        ::setenv("LANG", lang, 1);
    }
    ~LanguageScope() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (m_saved[i]) {
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

private:
    // LANGUAGE and LC_MESSAGES stay unset within the scope, leaving LC_ALL and LANG to decide.
    static constexpr std::array<const char*, 4> kNames{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> m_saved;
};

} // namespace quorvane::test
