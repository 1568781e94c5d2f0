#pragma once

#include <string>

namespace quorvane::app {

// Access to a folder the user chose. On Linux nothing is granted or revoked: access "starts" when
// the process can list and enter the folder, and stopping it has nothing to undo.
class ScopeAccess {
public:
    virtual ~ScopeAccess() = default;
    // True when the folder may be used now.
    virtual bool start(const std::string& path) = 0;
    virtual void stop(const std::string& path) = 0;
};

class FileSystemScopeAccess final : public ScopeAccess {
public:
    // access(path, R_OK | X_OK) succeeds; a folder on a network mount is not asked (true).
    bool start(const std::string& path) override;
    void stop(const std::string& path) override;
};

} // namespace quorvane::app
