#include "engine/cleanup/cleanup_record.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/cleanup/journal_encoding.h"
#include "engine/cleanup/journal_path.h"
#include "engine/cleanup/journal_shape.h"
#include "engine/cleanup/record_lines.h"
#include "engine/platform/trash_names.h"
#include "engine/support/json.h"
#include "engine/support/platform_error.h"
#include "engine/support/unicode.h"

namespace quorvane::cleanuprecord {

namespace trash_names = platform::trash_names;

namespace {

// A record is made durable at its start and then at most this often.
constexpr double kRecordSyncSeconds = 1.0;
// Gathered lines are written, unsynced, once they reach this size: what waits for the next sync
// stays small however fast items go.
constexpr std::size_t kGatheredBytes = std::size_t{1} << 20;
// A record is read only up to this size: a plan of 500,000 items with long paths stays below it.
constexpr std::int64_t kMaximumRecordBytes = std::int64_t{1} << 30;
// No line a run writes is longer: an entry names at most two paths and an error text.
constexpr std::size_t kMaximumRecordLine = std::size_t{256} << 10;

} // namespace

namespace {

// A text the compact dump writes as it stands: valid UTF-8 without a quote, a backslash or a
// control character.
bool isPlainText(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
            return false;
        }
    }
    return unicode::isValidUTF8(text);
}

} // namespace

PlanItems PlanItems::of(const std::vector<RecordedPlanItem>& items) {
    return PlanItems{.count = items.size(), .at = [&items](std::size_t i) { return items[i]; }};
}

std::string headLine(const std::string& journalID, const RecordHead& head, std::size_t planned) {
    Json first = Json::object();
    first["record"] = journalID;
    first["version"] = kRecordVersion;
    first["planned"] = static_cast<std::int64_t>(planned);
    first["items"] = head.copies ? "copies" : "elements";
    first["emptiesTrash"] = head.emptiesTrash;
    if (head.files) {
        first["files"] = Json{{"device", head.files->device}, {"inode", head.files->inode}};
    }
    return dumpCompact(first) + "\n";
}

void appendPlanLine(std::string& out, const RecordedPlanItem& item) {
    if (!isPlainText(item.id) || !isPlainText(item.path)) {
        // Escapes, or the path's exact bytes beside it: the document's own dump.
        Json planned = Json::object();
        planned["id"] = item.id;
        journalpath::put(planned, "path", item.path);
        planned["device"] = item.device;
        planned["inode"] = item.inode;
        Json line = Json::object();
        line["plan"] = std::move(planned);
        out += dumpCompact(line);
        out += '\n';
        return;
    }
    // The same bytes, keys in the dump's order, without a document per line.
    out += "{\"plan\":{\"device\":";
    out += std::to_string(item.device);
    out += ",\"id\":\"";
    out += item.id;
    out += "\",\"inode\":";
    out += std::to_string(item.inode);
    out += ",\"path\":\"";
    out += item.path;
    out += "\"}}\n";
}

std::string encodeHead(const std::string& journalID, const RecordHead& head,
                       const std::vector<RecordedPlanItem>& plan) {
    std::string text = headLine(journalID, head, plan.size());
    for (const RecordedPlanItem& item : plan) {
        appendPlanLine(text, item);
    }
    return text;
}

std::string entryLine(const CleanupJournalEntry& entry) {
    std::string line = "{\"entry\":";
    entrytext::appendEntry(line, entry, entrytext::Layout::line);
    line += "}\n";
    return line;
}

std::string heldAsideLine(const HeldAsideItem& held) {
    Json line = Json::object();
    line["heldAside"] = held.toJson();
    return dumpCompact(line) + "\n";
}

std::string_view skipLine() { return "{\"skip\":true}\n"; }

RecordWriter::RecordWriter(int folderFD, std::string folder, std::string journalID,
                           const platform::FileOperationSeams& seams)
    : m_folderFD(folderFD), m_folder(std::move(folder)), m_journalID(std::move(journalID)),
      m_name(m_journalID + kRecordSuffix), m_seams(seams) {}

