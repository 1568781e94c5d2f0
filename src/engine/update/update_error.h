#pragma once

#include <cstdint>
#include <string>

#include "engine/support/error.h"

namespace quorvane {

// Why an update attempt stopped; the description is the user-visible text (string table, German
// fallback). `cannotReplace` is no failure for the user: the verified bundle waits at `path`.
class UpdateError : public Error {
public:
    enum class Kind {
        downloadFailed,
        sizeMismatch,
        cannotReplace,
        hashMismatch,
        badSignature,
        unpackFailed,
        noBundleInArchive,
        selfTestFailed,
    };

    static UpdateError downloadFailed(const std::string& reason);
    static UpdateError sizeMismatch(std::int64_t expected, std::int64_t actual);
    static UpdateError cannotReplace(std::string bundlePath);
    static UpdateError hashMismatch();
    static UpdateError badSignature();
    static UpdateError unpackFailed();
    static UpdateError noBundleInArchive();
    static UpdateError selfTestFailed();

    Kind kind() const noexcept { return m_kind; }
    // The verified bundle of cannotReplace; empty otherwise.
    const std::string& path() const noexcept { return m_path; }

private:
    UpdateError(Kind kind, std::string description, std::string path = {})
        : Error(std::move(description)), m_kind(kind), m_path(std::move(path)) {}

    Kind m_kind;
    std::string m_path;
};

} // namespace quorvane
