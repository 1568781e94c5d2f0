#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/services/bookmark_record.h"
#include "app/services/scope_access.h"
#include "app/services/settings_store.h"

namespace quorvane::app {

// Why the folder at `root` cannot be scanned now, as the user reads it: it is not there, it is no
// folder, or this process may not list or enter it. None when it can be scanned. Links are followed,
// as the scan follows them to its root.
std::optional<std::string> scopeProblem(const std::string& root);

// The scope concern: the remembered root's bookmark, the persistent access held to the root in use,
// and the notice the scope banner shows. The choices themselves (folder chooser, drop) start scans
// and so stay with the workspace view model. Every notice assignment emits, also an unchanged one.
class ScopeModel final : public QObject {
    Q_OBJECT

public:
    ScopeModel(std::shared_ptr<SettingsStore> settings, std::shared_ptr<ScopeAccess> scopeAccess,
               QObject* parent = nullptr);
    // Gives the persistent access back.
    ~ScopeModel() override;

    const SecurityScopedBookmarkStore& bookmarkStore() const noexcept { return m_bookmarkStore; }
    const std::optional<std::string>& persistentSecurityScopePath() const noexcept {
        return m_persistentSecurityScopePath;
    }
    const std::optional<std::string>& scopeNoticeMessage() const noexcept { return m_scopeNoticeMessage; }
    // The banner's title for the notice, when the banner's own would not fit it.
    const std::optional<std::string>& scopeNoticeTitle() const noexcept { return m_scopeNoticeTitle; }
    void setScopeNoticeMessage(std::optional<std::string> value, std::optional<std::string> title = std::nullopt);

    // The remembered root, or none (see SecurityScopedBookmarkStore::restorePath).
    std::optional<std::string> restoreRememberedRoot() const { return m_bookmarkStore.restorePath(); }
    // The remembered root's path when nothing is at it now (removed since it was remembered), so the
    // window can say which folder went; none when nothing is remembered, the data does not decode or
    // the path is there.
    std::optional<std::string> goneRememberedRoot() const;
    // At start-up: the access to the remembered root is held as the persistent one when granted.
    void holdStartupAccess(const std::string& root);
    // Moves the persistent access to the root (standardised); nothing when it is held there already.
    void activatePersistentSecurityScope(const std::string& root);
    // Remembers the root for the next launch; a failure becomes the scope notice, success clears it.
    void storeBookmark(const std::string& root);

signals:
    void noticeChanged();

private:
    std::shared_ptr<ScopeAccess> m_scopeAccess;
    SecurityScopedBookmarkStore m_bookmarkStore;
    std::optional<std::string> m_persistentSecurityScopePath;
    std::optional<std::string> m_scopeNoticeMessage;
    std::optional<std::string> m_scopeNoticeTitle;
};

} // namespace quorvane::app
