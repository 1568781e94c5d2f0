#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_journal_entry.h"
#include "engine/cleanup/recorded_plan_item.h"
#include "engine/platform/file_operation_seams.h"
#include "engine/support/unique_fd.h"

// The record beside a journal ("cleanup-<uuid>.record"): one line of JSON per fact, appended in
// order as facts come, so a run costs a few bytes per item however long it grows. Its first line (the head)
// names the journal, the format's version, how many items the plan holds and of which kind; then one
// line per item of the plan, in the order the run takes them; then, as the run goes, "heldAside"
// before a permanent deletion renames an item aside, "entry" after each item done and "skip" for an
// item of a trash passed over. The journal file itself is written whole only at the start and at the
// end, when it takes every entry and the record goes; settling folds a record left behind into its
// journal. docs/cleanup-record.md describes the format; this room is its one writer and one reader.
namespace quorvane::cleanuprecord {

inline constexpr const char* kRecordSuffix = ".record";
// The format this writer writes and the newest this reader reads (a head without a version is one
// written before versions, in the same format).
inline constexpr std::int64_t kRecordVersion = 1;

// A folder as the record names it, to know it again.
struct RecordedFolder {
    std::int64_t device = 0;
    std::int64_t inode = 0;

    bool operator==(const RecordedFolder&) const = default;
};

// What the head says of the run besides its journal's id.
struct RecordHead {
    bool copies = false;       // the items are copies of a kept item, else items of a folder or a trash
    bool emptiesTrash = false; // the items are those of a trash's files/
    // The trash's files/ the run held, for a trash emptied: an item missing from another files/ (one
    // put in its place since) is none the run removed.
    std::optional<RecordedFolder> files = std::nullopt;
};

// The plan's items as the record lists them, each made when its line is written: a trash's many
// items are never all held at once, as a list or as text.
struct PlanItems {
    std::size_t count = 0;
    std::function<RecordedPlanItem(std::size_t)> at;

    static PlanItems of(const std::vector<RecordedPlanItem>& items);
};

// The record's text up to its plan's last line: the head and one line per planned item.
std::string encodeHead(const std::string& journalID, const RecordHead& head, const std::vector<RecordedPlanItem>& plan);
// The head's line alone, and one planned item's line appended to `out`; each ends in "\n".
std::string headLine(const std::string& journalID, const RecordHead& head, std::size_t planned);
void appendPlanLine(std::string& out, const RecordedPlanItem& item);
// One fact's line, each ending in "\n".
std::string entryLine(const CleanupJournalEntry& entry);
std::string heldAsideLine(const HeldAsideItem& held);
std::string_view skipLine();

// When a line appended reaches the file.
enum class LineTiming {
    written,  // at once, synced with the next sync
    gathered, // with the next sync: a fact settling finds again without it (an item of a trash gone)
    durable,  // written and synced, with every line before it, before append returns
};

// The one writer: made with the journal folder open for the run, and the record's head and plan
// durable before any item is touched. Facts are synced at most about once a second (each sync costs
// a disk's round trip, and what a run did since the last one is found again by settling); gathered
// facts are written with that sync, so a trash emptied costs one write a second, not one an item. A
// fact that alone tells where an item is about to go (a heldAside line) is durable, with every line
// before it, before the item moves.
class RecordWriter {
public:
    RecordWriter(int folderFD, std::string folder, std::string journalID, const platform::FileOperationSeams& seams);
    // Lines still gathered are written, unsynced, as a run that ends by an error leaves them.
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Creates the record (never over another) with its head and plan, durable with its folder. Throws
    // PlatformError; a record it could not finish is removed.
    void begin(const RecordHead& head, const PlanItems& plan);
    // Appends one line, in order after every line before it. Throws PlatformError.
    void append(std::string_view line, LineTiming timing = LineTiming::written);
    // Writes and syncs what is gathered. Throws PlatformError.
    void flush();
    // The record goes: the journal now holds all it said.
    void remove();
    // Drops a record that never finished its head (no run began).
    void discard();

private:
    void write(std::string_view bytes);
    void writeGathered();
    void sync(bool dataOnly);
    std::string path() const;

    int m_folderFD;
    std::string m_folder;
    std::string m_journalID;
    std::string m_name;
    const platform::FileOperationSeams& m_seams;
    UniqueFd m_file;
    std::string m_gathered; // lines not written yet
    std::chrono::steady_clock::time_point m_lastSync;
};

// What the record beside a journal left unfinished holds.
struct ReadRecord {
    enum class State {
        absent,
        refused,    // not one a run writes: the same each time it is read while it stays as it is
        unreadable, // its rights, a failing read or a race kept it from being read: another time may do
        read,
    };
    State state = State::absent;
    struct stat facts {}; // of the file refused (a regular file, or what else stands in its place)
    std::int64_t planned = 0;
    bool copies = false;
    bool emptiesTrash = false;
    std::optional<RecordedFolder> files;
    std::string trashFolder; // for a trash emptied: the trash whose files/ holds every item of the plan
    // The plan's items in order. An item taken up with an entry gives its id and path to the entry
    // (they are left empty here): from then on it is known from its entry.
    std::vector<RecordedPlanItem> plan;
    std::vector<CleanupJournalEntry> entries;
    std::size_t taken = 0;                  // items of the plan the run took up: each an entry or a skip
    std::optional<HeldAsideItem> heldAside; // named by the last line, not followed by its entry
};

// The one reader: the record `journalID`.record in the journal folder, streamed line by line: a
// regular file whose first line names the journal, followed by exactly its plan's count of plan lines
// and then facts of a run, each line short and one this system writes, no more heldAside lines than
// items, and the whole no larger than the plan's items' facts can make it (known from its size before
// the facts are read). Anything else is refused whole: a record is folded into its journal only when
// every line of it is one a run writes.
ReadRecord readRecord(int folderFD, const std::string& journalID);

} // namespace quorvane::cleanuprecord
