#pragma once

#include <string>
#include <string_view>

// The one German wording of what failed on the file system, for every text the engine and the
// application write: a cleanup journal's entry, an error a sheet or the settings show, a preview's
// notice. The system's own (English) words never reach the user: they stay in the error's
// description, which goes to the log.
namespace quorvane::text {

// The German cause of a system error number ("Zugriff verweigert"); a number without words of its
// own gets a generic one that names it.
std::string systemErrorCause(int errorNumber);

// What failed, said in German: the engine's name of a file operation ("remove", "trash", …), the
// path it acted on (shown here as shownPath shows a path) and the system error number. Operations
// the trash refuses on principle (trashing the trash) say why without a cause. `item`, when known,
// is the path of the item the operation acted on: a move into the trash that failed on another path
// failed on the trash itself (its folder, files/ or info/), and says so.
std::string fileOperationText(std::string_view operation, std::string_view path, int errorNumber,
                              const std::string* item = nullptr);

} // namespace quorvane::text
