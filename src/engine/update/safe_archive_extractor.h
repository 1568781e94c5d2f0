#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// Unpacks a release archive (ZIP only) without trusting it. libarchive only reads; every entry is
// checked and then written by this class itself, relative to folder descriptors opened without
// following links:
// - a relative path of at most maximumPathBytes with no empty, "." or ".." component, named once
//   in the archive (a file, folder or link of a path already named is a refusal, whatever the types);
// - a regular file, a folder or a symbolic link; no hard links, devices or FIFOs, no setuid, setgid
//   or sticky bits;
// - a link's target relative, not empty and without a ".." component, so no chain of links can
//   lead out of the target folder; nothing is ever written through a link;
// - modes by type alone: 0755 for folders (also those made for an entry's parents) and for files
//   with any execute bit, 0644 for other files, links untouched; owners, times, ACLs and extended
//   attributes are not restored;
// - names are read as UTF-8 whatever the process's locale.
// Every file and folder is fsynced before extract() returns. Any refusal or failure removes the
// target folder and throws UpdateError::unpackFailed().
class SafeArchiveExtractor {
public:
    struct Limits {
        std::int64_t maximumEntries = 100'000;
        std::int64_t maximumBytes = std::int64_t{2} * 1024 * 1024 * 1024;
        std::size_t maximumPathBytes = 4096;
    };

    SafeArchiveExtractor() = default;
    explicit SafeArchiveExtractor(Limits limits) : m_limits(limits) {}

    // `targetFolder` must not exist yet; its parent must. It is created with mode 0755.
    void extract(const std::string& archivePath, const std::string& targetFolder) const;

private:
    Limits m_limits{};
};

} // namespace quorvane
