#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/platform/file_operation_seams.h"

// How settling reads a file named like a journal, and the files it refused once.
namespace quorvane::journalfile {

// What reading a file named like a journal gave.
struct JournalFile {
    enum class Kind {
        text,         // the whole file, a journal of a run left unfinished, to be parsed
        finished,     // a finished journal: nothing to settle
        notAJournal,  // not a regular file (a link, a FIFO, a folder): left as it is
        refused,      // a regular file too large or no journal (JournalShape): left as it is, and said
                      // so; the same each time while it stays as it is
        unreadable,   // a regular file a read failed on (a failing device) or that changed while read:
                      // left as it is this time, and said so
        notPermitted, // a regular file its rights close to us: left as it is, and said so
    };
    Kind kind = Kind::notAJournal;
    std::string text;     // of a journal left unfinished, or of a finished one read whole
    struct stat facts {}; // of the regular file read
};

// `name` in the journal folder, opened without following a link and without waiting for a writer (a
// FIFO), and read only when it is a regular file of at most 64 MiB whose text, as far as it is read,
// has a journal's shape (JournalShape). A finished journal's text is read only when `evenFinished`
// (its record to be folded in), else told by its head where it can be.
JournalFile readJournalFile(int folderFD, const std::string& name, bool evenFinished = false);

// The first `bytes` of `name` in the journal folder, when it is a regular file opened as
// readJournalFile opens it; none for anything else or a failed read. Enough to tell a journal's head
// keys before reading it whole.
std::optional<std::string> readJournalHead(int folderFD, const std::string& name, std::size_t bytes);

// The files settling refused before and has named once, by device, inode, size and modification
// time: while a file stays as it was, it is not named again.
struct RefusedKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const RefusedKey&) const = default;
    auto operator<=>(const RefusedKey&) const = default;
};

RefusedKey refusedKeyOf(const struct stat& facts);

// The remembered keys, sorted: a small regular file of lines "device inode size mtime"; anything else
// counts as none remembered (every refused file is named again, which is the safe side).
std::vector<RefusedKey> readRefused(int folderFD);
void writeRefused(int folderFD, const std::string& journalDirectory, const std::vector<RefusedKey>& keys,
                  const platform::FileOperationSeams& seams);

} // namespace quorvane::journalfile
