/*
 * Keeps a small locked file for a running batch and finds those left behind by batches that were
 * killed. Holder creates, locks, writes and syncs the file on the first successful hold, and
 * unlinks it when destroyed. A killed process loses its lock but leaves the file, so findCutShort
 * takes a lock it can get at once as the sign that no batch is alive. The caller keeps that lock
 * through CutShort and calls remove when done with the run.
 */
#include "engine/cleanup/batch_run_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/support/json.h"

namespace quorvane::batchrunfile {

namespace {

constexpr std::int64_t kLargestBatchRunFile = 4096;
constexpr std::string_view kBatchRunPrefix = "run-";

std::string lineOf(const CleanupBatchRunMark& mark, CleanupExecutionMethod firstMethod) {
    Json json = Json::object();
    put(json, "batchRunID", mark.id);
    put(json, "batchItems", mark.items);
    put(json, "batchCopies", mark.copies);
    put(json, "method", firstMethod);
    return dumpCompact(json) + "\n";
}

// A write may take only part of the bytes, so the rest goes into the next round; an interrupted
// call is repeated.
bool writeWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The run's file `name`, read and locked when no batch holds it and it is one a batch wrote.
std::optional<CutShort> readCutShort(int folderFD, const std::string& name) {
    CutShort out;
    // O_NONBLOCK matters before the type is known: opening a pipe for reading would otherwise wait
    // for a writer.
    out.file = UniqueFd(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!out.file || ::fstat(out.file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        facts.st_size > kLargestBatchRunFile || ::flock(out.file.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt; // not a run's file, or its batch still runs
    }
    // One byte over the limit, so a file that grew after fstat reads as 4097 bytes and is refused.
    char buffer[kLargestBatchRunFile + 1];
    const ssize_t n = ::read(out.file.get(), buffer, sizeof buffer);
    if (n <= 0 || n > kLargestBatchRunFile) {
        return std::nullopt;
    }
    try {
        const Json json = parseJson(std::string_view(buffer, static_cast<std::size_t>(n)));
        out.mark = CleanupBatchRunMark{.id = required<std::string>(json, "batchRunID"),
                                       .items = required<std::int64_t>(json, "batchItems"),
                                       .copies = required<bool>(json, "batchCopies")};
        out.firstMethod = required<CleanupExecutionMethod>(json, "method");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The id inside must match the name: a copy of "run-a.batch" renamed "run-b.batch" is left
    // alone.
    if (out.mark.id + kBatchRunSuffix != name || out.mark.items < 0) {
        return std::nullopt;
    }
    out.name = name;
    return out;
}

} // namespace

// Once the file is held, later calls change nothing, so it keeps the method of the call that made
// it. After a failure m_file is empty and the next plan tries again.
void Holder::hold(CleanupExecutionMethod method) {
    if (m_file) {
        return;
    }
    const std::string name = m_mark.id + kBatchRunSuffix;
    m_folder = UniqueFd(::open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_folder) {
        return;
    }
    m_file =
        UniqueFd(::openat(m_folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Locked before it holds a line: a settling meanwhile finds an empty file and leaves it.
    if (!m_file || ::flock(m_file.get(), LOCK_EX) != 0 || !writeWhole(m_file.get(), lineOf(m_mark, method))) {
        // A valid m_file here means this call created the file but could not lock or write it, so
        // the name is its own to remove.
        if (m_file) {
            m_file.reset();
            ::unlinkat(m_folder.get(), name.c_str(), 0);
        }
        return;
    }
    // Durable before the plan's journal: a kill after it still finds the file.
    platform::syncFile(m_file.get(), false, m_seams);
    platform::syncFile(m_folder.get(), false, m_seams);
}

// The body runs before the members are destroyed, so the name goes while the lock is still held.
Holder::~Holder() {
    if (m_file) {
        ::unlinkat(m_folder.get(), (m_mark.id + kBatchRunSuffix).c_str(), 0);
    }
}

std::vector<CutShort> findCutShort(int folderFD) {
    std::vector<std::string> names;
    // A listing of its own: closedir closes the descriptor it lists.
    const int listed = ::fcntl(folderFD, F_DUPFD_CLOEXEC, 0);
    // On success the listing owns the duplicate; on failure it is closed below. The duplicate
    // shares its read position with folderFD, hence the rewind.
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with(kBatchRunPrefix) && name.ends_with(kBatchRunSuffix)) {
                names.emplace_back(name);
            }
        }
        ::closedir(listing);
    } else if (listed >= 0) {
        ::close(listed);
    }
    std::vector<CutShort> out;
    for (const std::string& name : names) {
        if (std::optional<CutShort> run = readCutShort(folderFD, name)) {
            out.push_back(std::move(*run));
        }
    }
    return out;
}

void remove(int folderFD, const CutShort& run) { ::unlinkat(folderFD, run.name.c_str(), 0); }

} // namespace quorvane::batchrunfile
