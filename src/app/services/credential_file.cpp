/*
 * Keeps account and key pairs in one JSON file. Each operation loads the whole file into a map,
 * works on that map and, if it changed something, stores the map whole again. Nothing is cached
 * between calls, so a change made to the file from outside is seen by the next call. A failed load
 * ends the operation before the store, which is what keeps an unreadable or malformed file from
 * being overwritten.
 */
#include "app/services/credential_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/core/system_error_text.h"
#include "engine/platform/atomic_write.h"
#include "engine/platform/data_folder.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The system's words go to the log only; the user reads the German cause.
KeychainStatus systemFailure(const char* operation, const std::string& path, int error) {
    // The error number arrives by value, so calls made while the texts are built cannot change it
    // through errno.
    return {KeychainCode::internalComponent, PlatformError(operation, path, error).description(),
            fileOperationText(operation, path, error)};
}

} // namespace

CredentialFile::CredentialFile() : m_folder(platform::dataFolder()) {}

CredentialFile::CredentialFile(std::string folder) : m_folder(std::move(folder)) {}

std::string CredentialFile::path() const { return m_folder + "/" + fileName; }

KeychainStatus CredentialFile::load(Entries& entries) const {
    // Cleared first, so what the caller's map held before never mixes with the file's content.
    entries.clear();
    const std::string filePath = path();
    // Non-blocking and without following a link: a FIFO or a planted link is refused, not waited on.
    const UniqueFd file(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file) {
        // A missing file is a success with no entries: add then creates it, while update, copy and
        // remove answer itemNotFound.
        if (errno == ENOENT) {
            return {};
        }
        return systemFailure("open", filePath, errno);
    }
    // Examines the open descriptor and not the path, so the item checked is the one read even if
    // the path is replaced in between.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        return systemFailure("stat", filePath, errno);
    }
    // Opening a folder read-only succeeds, so it has to be caught here; it gets its own error
    // number for a fitting text.
    if (S_ISDIR(st.st_mode)) {
        return systemFailure("read", filePath, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return systemFailure("read", filePath, EINVAL);
    }
    std::string bytes;
    char buffer[4096];
    // A read may return less than asked, so only a count of 0 ends the loop. A file of 5000 bytes
    // typically comes as 4096, 904 and 0.
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return systemFailure("read", filePath, errno);
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    // The parser's own message quotes the text near the fault, which may be part of a key: it is
    // never passed on.
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    const KeychainStatus malformed{
        KeychainCode::decode, "read '" + filePath + "': not a JSON object whose values are texts",
        QVStrings::format("keychain.cause.malformed_file", "„%@“ ist kein JSON-Objekt aus Texten", {filePath})};
    // With exceptions turned off the parser returns a discarded value for bad input. A file of
    // zero bytes lands here too and is malformed, whereas "{}" is a valid store without entries.
    if (document.is_discarded() || !document.is_object()) {
        return malformed;
    }
    for (const auto& [account, value] : document.items()) {
        // One value that is not a text rejects the whole file: for {"a":"x","b":1} the "a" already
        // taken is dropped again. Skipping "b" instead would lose it at the next store.
        if (!value.is_string()) {
            entries.clear();
            return malformed;
        }
        entries.emplace(account, value.get<std::string>());
    }
    return {};
}

KeychainStatus CredentialFile::store(const Entries& entries) const {
    const std::string filePath = path();
    // No empty object is left behind: removing the last account deletes the file, and one that is
    // already gone counts as done.
    if (entries.empty()) {
        if (::unlink(filePath.c_str()) != 0 && errno != ENOENT) {
            return systemFailure("unlink", filePath, errno);
        }
        return {};
    }
    std::string bytes;
    try {
        // The dump throws on text that is not UTF-8. That happens before the disk is touched, so
        // the stored file stays as it was.
        bytes = nlohmann::json(entries).dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return {KeychainCode::decode, "write '" + filePath + "': a value is not UTF-8 text",
                QVStrings::format("keychain.cause.value_not_text", "Ein Schlüssel für „%@“ ist kein gültiger Text",
                                  {filePath})};
    }
    try {
        // The folder must exist before the file can be written into it.
        platform::createPrivateFolders(m_folder);
        platform::atomicWriteFile(m_folder, fileName, bytes, true);
    } catch (const PlatformError& error) {
        return {KeychainCode::internalComponent, error.description(), platformErrorText(error)};
    } catch (const Error& error) {
        // This error has no text for the user, so that field stays empty and only the log detail
        // is filled.
        return {KeychainCode::internalComponent, error.description(), {}};
    }
    return {};
}

KeychainStatus CredentialFile::update(const std::string& account, const std::string& value) {
    Entries entries;
    if (KeychainStatus status = load(entries); status.code != KeychainCode::success) {
        return status;
    }
    const auto found = entries.find(account);
    // An unknown account is reported and not created, and the file is not written; creating is
    // left to add.
    if (found == entries.end()) {
        return {KeychainCode::itemNotFound, {}, {}};
    }
    found->second = value;
    return store(entries);
}

KeychainStatus CredentialFile::add(const std::string& account, const std::string& /*label*/, const std::string& value) {
    Entries entries;
    if (KeychainStatus status = load(entries); status.code != KeychainCode::success) {
        return status;
    }
    // An account that already exists gets the new value and is not refused as a duplicate. The
    // label is dropped, since the file holds only accounts and keys.
    entries[account] = value;
    return store(entries);
}

KeychainStatus CredentialFile::copy(const std::string& account, std::string& value) {
    Entries entries;
    if (KeychainStatus status = load(entries); status.code != KeychainCode::success) {
        return status;
    }
    const auto found = entries.find(account);
    if (found == entries.end()) {
        return {KeychainCode::itemNotFound, {}, {}};
    }
    // The caller's string is written only on success; after a failure it still holds what it held
    // before.
    value = found->second;
    return {};
}

KeychainStatus CredentialFile::remove(const std::string& account) {
    Entries entries;
    if (KeychainStatus status = load(entries); status.code != KeychainCode::success) {
        return status;
    }
    // Nothing was erased, so the file need not be rewritten.
    if (entries.erase(account) == 0) {
        return {KeychainCode::itemNotFound, {}, {}};
    }
    return store(entries);
}

} // namespace quorvane::app
