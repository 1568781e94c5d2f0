#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/file_operation_seams.h"
#include "engine/support/timestamp.h"

namespace quorvane {

// Points where tests put in a clock, fail a file operation or end the process. Empty functions
// mean the real thing.
struct CleanupExecutorSeams {
    std::function<Timestamp()> now;
    // Passed to the trash, the removal and every journal write.
    platform::FileOperationSeams fileOperations;
    // In place of platform::createSymlink(target, at).
    std::function<void(const std::string& target, const std::string& at)> createSymlink;
    // Called after each disk step (a removal, a move to the trash, a link, a move back) and after
    // each journal write, with the steps counted from 1.
    std::function<void(int step)> afterStep;
    // Called for each operation once its item and the kept item passed their checks, just before
    // the item is moved (renamed aside or into the trash), with the operation's path.
    std::function<void(const std::string& path)> beforeAct;
    // Called right after an item moved (into the trash, or aside under a private name) and before
    // what arrived is checked, with the path it now has.
    std::function<void(const std::string& movedPath)> afterMove;
    // Called when settling finds another thread of this process settling, just before it waits for
    // that one to end.
    std::function<void()> beforeWaitingForSettling;
};

// An item a run cut short had held aside under a private name, as settling found it.
struct SettledItem {
    enum class Outcome {
        restored,  // back under its name
        heldAside, // still under the private name (its folder out of reach, or the name taken)
        gone,      // under neither name: the run had removed it, or someone else since
        // Nothing moved and the journal left as it is: too large, failing a read, or no journal (its
        // text not a journal's, JournalShape, or one the decoder refuses; only the journal's id, from
        // its file name, is given), or its record names no item as a run holds one aside (not a private
        // name of the item's own name, or in another folder), or it is another run's journal under
        // this file's name.
        leftAlone,
        // Nothing moved and the journal left as it is: its rights close it to this user (mode 000, or
        // another user's 0600). Only the journal's id, from its file name, is given.
        notPermitted,
        // A run cut short, now closed: its journal names every item it removed, moved or linked
        // (itemsDone) and has an end time and a final status. originalPath is its kept path.
        interrupted,
    };
    std::string journalID;
    std::string originalPath;
    std::string heldAsidePath;
    Outcome outcome = Outcome::restored;
    // For an interrupted run: its method, how many items it had done, of how many its plan held
    // (absent for a journal that does not say, written before plans were recorded), and whether they
    // were copies of a kept item (else items of a folder or a trash).
    CleanupExecutionMethod method = CleanupExecutionMethod::moveToTrash;
    std::int64_t itemsDone = 0;
    std::optional<std::int64_t> itemsPlanned = std::nullopt;
    bool copies = false;

    bool operator==(const SettledItem&) const = default;
};

// The one place that changes the file system for a cleanup.
namespace CleanupExecutor {

// Carries out a confirmed plan: refuses it when older than 900 seconds, prepares it again from the
// action (proving by their bytes copies that only matched by size and sampled reads, whatever the
// method) and refuses it when the fresh plan differs in kind, kept path or the set of operation
// paths, or when any item it names is no longer the one confirmed (identity, size, times); then
// runs the fresh plan's operations in its order, writing the journal into `journalDirectory`
// before the first (with its record beside it, naming the plan's items) and at the end, and
// appending to the record a line after each success (and, for a permanent deletion, one before
// each item is renamed aside, naming the private name). Each operation reaches its item through
// the folder holding it (opened without following links), checks it and the kept item against the
// confirmation, moves it (into the trash, or aside under a private name for a permanent deletion),
// checks that what moved is the confirmed item (an identical folder tree also by its contents, read
// through the moved folder, whatever the method; for a permanent deletion a file also by its contents
// against the kept item's) and that the kept item is unchanged, and only then removes it or puts the link
// in its place; on any mismatch the item goes back where it was. The first failing operation ends
// the run and is reported in the returned journal (status partialFailure or failed), not thrown;
// every entry's errorMessage is German, naming paths in their shown form (cleanupFailureText).
//
// A plan that empties a trash (PreparedCleanupPlan::emptiesTrash, only with deletePermanently) runs
// item by item instead: each item of files/ the plan confirmed, still the confirmed one, is moved
// into a private folder of the trash (named in the journal's heldAside, type "contents", before the
// first), checked, removed with its info/<name>.trashinfo, and gets an entry (the operation's id, the
// item's path in files/); an item gone since is passed over, one that came later under its name goes
// back and stays; files/, info/ and the trash folder stay. Each item done or passed over is one
// line of the record. A run that removed nothing ends failed with an entry that
// says so, never completed.
//
// Throws CleanupPlanPreparationError (trashIntoTrash, folderWithTrashIntoTrash) before anything else
// for a method that would move a trash or a folder holding one into a trash
// (CleanupPlanPreparer::requireMethodFits); CleanupExecutionError (methodNotApplicable: a link for a
// plan that removes its own kept path or a folder holding it; planChanged, also for a plan without
// its confirmation;
// journalUnavailable, also for a journal folder that is a link), or the re-preparation's error.
// Anything thrown before the first operation leaves every item untouched.
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory);
CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams);

