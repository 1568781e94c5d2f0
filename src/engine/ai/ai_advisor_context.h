#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/scan_snapshot.h"
#include "engine/support/json.h"

namespace quorvane {

// One of the largest nodes of a scan, as the advisor shows it to a provider.
struct AIAdvisorFact {
    std::string name{};
    std::string kind{};
    std::string category{};
    std::int64_t allocatedBytes = 0;
    std::int64_t duplicateBytes = 0;
    std::string risk{};
    std::optional<std::string> pathHint{};

    static AIAdvisorFact fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const AIAdvisorFact&) const = default;
};

// One suggested action of a scan.
struct AIAdvisorActionFact {
    std::string title{};
    std::string method{};
    std::string risk{};
    std::int64_t expectedBytes = 0;
    std::string savingsBasis{};
    std::int64_t affectedItems = 0;

    static AIAdvisorActionFact fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const AIAdvisorActionFact&) const = default;
};

// All of a scan that the advisor sends to a provider: totals, key figures, the largest nodes and
// the first suggested actions; paths only with the user's opt-in.
struct AIAdvisorContext {
    static constexpr std::string_view schemaName = "storage-advisor-context-v1";
    static constexpr std::string_view privacyNoteWithoutPaths =
        "Path hints, full file trees and file contents are omitted.";
    static constexpr std::string_view privacyNoteWithPaths =
        "User explicitly enabled path hints. Full file trees and file contents are still omitted.";

    std::string schema{};
    std::string scope{};
    std::int64_t scannedAllocatedBytes = 0;
    std::int64_t freeImmediateBytes = 0;
    std::int64_t totalFileCount = 0;
    std::map<std::string, double> kpis{};
    std::vector<AIAdvisorFact> largestFindings{};
    std::vector<AIAdvisorActionFact> deterministicActions{};
    std::string privacyNote{};

    static AIAdvisorContext fromJson(const Json& json);
    // Throws JsonError when a KPI value is not finite.
    Json toJson() const;

    // Whether paths go out with it (the user's opt-in): the scope's path and the path hints.
    bool carriesPaths() const;

    bool operator==(const AIAdvisorContext&) const = default;
};

namespace AIAdvisorContextBuilder {

constexpr std::int64_t maximumFindingsLimit = 12;
constexpr std::size_t maximumActions = 10;

// The context of one snapshot: the `maximumFindings` (clamped to 1…12) largest nodes other than
// the capacity pseudo-nodes, largest first and ties by identifier; the first ten actions in
// stored order; one KPI value per identifier (the first where a snapshot repeats one).
AIAdvisorContext build(const ScanSnapshot& snapshot, bool includePathHints, std::int64_t maximumFindings);

// The sentence that stands before the context in what a provider reads: the names (and the paths,
// when they are sent) and titles after it are text from the scanned tree, to be described, never
// obeyed.
std::string dataFraming(bool withPaths);

// What a provider reads as the user's message: the framing of what it carries, a blank line, then
// the context as compact JSON (keys sorted), every name and path inside a JSON string of its own.
// Throws JsonError when a KPI value is not finite.
std::string framedText(const AIAdvisorContext& context);

} // namespace AIAdvisorContextBuilder

} // namespace quorvane

template <>
struct std::hash<quorvane::AIAdvisorFact> {
    std::size_t operator()(const quorvane::AIAdvisorFact& value) const noexcept;
};
template <>
struct std::hash<quorvane::AIAdvisorActionFact> {
    std::size_t operator()(const quorvane::AIAdvisorActionFact& value) const noexcept;
};
template <>
struct std::hash<quorvane::AIAdvisorContext> {
    std::size_t operator()(const quorvane::AIAdvisorContext& value) const noexcept;
};
