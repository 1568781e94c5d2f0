#include "app/state/advisor_model.h"

#include <exception>

#include <QString>
#include <QUrl>

#include "app/core/background_run.h"
#include "engine/ai/ai_provider_configuration.h"
#include "engine/support/unicode.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::string AdvisorModel::hasStoredKeyKey(AIProviderKind provider) {
    return "ai.hasStoredKey." + std::string(toWire(provider));
}

AdvisorModel::AdvisorModel(std::shared_ptr<SettingsStore> settings, std::shared_ptr<CredentialStore> credentials,
                           std::shared_ptr<HttpClient> http, QObject* parent)
    : QObject(parent), m_defaults(std::move(settings)), m_credentials(std::move(credentials)), m_http(std::move(http)) {
    const SettingsStore& stored = *m_defaults;
    if (const auto provider = stored.text(kAIProviderKey)) {
        if (const auto kind = aiProviderKind(*provider)) m_aiProvider = *kind;
    }
    if (const auto model = stored.text(kAIModelKey)) {
        m_aiModel = *model;
    } else {
        m_aiModel = std::string(defaultModel(m_aiProvider));
    }
    if (const auto baseURL = stored.text(kAIBaseURLKey)) {
        m_aiBaseURL = *baseURL;
    } else {
        m_aiBaseURL = defaultBaseURL(m_aiProvider).value_or(std::string());
    }
    const std::int64_t tokens = stored.integer(kAIMaximumOutputTokensKey).value_or(0);
    m_aiMaximumOutputTokens = tokens < 1 ? kDefaultMaximumOutputTokens : tokens;
    m_aiIncludesPathHints = stored.flag(kAIIncludesPathHintsKey).value_or(false);
    m_aiHasStoredKey = stored.flag(hasStoredKeyKey(m_aiProvider)).value_or(false);
}

void AdvisorModel::setIsAISettingsPresented(bool value) {
    m_isAISettingsPresented = value;
    emit presentationChanged();
}
void AdvisorModel::setIsAIAdvicePresented(bool value) {
    m_isAIAdvicePresented = value;
    emit presentationChanged();
}
void AdvisorModel::setIsRequestingAIAdvice(bool value) {
    m_isRequestingAIAdvice = value;
    emit requestChanged();
}
void AdvisorModel::setAIAdvice(std::optional<AIAdviceResult> value) {
    m_aiAdvice = std::move(value);
    emit requestChanged();
}

std::string AdvisorModel::scanKey(const ScanSnapshot& snapshot) {
    // The placeholder and the demonstration scan reuse their identifiers; the root tells them apart.
    return snapshot.rootPath + '\0' + snapshot.scanID;
}

void AdvisorModel::showScan(const ScanSnapshot& snapshot) {
    std::string key = scanKey(snapshot);
    if (m_shownScan == key) return;
    m_shownScan = std::move(key);
    if (m_aiAdvice) setAIAdvice(std::nullopt);
    // A failure belongs to the scan it was asked about, as an answer does.
    if (m_aiErrorMessage) setAIErrorMessage(std::nullopt);
}

void AdvisorModel::setAIErrorMessage(std::optional<std::string> value) {
    m_aiErrorMessage = std::move(value);
    emit requestChanged();
}
void AdvisorModel::setAIProvider(AIProviderKind value) {
    m_aiProvider = value;
    emit settingsChanged();
}
void AdvisorModel::setAIModel(std::string value) {
    m_aiModel = std::move(value);
    emit settingsChanged();
}
void AdvisorModel::setAIBaseURL(std::string value) {
    m_aiBaseURL = std::move(value);
    emit settingsChanged();
}
void AdvisorModel::setAIMaximumOutputTokens(std::int64_t value) {
    m_aiMaximumOutputTokens = value;
    emit settingsChanged();
}
void AdvisorModel::setAIIncludesPathHints(bool value) {
    m_aiIncludesPathHints = value;
    emit settingsChanged();
}
void AdvisorModel::setAIHasStoredKey(bool value) {
    m_aiHasStoredKey = value;
    emit settingsChanged();
}

void AdvisorModel::setStoredKeyPresence(bool present, AIProviderKind provider) {
    m_defaults->setFlag(hasStoredKeyKey(provider), present);
    if (provider == m_aiProvider) setAIHasStoredKey(present);
}