RecordWriter::~RecordWriter() {
    if (m_file && !m_gathered.empty()) {
        try {
            write(m_gathered);
        } catch (const std::exception&) {
            // Settling finds what the lines would have told: each item removed is gone.
        }
    }
}

std::string RecordWriter::path() const { return m_folder + "/" + m_name; }

void RecordWriter::begin(const RecordHead& head, const PlanItems& plan) {
    m_file = UniqueFd(
        ::openat(m_folderFD, m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_file) {
        throw PlatformError("write", path(), errno);
    }
    try {
        // Written as it is made, a piece at a time: a plan of half a million items is never one text.
        std::string text = headLine(m_journalID, head, plan.count);
        for (std::size_t i = 0; i < plan.count; ++i) {
            appendPlanLine(text, plan.at(i));
            if (text.size() >= kGatheredBytes) {
                write(text);
                text.clear();
            }
        }
        write(text);
        sync(false);
        if (platform::syncFile(m_folderFD, false, m_seams) != 0) {
            throw PlatformError("write", path(), errno);
        }
    } catch (const std::exception&) {
        discard();
        throw;
    }
    m_gathered.reserve(kGatheredBytes + kMaximumRecordLine);
}

void RecordWriter::append(std::string_view line, LineTiming timing) {
    m_gathered.append(line);
    const auto now = std::chrono::steady_clock::now();
    if (timing == LineTiming::durable ||
        std::chrono::duration<double>(now - m_lastSync).count() >= kRecordSyncSeconds) {
        flush();
    } else if (timing == LineTiming::written || m_gathered.size() >= kGatheredBytes) {
        writeGathered();
    }
}

void RecordWriter::flush() {
    writeGathered();
    sync(true);
}

void RecordWriter::remove() {
    if (m_file) {
        m_file = UniqueFd();
        m_gathered.clear();
        ::unlinkat(m_folderFD, m_name.c_str(), 0);
    }
}

void RecordWriter::discard() {
    m_file = UniqueFd();
    m_gathered.clear();
    ::unlinkat(m_folderFD, m_name.c_str(), 0);
}

void RecordWriter::writeGathered() {
    write(m_gathered);
    m_gathered.clear();
}

void RecordWriter::sync(bool dataOnly) {
    if (platform::syncFile(m_file.get(), dataOnly, m_seams) != 0) {
        throw PlatformError("write", path(), errno);
    }
    m_lastSync = std::chrono::steady_clock::now();
}

void RecordWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = m_seams.write ? m_seams.write(m_file.get(), bytes.data(), bytes.size())
                                        : ::write(m_file.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw PlatformError("write", path(), n < 0 ? errno : EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

// What the facts of one item of a plan can take at most, from the length of its plan line (which
// names the item's id and path once): a heldAside line naming it twice, an entry line naming it once
// more with every "/" escaped and where a trash put it, and their keys. A trash's path is a resolved
// folder (PATH_MAX), "files/" and a name of at most 255 bytes, six characters a byte at most as
// written (an escape, and its exact bytes beside the readable form).
constexpr std::int64_t kLongestTrashedPathText = 6 * (4096 + 16 + 255);
constexpr std::int64_t kFactKeysBytes = 1024;

std::int64_t factsBoundOf(std::size_t planLineBytes) {
    return 6 * static_cast<std::int64_t>(planLineBytes) + kLongestTrashedPathText + kFactKeysBytes;
}

ReadRecord recordIn(ReadRecord::State state, const struct stat& facts = {}) {
    ReadRecord out;
    out.state = state;
    out.facts = facts;
    return out;
}

// The lines of one record, taken one at a time as they are read: the head, exactly its plan's count
// of plan lines, then facts. The file's size is known before: once the plan is read, a file larger
// than its plan's items can fill is refused before its facts are read.
class RecordParser {
public:
    RecordParser(const std::string& journalID, const struct stat& facts) : m_journalID(journalID), m_facts(facts) {}

    // False once the line is none a run writes there: the record is refused whole.
    bool take(std::string_view line) {
        ++m_lineNumber;
        m_bytes += static_cast<std::int64_t>(line.size()) + 1;
        if (line.size() > kMaximumRecordLine) {
            return false;
        }
        try {
            if (m_lineNumber == 1) {
                return takeHead(line) && (m_out.planned > 0 || planFits());
            }
            return m_out.plan.size() < static_cast<std::size_t>(m_out.planned) ? takePlanLine(line)
                                                                               : takeFactLine(line);
        } catch (const std::exception&) {
            return false;
        }
    }

    // The record as read, once every line is taken: refused unless its plan is whole.
    ReadRecord finish() && {
        // A last line cut short by the end of the run is no fact; a record without its whole plan is none.
        if (m_lineNumber == 0 || m_out.plan.size() != static_cast<std::size_t>(m_out.planned)) {
            return refused();
        }
        m_out.taken = m_out.entries.size() + m_skips;
        if (m_out.taken > static_cast<std::size_t>(m_out.planned)) {
            return refused();
        }
        m_out.state = ReadRecord::State::read;
        return std::move(m_out);
    }

    ReadRecord refused() const { return recordIn(ReadRecord::State::refused, m_facts); }

private:
    bool takeHead(std::string_view line) {
        const Json head = parseJson(line);
        m_out.planned = head.at("planned").get<std::int64_t>();
        m_out.copies = head.at("items").get<std::string>() == "copies";
        m_out.emptiesTrash = head.value("emptiesTrash", false);
        if (const auto files = head.find("files"); files != head.end()) {
            m_out.files = RecordedFolder{.device = files->at("device").get<std::int64_t>(),
                                         .inode = files->at("inode").get<std::int64_t>()};
        }
        if (head.at("record").get<std::string>() != m_journalID ||
            head.value("version", kRecordVersion) != kRecordVersion || m_out.planned < 0 ||
            m_out.planned > static_cast<std::int64_t>(JournalShape::kMaximumEntries)) {
            return false;
        }
        m_out.plan.reserve(static_cast<std::size_t>(m_out.planned));
        m_out.entries.reserve(static_cast<std::size_t>(m_out.planned));
        return true;
    }

    // The file holds no more than its head and plan and the most the plan's items' facts can take.
    bool planFits() const { return m_facts.st_size <= m_bytes + m_factsBound; }

    bool takePlanLine(std::string_view line) {
        RecordedPlanItem item;
        if (!lines::scanPlanLine(line, item)) {
            const Json json = parseJson(line);
            const auto plan = json.is_object() && json.size() == 1 ? json.find("plan") : json.end();
            if (plan == json.end()) {
                return false;
            }
            item = RecordedPlanItem{.id = plan->at("id").get<std::string>(),
                                    .path = journalpath::required(*plan, "path"),
                                    .device = plan->at("device").get<std::int64_t>(),
                                    .inode = plan->at("inode").get<std::int64_t>()};
        }
        if (item.id.empty() || item.path.empty() || (m_out.emptiesTrash && !liesInOneTrash(item))) {
            return false;
        }
        m_out.plan.push_back(std::move(item));
        m_factsBound += factsBoundOf(line.size());
        return m_out.plan.size() < static_cast<std::size_t>(m_out.planned) || planFits();
    }

    bool takeFactLine(std::string_view line) {
        if (line == skipLine().substr(0, skipLine().size() - 1)) {
            return takeSkip();
        }
        const std::size_t next = m_out.entries.size() + m_skips;
        CleanupJournalEntry entry;
        if (next < m_out.plan.size() && lines::scanEntryLine(line, m_out.plan[next], entry)) {
            m_out.entries.push_back(std::move(entry));
            m_out.heldAside.reset();
            return true;
        }
        const Json json = parseJson(line);
        if (!json.is_object() || json.size() != 1) {
            return false; // the head has several keys, every other line one
        }
        if (const auto found = json.find("entry"); found != json.end()) {
            return takeEntry(CleanupJournalEntry::fromJson(*found));
        }
        if (const auto found = json.find("heldAside"); found != json.end()) {
            // One item held aside at a time, each once: never more such lines than items.
            if (++m_heldAsideLines > static_cast<std::size_t>(m_out.planned)) {
                return false;
            }
            m_out.heldAside = HeldAsideItem::fromJson(*found);
            return namesNextItem(m_out.heldAside->id, m_out.heldAside->originalPath);
        }
        return json.contains("skip") && takeSkip();
    }

    // An emptying's items are those of one trash's files/, each under a single name there, all of
    // the one operation that empties it.
    bool liesInOneTrash(const RecordedPlanItem& item) {
        const std::string_view path = item.path;
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? "" : path.substr(slash + 1);
        const std::string_view files = path.substr(0, slash == std::string_view::npos ? 0 : slash);
        const std::size_t trashEnd = files.rfind('/');
        if (!path.starts_with('/') || !trash_names::isSingleName(name) || trashEnd == std::string_view::npos ||
            trashEnd == 0 || files.substr(trashEnd + 1) != trash_names::kFiles) {
            return false;
        }
        const std::string_view trash = files.substr(0, trashEnd);
        if (m_out.plan.empty()) {
            m_out.trashFolder = trash;
            return true;
        }
        return trash == m_out.trashFolder && item.id == m_out.plan.front().id;
    }

    bool takeEntry(CleanupJournalEntry entry) {
        if (!namesNextItem(entry.id, entry.originalPath)) {
            return false;
        }
        m_out.entries.push_back(std::move(entry));
        m_out.heldAside.reset();
        return true;
    }

    bool takeSkip() { return ++m_skips <= static_cast<std::size_t>(m_out.planned); }

    // A run writes its facts in the order of its plan: an entry or a held item names the next item
    // not yet taken up, by id and path. Anything else is no line of this record's own run.
    bool namesNextItem(const std::string& id, const std::string& path) const {
        const std::size_t next = m_out.entries.size() + m_skips;
        return next < m_out.plan.size() && m_out.plan[next].id == id && m_out.plan[next].path == path;
    }

    const std::string& m_journalID;
    const struct stat m_facts;
    ReadRecord m_out;
    std::size_t m_lineNumber = 0;
    std::size_t m_skips = 0;
    std::size_t m_heldAsideLines = 0;
    std::int64_t m_bytes = 0;      // of the lines taken, each with its line feed
    std::int64_t m_factsBound = 0; // the most the facts of the plan's items read so far can take
};

// Feeds the lines of `fd` to `parser`, a piece at a time (never the whole file in memory). Returns 0
// when every line was taken, -1 when one was refused, or the errno of a failed read.
int readLines(int fd, RecordParser& parser) {
    std::string pending;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? 0 : errno;
        }
        std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                pending.append(piece);
                if (pending.size() > kMaximumRecordLine) {
                    return -1;
                }
                break;
            }
            // A whole line in the piece is taken where it lies; only a line split across pieces is copied.
            const std::string_view line = pending.empty() ? piece.substr(0, end) : pending.append(piece.substr(0, end));
            piece.remove_prefix(end + 1);
            if (!parser.take(line)) {
                return -1;
            }
            pending.clear();
        }
    }
}

