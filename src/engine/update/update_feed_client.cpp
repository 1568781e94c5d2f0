/*
 * Loads the release manifest with a single request and turns transport and JSON errors into
 * UpdateFeedError, so callers see one error type for both. The status is checked before the body
 * is parsed, which keeps an error page from being reported as broken JSON.
 */
#include "engine/update/update_feed_client.h"

#include "engine/net/url.h"
#include "engine/support/unicode.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

UpdateFeedError::UpdateFeedError(Kind kind, std::string message, std::string description)
    : Error(std::move(description)), m_kind(kind), m_message(std::move(message)) {}

UpdateFeedError UpdateFeedError::requestFailed(std::string message) {
    // The text may quote what the server sent (a JSON reader's "last read", a URL): a few words of it
    // explain the failure, megabytes of it would flood the screen.
    message = unicode::graphemePrefix(message, maximumMessageCharacters);
    // Must be built before the return statement moves the message away; it quotes the shortened
    // text.
    std::string description = QVStrings::format("update.error.request_failed",
                                                "Die Update-Informationen konnten nicht geladen werden: %@", {message});
    return UpdateFeedError(Kind::requestFailed, std::move(message), std::move(description));
}

UpdateFeedError UpdateFeedError::unexpectedResponse() {
    return UpdateFeedError(Kind::unexpectedResponse, {},
                           QVStrings::value("Der Update-Server hat eine unerwartete Antwort gesendet."));
}

UpdateManifest UpdateFeedClient::latestRelease() const {
    HttpRequest request;
    request.method = "GET";
    request.url = url::appendingPathComponent(m_baseURL, manifestName);
    HttpResponse response;
    try {
        response = m_client->send(request);
    } catch (const HttpError& error) {
        throw UpdateFeedError::requestFailed(error.description());
    }
    // Other success codes, such as 204, are refused too.
    if (response.status != 200) {
        throw UpdateFeedError::unexpectedResponse();
    }
    try {
        // Parsing and decoding share the try block, so malformed JSON and a JsonError from
        // decoding both end as requestFailed.
        return decodeJson<UpdateManifest>(parseJson(response.body));
    } catch (const JsonError& error) {
        throw UpdateFeedError::requestFailed(error.description());
    }
}

} // namespace quorvane
