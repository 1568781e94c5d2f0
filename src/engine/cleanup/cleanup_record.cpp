#include "engine/cleanup/cleanup_record.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/cleanup/journal_encoding.h"
#include "engine/cleanup/journal_path.h"
#include "engine/cleanup/journal_shape.h"
#include "engine/support/json.h"
#include "engine/support/platform_error.h"

namespace quorvane::cleanuprecord {

namespace {

// A record is made durable at its start and then at most this often.
constexpr double kRecordSyncSeconds = 1.0;
// A record is read only up to this size: a plan of 500,000 items with long paths stays below it.
constexpr std::int64_t kMaximumRecordBytes = std::int64_t{1} << 30;
// No line a run writes is longer: an entry names at most two paths and an error text.
constexpr std::size_t kMaximumRecordLine = std::size_t{256} << 10;

} // namespace

std::string encodeHead(const std::string& journalID, const RecordHead& head,
                       const std::vector<RecordedPlanItem>& plan) {
    Json first = Json::object();
    first["record"] = journalID;
    first["version"] = kRecordVersion;
    first["planned"] = static_cast<std::int64_t>(plan.size());
    first["items"] = head.copies ? "copies" : "elements";
    first["emptiesTrash"] = head.emptiesTrash;
    if (head.files) {
        first["files"] = Json{{"device", head.files->device}, {"inode", head.files->inode}};
    }
    std::string text = dumpCompact(first) + "\n";
    for (const RecordedPlanItem& item : plan) {
        Json line = Json::object();
        Json planned = Json::object();
        planned["id"] = item.id;
        journalpath::put(planned, "path", item.path);
        planned["device"] = item.device;
        planned["inode"] = item.inode;
        line["plan"] = std::move(planned);
        text += dumpCompact(line);
        text += '\n';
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

std::string RecordWriter::path() const { return m_folder + "/" + m_name; }

void RecordWriter::begin(const RecordHead& head, const std::vector<RecordedPlanItem>& plan) {
    m_file = UniqueFd(
        ::openat(m_folderFD, m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_file) {
        throw PlatformError("write", path(), errno);
    }
    try {
        write(encodeHead(m_journalID, head, plan));
        if (platform::syncFile(m_file.get(), false, m_seams) != 0 ||
            platform::syncFile(m_folderFD, false, m_seams) != 0) {
            throw PlatformError("write", path(), errno);
        }
    } catch (const std::exception&) {
        discard();
        throw;
    }
    m_lastSync = std::chrono::steady_clock::now();
}

void RecordWriter::append(std::string_view line, bool durableNow) {
    write(line);
    const auto now = std::chrono::steady_clock::now();
    if (durableNow || std::chrono::duration<double>(now - m_lastSync).count() >= kRecordSyncSeconds) {
        if (platform::syncFile(m_file.get(), true, m_seams) != 0) {
            throw PlatformError("write", path(), errno);
        }
        m_lastSync = now;
    }
}

void RecordWriter::remove() {
    if (m_file) {
        m_file = UniqueFd();
        ::unlinkat(m_folderFD, m_name.c_str(), 0);
    }
}

void RecordWriter::discard() {
    m_file = UniqueFd();
    ::unlinkat(m_folderFD, m_name.c_str(), 0);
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

ReadRecord refusedRecord() {
    ReadRecord out;
    out.state = ReadRecord::State::refused;
    return out;
}

// The lines of one record, taken one at a time as they are read.
class RecordParser {
public:
    explicit RecordParser(const std::string& journalID) : m_journalID(journalID) {}

    // False once the line is none a run writes there: the record is refused whole.
    bool take(std::string_view line) {
        ++m_lineNumber;
        if (line.size() > kMaximumRecordLine) {
            return false;
        }
        try {
            return m_lineNumber == 1 ? takeHead(line) : takeFact(parseJson(line));
        } catch (const std::exception&) {
            return false;
        }
    }

    // The record as read, once every line is taken: refused unless its plan is whole.
    ReadRecord finish() && {
        // A last line cut short by the end of the run is no fact; a record without its whole plan is none.
        if (m_lineNumber == 0 || m_out.plan.size() != static_cast<std::size_t>(m_out.planned)) {
            return std::move(m_out);
        }
        m_out.taken = m_out.entries.size() + m_skips;
        if (m_out.taken > static_cast<std::size_t>(m_out.planned)) {
            return std::move(m_out);
        }
        m_out.state = ReadRecord::State::read;
        return std::move(m_out);
    }

    ReadRecord refused() && { return std::move(m_out); }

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
        return head.at("record").get<std::string>() == m_journalID &&
               head.value("version", kRecordVersion) == kRecordVersion && m_out.planned >= 0 &&
               m_out.planned <= static_cast<std::int64_t>(JournalShape::kMaximumEntries);
    }

    bool takePlanItem(const Json& plan) {
        if (m_out.plan.size() >= static_cast<std::size_t>(m_out.planned) || m_lineNumber != m_out.plan.size() + 2) {
            return false;
        }
        RecordedPlanItem item{.id = plan.at("id").get<std::string>(),
                              .path = journalpath::required(plan, "path"),
                              .device = plan.at("device").get<std::int64_t>(),
                              .inode = plan.at("inode").get<std::int64_t>()};
        if (item.id.empty() || item.path.empty()) {
            return false;
        }
        m_out.plan.push_back(std::move(item));
        return true;
    }

    bool takeFact(const Json& json) {
        if (!json.is_object() || json.size() != 1) {
            return false; // the head has several keys, every other line one
        }
        if (const auto plan = json.find("plan"); plan != json.end()) {
            return takePlanItem(*plan);
        }
        if (m_out.plan.size() != static_cast<std::size_t>(m_out.planned)) {
            return false;
        }
        if (const auto entry = json.find("entry"); entry != json.end()) {
            CleanupJournalEntry value = CleanupJournalEntry::fromJson(*entry);
            if (!namesNextItem(value.id, value.originalPath)) {
                return false;
            }
            m_out.entries.push_back(std::move(value));
            m_out.heldAside.reset();
            return true;
        }
        if (json.contains("heldAside")) {
            m_out.heldAside = HeldAsideItem::fromJson(json.at("heldAside"));
            return namesNextItem(m_out.heldAside->id, m_out.heldAside->originalPath);
        }
        if (json.contains("skip")) {
            ++m_skips;
            return m_skips <= static_cast<std::size_t>(m_out.planned);
        }
        return false;
    }

    // A run writes its facts in the order of its plan: an entry or a held item names the next item
    // not yet taken up, by id and path. Anything else is no line of this record's own run.
    bool namesNextItem(const std::string& id, const std::string& path) const {
        const std::size_t next = m_out.entries.size() + m_skips;
        return next < m_out.plan.size() && m_out.plan[next].id == id && m_out.plan[next].path == path;
    }

    const std::string& m_journalID;
    ReadRecord m_out = refusedRecord();
    std::size_t m_lineNumber = 0;
    std::size_t m_skips = 0;
};

// Feeds the lines of `fd` to `parser`; false when a read fails or a line is refused.
bool readLines(int fd, RecordParser& parser) {
    std::string pending;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        while (!piece.empty()) {
            const std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                pending.append(piece);
                if (pending.size() > kMaximumRecordLine) {
                    return false;
                }
                break;
            }
            pending.append(piece.substr(0, end));
            piece.remove_prefix(end + 1);
            if (!parser.take(pending)) {
                return false;
            }
            pending.clear();
        }
    }
}

} // namespace

ReadRecord readRecord(int folderFD, const std::string& journalID) {
    const std::string name = journalID + kRecordSuffix;
    const UniqueFd file(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        struct stat facts {};
        const bool absent = errno == ENOENT && ::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0;
        ReadRecord out;
        out.state = absent ? ReadRecord::State::absent : ReadRecord::State::refused;
        return out;
    }
    RecordParser parser(journalID);
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > kMaximumRecordBytes ||
        !readLines(file.get(), parser)) {
        return std::move(parser).refused();
    }
    return std::move(parser).finish();
}

} // namespace quorvane::cleanuprecord
