#include "engine/cleanup/cleanup_executor.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/atomic_write.h"
#include "engine/platform/file_operations.h"
#include "engine/platform/file_path.h"
#include "engine/platform/item_facts.h"
#include "engine/platform/remove_item.h"
#include "engine/platform/trash.h"
#include "engine/support/cancellation.h"
#include "engine/support/platform_error.h"
#include "engine/support/unicode.h"

namespace quorvane::CleanupExecutor {

namespace {

constexpr double kMaximumPlanAgeSeconds = 900.0;
constexpr const char* kLinkFailedPrefix =
    "Der symbolische Link ist fehlgeschlagen; eine Wiederherstellung wurde versucht: ";

std::string describe(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const Error*>(&error)) {
        return engineError->description();
    }
    return error.what();
}

// A link to the kept path in place of an item that is that path, or a folder holding it, would
// point at itself or into the trash.
bool linkWouldPointIntoItself(const PreparedCleanupPlan& plan) {
    const std::string kept = unicode::nfc(plan.canonicalPath);
    for (const PreparedCleanupOperation& operation : plan.operations) {
        const std::string removed = unicode::nfc(operation.originalPath);
        const std::string inside = removed.ends_with('/') ? removed : removed + "/";
        if (kept == removed || kept.starts_with(inside)) {
            return true;
        }
    }
    return false;
}

bool samePlan(const PreparedCleanupPlan& confirmed, const PreparedCleanupPlan& fresh) {
    if (confirmed.verificationKind != fresh.verificationKind ||
        !unicode::equalNFC(confirmed.canonicalPath, fresh.canonicalPath)) {
        return false;
    }
    std::unordered_set<std::string> confirmedPaths;
    std::unordered_set<std::string> freshPaths;
    for (const PreparedCleanupOperation& operation : confirmed.operations) {
        confirmedPaths.insert(unicode::nfc(operation.originalPath));
    }
    for (const PreparedCleanupOperation& operation : fresh.operations) {
        freshPaths.insert(unicode::nfc(operation.originalPath));
    }
    return confirmedPaths == freshPaths;
}

// What a path names now, without following a final link; a folder through its opened descriptor,
// so the identity is that of the folder the path leads to at this moment.
CheckedCleanupItem currentItem(const std::string& path) {
    platform::ItemFacts facts;
    if (const int error = platform::statItem(AT_FDCWD, path.c_str(), facts); error != 0) {
        throw PlatformError("lstat", path, error);
    }
    if (!facts.isDirectory()) {
        return CheckedCleanupItem{.device = facts.device, .inode = facts.inode, .type = facts.type};
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw PlatformError("open", path, errno);
    }
    struct stat st {};
    const int result = ::fstat(fd, &st);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        throw PlatformError("fstat", path, error);
    }
    const platform::ItemType type = S_ISDIR(st.st_mode) ? platform::ItemType::directory : platform::ItemType::other;
    return CheckedCleanupItem{
        .device = static_cast<std::uint64_t>(st.st_dev), .inode = static_cast<std::uint64_t>(st.st_ino), .type = type};
}

// mkdir -p; an existing folder (or a link to one) is accepted.
void ensureFolder(const std::string& folder) {
    const std::string path = platform::lexicallyNormalized(folder);
    if (path.empty()) {
        throw PlatformError("create folder", folder, ENOENT);
    }
    std::string prefix;
    for (const std::string& component : platform::pathComponents(path)) {
        prefix = component == "/" ? "/" : (prefix == "/" ? "/" : prefix + "/") + component;
        if (prefix == "/") {
            continue;
        }
        if (::mkdir(prefix.c_str(), 0777) == 0) {
            continue;
        }
        const int error = errno;
        struct stat st {};
        if (error == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        throw PlatformError("create folder", prefix, error == EEXIST ? ENOTDIR : error);
    }
}

// One run: the journal as it grows, its file and the step count.
class Run {
public:
    Run(const CleanupExecutorSeams& seams, std::string folder, CleanupExecutionJournal journal)
        : m_seams(seams), m_folder(std::move(folder)), m_journal(std::move(journal)),
          m_fileName(journalFileName(m_journal)) {}

    CleanupExecutionJournal& journal() { return m_journal; }

    Timestamp now() const { return m_seams.now ? m_seams.now() : Timestamp::now(); }

    void stepDone() {
        ++m_step;
        if (m_seams.afterStep) {
            m_seams.afterStep(m_step);
        }
    }

    // Throws journalUnavailable.
    void write(bool durable) {
        try {
            const std::string_view bytes = m_encoding.encode(m_journal);
            platform::atomicWriteFile(m_folder, m_fileName, bytes, durable, m_seams.fileOperations);
        } catch (const std::exception& error) {
            throw CleanupExecutionError::journalUnavailable(describe(error));
        }
        stepDone();
    }

    // The final state: status from the entries, the end time, a durable write.
    void finish() {
        bool anySucceeded = false;
        bool anyFailed = false;
        for (const CleanupJournalEntry& entry : m_journal.entries) {
            anySucceeded = anySucceeded || !entry.errorMessage;
            anyFailed = anyFailed || entry.errorMessage.has_value();
        }
        m_journal.status = !anyFailed     ? CleanupExecutionStatus::completed
                           : anySucceeded ? CleanupExecutionStatus::partialFailure
                                          : CleanupExecutionStatus::failed;
        m_journal.completedAt = now();
        write(true);
    }

private:
    const CleanupExecutorSeams& m_seams;
    std::string m_folder;
    CleanupExecutionJournal m_journal;
    std::string m_fileName;
    JournalEncoding m_encoding;
    int m_step = 0;
};

} // namespace

