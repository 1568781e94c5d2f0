#pragma once

#include <map>
#include <string>

#include "app/services/keychain_backend.h"

namespace quorvane::app {

// The fallback store: "credentials.json" in the data folder, a JSON object {account: key}. The
// folder is created 0700 and the file is only ever replaced whole through a temporary file (0600,
// fsync, rename), so a failed write keeps the old content. A file that cannot be read or is not an
// object of texts is an error; it is never treated as empty and never overwritten.
class CredentialFile final : public KeychainBackend {
public:
    static constexpr const char* fileName = "credentials.json";

    // The file in the application's data folder.
    CredentialFile();
    // The file in `folder` (tests).
    explicit CredentialFile(std::string folder);

    std::string path() const;

    KeychainStatus update(const std::string& account, const std::string& value) override;
    KeychainStatus add(const std::string& account, const std::string& label, const std::string& value) override;
    KeychainStatus copy(const std::string& account, std::string& value) override;
    KeychainStatus remove(const std::string& account) override;

private:
    using Entries = std::map<std::string, std::string>;

    // Entries stays empty when the file does not exist.
    KeychainStatus load(Entries& entries) const;
    // An empty set of entries removes the file.
    KeychainStatus store(const Entries& entries) const;

    std::string m_folder;
};

} // namespace quorvane::app