void AdvisorModel::requestAIAdvice(const ScanSnapshot& current) {
    if (m_isRequestingAIAdvice) return;
    if (m_aiProvider == AIProviderKind::disabled) {
        setIsAISettingsPresented(true);
        return;
    }
    // Asked about this snapshot, so it is the one on show: an answer about another goes first.
    showScan(current);
    const std::string asked = *m_shownScan;
    // A refusal below says why and keeps the earlier answer: the sheet shows it above that answer.
    // Parsed as typed: surrounding blanks make the address invalid rather than being forgiven.
    const QUrl url(QString::fromStdString(m_aiBaseURL), QUrl::StrictMode);
    if (m_aiBaseURL.empty() || !url.isValid() || m_aiModel.empty()) {
        setAIErrorMessage(std::string(kInvalidAISettingsMessage));
        setIsAISettingsPresented(true);
        return;
    }

    const AIProviderKind provider = m_aiProvider;
    std::optional<std::string> apiKey;
    if (requiresAPIKey(provider)) {
        if (const auto cached = m_aiAPIKeySessionCache.find(provider); cached != m_aiAPIKeySessionCache.end()) {
            apiKey = cached->second;
        } else {
            std::optional<std::string> stored;
            try {
                if (m_credentials) stored = m_credentials->apiKey(provider);
            } catch (const std::exception& error) {
                setAIErrorMessage(describe(error));
                setIsAISettingsPresented(true);
                return;
            }
            if (!stored) {
                setStoredKeyPresence(false, provider);
                setAIErrorMessage(AIAdvisorError::missingAPIKey().description());
                setIsAISettingsPresented(true);
                return;
            }
            m_aiAPIKeySessionCache[provider] = *stored;
            apiKey = std::move(stored);
        }
        setStoredKeyPresence(true, provider);
    }

    // The configuration clamps the budget; the published value and the setting keep what was set.
    AIProviderConfiguration configuration(provider, m_aiModel, m_aiBaseURL, m_aiMaximumOutputTokens,
                                          m_aiIncludesPathHints);
    ScanSnapshot snapshot = current;
    setIsRequestingAIAdvice(true);
    setAIErrorMessage(std::nullopt);

    // No cancellation: isRequestingAIAdvice keeps a second request out, and the client's own
    // time-out bounds the wait. A request that outlives the advisor just has its answer dropped.
    BackgroundRun::Job<AIAdviceResult> run;
    run.work = [http = m_http, configuration = std::move(configuration), apiKey = std::move(apiKey),
                snapshot = std::move(snapshot)](const BackgroundRun::Context&) {
        return AIAdvisorClient::advise(configuration, apiKey, snapshot, *http);
    };
    run.finished = [this, asked](AIAdviceResult result) {
        // About a scan no longer on show: never presented as an answer about the one that is.
        if (m_shownScan != asked) {
            setIsRequestingAIAdvice(false);
            return;
        }
        setAIAdvice(std::move(result));
        setIsAIAdvicePresented(true);
        setIsRequestingAIAdvice(false);
    };
    run.failed = [this, asked](const BackgroundRun::Failure& failure) {
        // About a scan no longer on show: never presented over the one that is.
        if (m_shownScan != asked) {
            setIsRequestingAIAdvice(false);
            return;
        }
        // The earlier answer stays; the sheet shows the failure above it.
        setAIErrorMessage(failure.message);
        setIsAIAdvicePresented(true);
        setIsRequestingAIAdvice(false);
    };
    m_adviceRun.start(std::move(run));
}

void AdvisorModel::selectAIProvider(AIProviderKind provider) {
    const AIProviderKind old = m_aiProvider;
    const std::string oldBaseURL = defaultBaseURL(old).value_or(std::string());
    // An address belongs to the provider it was typed for: carried over, it would send the new
    // provider's key to the old one's host. It waits for a switch back instead.
    if (provider != old) {
        if (m_aiBaseURL.empty() || m_aiBaseURL == oldBaseURL)
            m_aiTypedBaseURLs.erase(old);
        else
            m_aiTypedBaseURLs[old] = m_aiBaseURL;
    }
    setAIProvider(provider);
    if (m_aiModel.empty() || m_aiModel == defaultModel(old)) setAIModel(std::string(defaultModel(provider)));
    if (provider != old || m_aiBaseURL.empty()) {
        const auto typed = m_aiTypedBaseURLs.find(provider);
        setAIBaseURL(typed != m_aiTypedBaseURLs.end() ? typed->second
                                                      : defaultBaseURL(provider).value_or(std::string()));
    }
    setAIHasStoredKey(m_defaults->flag(hasStoredKeyKey(provider)).value_or(false));
}

void AdvisorModel::saveAISettings(const std::string& newAPIKey) {
    setAIErrorMessage(std::nullopt);
    const std::string trimmedKey = unicode::trimmedUnicodeSpace(newAPIKey);
    if (!trimmedKey.empty() && m_credentials) {
        try {
            m_credentials->saveAPIKey(newAPIKey, m_aiProvider);
        } catch (const std::exception& error) {
            setAIErrorMessage(describe(error));
            return;
        }
        m_aiAPIKeySessionCache[m_aiProvider] = trimmedKey;
        setStoredKeyPresence(true, m_aiProvider);
    }
    // The key itself never lands here, only the five settings.
    m_defaults->setText(kAIProviderKey, std::string(toWire(m_aiProvider)));
    m_defaults->setText(kAIModelKey, m_aiModel);
    m_defaults->setText(kAIBaseURLKey, m_aiBaseURL);
    m_defaults->setInteger(kAIMaximumOutputTokensKey, m_aiMaximumOutputTokens);
    m_defaults->setFlag(kAIIncludesPathHintsKey, m_aiIncludesPathHints);
    setIsAISettingsPresented(false);
}

void AdvisorModel::removeAIKey() {
    const AIProviderKind provider = m_aiProvider;
    if (m_credentials) {
        try {
            m_credentials->deleteAPIKey(provider);
        } catch (const std::exception& error) {
            setAIErrorMessage(describe(error));
            return;
        }
    }
    m_aiAPIKeySessionCache.erase(provider);
    setStoredKeyPresence(false, provider);
}

std::string AdvisorModel::aiProviderStatus() const {
    switch (m_aiProvider) {
    case AIProviderKind::disabled:
        return QVStrings::text("KI aus", "KI aus");
    case AIProviderKind::ollama:
    case AIProviderKind::lmStudio:
        return QVStrings::format("ai.provider.local", "%@ · lokal", {title(m_aiProvider)});
    case AIProviderKind::openAI:
    case AIProviderKind::anthropic:
        break;
    }
    return m_aiHasStoredKey
               ? QVStrings::format("ai.provider.keychain", "%@ · Schlüsselbund", {title(m_aiProvider)})
               : QVStrings::format("ai.provider.missing_key", "%@ · Schlüssel fehlt", {title(m_aiProvider)});
}

} // namespace quorvane::app