std::string_view JournalEncoding::encode(const CleanupExecutionJournal& journal) {
    // Everything but the entries: small, encoded afresh each time.
    const std::string head = encodeJournal(CleanupExecutionJournal{.id = journal.id,
                                                                   .actionID = journal.actionID,
                                                                   .planID = journal.planID,
                                                                   .method = journal.method,
                                                                   .canonicalPath = journal.canonicalPath,
                                                                   .startedAt = journal.startedAt,
                                                                   .completedAt = journal.completedAt,
                                                                   .status = journal.status,
                                                                   .entries = {}});
    // Outside texts the key appears once; inside a text its quotes would be escaped.
    constexpr std::string_view emptyEntries = "\n  \"entries\": []";
    const std::size_t split = head.find(emptyEntries) + emptyEntries.size() - 1;
    const std::string_view prefix(head.data(), split);
    const std::string_view suffix(head.data() + split + 1, head.size() - split - 1);

    m_buffer.resize(m_entriesEnd); // drops the last call's closing text, keeps the capacity
    if (journal.entries.size() < m_encodedCount) {
        m_buffer.clear();
        m_prefix.clear();
        m_encodedCount = 0;
    }
    if (prefix != m_prefix) {
        // Only the last write changes the prefix (it gains "completedAt"): the entries' text moves once.
        const std::string entries = m_buffer.substr(m_prefix.size());
        m_prefix.assign(prefix);
        m_buffer = m_prefix + entries;
    }
    for (; m_encodedCount < journal.entries.size(); ++m_encodedCount) {
        // The entry as it stands inside the journal: the same dump settings at the same depth.
        Json holder = Json::object();
        holder["entries"] = Json::array({journal.entries[m_encodedCount].toJson()});
        const std::string text = holder.dump(2, ' ', false, Json::error_handler_t::replace);
        constexpr std::string_view open = "\"entries\": [\n";
        constexpr std::string_view close = "\n  ]\n}";
        const std::size_t first = text.find(open) + open.size();
        const std::string_view element(text.data() + first, text.size() - close.size() - first);
        m_buffer += m_encodedCount == 0 ? "\n" : ",\n";
        for (const char c : element) {
            if (c == '/') {
                m_buffer += "\\/";
            } else {
                m_buffer += c;
            }
        }
    }
    // The closing text goes after the entries for this call only.
    m_entriesEnd = m_buffer.size();
    m_buffer += m_encodedCount == 0 ? "]" : "\n  ]";
    m_buffer += suffix;
    return m_buffer;
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory) {
    return execute(action, preparedPlan, method, journalDirectory, CleanupExecutorSeams{});
}

