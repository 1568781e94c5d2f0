#pragma once

#include <string>
#include <vector>

#include "engine/cleanup/batch_run_mark.h"
#include "engine/cleanup/cleanup_execution_method.h"
#include "engine/platform/file_operation_seams.h"
#include "engine/support/unique_fd.h"

// The file a batch keeps in the journal folder while it runs, "<run id>.batch": a batch killed
// between two plans (while the next one is prepared again, before its journal exists) leaves no
// journal left started, and this file is then the only word that the run was cut short.
namespace quorvane::batchrunfile {

inline constexpr const char* kBatchRunSuffix = ".batch";

// The run's file, locked for as long as the object lives, then removed. Its one line holds the run's
// mark and the method of the first plan taken up. Made before a plan runs, once the journal folder is
// there (a batch never makes the folder for it: a kill before its first plan made the folder finds
// nothing done), and not through a link; a batch that cannot make it runs all the same.
class Holder {
public:
    Holder(std::string journalDirectory, CleanupBatchRunMark mark, const platform::FileOperationSeams& seams)
        : m_directory(std::move(journalDirectory)), m_mark(std::move(mark)), m_seams(seams) {}
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Before each plan: the file, made when it is not yet.
    void hold(CleanupExecutionMethod method);

private:
    std::string m_directory;
    CleanupBatchRunMark m_mark;
    const platform::FileOperationSeams& m_seams;
    UniqueFd m_folder;
    UniqueFd m_file;
};

// A run's file no live batch holds.
struct CutShort {
    CleanupBatchRunMark mark;
    CleanupExecutionMethod firstMethod = CleanupExecutionMethod::moveToTrash;
    std::string name;
    UniqueFd file; // locked: no batch takes it up meanwhile
};

// The runs' files in `folderFD` that no batch holds: regular files "run-<uuid>.batch" of at most
// 4 KiB, opened without following a link, whose one line is a run's mark under the file's own name.
// Every other file is left as it is.
std::vector<CutShort> findCutShort(int folderFD);

// Removes a run's file once settling has told of its run.
void remove(int folderFD, const CutShort& run);

} // namespace quorvane::batchrunfile
