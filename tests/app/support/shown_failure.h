#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "app/core/background_run.h"

namespace quorvane::app::test {

// What the user reads and what the log gets for one failure.
struct Shown {
    std::string text;
    std::string log;
};

inline Shown shownFor(const std::exception& error) {
    testing::internal::CaptureStderr();
    Shown shown;
    shown.text = describe(error);
    shown.log = testing::internal::GetCapturedStderr();
    return shown;
}

} // namespace quorvane::app::test
