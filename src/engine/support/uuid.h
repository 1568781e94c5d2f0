#pragma once

#include <string>

namespace quorvane {

// A random version-4 UUID in lower case, e.g. "3f2b…-4…".
std::string randomUUID();

} // namespace quorvane
