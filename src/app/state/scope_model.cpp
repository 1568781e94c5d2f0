#include "app/state/scope_model.h"

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/background_run.h"
#include "app/core/shown_text.h"
#include "app/services/folder_listing.h"
#include "engine/platform/file_path.h"
#include "engine/support/error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

std::optional<std::string> scopeProblem(const std::string& root) {
    // The message names the folder as text: a control in its name is a mark, never a line or a turn.
    const std::string shown = shownPath(root);
    // A folder on a network mount is not looked at here, on the window's thread: a mount whose
    // server stopped answering would hold the window. The scan, on its own thread, says what it finds.
    if (!root.empty() && root.front() == '/' && liesOnNetworkMount(root)) return std::nullopt;
    struct stat facts {};
    if (root.empty() || ::stat(root.c_str(), &facts) != 0) {
        if (root.empty() || errno == ENOENT || errno == ENOTDIR) {
            return QVStrings::format("scope.error.missing",
                                     "„%@“ wurde nicht gefunden. Bitte einen vorhandenen Ordner wählen.", {shown});
        }
    } else if (!S_ISDIR(facts.st_mode)) {
        return QVStrings::format("scope.error.not_folder",
                                 "„%@“ ist kein Ordner. Bitte einen Ordner oder ein Volume wählen.", {shown});
    } else {
        // Listing needs the folder opened for reading, and every item in it is reached through it.
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            if (::access(root.c_str(), X_OK) == 0) return std::nullopt;
        }
    }
    return QVStrings::format("scope.error.unreadable",
                             "„%@“ kann nicht gelesen werden. Bitte die Zugriffsrechte prüfen oder einen anderen "
                             "Ordner wählen.",
                             {shown});
}

ScopeModel::ScopeModel(std::shared_ptr<SettingsStore> settings, std::shared_ptr<ScopeAccess> scopeAccess,
                       QObject* parent)
    : QObject(parent),
      m_scopeAccess(std::move(scopeAccess)), m_bookmarkStore{std::move(settings),
                                                             SecurityScopedBookmarkStore::kActiveRootKey} {}

ScopeModel::~ScopeModel() {
    if (m_persistentSecurityScopePath && m_scopeAccess) m_scopeAccess->stop(*m_persistentSecurityScopePath);
}

void ScopeModel::setScopeNoticeMessage(std::optional<std::string> value, std::optional<std::string> title) {
    m_scopeNoticeTitle = value ? std::move(title) : std::nullopt;
    m_scopeNoticeMessage = std::move(value);
    emit noticeChanged();
}

std::optional<std::string> ScopeModel::goneRememberedRoot() const {
    if (!m_bookmarkStore.defaults) return std::nullopt;
    const auto stored = m_bookmarkStore.defaults->data(m_bookmarkStore.key);
    if (!stored) return std::nullopt;
    std::string path;
    try {
        path = BookmarkRecord::fromData(*stored).path;
    } catch (const BookmarkError&) {
        return std::nullopt;
    }
    // Not looked at on a network mount (see scopeProblem): it counts as there.
    if (!path.empty() && path.front() == '/' && liesOnNetworkMount(path)) return std::nullopt;
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0 || (errno != ENOENT && errno != ENOTDIR)) return std::nullopt;
    return path;
}

void ScopeModel::holdStartupAccess(const std::string& root) {
    if (m_scopeAccess && m_scopeAccess->start(root)) m_persistentSecurityScopePath = root;
}

void ScopeModel::activatePersistentSecurityScope(const std::string& root) {
    const std::string standardized = platform::lexicallyNormalized(root);
    if (m_persistentSecurityScopePath &&
        platform::lexicallyNormalized(*m_persistentSecurityScopePath) == standardized) {
        return;
    }
    if (m_persistentSecurityScopePath) {
        if (m_scopeAccess) m_scopeAccess->stop(*m_persistentSecurityScopePath);
        m_persistentSecurityScopePath.reset();
    }
    if (m_scopeAccess && m_scopeAccess->start(standardized)) m_persistentSecurityScopePath = standardized;
}

void ScopeModel::storeBookmark(const std::string& root) {
    try {
        m_bookmarkStore.save(root);
        setScopeNoticeMessage(std::nullopt);
    } catch (const std::exception& error) {
        setScopeNoticeMessage(QVStrings::format("scope.error.bookmark",
                                                "Dieser Bereich kann jetzt gescannt werden, der Zugriff ließ sich "
                                                "aber nicht für den nächsten App-Start sichern: %@",
                                                {describe(error)}));
    }
}

} // namespace quorvane::app