// Whether execute takes `method` for `plan`: false for a link where the plan removes its own kept
// path or a folder holding it (a reclaimable-folder plan), which execute refuses with
// methodNotApplicable, and for a method requireMethodFits refuses (any but deletePermanently for a
// trash, a trash or a link for a folder holding one).
bool acceptsMethod(const PreparedCleanupPlan& plan, CleanupExecutionMethod method);

// Ends the journals in `journalDirectory` of runs cut short, whatever their method: each journal
// left started takes the entries its record holds, then those of the items the run had done since
// its last line (the next items of its plan gone from their place and lying in the trash under their
// .trashinfo, or, for a trash emptied, gone from its files/ — their .trashinfo goes too), an entry
// saying where the run stopped, a final status and an end time; its record then goes. An item a
// permanent deletion held under a private name goes back under its name when it is still the one
// named there (by device and inode, under a private name of its own name in its own folder) and the
// name is free (else the entry says where it lies). A finished journal (with an end time, or a status
// other than started) is never settled again. Does nothing while a run is under way in that folder,
// or when the folder is a link. A trash emptied when the run was cut short has its private folder
// emptied back into files/ (each item under its own name, never over another) and removed. `execute`
// does this before its re-preparation, the application once at start-up. Each run closed is reported
// as interrupted, with its counts.
// Settling goes one call at a time in the process: a call while another thread settles waits for
// it to end, so a run never starts while the application's settling is under way.
// Only regular files of at most 64 MiB are read, opened without following a link or waiting on a
// writer, and only while their text is a journal's (JournalShape): no document is built from any
// other file, nor from a journal that holds no item aside or is finished. Entries that are no
// regular file are left as they are; every file named like a journal that is left as it is, being
// larger, failing a read, no journal or one the decoder refuses, is reported as leftAlone once: the
// folder's "refused-journals" remembers it (device, inode, size, modification time) while it stays
// as it is. One its rights close to this user is reported as notPermitted. Returns what it found of
// each held item and run, in the order of the journals' file names.
std::vector<SettledItem> settleInterruptedRuns(const std::string& journalDirectory,
                                               const CleanupExecutorSeams& seams = {});

// The journal's file content, equal to encodeJournal(journal), built in one buffer that lives
// from write to write: each entry is encoded once, when it comes, and the text is neither copied
// nor allocated afresh, so a run of n operations costs about what writing its n + 2 versions
// costs. The journals passed in must only ever gain entries at the end.
// Measured with bench_cleanup_journal (move to trash, load 13-16 on 8 processors): encoding the
// whole journal for every write took 7.2 s for 1,000 files and 304.7 s for 10,000 (9.8 times the
// floor of writing the same bytes); this encoding took 2.1 s and 35.5 s (0.94 times the floor).
class JournalEncoding {
public:
    // Valid until the next call.
    std::string_view encode(const CleanupExecutionJournal& journal);

private:
    // An entry whose texts the dump writes unchanged, appended in the dump's form; false (nothing
    // appended) for any other.
    static bool appendPlainEntry(std::string& out, const CleanupJournalEntry& entry);

    std::string m_prefix;         // the text up to and including "\"entries\": ["
    std::string m_buffer;         // m_prefix, then the entries so far, each after "\n" or ",\n"
    std::size_t m_entriesEnd = 0; // where the entries end in m_buffer
    std::size_t m_encodedCount = 0;
};

} // namespace CleanupExecutor

} // namespace quorvane
