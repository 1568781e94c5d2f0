#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// An API key travels in a request header. A control character in it (C0, DEL or C1) would end the
// header line early or cut it, so such a key is refused when it is saved and again before it is sent.
bool apiKeyHasControlCharacter(std::string_view key);

// "Der Schlüssel enthält unzulässige Zeichen."
std::string invalidAPIKeyDescription();

} // namespace quorvane
