#pragma once

// The JSON Lines contract of a separate scan process: requests from a client, events back.
// Nothing in either program speaks it; it stands by itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"

namespace quorvane {

namespace HelperContract {
inline constexpr std::string_view protocolVersion = "1.0.0";
} // namespace HelperContract

enum class HelperCommand { capabilities, startScan, cancelScan };
enum class ScanMode { full, incremental };
enum class DuplicateDetectionMode { none, exactCandidates, exactFull };
enum class HelperEventKind { accepted, progress, result, failure };
enum class ScanPhase { enumerate, metadata, hashCandidates, folderFingerprints, aggregate, complete };

std::string_view toWire(HelperCommand v);
bool fromWire(std::string_view text, HelperCommand& out);
std::string_view toWire(ScanMode v);
bool fromWire(std::string_view text, ScanMode& out);
std::string_view toWire(DuplicateDetectionMode v);
bool fromWire(std::string_view text, DuplicateDetectionMode& out);
std::string_view toWire(HelperEventKind v);
bool fromWire(std::string_view text, HelperEventKind& out);
std::string_view toWire(ScanPhase v);
bool fromWire(std::string_view text, ScanPhase& out);

struct ScanRequestPayload {
    std::string rootBookmarkID;
    ScanMode mode;
    DuplicateDetectionMode duplicateDetection;
    DuplicateDetectionMode folderEquivalence;
    bool includeHidden;
    bool crossMounts;

    bool operator==(const ScanRequestPayload&) const = default;
    static ScanRequestPayload fromJson(const Json& j);
    Json toJson() const;
};

struct HelperRequest {
    std::string protocolVersion;
    std::string requestID;
    HelperCommand command;
    std::optional<ScanRequestPayload> scan;
    std::optional<std::string> cancellationJobID;

    bool operator==(const HelperRequest&) const = default;
    static HelperRequest fromJson(const Json& j);
    Json toJson() const;
};

struct HelperProgress {
    ScanPhase phase;
    std::int64_t completed;
    std::optional<std::int64_t> totalEstimate;
    std::optional<double> percentEstimate;

    bool operator==(const HelperProgress&) const = default;
    static HelperProgress fromJson(const Json& j);
    Json toJson() const;
};

struct HelperErrorPayload {
    std::string code;
    std::string message;
    bool retryable;

    bool operator==(const HelperErrorPayload&) const = default;
    static HelperErrorPayload fromJson(const Json& j);
    Json toJson() const;
};

// No equality or hashing: it may carry a whole snapshot.
struct HelperEvent {
    std::string protocolVersion;
    std::string requestID;
    std::optional<std::string> jobID;
    HelperEventKind kind;
    std::optional<HelperProgress> progress;
    std::optional<ScanSnapshot> snapshot;
    std::optional<HelperErrorPayload> error;

    static HelperEvent fromJson(const Json& j);
    Json toJson() const;
};

namespace HelperJSONCodec {

// Compact JSON with sorted keys and "/" unescaped, followed by one line feed. Throws JsonError (and
// yields nothing) when the value has no JSON form, e.g. a non-finite percentage.
template <class T>
std::string encodeLine(const T& value) {
    std::string line = dumpCompact(encodeJson(value));
    line.push_back('\n');
    return line;
}

// One line, with or without its terminator (LF or CR LF). Throws JsonError when it is not one
// JSON object of the requested record.
template <class T>
T decodeLine(std::string_view bytes) {
    const Json j = parseJson(bytes);
    return decodeJson<T>(j);
}

} // namespace HelperJSONCodec

} // namespace quorvane

template <>
struct std::hash<quorvane::ScanRequestPayload> {
    std::size_t operator()(const quorvane::ScanRequestPayload& v) const noexcept;
};
template <>
struct std::hash<quorvane::HelperRequest> {
    std::size_t operator()(const quorvane::HelperRequest& v) const noexcept;
};
template <>
struct std::hash<quorvane::HelperProgress> {
    std::size_t operator()(const quorvane::HelperProgress& v) const noexcept;
};
template <>
struct std::hash<quorvane::HelperErrorPayload> {
    std::size_t operator()(const quorvane::HelperErrorPayload& v) const noexcept;
};
