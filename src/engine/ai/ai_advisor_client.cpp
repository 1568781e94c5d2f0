/*
 * Asks a language model provider for storage advice about a scan and turns the reply into an
 * AIAdviceResult. advise checks provider and key, builds a text context from the snapshot, lets
 * the provider's own builder form the HTTP request, sends it and passes a 2xx body to parse. The
 * builders differ in body layout and headers but all end in jsonRequest, and LM Studio and OpenAI
 * share one basic body and one reader. Failures recognised here are thrown as AIAdvisorError,
 * whose kind tells the cause and whose description is meant for display.
 */
#include "engine/ai/ai_advisor_client.h"

#include "engine/ai/api_key.h"
#include "engine/net/url.h"
#include "engine/support/hash_combine.h"
#include "engine/support/unicode.h"
#include "engine/text/qv_strings.h"

namespace quorvane {

namespace {

// The instruction is looked up under this key, with the German text as fallback. It tells the
// model to answer in the language of the instruction itself, so a translation under this key also
// changes the language of the advice.
constexpr std::string_view kSystemInstructionKey = "ai.system_instruction";
constexpr std::string_view kSystemInstruction =
    "Du bist der optionale Speicherberater in einer Linux-App zur Speicheranalyse. Verwende nur die kompakten Scan-Fakten der App. Behaupte niemals allein anhand eines Namens, dass etwas sicher gelöscht werden kann. Erhalte die deterministischen Risikoeinstufungen und unterscheide logische Überschneidung von physisch freigebbaren Bytes. Antworte knapp und natürlich in der Sprache dieser Anweisung mit: Fazit, bis zu fünf priorisierten nächsten Schritten, Folge/Risiko und der sichersten Methode. Verlange vor jeder Dateisystemänderung eine lokale erneute Prüfung und eine ausdrückliche Bestätigung des Menschen.";

} // namespace

AIAdviceUsage AIAdviceUsage::fromJson(const Json& json) {
    // Both counts are optional because a provider may not report them; a missing count stays
    // distinct from a reported zero.
    return AIAdviceUsage{
        .inputTokens = optional<std::int64_t>(json, "inputTokens"),
        .outputTokens = optional<std::int64_t>(json, "outputTokens"),
    };
}

Json AIAdviceUsage::toJson() const {
    Json json = Json::object();
    putOptional(json, "inputTokens", inputTokens);
    putOptional(json, "outputTokens", outputTokens);
    return json;
}

AIAdviceResult AIAdviceResult::fromJson(const Json& json) {
    // Unlike the token counts, these fields must all be present. The keys have to match those in
    // toJson, or a written result can no longer be read back.
    return AIAdviceResult{
        .provider = required<AIProviderKind>(json, "provider"),
        .model = required<std::string>(json, "model"),
        .text = required<std::string>(json, "text"),
        .usage = required<AIAdviceUsage>(json, "usage"),
        .createdAt = required<Timestamp>(json, "createdAt"),
    };
}

Json AIAdviceResult::toJson() const {
    Json json = Json::object();
    put(json, "provider", provider);
    put(json, "model", model);
    put(json, "text", text);
    put(json, "usage", usage);
    put(json, "createdAt", createdAt);
    return json;
}

// The base Error receives the full description, while m_message keeps only the inner detail. Kinds
// that do not stem from an HTTP status carry status 0.
AIAdvisorError::AIAdvisorError(Kind kind, int status, std::string message, std::string description,
                               std::string libraryDetail)
    : Error(std::move(description), std::move(libraryDetail)), m_kind(kind), m_status(status),
      m_message(std::move(message)) {}

AIAdvisorError AIAdvisorError::transport(std::string message, std::string libraryDetail) {
    // The description is formatted before message is moved into the error; in the reverse order
    // the placeholder would be filled from a moved-from string.
    std::string description =
        QVStrings::format("ai.error.transport", "Der KI-Provider ist nicht erreichbar: %@", {message});
    return AIAdvisorError(Kind::transport, 0, std::move(message), std::move(description), std::move(libraryDetail));
}

AIAdvisorError AIAdvisorError::rejected(int status, std::string message) {
    // The placeholders are filled in order: status 404 with the message "not found" ends in "(HTTP
    // 404): not found".
    std::string description = QVStrings::format(
        "ai.error.rejected", "Der KI-Provider hat die Anfrage abgelehnt (HTTP %@): %@", {status, message});
    return AIAdvisorError(Kind::rejected, status, std::move(message), std::move(description));
}

AIAdvisorError AIAdvisorError::providerDisabled() {
    return AIAdvisorError(Kind::providerDisabled, 0, {}, QVStrings::value("Bitte zuerst einen KI-Provider auswählen."));
}

AIAdvisorError AIAdvisorError::missingAPIKey() {
    return AIAdvisorError(
        Kind::missingAPIKey, 0, {},
        QVStrings::value("Für diesen Provider muss ein API-Schlüssel im macOS-Schlüsselbund gespeichert sein."));
}

AIAdvisorError AIAdvisorError::invalidEndpoint() {
    return AIAdvisorError(Kind::invalidEndpoint, 0, {},
                          QVStrings::value("Die konfigurierte Provider-Adresse ist ungültig."));
}

AIAdvisorError AIAdvisorError::invalidResponse() {
    return AIAdvisorError(Kind::invalidResponse, 0, {},
                          QVStrings::value("Der KI-Provider hat keine lesbare Empfehlung zurückgegeben."));
}

AIAdvisorError AIAdvisorError::invalidAPIKey() {
    return AIAdvisorError(Kind::invalidAPIKey, 0, {}, invalidAPIKeyDescription());
}

namespace AIAdvisorClient {

namespace {

// Yields nothing both for a missing key and for a value that is not a string, so callers need no
// type check of their own. An empty string is still returned as a value.
std::optional<std::string> textAt(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::int64_t> integerAt(const Json& object, std::string_view key) {
    // Callers pass the result of memberOrNull directly, so a reply without a "usage" object
    // arrives here as null and simply gives no count.
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    try {
        return decodeJson<std::int64_t>(*it);
    } catch (const JsonError&) {
        return std::nullopt; // a value of the wrong type counts as absent
    }
}

const Json& memberOrNull(const Json& object, std::string_view key) {
    // The shared null lets lookups be chained without a check at each step. The returned reference
    // otherwise points into object, so object must outlive it and must not be a temporary.
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// One element that is not an object disqualifies the whole array, while an empty array passes.
bool isArrayOfObjects(const Json& value) {
    if (!value.is_array()) {
        return false;
    }
    for (const auto& element : value) {
        if (!element.is_object()) {
            return false;
        }
    }
    return true;
}

std::string joinedLines(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out.push_back('\n');
        }
        out.append(parts[i]);
    }
    return out;
}

// Gathers the "text" blocks of the content array and skips other block types. Without a content
// array there is no text at all; with an array that holds no text block the result is an empty
// string, which parse rejects as blank.
std::optional<std::string> anthropicText(const Json& answer) {
    const Json& content = memberOrNull(answer, "content");
    if (!content.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    for (const auto& block : content) {
        if (block.is_object() && textAt(block, "type") == "text") {
            if (auto text = textAt(block, "text")) {
                parts.push_back(std::move(*text));
            }
        }
    }
    return joinedLines(parts);
}

// A key may travel in clear only to this machine.
bool carriesKeySafely(const std::string& requestURL) {
    if (url::scheme(requestURL) == "https") {
        return true;
    }
    // A URL without a readable host counts as not local, so the answer is false.
    const auto host = url::host(requestURL);
    return host && url::isLoopbackHost(*host);
}

} // namespace

std::string systemInstruction() { return QVStrings::text(kSystemInstructionKey, kSystemInstruction); }

HttpRequest jsonRequest(std::string_view baseURL, std::string_view path, const Json& body) {
    HttpRequest request;
    // The path is appended to the configured base, so the base must already contain everything
    // before it, such as a version segment.
    request.url = url::appendingPathComponent(baseURL, path);
    const auto scheme = url::scheme(request.url);
    const auto host = url::host(request.url);
    // Plain http passes here because local servers use it; whether a key may travel over it is
    // decided in advise, on the finished request.
    if (!scheme || (*scheme != "https" && *scheme != "http") || !host || host->empty()) {
        throw AIAdvisorError::invalidEndpoint();
    }
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    request.timeout = requestTimeout;
    request.body = dumpCompact(body);
    return request;
}

HttpRequest ollamaRequest(const AIProviderConfiguration& configuration, const std::string& context) {
    Json body = Json::object();
    body["model"] = configuration.model();
    body["messages"] = Json::array({
        Json{{"role", "system"}, {"content", systemInstruction()}},
        Json{{"role", "user"}, {"content", context}},
    });
    // parse reads the body as a single JSON document, so the answer must come in one piece and not
    // as a stream of partial objects.
    body["stream"] = false;
    body["think"] = false;
    // Ollama takes the output limit as num_predict inside options, not as a top-level field like
    // the other providers.
    body["options"] = Json{{"num_predict", configuration.maxOutputTokens()}};
    return jsonRequest(configuration.baseURL(), "api/chat", body);
}

namespace {

// The part of the body common to LM Studio and OpenAI. A field added here reaches both, so
// anything only one of them should receive belongs in its own builder.
Json responsesBody(const AIProviderConfiguration& configuration, const std::string& context) {
    Json body = Json::object();
    body["model"] = configuration.model();
    body["instructions"] = systemInstruction();
    body["input"] = context;
    body["max_output_tokens"] = configuration.maxOutputTokens();
    // Asks the service not to keep the response for later retrieval.
    body["store"] = false;
    return body;
}

} // namespace

HttpRequest lmStudioRequest(const AIProviderConfiguration& configuration, const std::string& context) {
    return jsonRequest(configuration.baseURL(), "responses", responsesBody(configuration, context));
}

HttpRequest openAIRequest(const AIProviderConfiguration& configuration, const std::string& apiKey,
                          const std::string& context) {
    Json body = responsesBody(configuration, context);
    // These two settings are added only for OpenAI; the LM Studio request goes out without them.
    body["reasoning"] = Json{{"effort", "low"}};
    body["text"] = Json{{"verbosity", "low"}};
    // A control character such as a line break would end the header line early. The check is
    // repeated here, although advise makes it too, because this builder can be called on its own.
    if (apiKeyHasControlCharacter(apiKey)) {
        throw AIAdvisorError::invalidAPIKey();
    }
    HttpRequest request = jsonRequest(configuration.baseURL(), "responses", body);
    request.headers.emplace_back("Authorization", "Bearer " + apiKey);
    return request;
}

HttpRequest anthropicRequest(const AIProviderConfiguration& configuration, const std::string& apiKey,
                             const std::string& context) {
    Json body = Json::object();
    body["model"] = configuration.model();
    body["max_tokens"] = configuration.maxOutputTokens();
    // Anthropic takes the instruction as a separate top-level field, so the messages array holds
    // only the user's turn.
    body["system"] = systemInstruction();
    body["messages"] = Json::array({Json{{"role", "user"}, {"content", context}}});
    if (apiKeyHasControlCharacter(apiKey)) {
        throw AIAdvisorError::invalidAPIKey();
    }
    HttpRequest request = jsonRequest(configuration.baseURL(), "messages", body);
    request.headers.emplace_back("x-api-key", apiKey);
    request.headers.emplace_back("anthropic-version", std::string(anthropicVersion));
    return request;
}

AIAdviceResult advise(const AIProviderConfiguration& configuration, const std::optional<std::string>& apiKey,
                      const ScanSnapshot& snapshot, const HttpClient& session) {
    const AIProviderKind provider = configuration.provider();
    if (provider == AIProviderKind::disabled) {
        throw AIAdvisorError::providerDisabled();
    }
    // Key checks come before the context is built and before anything is sent. Providers that need
    // no key skip them, and a key passed along for such a provider is not used.
    if (requiresAPIKey(provider) && (!apiKey || apiKey->empty())) {
        throw AIAdvisorError::missingAPIKey();
    }
    if (requiresAPIKey(provider) && apiKeyHasControlCharacter(*apiKey)) {
        throw AIAdvisorError::invalidAPIKey();
    }
    const AIAdvisorContext context =
        AIAdvisorContextBuilder::build(snapshot, configuration.includePathHints(), contextFindings);
    // The names framed as data; throws JsonError for a non-finite KPI value; invalid UTF-8 in a
    // name becomes U+FFFD.
    const std::string contextText = AIAdvisorContextBuilder::framedText(context);

    HttpRequest request;
    // The OpenAI and Anthropic cases dereference apiKey, which relies on requiresAPIKey being true
    // for both: the check above is what guarantees a value. A new provider with a key needs the
    // same entry there.
    switch (provider) {
    case AIProviderKind::ollama:
        request = ollamaRequest(configuration, contextText);
        break;
    case AIProviderKind::lmStudio:
        request = lmStudioRequest(configuration, contextText);
        break;
    case AIProviderKind::openAI:
        request = openAIRequest(configuration, *apiKey, contextText);
        break;
    case AIProviderKind::anthropic:
        request = anthropicRequest(configuration, *apiKey, contextText);
        break;
    case AIProviderKind::disabled:
        throw AIAdvisorError::providerDisabled();
    }
    // Tested on the URL that will really be used, and before send. With a key, https to any host
    // passes and plain http passes only to a loopback host; anything else ends as an invalid
    // endpoint with nothing transmitted.
    if (requiresAPIKey(provider) && !carriesKeySafely(request.url)) {
        throw AIAdvisorError::invalidEndpoint();
    }

    HttpResponse response;
    try {
        response = session.send(request);
    } catch (const HttpError& error) {
        // An oversized answer means the provider was reached but its reply cannot be used, so it
        // is not reported as a connection problem.
        if (error.kind() == HttpError::Kind::responseTooLarge) {
            throw AIAdvisorError::invalidResponse();
        }
        throw AIAdvisorError::transport(error.description(), error.libraryDetail());
    }
    // Only 200 to 299 counts as success, so a redirect status that reaches this point, such as
    // 302, is reported as a rejection too.
    if (response.status < 200 || response.status > 299) {
        throw AIAdvisorError::rejected(response.status, providerErrorMessage(response.body));
    }
    return parse(response.body, provider, configuration.model());
}

AIAdviceResult parse(std::string_view data, AIProviderKind provider, const std::string& model) {
    const Json answer = parseJson(data);
    if (!answer.is_object()) {
        throw AIAdvisorError::invalidResponse();
    }
    std::optional<std::string> text;
    AIAdviceUsage usage;
    switch (provider) {
    case AIProviderKind::ollama: {
        // Ollama nests the text under message but puts its token counts at the top level of the
        // answer, unlike the "usage" object of the others.
        const Json& message = memberOrNull(answer, "message");
        if (message.is_object()) {
            text = textAt(message, "content");
        }
        usage.inputTokens = integerAt(answer, "prompt_eval_count");
        usage.outputTokens = integerAt(answer, "eval_count");
        break;
    }
    case AIProviderKind::lmStudio:
    case AIProviderKind::openAI:
        text = openAIText(answer);
        usage.inputTokens = integerAt(memberOrNull(answer, "usage"), "input_tokens");
        usage.outputTokens = integerAt(memberOrNull(answer, "usage"), "output_tokens");
        break;
    case AIProviderKind::anthropic:
        text = anthropicText(answer);
        usage.inputTokens = integerAt(memberOrNull(answer, "usage"), "input_tokens");
        usage.outputTokens = integerAt(memberOrNull(answer, "usage"), "output_tokens");
        break;
    case AIProviderKind::disabled:
        break;
    }
    // The common gate for every provider: missing text, an empty join of no parts and text of
    // nothing but blanks all end here. The disabled case also lands here, since it leaves text
    // unset.
    if (!text || unicode::isUnicodeBlank(*text)) {
        throw AIAdvisorError::invalidResponse();
    }
    return AIAdviceResult{
        .provider = provider,
        .model = model,
        .text = std::move(*text),
        .usage = usage,
        .createdAt = Timestamp::now(),
    };
}

std::optional<std::string> openAIText(const Json& answer) {
    // A ready-made output_text is preferred; when it is absent or empty, the text is collected
    // from the nested output array instead.
    if (auto outputText = textAt(answer, "output_text"); outputText && !outputText->empty()) {
        return outputText;
    }
    const Json& output = memberOrNull(answer, "output");
    if (!isArrayOfObjects(output)) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    for (const auto& element : output) {
        const Json& content = memberOrNull(element, "content");
        // An element without a usable content array, such as a reasoning item, is skipped without
        // discarding the rest. An output of one such item and a message with the parts "A" and "B"
        // therefore gives "A", a line break and "B".
        if (!isArrayOfObjects(content)) {
            continue;
        }
        for (const auto& part : content) {
            if (textAt(part, "type") == "output_text") {
                if (auto text = textAt(part, "text")) {
                    parts.push_back(std::move(*text));
                }
            }
        }
    }
    return joinedLines(parts);
}

std::string providerErrorMessage(std::string_view body) {
    // Parsing without exceptions matters because an error body is often not JSON at all, such as
    // an HTML page. It then yields a discarded value, which is not an object, and the fixed
    // fallback text is used.
    const Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
    std::optional<std::string> message;
    if (parsed.is_object()) {
        // The cloud services nest their words in an object; a local server often gives them as the
        // "error" text itself (a model that is not pulled yet).
        const Json& error = memberOrNull(parsed, "error");
        if (error.is_object()) {
            message = textAt(error, "message");
        } else if (error.is_string()) {
            message = error.get<std::string>();
        }
        // A blank nested message counts as none: an error message of two spaces beside a top-level
        // message "busy" gives "busy".
        if (!message || unicode::isUnicodeBlank(*message)) {
            message = textAt(parsed, "message");
        }
    }
    if (!message || unicode::isUnicodeBlank(*message)) {
        return noDiagnosticMessage();
    }
    // The cut counts graphemes, not bytes, so a long message is never split inside a character.
    return unicode::graphemePrefix(*message, maximumMessageCharacters);
}

std::string noDiagnosticMessage() { return QVStrings::value("Der Provider hat keine Begründung mitgeschickt."); }

} // namespace AIAdvisorClient

} // namespace quorvane

std::size_t std::hash<quorvane::AIAdviceUsage>::operator()(const quorvane::AIAdviceUsage& value) const noexcept {
    std::size_t seed = 0;
    quorvane::hashCombineOptional(seed, value.inputTokens);
    quorvane::hashCombineOptional(seed, value.outputTokens);
    return seed;
}

std::size_t std::hash<quorvane::AIAdviceResult>::operator()(const quorvane::AIAdviceResult& value) const noexcept {
    std::size_t seed = 0;
    quorvane::hashCombine(seed, std::hash<quorvane::AIProviderKind>{}(value.provider));
    quorvane::hashCombine(seed, std::hash<std::string>{}(value.model));
    quorvane::hashCombine(seed, std::hash<std::string>{}(value.text));
    quorvane::hashCombine(seed, std::hash<quorvane::AIAdviceUsage>{}(value.usage));
    const double t = value.createdAt.secondsSince1970;
    // 0.0 and -0.0 compare equal but differ in their bits; mapping both to 0 makes sure that equal
    // times hash alike.
    quorvane::hashCombine(seed, t == 0 ? 0 : std::hash<double>{}(t));
    return seed;
}
