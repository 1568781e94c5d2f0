/*
 * Reads memory figures from proc and cgroup files and decides when the system counts as short of
 * memory. The free functions parse text and return nullopt for what they can't use, and
 * cgroupFolders() supplies the folders for both the installed-memory limit and the pressure file.
 * SystemMemoryPressureSource picks its kind once in choose(): an armed trigger pushes events
 * through its notifier, while pressureAtStep() answers when the monitor asks. A trigger that
 * reports an error moves the source to sampling for the rest of its life.
 */
#include "app/services/memory_pressure_source.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "engine/support/unique_fd.h"

namespace quorvane::app {

namespace {

// The returned views point into `text`, which must outlive them. A final newline adds no empty
// last line, but blank lines in between are kept.
std::vector<std::string_view> memoryInfoLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos));
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return lines;
}

// Runs of spaces and tabs count as one separator, so padded columns give no empty fields. The
// views point into `line`.
std::vector<std::string_view> memoryInfoFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size()) break;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

std::optional<std::int64_t> memoryInfoInteger(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one non-negative number: "max", an empty text, "12x" and a value
    // beyond 64 bits all give nullopt.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The lowest numeric limit in `file` of `folder` and each ancestor down to `mount`.
std::optional<std::int64_t> lowestCgroupLimit(const MemoryInfoFiles& files, std::string folder,
                                              const std::string& mount, std::string_view file) {
    std::optional<std::int64_t> lowest;
    // Walks from the process's own folder up to the mount, since a limit on an ancestor binds its
    // children too. For "/sys/fs/cgroup/a/b" it reads b, then a, then the mount folder itself.
    for (;;) {
        // A folder without the file, or with "max" in it, sets no limit and the walk goes on.
        if (const auto text = readMemoryInfoFile(files.path(folder + "/" + std::string(file)))) {
            std::string_view value = *text;
            while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
            if (const auto limit = memoryInfoInteger(value); limit && *limit > 0) {
                lowest = lowest ? std::min(*lowest, *limit) : *limit;
            }
        }
        // Checked after the read, so the mount folder is included before the loop ends.
        if (folder.size() <= mount.size()) break;
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash < mount.size()) break;
        folder.resize(std::max(slash, mount.size()));
    }
    return lowest;
}

// A cgroup path below its hierarchy's mount: the mount's own root is taken off the path.
std::string cgroupFolderUnder(const std::string& mount, const std::string& mountRoot, const std::string& path) {
    std::string relative = path;
    // With mount "/sys/fs/cgroup", mount root "/outer" and path "/outer/app", the result is
    // "/sys/fs/cgroup/app".
    if (mountRoot != "/" && relative.starts_with(mountRoot)) relative = relative.substr(mountRoot.size());
    if (relative.empty() || relative == "/") return mount;
    if (relative.front() != '/') relative.insert(relative.begin(), '/');
    return mount + relative;
}

bool memoryInfoHasToken(std::string_view list, std::string_view token) {
    std::size_t pos = 0;
    while (pos <= list.size()) {
        // find() gives npos after the last comma; min() turns that into the list's end, and pos =
        // end + 1 then ends the loop.
        const std::size_t end = std::min(list.find(',', pos), list.size());
        // Compares whole entries, so "memory" is found in "rw,memory" but not in "rw,memory2".
        if (list.substr(pos, end - pos) == token) return true;
        pos = end + 1;
    }
    return false;
}

} // namespace

std::string MemoryInfoFiles::path(std::string_view absolute) const {
    if (root.empty() || root == "/") return std::string(absolute);
    std::string joined = root;
    // `absolute` brings its own leading slash, so a root of "/fake/" must lose its last one to
    // avoid a double slash.
    if (joined.back() == '/') joined.pop_back();
    joined += absolute;
    return joined;
}

