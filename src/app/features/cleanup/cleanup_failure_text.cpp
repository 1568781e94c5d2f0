#include "app/features/cleanup/cleanup_failure_text.h"

#include "app/core/background_run.h"
#include "app/core/shown_text.h"
#include "app/core/system_error_text.h"
#include "engine/support/error.h"
#include "engine/support/platform_error.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// `item`: the path the operation acted on, when known (a move to the trash that failed on another
// path failed on the trash itself). The words are the engine's, so a failure read back from its
// description reads as the journal's entry says it.
std::string germanOperation(const PlatformErrorLine& failed, const std::string* item) {
    return fileOperationText(failed.operation, failed.path, failed.errorNumber, item);
}

std::string shownFailure(const std::string& message, const std::string* item) {
    if (const auto parsed = parsePlatformErrorLine(message)) return shownLine(germanOperation(*parsed, item));
    // A German lead ending in ": " before the failed operation's own words.
    for (std::size_t colon = message.find(": "); colon != std::string::npos; colon = message.find(": ", colon + 1)) {
        if (const auto parsed = parsePlatformErrorLine(message.substr(colon + 2))) {
            return shownLine(message.substr(0, colon + 2) + germanOperation(*parsed, item));
        }
    }
    return shownLine(message);
}

} // namespace

std::string shownCleanupFailure(const std::string& message) { return shownFailure(message, nullptr); }

std::string describeCleanupFailure(const std::exception& error) {
    const std::string described = describe(error);
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error)) {
        return shownLine(germanOperation({platform->operation(), platform->path(), platform->errorNumber()}, nullptr));
    }
    if (const auto* own = dynamic_cast<const Error*>(&error)) return shownCleanupFailure(own->description());
    return shownLine(described);
}

std::optional<std::string> journalFailureReason(const CleanupExecutionJournal& journal) {
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
        if (entry->errorMessage) return shownFailure(*entry->errorMessage, &entry->originalPath);
    }
    return std::nullopt;
}

bool removedAnything(const std::vector<CleanupExecutionJournal>& journals) {
    for (const CleanupExecutionJournal& journal : journals) {
        for (const CleanupJournalEntry& entry : journal.entries) {
            if (!entry.errorMessage) return true;
        }
    }
    return false;
}

} // namespace quorvane::app
