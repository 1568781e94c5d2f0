#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/support/json.h"

namespace quorvane::journalpath {

// A path in the journal: under `key` as readable text (a byte that is not UTF-8 shows as U+FFFD),
// and, only when the path is not valid UTF-8, its exact bytes under `key` + "Bytes" in the
// percent-encoding a .trashinfo uses, so the journal names the item on disk byte for byte.
void put(Json& json, std::string_view key, const std::string& path);
void putOptional(Json& json, std::string_view key, const std::optional<std::string>& path);

// The path back: the exact bytes where the journal has them, else the readable text (journals
// written before the exact form, and every valid UTF-8 path). Throws JsonError as `required` does.
std::string required(const Json& json, std::string_view key);
std::optional<std::string> optional(const Json& json, std::string_view key);

// %XX to the byte it stands for; any other character as it is.
std::string percentDecoded(std::string_view text);

} // namespace quorvane::journalpath
