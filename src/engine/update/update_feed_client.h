#pragma once

#include <cstddef>
#include <string>

#include "engine/net/http_client.h"
#include "engine/support/error.h"
#include "engine/update/update_manifest.h"

namespace quorvane {

class UpdateFeedError : public Error {
public:
    enum class Kind { requestFailed, unexpectedResponse };

    // The longest message kept; the rest of a longer one is cut off.
    static constexpr std::size_t maximumMessageCharacters = 200;

    // The transfer failed or the body is no manifest; `message` is that error's description, cut to
    // its first maximumMessageCharacters characters.
    static UpdateFeedError requestFailed(std::string message);
    // The answer's status was not exactly 200.
    static UpdateFeedError unexpectedResponse();

    Kind kind() const noexcept { return m_kind; }
    const std::string& message() const noexcept { return m_message; }

private:
    UpdateFeedError(Kind kind, std::string message, std::string description);

    Kind m_kind;
    std::string m_message;
};

// Fetches the release manifest "updates.json" under the feed's base URL. The client must outlive
// the feed client; both are fixed at creation.
class UpdateFeedClient {
public:
    static constexpr std::string_view manifestName = "updates.json";

    UpdateFeedClient(std::string baseURL, const HttpClient& client)
        : m_baseURL(std::move(baseURL)), m_client(&client) {}

    const std::string& baseURL() const noexcept { return m_baseURL; }
    const HttpClient& client() const noexcept { return *m_client; }

    // One plain GET; throws UpdateFeedError, never returns a partial manifest.
    UpdateManifest latestRelease() const;

private:
    std::string m_baseURL;
    const HttpClient* m_client;
};

} // namespace quorvane
