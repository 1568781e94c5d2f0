#pragma once

#include <string>

namespace quorvane::platform {

// $HOME, else the password database entry of the current user; trailing "/" stripped ("/" stays).
std::string homeFolder();

} // namespace quorvane::platform