// A record that could not be opened: absent, refused (a link or anything but a regular file in its
// place, by what stands there), or unreadable (its rights, a failing device, a race).
ReadRecord unopened(int folderFD, const std::string& name, int error) {
    struct stat facts {};
    if (::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
        return recordIn(errno == ENOENT && error == ENOENT ? ReadRecord::State::absent : ReadRecord::State::unreadable);
    }
    return recordIn(S_ISREG(facts.st_mode) ? ReadRecord::State::unreadable : ReadRecord::State::refused, facts);
}

} // namespace

ReadRecord readRecord(int folderFD, const std::string& journalID) {
    const std::string name = journalID + kRecordSuffix;
    const UniqueFd file(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return unopened(folderFD, name, errno);
    }
    // Its size first: a file larger than any record, or than its own plan allows (once that is read),
    // is refused before the rest of it is read.
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) {
        return recordIn(ReadRecord::State::unreadable);
    }
    RecordParser parser(journalID, facts);
    if (!S_ISREG(facts.st_mode) || facts.st_size > kMaximumRecordBytes) {
        return parser.refused();
    }
    const int read = readLines(file.get(), parser);
    if (read > 0) {
        return recordIn(ReadRecord::State::unreadable);
    }
    return read < 0 ? parser.refused() : std::move(parser).finish();
}

} // namespace quorvane::cleanuprecord
