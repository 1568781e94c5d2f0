#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "engine/support/platform_error.h"
#include "engine/text/system_error_text.h"

// The window's German texts for a failed file operation. The words for each system error number and
// each operation are the engine's (text::systemErrorCause, text::fileOperationText), so a failure
// reads the same whichever way it reached the window: thrown, kept in a journal, or only as its
// description. The system's own (English) words never reach the user: they stay in the error's
// description, which goes to the log. Header-only, so the credential store's library can use it as
// well.
namespace quorvane::app {

// The German cause of a system error number ("Zugriff verweigert").
using text::systemErrorCause;
// What failed: the operation's sentence, with the path in its shown form and the cause.
using text::fileOperationText;

// A PlatformError in German.
inline std::string platformErrorText(const PlatformError& error) {
    return fileOperationText(error.operation(), error.path(), error.errorNumber());
}

// The parts of a PlatformError's description (a cleanup journal's line, a batch's error, the cause
// inside another error's text), found again; none for any other text. The error number is found
// again by the system's text, which this process wrote.
struct PlatformErrorLine {
    std::string operation;
    std::string path;
    int errorNumber = 0;
};
inline std::optional<PlatformErrorLine> parsePlatformErrorLine(const std::string& line) {
    // Operations with a space come first, so "trash" does not take "trash the trash itself".
    static constexpr std::string_view operations[] = {"trash the trash itself", "trash a folder that holds the trash",
                                                      "trash an item inside the trash", "create folder", "move back"};
    for (int errorNumber = 1; errorNumber < 256; ++errorNumber) {
        const std::string ending = "': " + systemErrorText(errorNumber);
        if (line.size() <= ending.size() || line.compare(line.size() - ending.size(), ending.size(), ending) != 0) {
            continue;
        }
        const std::string_view head = std::string_view(line).substr(0, line.size() - ending.size());
        std::string_view operation;
        for (const std::string_view known : operations) {
            if (head.substr(0, known.size() + 2) == std::string(known) + " '") operation = known;
        }
        if (operation.empty()) {
            // The engine names its operations in lower-case words; anything else is another text
            // that merely ends like one.
            const std::size_t quote = head.find(" '");
            if (quote == std::string_view::npos || quote == 0) continue;
            operation = head.substr(0, quote);
            if (operation.find_first_not_of("abcdefghijklmnopqrstuvwxyz ") != std::string_view::npos) {
                return std::nullopt;
            }
        }
        return PlatformErrorLine{std::string(operation), std::string(head.substr(operation.size() + 2)), errorNumber};
    }
    return std::nullopt;
}

// A PlatformError that reached the app only as its description, in German; any other text comes
// back unchanged.
inline std::string platformErrorLineText(const std::string& line) {
    if (const auto parsed = parsePlatformErrorLine(line)) {
        return fileOperationText(parsed->operation, parsed->path, parsed->errorNumber);
    }
    return line;
}

} // namespace quorvane::app
