/*
 * Turns the request and event records into JSON and back, and supplies the std::hash
 * specialisations for those that can be compared. Enumerations travel as text taken from the
 * string tables at the top, through one toWire/fromWire pair for each enumeration. The record
 * hashes reuse toWire, so a changed table entry alters both the wire format and the hash values.
 * Decoding reads field by field and does not check that the fields of a record fit together.
 */
#include "engine/scan/helper_contract.h"
#include "engine/support/hash_combine.h"

#include <array>
#include <utility>

#include "engine/support/wire_enum.h"

namespace quorvane {

namespace {

// A string's position is its only link to an enumerator, so each table must follow the declaration
// order of its enum: startScan is the second command, and "start_scan" the second entry here.
constexpr std::array<std::string_view, 3> kCommands{"capabilities", "start_scan", "cancel_scan"};
constexpr std::array<std::string_view, 2> kModes{"full", "incremental"};
constexpr std::array<std::string_view, 3> kDetection{"none", "exact_candidates", "exact_full"};
constexpr std::array<std::string_view, 4> kKinds{"accepted", "progress", "result", "failure"};
constexpr std::array<std::string_view, 6> kPhases{"enumerate",           "metadata",  "hash_candidates",
                                                  "folder_fingerprints", "aggregate", "complete"};

// Values compare and hash as their fields in order, enumerations as their wire strings.
struct Hasher {
    std::size_t h = 0;
    void mix(std::size_t v) { hashCombine(h, v); }
    // A string literal would pick the bool overload instead, because pointer to bool is a built-in
    // conversion and string_view needs a constructor; pass a std::string or string_view.
    void add(std::string_view s) { mix(std::hash<std::string_view>{}(s)); }
    // Neither value is 0, the marker addOptional mixes for an absent field.
    void add(bool b) { mix(b ? 1 : 2); }
    // Integers must arrive as std::int64_t: a plain int converts equally well to bool,
    // std::int64_t and double, so the call would be ambiguous.
    void add(std::int64_t i) { mix(std::hash<std::int64_t>{}(i)); }
    void add(double d) { mix(std::hash<double>{}(d)); }
    template <class T>
    void addOptional(const std::optional<T>& o) {
        // The marker tells an absent value from a present one that hashes like nothing. A total of
        // 5 without a percentage mixes 1, the hash of 5, then 0.
        if (o) {
            mix(1);
            add(*o);
        } else {
            mix(0);
        }
    }
};

} // namespace

std::string_view toWire(HelperCommand v) { return wireName(kCommands, v); }
bool fromWire(std::string_view text, HelperCommand& out) { return wireCase(kCommands, text, out); }
std::string_view toWire(ScanMode v) { return wireName(kModes, v); }
bool fromWire(std::string_view text, ScanMode& out) { return wireCase(kModes, text, out); }
// This one table serves both duplicateDetection and folderEquivalence, so a new mode becomes valid
// for both fields.
std::string_view toWire(DuplicateDetectionMode v) { return wireName(kDetection, v); }
bool fromWire(std::string_view text, DuplicateDetectionMode& out) { return wireCase(kDetection, text, out); }
std::string_view toWire(HelperEventKind v) { return wireName(kKinds, v); }
bool fromWire(std::string_view text, HelperEventKind& out) { return wireCase(kKinds, text, out); }
std::string_view toWire(ScanPhase v) { return wireName(kPhases, v); }
bool fromWire(std::string_view text, ScanPhase& out) { return wireCase(kPhases, text, out); }

ScanRequestPayload ScanRequestPayload::fromJson(const Json& j) {
    // The values are matched to members by position. The two detection modes share a type, as do
    // the two flags, so swapping either pair would still compile and silently exchange their
    // meaning.
    return ScanRequestPayload{
        required<std::string>(j, "rootBookmarkID"),
        required<ScanMode>(j, "mode"),
        required<DuplicateDetectionMode>(j, "duplicateDetection"),
        required<DuplicateDetectionMode>(j, "folderEquivalence"),
        required<bool>(j, "includeHidden"),
        required<bool>(j, "crossMounts"),
    };
}

Json ScanRequestPayload::toJson() const {
    // The order of these calls does not reach the line that is sent, because encodeLine writes the
    // keys sorted.
    Json j = Json::object();
    put(j, "rootBookmarkID", rootBookmarkID);
    put(j, "mode", mode);
    put(j, "duplicateDetection", duplicateDetection);
    put(j, "folderEquivalence", folderEquivalence);
    put(j, "includeHidden", includeHidden);
    put(j, "crossMounts", crossMounts);
    return j;
}

// The command is not compared with the optional parts: a "start_scan" without a scan still
// decodes, so the receiver has to test scan and cancellationJobID before using them.
HelperRequest HelperRequest::fromJson(const Json& j) {
    return HelperRequest{
        required<std::string>(j, "protocolVersion"),   required<std::string>(j, "requestID"),
        required<HelperCommand>(j, "command"),         optional<ScanRequestPayload>(j, "scan"),
        optional<std::string>(j, "cancellationJobID"),
    };
}

Json HelperRequest::toJson() const {
    Json j = Json::object();
    put(j, "protocolVersion", protocolVersion);
    put(j, "requestID", requestID);
    put(j, "command", command);
    putOptional(j, "scan", scan);
    putOptional(j, "cancellationJobID", cancellationJobID);
    return j;
}

// The numbers are taken as they come: a negative count, or a completed value above totalEstimate,
// is not rejected here.
HelperProgress HelperProgress::fromJson(const Json& j) {
    return HelperProgress{
        required<ScanPhase>(j, "phase"),
        required<std::int64_t>(j, "completed"),
        optional<std::int64_t>(j, "totalEstimate"),
        optional<double>(j, "percentEstimate"),
    };
}

Json HelperProgress::toJson() const {
    Json j = Json::object();
    put(j, "phase", phase);
    put(j, "completed", completed);
    putOptional(j, "totalEstimate", totalEstimate);
    putOptional(j, "percentEstimate", percentEstimate);
    return j;
}

HelperErrorPayload HelperErrorPayload::fromJson(const Json& j) {
    return HelperErrorPayload{
        required<std::string>(j, "code"),
        required<std::string>(j, "message"),
        required<bool>(j, "retryable"),
    };
}

Json HelperErrorPayload::toJson() const {
    Json j = Json::object();
    put(j, "code", code);
    put(j, "message", message);
    put(j, "retryable", retryable);
    return j;
}

// As with requests, kind does not decide which of progress, snapshot and error are read; each is
// filled from its own key, whatever the kind.
HelperEvent HelperEvent::fromJson(const Json& j) {
    return HelperEvent{
        required<std::string>(j, "protocolVersion"), required<std::string>(j, "requestID"),
        optional<std::string>(j, "jobID"),           required<HelperEventKind>(j, "kind"),
        optional<HelperProgress>(j, "progress"),     optional<ScanSnapshot>(j, "snapshot"),
        optional<HelperErrorPayload>(j, "error"),
    };
}

Json HelperEvent::toJson() const {
    Json j = Json::object();
    put(j, "protocolVersion", protocolVersion);
    put(j, "requestID", requestID);
    putOptional(j, "jobID", jobID);
    put(j, "kind", kind);
    putOptional(j, "progress", progress);
    putOptional(j, "snapshot", snapshot);
    putOptional(j, "error", error);
    return j;
}

} // namespace quorvane

