#pragma once

#include "engine/support/error.h"

namespace quorvane {

// The scan engine's error; also thrown by every other engine work that finds its token cancelled.
class NativeScanError : public Error {
public:
    enum class Kind { rootIsNotDirectory, rootIsInaccessible, cancelled };

    explicit NativeScanError(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    bool operator==(const NativeScanError& other) const noexcept { return m_kind == other.m_kind; }

    // The German default text of a case (also its lookup key).
    static const char* germanText(Kind kind) noexcept;

private:
    Kind m_kind;
};

} // namespace quorvane
