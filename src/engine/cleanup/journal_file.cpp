#include "engine/cleanup/journal_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "engine/cleanup/journal_shape.h"
#include "engine/platform/atomic_write.h"
#include "engine/support/unique_fd.h"

namespace quorvane::journalfile {

namespace {

// The file beside the journals that remembers those refused once, so each is named once.
constexpr const char* kRefusedJournalsName = "refused-journals";
constexpr std::int64_t kMaximumRefusedBytes = std::int64_t{1} << 20;

// A journal is read only up to this size: an entry takes some 200 to 300 bytes with ordinary paths,
// so a run of 100,000 operations stays well below it (the largest runs measured hold 10,000). A
// larger file is left alone and reported, so a planted one costs neither time nor memory at each
// start.
constexpr std::int64_t kMaximumJournalBytes = std::int64_t{64} << 20;
// A finished journal has "completedAt" near its start (keys are sorted, and the only keys before it
// are the action's id and the canonical path), so most finished ones are told by this much.
constexpr std::size_t kJournalHeadBytes = 16384;
// Read and checked a piece at a time: a file that fails its shape is dropped after the piece that
// shows it, not after all of it is in memory.
constexpr std::size_t kJournalReadStep = std::size_t{1} << 20;
// At the top level of a journal only: inside a text a line break is written "\n".
constexpr std::string_view kFinishedMark = "\n  \"completedAt\": ";
// How every journal the executor writes begins: the mark counts only in such a text.
constexpr std::string_view kJournalHead = "{\n  \"actionID\": \"";

bool deniedByRights(int error) { return error == EACCES || error == EPERM; }

// Appends from `fd` until `text` holds `limit` bytes or the file ends. Returns 0 or the errno.
int readUpTo(int fd, std::string& text, std::size_t limit) {
    char buffer[65536];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return 0;
}

// Feeds `piece` (what is read of the file so far) and then the rest of `fd` to `shape`, a piece at a
// time, counting the bytes in `read`. Returns 0 when every piece fed, the errno of a failed read, or
// -1 when the shape fails or the file grew past the bound.
int checkPieces(int fd, JournalShape& shape, std::string piece, std::size_t& read) {
    while (true) {
        if (!shape.feed(piece)) {
            return -1;
        }
        // One byte past the bound tells a file grown since fstat.
        if (read > static_cast<std::size_t>(kMaximumJournalBytes)) {
            return -1;
        }
        piece.clear();
        const std::size_t limit = std::min(kJournalReadStep, static_cast<std::size_t>(kMaximumJournalBytes) + 1 - read);
        if (const int error = readUpTo(fd, piece, limit); error != 0) {
            return error;
        }
        if (piece.empty()) {
            return 0;
        }
        read += piece.size();
    }
}

// What a read that failed with `error` makes of the file: closed by its rights, or unread this time.
JournalFile failedRead(JournalFile out, int error) {
    out.kind = deniedByRights(error) ? JournalFile::Kind::notPermitted : JournalFile::Kind::unreadable;
    out.text.clear();
    return out;
}

// The file read whole into `out.text` (it held `read` bytes when checked) and checked again as it
// now stands; a file changed between the reads is left for another time.
JournalFile readWhole(int fd, JournalFile out, std::size_t read, bool unfinished) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return failedRead(std::move(out), errno);
    }
    if (const int error = readUpTo(fd, out.text, static_cast<std::size_t>(kMaximumJournalBytes) + 1); error != 0) {
        return failedRead(std::move(out), error);
    }
    JournalShape again(out.facts.st_size);
    if (out.text.size() != read || !again.feed(out.text) || !again.passed() || again.isUnfinished() != unfinished) {
        out.kind = JournalFile::Kind::unreadable;
        out.text.clear();
        out.text.shrink_to_fit();
        return out;
    }
    out.kind = unfinished ? JournalFile::Kind::text : JournalFile::Kind::finished;
    return out;
}

} // namespace

