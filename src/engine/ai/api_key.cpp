/*
 * Scans a key byte by byte for control characters, in one-byte and two-byte UTF-8 form, and
 * supplies the message for a refused key.
 */
#include "engine/ai/api_key.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

bool apiKeyHasControlCharacter(std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Where char is signed, 0xC2 would be negative and count as below 0x20.
        const auto byte = static_cast<unsigned char>(key[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // U+0080 to U+009F are written C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < key.size()) {
            const auto next = static_cast<unsigned char>(key[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

std::string invalidAPIKeyDescription() { return QVStrings::value("Der Schlüssel enthält unzulässige Zeichen."); }

} // namespace quorvane
