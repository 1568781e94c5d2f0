/*
 * Keeps access to a scan root open through ScopeAccess and saves a bookmark for it, reporting a
 * failed save as a notice. m_persistentSecurityScopeURL is set only after a successful start, so
 * it names the access that still has to be stopped.
 */
#include "app/features/workspace/scope_model.h"

#include <exception>

#include "app/core/background_run.h"
#include "engine/platform/file_path.h"
#include "engine/support/error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

ScopeModel::ScopeModel(std::shared_ptr<SettingsStore> settings, std::shared_ptr<ScopeAccess> scopeAccess,
                       QObject* parent)
    : QObject(parent),
      m_scopeAccess(std::move(scopeAccess)), m_bookmarkStore{std::move(settings),
                                                             SecurityScopedBookmarkStore::kActiveRootKey} {}

ScopeModel::~ScopeModel() {
    if (m_persistentSecurityScopeURL && m_scopeAccess) m_scopeAccess->stop(*m_persistentSecurityScopeURL);
}

void ScopeModel::setScopeNoticeMessage(std::optional<std::string> value) {
    m_scopeNoticeMessage = std::move(value);
    emit noticeChanged();
}

void ScopeModel::holdStartupAccess(const std::string& root) {
    if (m_scopeAccess && m_scopeAccess->start(root)) m_persistentSecurityScopeURL = root;
}

void ScopeModel::activatePersistentSecurityScope(const std::string& root) {
    const std::string standardized = platform::lexicallyNormalized(root);
    // Both sides are normalized because holdStartupAccess stores its root as given. A match keeps
    // the running access instead of stopping and restarting it.
    if (m_persistentSecurityScopeURL && platform::lexicallyNormalized(*m_persistentSecurityScopeURL) == standardized) {
        return;
    }
    // The old access ends before the new one starts; if that start fails, the field stays empty
    // and nothing is held.
    if (m_persistentSecurityScopeURL) {
        if (m_scopeAccess) m_scopeAccess->stop(*m_persistentSecurityScopeURL);
        m_persistentSecurityScopeURL.reset();
    }
    if (m_scopeAccess && m_scopeAccess->start(standardized)) m_persistentSecurityScopeURL = standardized;
}

void ScopeModel::storeBookmark(const std::string& root) {
    try {
        m_bookmarkStore.save(root);
        // A successful save clears the notice an earlier failure left; noticeChanged is emitted
        // even if there was none.
        setScopeNoticeMessage(std::nullopt);
    } catch (const std::exception& error) {
        setScopeNoticeMessage(QVStrings::format("scope.error.bookmark",
                                                "Dieser Bereich kann jetzt gescannt werden, der Zugriff ließ sich "
                                                "aber nicht für den nächsten App-Start sichern: %@",
                                                {describe(error)}));
    }
}

} // namespace quorvane::app
