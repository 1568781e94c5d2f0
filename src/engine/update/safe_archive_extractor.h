#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// Unpacks a release archive (ZIP only) without trusting it. Every entry is checked before anything
// of it is written: a relative path of at most maximumPathBytes with no "." or ".." component;
// a regular file, a folder or a symbolic link whose target is relative and stays lexically inside
// the archive; no hard links, devices or FIFOs, no setuid, setgid or sticky bits. Modes become 0755
// (folders, files with an execute bit) or 0644; owners, ACLs and extended attributes are not
// restored. libarchive's secure-extraction checks stay on as a second fence, every file and folder
// is fsynced before extract() returns. Any refusal or failure removes the target folder and throws
// UpdateError::unpackFailed().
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