CleanupExecutionJournal execute(const NextBestAction& action, const PreparedCleanupPlan& preparedPlan,
                                CleanupExecutionMethod method, const std::string& journalDirectory,
                                const CleanupExecutorSeams& seams) {
    const auto now = [&] { return seams.now ? seams.now() : Timestamp::now(); };

    if (method == CleanupExecutionMethod::replaceWithSymbolicLink && linkWouldPointIntoItself(preparedPlan)) {
        throw CleanupExecutionError::methodNotApplicable();
    }

    if (now().secondsSince1970 - preparedPlan.preparedAt.secondsSince1970 > kMaximumPlanAgeSeconds) {
        throw CleanupExecutionError::planChanged();
    }

    // Re-preparation with the confirmed keeper. Duplicate files that are about to be deleted for
    // good are proved byte for byte again: the proof may be fifteen minutes old.
    const NativeScanCancellation cancellation;
    const bool irreversible = isIrreversible(method);
    PreparedCleanupPlan fresh;
    std::vector<CheckedCleanupItem> checked;
    switch (action.verificationKind.value_or(ActionVerificationKind::exactDirectory)) {
    case ActionVerificationKind::exactFile:
    case ActionVerificationKind::probableFile:
        fresh = CleanupPlanPreparer::prepareExactFileTrash(action, preparedPlan.canonicalTargetID, irreversible,
                                                           cancellation, checked);
        if (irreversible && preparedPlan.verificationFingerprint.starts_with("sha256:") &&
            preparedPlan.verificationFingerprint != fresh.verificationFingerprint) {
            throw CleanupExecutionError::planChanged();
        }
        break;
    case ActionVerificationKind::exactDirectory:
        fresh = CleanupPlanPreparer::prepareExactDirectoryTrash(action, preparedPlan.canonicalTargetID, cancellation,
                                                                checked);
        break;
    case ActionVerificationKind::reclaimableDirectory:
        fresh = CleanupPlanPreparer::prepareReclaimableDirectory(action, checked);
        break;
    case ActionVerificationKind::advisory:
        throw CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::notExecutable);
    }
    if (!samePlan(preparedPlan, fresh)) {
        throw CleanupExecutionError::planChanged();
    }
    if (checked.size() != fresh.operations.size()) {
        throw std::logic_error("the preparer gave no checked item for each operation");
    }

    try {
        ensureFolder(journalDirectory);
    } catch (const std::exception& error) {
        throw CleanupExecutionError::journalUnavailable(describe(error));
    }

    Run run(seams, journalDirectory,
            CleanupExecutionJournal{
                .id = newCleanupJournalID(),
                .actionID = action.id,
                .planID = preparedPlan.id,
                .method = method,
                .canonicalPath = preparedPlan.canonicalPath,
                .startedAt = now(),
                .completedAt = std::nullopt,
                .status = CleanupExecutionStatus::started,
                .entries = {},
            });
    run.write(true);

    std::vector<CleanupJournalEntry>& entries = run.journal().entries;
    for (std::size_t i = 0; i < fresh.operations.size(); ++i) {
        const PreparedCleanupOperation& operation = fresh.operations[i];
        CleanupJournalEntry entry{.id = operation.id,
                                  .originalPath = operation.originalPath,
                                  .trashedPath = std::nullopt,
                                  .symbolicLinkCreated = false,
                                  .errorMessage = std::nullopt};
        try {
            if (currentItem(operation.originalPath) != checked[i]) {
                throw CleanupExecutionError::planChanged();
            }
            if (method == CleanupExecutionMethod::deletePermanently) {
                platform::removeItem(operation.originalPath, seams.fileOperations);
            } else {
                entry.trashedPath = platform::moveToTrash(operation.originalPath, seams.fileOperations);
            }
        } catch (const std::exception& error) {
            entry.trashedPath.reset();
            entry.errorMessage = describe(error);
            entries.push_back(std::move(entry));
            run.finish();
            return run.journal();
        }
        run.stepDone();

        if (method == CleanupExecutionMethod::replaceWithSymbolicLink) {
            try {
                if (seams.createSymlink) {
                    seams.createSymlink(fresh.canonicalPath, operation.originalPath);
                } else {
                    platform::createSymlink(fresh.canonicalPath, operation.originalPath);
                }
                entry.symbolicLinkCreated = true;
            } catch (const std::exception& linkError) {
                if (entry.trashedPath) {
                    try {
                        platform::moveBackFromTrash(*entry.trashedPath, operation.originalPath);
                    } catch (const std::exception&) {
                        // Recorded nowhere: the entry keeps the trash path, where the item then still lies.
                    }
                    run.stepDone();
                }
                entry.errorMessage = kLinkFailedPrefix + describe(linkError);
                entries.push_back(entry);
                try {
                    run.finish();
                } catch (const CleanupExecutionError& writeError) {
                    // The link's failure stays the run's outcome; the failed write becomes a second
                    // entry of the same operation.
                    entries.push_back(CleanupJournalEntry{.id = operation.id,
                                                          .originalPath = operation.originalPath,
                                                          .trashedPath = std::nullopt,
                                                          .symbolicLinkCreated = false,
                                                          .errorMessage = writeError.description()});
                    run.finish();
                }
                return run.journal();
            }
            run.stepDone();
        }

        entries.push_back(std::move(entry));
        run.write(false);
    }
    run.finish();
    return run.journal();
}

} // namespace quorvane::CleanupExecutor
