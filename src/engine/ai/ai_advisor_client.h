#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ai/ai_advisor_context.h"
#include "engine/ai/ai_provider_configuration.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/model/scan_snapshot.h"
#include "engine/net/http_client.h"
#include "engine/support/error.h"
#include "engine/support/json.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Token counts as the provider reported them; absent when it reported no integer.
struct AIAdviceUsage {
    std::optional<std::int64_t> inputTokens{};
    std::optional<std::int64_t> outputTokens{};

    static AIAdviceUsage fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const AIAdviceUsage&) const = default;
};

// One answer: the text exactly as the provider gave it (untrimmed) and the configured model.
struct AIAdviceResult {
    AIProviderKind provider = AIProviderKind::disabled;
    std::string model{};
    std::string text{};
    AIAdviceUsage usage{};
    Timestamp createdAt{};

    static AIAdviceResult fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const AIAdviceResult&) const = default;
};

class AIAdvisorError : public Error {
public:
    enum class Kind {
        transport,
        rejected,
        providerDisabled,
        missingAPIKey,
        invalidEndpoint,
        invalidResponse,
        invalidAPIKey, // a control character in the key; nothing is sent
    };

    // `message` is the transport's German cause; `libraryDetail` its library's words, for the log.
    static AIAdvisorError transport(std::string message, std::string libraryDetail = {});
    static AIAdvisorError rejected(int status, std::string message);
    static AIAdvisorError providerDisabled();
    static AIAdvisorError missingAPIKey();
    static AIAdvisorError invalidEndpoint();
    static AIAdvisorError invalidResponse();
    static AIAdvisorError invalidAPIKey();

    Kind kind() const noexcept { return m_kind; }
    // The HTTP status of `rejected`; 0 otherwise.
    int status() const noexcept { return m_status; }
    // The transport's German cause or the provider's message; empty for the cases without one.
    const std::string& message() const noexcept { return m_message; }

private:
    AIAdvisorError(Kind kind, int status, std::string message, std::string description, std::string libraryDetail = {});

    Kind m_kind;
    int m_status;
    std::string m_message{};
};

// Asks one AI provider for advice on a scan: one POST, no state, no retry.
namespace AIAdvisorClient {

constexpr std::chrono::seconds requestTimeout{90};
constexpr std::int64_t contextFindings = 12;
constexpr std::size_t maximumMessageCharacters = 500;
constexpr std::string_view anthropicVersion = "2023-06-01";

// Throws AIAdvisorError; passes JsonError on unchanged when the context cannot be encoded
// (a non-finite KPI value) or a 2xx body is no JSON. The key is read only by the providers that
// need one; it travels only over https, or in clear to a loopback host.
AIAdviceResult advise(const AIProviderConfiguration& configuration, const std::optional<std::string>& apiKey,
                      const ScanSnapshot& snapshot, const HttpClient& session);

// The instruction sent with every request, identical for all providers.
std::string systemInstruction();

// A POST of the body (compact, keys sorted) to the base with the path appended as one component;
// invalidEndpoint unless the scheme is exactly "http" or "https".
HttpRequest jsonRequest(std::string_view baseURL, std::string_view path, const Json& body);
HttpRequest ollamaRequest(const AIProviderConfiguration& configuration, const std::string& context);
HttpRequest lmStudioRequest(const AIProviderConfiguration& configuration, const std::string& context);
HttpRequest openAIRequest(const AIProviderConfiguration& configuration, const std::string& apiKey,
                          const std::string& context);
HttpRequest anthropicRequest(const AIProviderConfiguration& configuration, const std::string& apiKey,
                             const std::string& context);

// The result of a 2xx body: JsonError when it is no JSON, invalidResponse without a usable text.
AIAdviceResult parse(std::string_view data, AIProviderKind provider, const std::string& model);
// The answer text of a responses-endpoint object; absent when it has none.
std::optional<std::string> openAIText(const Json& answer);
// The provider's diagnostic of a rejected request, at most 500 user-perceived characters: the
// "message" of an "error" object, an "error" that is a text, or a top-level "message", in this
// order; noDiagnosticMessage() when the body holds none of them (or only blanks).
std::string providerErrorMessage(std::string_view body);
// Stands for the provider's words when a rejection carries none.
std::string noDiagnosticMessage();

} // namespace AIAdvisorClient

} // namespace quorvane

template <>
struct std::hash<quorvane::AIAdviceUsage> {
    std::size_t operator()(const quorvane::AIAdviceUsage& value) const noexcept;
};
template <>
struct std::hash<quorvane::AIAdviceResult> {
    std::size_t operator()(const quorvane::AIAdviceResult& value) const noexcept;
};
