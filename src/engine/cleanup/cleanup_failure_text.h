#pragma once

#include <exception>
#include <string>

namespace quorvane {

// Why a cleanup's preparation or run failed, as the journal's entry and the sheets say it: German,
// one line, the item's path in its shown form (a line feed, a direction control or an invisible
// character in a name shows as a mark), the system's cause in words. The executor's and the
// preparers' own errors are German already and pass as they are; a file-system error
// (PlatformError, FileReadError: from a folder walk, a checksum proof or a run) is said anew from
// its operation, path and error number, in the words every other text gives them
// (text::fileOperationText). A caller showing any error a preparation or an execution threw passes
// it through here.
// `item`, when known, is the path of the item the operation acted on: a move into the trash that
// failed on another path failed on the trash itself (its folder, files/ or info/), and says so.
std::string cleanupFailureText(const std::exception& error, const std::string* item = nullptr);

} // namespace quorvane
