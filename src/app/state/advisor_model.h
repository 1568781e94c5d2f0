#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <QObject>

#include "app/core/background_run.h"
#include "app/services/credential_store.h"
#include "app/services/settings_store.h"
#include "engine/ai/ai_advisor_client.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/model/scan_snapshot.h"
#include "engine/net/http_client.h"

namespace quorvane::app {

// The AI advisor concern: its five settings and the stored-key flag, the API keys read this session,
// the running request with its answer or error, and the settings and advice sheets. Every
// assignment stores the value and emits its signal, also when the value is unchanged.
// An answer belongs to the scan it was asked for: a failure or a refusal leaves it in place (the
// sheet shows it as the earlier answer), while another scan or scope on show drops it, and an
// answer or a failure arriving for a scan no longer on show is dropped unseen. A failure belongs to
// its scan too: another scan on show drops it.
class AdvisorModel final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kAIProviderKey = "ai.provider";
    static constexpr const char* kAIModelKey = "ai.model";
    static constexpr const char* kAIBaseURLKey = "ai.baseURL";
    static constexpr const char* kAIMaximumOutputTokensKey = "ai.maximumOutputTokens";
    static constexpr const char* kAIIncludesPathHintsKey = "ai.includesPathHints";
    static constexpr std::int64_t kDefaultMaximumOutputTokens = 700;
    static constexpr const char* kInvalidAISettingsMessage =
        "Bitte eine gültige Provider-Adresse und ein Modell angeben.";

    // "ai.hasStoredKey." followed by the provider's raw value.
    static std::string hasStoredKeyKey(AIProviderKind provider);

    // Reads the settings; the credentials and the client may be absent (no key store, no advice).
    AdvisorModel(std::shared_ptr<SettingsStore> settings, std::shared_ptr<CredentialStore> credentials,
                 std::shared_ptr<HttpClient> http, QObject* parent = nullptr);

    bool isAISettingsPresented() const noexcept { return m_isAISettingsPresented; }
    void setIsAISettingsPresented(bool value);
    bool isAIAdvicePresented() const noexcept { return m_isAIAdvicePresented; }
    void setIsAIAdvicePresented(bool value);
    bool isRequestingAIAdvice() const noexcept { return m_isRequestingAIAdvice; }
    void setIsRequestingAIAdvice(bool value);
    const std::optional<AIAdviceResult>& aiAdvice() const noexcept { return m_aiAdvice; }
    // Held as an answer about the scan on show now.
    void setAIAdvice(std::optional<AIAdviceResult> value);
    // The scan the workspace shows: an answer asked for another scan or scope goes.
    void showScan(const ScanSnapshot& snapshot);
    const std::optional<std::string>& aiErrorMessage() const noexcept { return m_aiErrorMessage; }
    void setAIErrorMessage(std::optional<std::string> value);
    AIProviderKind aiProvider() const noexcept { return m_aiProvider; }
    void setAIProvider(AIProviderKind value);
    const std::string& aiModel() const noexcept { return m_aiModel; }
    void setAIModel(std::string value);
    const std::string& aiBaseURL() const noexcept { return m_aiBaseURL; }
    void setAIBaseURL(std::string value);
    std::int64_t aiMaximumOutputTokens() const noexcept { return m_aiMaximumOutputTokens; }
    void setAIMaximumOutputTokens(std::int64_t value);
    bool aiIncludesPathHints() const noexcept { return m_aiIncludesPathHints; }
    void setAIIncludesPathHints(bool value);
    bool aiHasStoredKey() const noexcept { return m_aiHasStoredKey; }
    void setAIHasStoredKey(bool value);

    // At most one request at a time, for the snapshot given (the one on show); refusals open the
    // settings sheet. A refusal or a failure keeps the answer held.
    void requestAIAdvice(const ScanSnapshot& snapshot);
    // Carries model and address over when they are the old provider's defaults; persists nothing.
    void selectAIProvider(AIProviderKind provider);
    // Stores a non-blank key first; a failing store writes no setting and keeps the sheet open.
    void saveAISettings(const std::string& newAPIKey);
    void removeAIKey();
    std::string aiProviderStatus() const;
    const std::unordered_map<AIProviderKind, std::string>& aiAPIKeySessionCache() const noexcept {
        return m_aiAPIKeySessionCache;
    }

signals:
    // A setting (provider, model, address, budget, path hints) or the stored-key flag was assigned.
    void settingsChanged();
    // The running state, the answer or the error of a request was assigned.
    void requestChanged();
    // The settings or the advice sheet's flag was assigned.
    void presentationChanged();

private:
    void setStoredKeyPresence(bool present, AIProviderKind provider);
    // The scope and the scan of a snapshot, as one key.
    static std::string scanKey(const ScanSnapshot& snapshot);

    std::shared_ptr<SettingsStore> m_defaults;
    std::shared_ptr<CredentialStore> m_credentials;
    std::shared_ptr<HttpClient> m_http;
    bool m_isAISettingsPresented = false;
    bool m_isAIAdvicePresented = false;
    bool m_isRequestingAIAdvice = false;
    std::optional<AIAdviceResult> m_aiAdvice;
    // The scan on show (as scanKey), which every answer held belongs to; none before one is known.
    std::optional<std::string> m_shownScan;
    std::optional<std::string> m_aiErrorMessage;
    AIProviderKind m_aiProvider = AIProviderKind::disabled;
    std::string m_aiModel;
    std::string m_aiBaseURL;
    // Addresses typed for other providers, kept for switching back to them.
    std::map<AIProviderKind, std::string> m_aiTypedBaseURLs;
    std::int64_t m_aiMaximumOutputTokens = kDefaultMaximumOutputTokens;
    bool m_aiIncludesPathHints = false;
    bool m_aiHasStoredKey = false;
    std::unordered_map<AIProviderKind, std::string> m_aiAPIKeySessionCache;
    BackgroundRun m_adviceRun{this};
};

} // namespace quorvane::app