using quorvane::Hasher;

// Must stay in step with the defaulted operator==: equal records have to hash alike. Being
// noexcept, an exception from anything called here would end the process.
std::size_t std::hash<quorvane::ScanRequestPayload>::operator()(const quorvane::ScanRequestPayload& v) const noexcept {
    Hasher h;
    h.add(v.rootBookmarkID);
    h.add(quorvane::toWire(v.mode));
    h.add(quorvane::toWire(v.duplicateDetection));
    h.add(quorvane::toWire(v.folderEquivalence));
    h.add(v.includeHidden);
    h.add(v.crossMounts);
    return h.h;
}

std::size_t std::hash<quorvane::HelperRequest>::operator()(const quorvane::HelperRequest& v) const noexcept {
    Hasher h;
    h.add(v.protocolVersion);
    h.add(v.requestID);
    h.add(quorvane::toWire(v.command));
    // Written out because Hasher has no add for a nested record, which addOptional would need; the
    // 1 and 0 markers are the same as there, and the payload enters as one finished hash.
    if (v.scan) {
        h.mix(1);
        h.mix(std::hash<quorvane::ScanRequestPayload>{}(*v.scan));
    } else {
        h.mix(0);
    }
    h.addOptional(v.cancellationJobID);
    return h.h;
}

std::size_t std::hash<quorvane::HelperProgress>::operator()(const quorvane::HelperProgress& v) const noexcept {
    Hasher h;
    h.add(quorvane::toWire(v.phase));
    h.add(v.completed);
    h.addOptional(v.totalEstimate);
    // Estimates of 0.0 and -0.0 compare equal, and std::hash<double> gives them the same value, so
    // equality and hash still agree.
    h.addOptional(v.percentEstimate);
    return h.h;
}

std::size_t std::hash<quorvane::HelperErrorPayload>::operator()(const quorvane::HelperErrorPayload& v) const noexcept {
    Hasher h;
    // Code and message are hashed separately rather than joined, so "ab" with "c" and "a" with
    // "bc" feed different values in.
    h.add(v.code);
    h.add(v.message);
    h.add(v.retryable);
    return h.h;
}
