#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"

// How the cleanup sheets say what went wrong: one line in German, every name in it shown as a name
// (controls and line feeds as marks, right-to-left names isolated), so a name never breaks the line
// or reorders the words around it.
namespace quorvane::app {

// A failure's text (an engine error's description, a journal entry's message): a failed file
// operation's system words (also after a German lead, such as the failed journal write's) said in
// German with its path through shownPath; any other text as shownLine shows it.
std::string shownCleanupFailure(const std::string& message);

// A thrown error as a cleanup sheet shows it: `describe`'s German text (the library's words go to
// the log), the path of a failed file operation through shownPath, as one line.
std::string describeCleanupFailure(const std::exception& error);

// Why a run stopped: its last failed entry's message as shownCleanupFailure shows it (a move to the
// trash that failed on another path than the entry's item is said to have failed on the trash);
// none when no entry failed.
std::optional<std::string> journalFailureReason(const CleanupExecutionJournal& journal);

// Whether any operation of the runs succeeded: a run that removed nothing is never called done.
bool removedAnything(const std::vector<CleanupExecutionJournal>& journals);

} // namespace quorvane::app