JournalFile readJournalFile(int folderFD, const std::string& name, bool evenFinished) {
    JournalFile out;
    const UniqueFd file(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!file) {
        const int error = errno;
        // Only a regular file is a journal closed to us; a FIFO or folder with the same rights is none.
        if (deniedByRights(error) && ::fstatat(folderFD, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(facts.st_mode)) {
            out.kind = JournalFile::Kind::notPermitted;
        }
        return out;
    }
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return out;
    }
    out.facts = facts;
    if (const int error = readUpTo(file.get(), out.text, kJournalHeadBytes); error != 0) {
        return failedRead(std::move(out), error);
    }
    out.kind = JournalFile::Kind::refused;
    if (!evenFinished && out.text.starts_with(kJournalHead) && out.text.find(kFinishedMark) != std::string::npos) {
        out.kind = JournalFile::Kind::finished;
        out.text.clear();
        return out;
    }
    if (facts.st_size > kMaximumJournalBytes) {
        out.text.clear();
        return out;
    }
    // Checked a piece at a time and the pieces dropped: a file that fails costs one read of it up to
    // where it shows it, in memory no more than a piece. Only a journal left unfinished (or a finished
    // one asked for) is read again whole, for its document, and checked again as it then stands.
    JournalShape shape(facts.st_size);
    std::size_t read = out.text.size();
    if (const int error = checkPieces(file.get(), shape, std::move(out.text), read); error != 0) {
        return error > 0 ? failedRead(std::move(out), error) : std::move(out);
    }
    out.text.clear();
    // A text cut short is no journal either; a finished one needs no document unless asked for.
    if (!shape.passed() || (!shape.isUnfinished() && !evenFinished)) {
        out.kind = shape.passed() ? JournalFile::Kind::finished : JournalFile::Kind::refused;
        return out;
    }
    return readWhole(file.get(), std::move(out), read, shape.isUnfinished());
}

std::optional<std::string> readJournalHead(int folderFD, const std::string& name, std::size_t bytes) {
    const UniqueFd file(::openat(folderFD, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    std::string head;
    if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        readUpTo(file.get(), head, bytes) != 0) {
        return std::nullopt;
    }
    return head;
}

RefusedKey refusedKeyOf(const struct stat& facts) {
    return RefusedKey{.device = static_cast<std::uint64_t>(facts.st_dev),
                      .inode = static_cast<std::uint64_t>(facts.st_ino),
                      .size = static_cast<std::int64_t>(facts.st_size),
                      .modifiedNanoseconds =
                          static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec};
}

// The remembered keys: a small regular file of lines "device inode size mtime"; anything else counts
// as none remembered (every refused file is named again, which is the safe side).
std::vector<RefusedKey> readRefused(int folderFD) {
    std::vector<RefusedKey> out;
    const UniqueFd file(::openat(folderFD, kRefusedJournalsName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat facts {};
    if (!file || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > kMaximumRefusedBytes) {
        return out;
    }
    std::string text;
    if (readUpTo(file.get(), text, static_cast<std::size_t>(kMaximumRefusedBytes)) != 0) {
        return out;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        RefusedKey key;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long modified = 0;
        const std::string line = text.substr(at, end - at);
        if (std::sscanf(line.c_str(), "%llu %llu %lld %lld", &device, &inode, &size, &modified) == 4) {
            key = RefusedKey{.device = device, .inode = inode, .size = size, .modifiedNanoseconds = modified};
            out.push_back(key);
        }
        at = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

void writeRefused(int folderFD, const std::string& journalDirectory, const std::vector<RefusedKey>& keys,
                  const platform::FileOperationSeams& seams) {
    if (keys.empty()) {
        ::unlinkat(folderFD, kRefusedJournalsName, 0);
        return;
    }
    std::string text;
    for (const RefusedKey& key : keys) {
        text += std::to_string(key.device) + ' ' + std::to_string(key.inode) + ' ' + std::to_string(key.size) + ' ' +
                std::to_string(key.modifiedNanoseconds) + '\n';
    }
    try {
        platform::atomicWriteFileAt(folderFD, journalDirectory, kRefusedJournalsName, text, false, seams);
    } catch (const std::exception&) {
        // Unwritten: the files are named again next time, which loses nothing.
    }
}

} // namespace quorvane::journalfile
