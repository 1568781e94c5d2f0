#include "engine/compare/file_integrity_probe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "engine/compare/path_status.h"
#include "engine/scan/node_rules.h"
#include "engine/support/file_reader.h"

namespace quorvane::FileIntegrityProbe {

namespace {

using Bytes = std::span<const std::uint8_t>;

struct Signature {
    std::array<std::string_view, 4> extensions; // lower case; unused slots empty
    Bytes header;                               // expected at offset 0; empty: no header test
    Bytes trailer;                              // expected near the end; empty: no trailer test
    std::int64_t trailerSearchWindow;           // bytes that may follow the trailer
};

constexpr std::uint8_t kJPEGHeader[] = {0xFF, 0xD8, 0xFF};
constexpr std::uint8_t kJPEGTrailer[] = {0xFF, 0xD9};
constexpr std::uint8_t kPNGHeader[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kPNGTrailer[] = {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
constexpr std::uint8_t kGIFHeader[] = {0x47, 0x49, 0x46, 0x38};
constexpr std::uint8_t kGIFTrailer[] = {0x3B};
constexpr std::uint8_t kPDFHeader[] = {0x25, 0x50, 0x44, 0x46};
constexpr std::uint8_t kPDFTrailer[] = {0x25, 0x25, 0x45, 0x4F, 0x46};
constexpr std::uint8_t kZIPHeader[] = {0x50, 0x4B};
constexpr std::uint8_t kZIPTrailer[] = {0x50, 0x4B, 0x05, 0x06};
constexpr std::uint8_t kGZHeader[] = {0x1F, 0x8B};
constexpr std::uint8_t kMP3Header[] = {0x49, 0x44, 0x33};

template <std::size_t N>
constexpr Bytes bytes(const std::uint8_t (&array)[N]) {
    return Bytes(array, N);
}

// The end-of-central-directory record may be followed by a comment of up to 65,535 bytes, and
// the record itself is 22 bytes long: 65,557 bytes may follow its signature.
constexpr std::array<Signature, 7> kSignatures{{
    {{"jpg", "jpeg"}, bytes(kJPEGHeader), bytes(kJPEGTrailer), 64},
    {{"png"}, bytes(kPNGHeader), bytes(kPNGTrailer), 16},
    {{"gif"}, bytes(kGIFHeader), bytes(kGIFTrailer), 8},
    {{"pdf"}, bytes(kPDFHeader), bytes(kPDFTrailer), 1024},
    {{"zip", "docx", "xlsx", "pptx"}, bytes(kZIPHeader), bytes(kZIPTrailer), 65557},
    {{"gz"}, bytes(kGZHeader), {}, 0},
    {{"mp3"}, bytes(kMP3Header), {}, 0},
}};

constexpr std::array<std::string_view, 4> kMediaExtensions{"mp4", "mov", "m4a", "m4v"};
constexpr std::uint8_t kMediaBrandTag[] = {0x66, 0x74, 0x79, 0x70}; // "ftyp" at offset 4
constexpr std::size_t kMediaHeaderBytes = 12;

const Signature* signatureFor(std::string_view extension) {
    if (extension.empty()) {
        return nullptr;
    }
    for (const Signature& signature : kSignatures) {
        if (std::find(signature.extensions.begin(), signature.extensions.end(), extension) !=
            signature.extensions.end()) {
            return &signature;
        }
    }
    return nullptr;
}

// Reads byte ranges of one file, opening it on the first read only: a file of an unlisted type is
// never opened. Each read answers the bytes read, or none (a count below 1, a failed open or read,
// or nothing at the end of the file); `notRegular` tells that what lies at the path now is no
// regular file.
class RangeReader {
public:
    explicit RangeReader(const std::string& path) : m_path(path) {}

    std::optional<std::vector<std::uint8_t>> read(std::int64_t offset, std::int64_t count) {
        if (count < 1) {
            return std::nullopt;
        }
        if (!m_opened) {
            m_opened = true;
            m_reader = RegularFileReader::open(m_path);
            // EINVAL: opened but no regular file; ELOOP: a link, which the reader never follows.
            m_notRegular = !m_reader && (errno == EINVAL || errno == ELOOP);
        }
        if (!m_reader) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count));
        const std::int64_t n = m_reader->readAt(buffer.data(), buffer.size(), std::max<std::int64_t>(offset, 0));
        if (n <= 0) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    bool notRegular() const { return m_notRegular; }

private:
    const std::string& m_path;
    std::optional<RegularFileReader> m_reader;
    bool m_opened = false;
    bool m_notRegular = false;
};

bool beginsWith(const std::vector<std::uint8_t>& data, Bytes prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Searched from the last possible start position towards the front.
bool containsFromEnd(const std::vector<std::uint8_t>& data, Bytes needle) {
    if (data.size() < needle.size()) {
        return false;
    }
    for (std::size_t start = data.size() - needle.size() + 1; start-- > 0;) {
        if (std::equal(needle.begin(), needle.end(), data.begin() + static_cast<std::ptrdiff_t>(start))) {
            return true;
        }
    }
    return false;
}

FileIntegrityVerdict probeRegular(const std::string& path, std::int64_t size) {
    const std::string extension = NativeFileScanner::lowercasedPathExtension(path);
    RangeReader reader(path);
    const auto verdict = [&reader](bool intact) {
        if (reader.notRegular()) {
            return FileIntegrityVerdict::unknown;
        }
        return intact ? FileIntegrityVerdict::intact : FileIntegrityVerdict::damaged;
    };

    if (std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end()) {
        const auto head = reader.read(0, kMediaHeaderBytes);
        return verdict(head && head->size() >= kMediaHeaderBytes &&
                       std::equal(std::begin(kMediaBrandTag), std::end(kMediaBrandTag), head->begin() + 4));
    }

    const Signature* signature = signatureFor(extension);
    if (signature == nullptr) {
        return FileIntegrityVerdict::unknown;
    }
    if (!signature->header.empty()) {
        const auto head = reader.read(0, static_cast<std::int64_t>(signature->header.size()));
        if (!head || !beginsWith(*head, signature->header)) {
            return verdict(false);
        }
    }
    if (signature->trailer.empty()) {
        return FileIntegrityVerdict::intact;
    }
    const std::int64_t tailLength =
        std::min(size, signature->trailerSearchWindow + static_cast<std::int64_t>(signature->trailer.size()));
    const auto tail = reader.read(size - tailLength, tailLength);
    return verdict(tail && containsFromEnd(*tail, signature->trailer));
}

} // namespace

FileIntegrityVerdict probe(const std::string& path) noexcept {
    try {
        struct stat st {};
        if (!statNoFollow(path, st)) {
            return FileIntegrityVerdict::damaged;
        }
        // Only regular files are checked: a folder or link has no signature of its own, and a FIFO
        // or device must never be waited on.
        if (!S_ISREG(st.st_mode)) {
            return FileIntegrityVerdict::unknown;
        }
        if (st.st_size <= 0) {
            return FileIntegrityVerdict::damaged;
        }
        return probeRegular(path, static_cast<std::int64_t>(st.st_size));
    } catch (...) {
        // Only an allocation can fail here: the bytes could not be read.
        return FileIntegrityVerdict::damaged;
    }
}

} // namespace quorvane::FileIntegrityProbe