std::optional<std::string> readMemoryInfoFile(const std::string& path, int* error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    // The files are small; a runaway one is cut off.
    while (text.size() < 65536) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any data came; it is simply tried again.
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return std::nullopt;
        }
        if (got == 0) break;
        // The size is checked before each read, so the text can pass 65536 bytes by less than one
        // buffer.
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

std::optional<std::int64_t> meminfoBytes(std::string_view meminfo, std::string_view key) {
    for (const std::string_view line : memoryInfoLines(meminfo)) {
        // The colon must follow the key directly, so "Swap" does not pick up the "SwapTotal:"
        // line.
        if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != ':') continue;
        const auto fields = memoryInfoFields(line.substr(key.size() + 1));
        if (fields.empty()) return std::nullopt;
        const auto value = memoryInfoInteger(fields[0]);
        if (!value) return std::nullopt;
        const bool kilobytes = fields.size() > 1 && fields[1] == "kB";
        // Tested before multiplying, because signed overflow is undefined. "16384 kB" passes and
        // becomes 16777216 bytes.
        if (kilobytes && *value > INT64_MAX / 1024) return std::nullopt;
        return kilobytes ? *value * 1024 : *value;
    }
    return std::nullopt;
}

std::optional<double> someAvg10(std::string_view pressure) {
    for (const std::string_view line : memoryInfoLines(pressure)) {
        const auto fields = memoryInfoFields(line);
        // The "full" line carries an avg10 too, so the line's first word has to be checked.
        if (fields.empty() || fields[0] != "some") continue;
        for (const std::string_view field : fields) {
            if (!field.starts_with("avg10=")) continue;
            // Skips the six characters of "avg10=". From "some avg10=1.50 avg60=0.80" the result
            // is 1.5.
            const std::string_view number = field.substr(6);
            double value = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

CgroupFolders cgroupFolders(const MemoryInfoFiles& files) {
    CgroupFolders folders;
    // These defaults stand when mountinfo can't be read or lists no cgroup2 mount.
    folders.unifiedMount = "/sys/fs/cgroup";
    std::string unifiedRoot = "/";
    std::optional<std::string> v1Mount;
    std::string v1Root = "/";
    if (const auto mountinfo = readMemoryInfoFile(files.path("/proc/self/mountinfo"))) {
        bool unifiedFound = false;
        for (const std::string_view line : memoryInfoLines(*mountinfo)) {
            const auto fields = memoryInfoFields(line);
            // A mountinfo line has a varying number of optional fields before its "-", so the type
            // and super options are counted from the dash, while root and mount point sit at fixed
            // places 3 and 4.
            const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
            // At least the type and the mount source must follow the dash; super options may be
            // absent and then read as empty.
            if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) continue;
            const std::string_view type = *(dash + 1);
            const std::string_view superOptions = dash + 3 < fields.end() ? *(dash + 3) : std::string_view();
            // The first cgroup2 mount wins; later ones, such as bind mounts of a subtree, are
            // passed over.
            if (type == "cgroup2" && !unifiedFound) {
                unifiedFound = true;
                folders.unifiedMount = std::string(fields[4]);
                unifiedRoot = std::string(fields[3]);
            } else if (type == "cgroup" && !v1Mount && memoryInfoHasToken(superOptions, "memory")) {
                // A v1 hierarchy names its controllers in the super options, which is how the
                // memory one is told from the others.
                v1Mount = std::string(fields[4]);
                v1Root = std::string(fields[3]);
            }
        }
    }
    const auto cgroup = readMemoryInfoFile(files.path("/proc/self/cgroup"));
    // Both folders stay unset here, so callers apply no cgroup limit and look at no cgroup
    // pressure file.
    if (!cgroup) return folders;
    for (const std::string_view line : memoryInfoLines(*cgroup)) {
        // Lines have the form id:controllers:path. Just the first two colons split, so a path that
        // contains a colon stays whole.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(line.substr(second + 1));
        if (path.empty() || path.front() != '/') continue;
        // The v2 entry has id 0 and no controllers: "0::/app" gives "/sys/fs/cgroup/app" with the
        // default mount.
        if (id == "0" && controllers.empty()) {
            folders.unified = cgroupFolderUnder(folders.unifiedMount, unifiedRoot, path);
        } else if (v1Mount && memoryInfoHasToken(controllers, "memory")) {
            folders.memoryV1 = cgroupFolderUnder(*v1Mount, v1Root, path);
            folders.memoryV1Mount = *v1Mount;
        }
    }
    return folders;
}

std::int64_t installedMemoryBytes(const MemoryInfoFiles& files) {
    std::int64_t installed = 0;
    if (const auto meminfo = readMemoryInfoFile(files.path("/proc/meminfo"))) {
        installed = meminfoBytes(*meminfo, "MemTotal").value_or(0);
    }
    if (installed <= 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // When sysconf gives nothing usable either, 1 GiB is assumed, so the result is positive
        // before the limits are applied.
        installed = pages > 0 && pageSize > 0 ? std::int64_t(pages) * std::int64_t(pageSize) : std::int64_t(1) << 30;
    }
    const CgroupFolders folders = cgroupFolders(files);
    if (folders.unified) {
        const auto limit = lowestCgroupLimit(files, *folders.unified, folders.unifiedMount, "memory.max");
        // A limit can lower the figure but not raise it: 16 GiB with a 4 GiB limit becomes 4 GiB,
        // while a limit above MemTotal changes nothing.
        installed = std::min(installed, limit.value_or(installed));
    }
    if (folders.memoryV1) {
        const auto limit = lowestCgroupLimit(files, *folders.memoryV1, folders.memoryV1Mount, "memory.limit_in_bytes");
        installed = std::min(installed, limit.value_or(installed));
    }
    return installed;
}

std::int64_t installedMemoryBytes() {
    // The static is set on the first call, so a cgroup limit changed later is not seen by this
    // process.
    static const std::int64_t installed = installedMemoryBytes(MemoryInfoFiles{});
    return installed;
}

int PsiTriggerOpener::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

int PsiTriggerOpener::writeTrigger(int fd, std::string_view trigger) {
    // A string_view need not end in NUL; the copy makes sure that the extra byte written below is
    // one.
    const std::string bytes(trigger);
    const ssize_t written = ::write(fd, bytes.c_str(), bytes.size() + 1);
    if (written < 0) return -errno;
    // A short write leaves errno unset, so it is reported as EIO; a partly written trigger must
    // not pass as armed.
    return static_cast<std::size_t>(written) == bytes.size() + 1 ? 0 : -EIO;
}

SystemMemoryPressureSource::SystemMemoryPressureSource(MemoryInfoFiles files, std::int64_t installedBytes,
                                                       std::shared_ptr<PsiTriggerOpener> opener, QObject* parent)
    : MemoryPressureSource(parent), m_files(std::move(files)), m_installedBytes(installedBytes),
      m_opener(opener ? std::move(opener) : std::make_shared<PsiTriggerOpener>()) {
    // Runs in the body because it needs m_files and m_opener already in place.
    choose();
}

SystemMemoryPressureSource::~SystemMemoryPressureSource() { dropTrigger(); }

void SystemMemoryPressureSource::choose() {
    std::vector<std::string> candidates;
    if (const auto folders = cgroupFolders(m_files); folders.unified) {
        // Comes before the system-wide file, so pressure within the process's own group is
        // preferred.
        candidates.push_back(*folders.unified + "/memory.pressure");
    }
    candidates.emplace_back("/proc/pressure/memory");
    std::vector<std::string> readable;
    for (const std::string& candidate : candidates) {
        const auto text = readMemoryInfoFile(m_files.path(candidate));
        // A file may exist and still fail to read or lack a "some" line; such a file serves
        // neither the trigger nor sampling.
        if (text && someAvg10(*text)) readable.push_back(candidate);
    }
    // Each readable file gets a try at a trigger before sampling is considered, so a trigger on
    // the system-wide file wins over sampling the cgroup's.
    for (const std::string& file : readable) {
        const int fd = m_opener->open(m_files.path(file));
        if (fd < 0) continue;
        if (m_opener->writeTrigger(fd, MemoryPressureConstants::kTrigger) != 0) {
            ::close(fd);
            continue;
        }
        // From here the object owns the descriptor and dropTrigger() closes it; until now a
        // failure had to close it locally.
        m_fd = fd;
        m_kind = Kind::trigger;
        m_pressureFile = file;
        // The kernel signals a trigger as POLLPRI, which Qt delivers through the Exception type
        // rather than Read.
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Exception, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemMemoryPressureSource::onTriggerActivated);
        return;
    }
    if (!readable.empty()) {
        m_kind = Kind::sampling;
        m_pressureFile = readable.front();
        return;
    }
    // With no pressure file left, pressureAtStep() rests on MemAvailable alone.
    m_kind = Kind::memAvailable;
}

void SystemMemoryPressureSource::onTriggerActivated() {
    if (m_fd < 0) return;
    // The notifier doesn't say whether POLLPRI or POLLERR woke it, so poll() is asked again, with
    // a zero timeout to keep the main thread from waiting.
    pollfd entry{m_fd, POLLPRI, 0};
    if (::poll(&entry, 1, 0) <= 0) return;
    // Errors are tested first, because POLLERR can arrive together with POLLPRI and the descriptor
    // is then of no more use.
    if (entry.revents & (POLLERR | POLLNVAL)) {
        handleTriggerActivity(true);
    } else if (entry.revents & POLLPRI) {
        handleTriggerActivity(false);
    }
}

void SystemMemoryPressureSource::handleTriggerActivity(bool error) {
    if (m_kind != Kind::trigger) return;
    if (error) {
        // The cgroup went away: its file is sampled from now on (a failed read is no event).
        dropTrigger();
        // m_pressureFile is kept, so the next pressureAtStep() reads the file the trigger was
        // armed on.
        m_kind = Kind::sampling;
        return;
    }
    emit pressureReported();
}

void SystemMemoryPressureSource::dropTrigger() {
    // The notifier goes before the descriptor is closed, or it would watch a number the system may
    // hand to another file. Both members are reset, so a second call does nothing.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool SystemMemoryPressureSource::pressureAtStep() {
    bool event = false;
    // An armed trigger reports by itself, so its file is not read here and one stall is not judged
    // by two rules.
    if (m_kind == Kind::sampling) {
        if (const auto text = readMemoryInfoFile(m_files.path(m_pressureFile))) {
            const auto average = someAvg10(*text);
            event = average && *average >= MemoryPressureConstants::kSampledAvg10Event;
        }
    }
    if (const auto meminfo = readMemoryInfoFile(m_files.path("/proc/meminfo"))) {
        const auto available = meminfoBytes(*meminfo, "MemAvailable");
        // The share is taken in two parts so that multiplying by the percentage can't overflow.
        // For 1050 bytes it is 10 * 5 + 50 * 5 / 100 = 52, and 51 available bytes count as an
        // event while 52 do not.
        if (available && m_installedBytes > 0 &&
            *available < m_installedBytes / 100 * MemoryPressureConstants::kMemAvailablePercent +
                             m_installedBytes % 100 * MemoryPressureConstants::kMemAvailablePercent / 100) {
            event = true;
        }
    }
    return event;
}

const char* memoryPressureSourceKindName(SystemMemoryPressureSource::Kind kind) noexcept {
    switch (kind) {
    case SystemMemoryPressureSource::Kind::trigger:
        return "trigger";
    case SystemMemoryPressureSource::Kind::sampling:
        return "sampling";
    case SystemMemoryPressureSource::Kind::memAvailable:
        return "memAvailable";
    }
    // Reached just for a value outside the enum, which a cast could produce.
    return "memAvailable";
}

} // namespace quorvane::app
