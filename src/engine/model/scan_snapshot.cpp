/*
 * Stores and reads a scan snapshot, copies it with some actions left out, and can print its JSON
 * on several threads. fieldsBesideNodes is the base of both ways to print: toJson adds the nodes
 * to it as a list, while compactJsonText prints it around a mark and puts node texts made in
 * parallel in the mark's place. Both must give the same text, so a new field belongs in
 * fieldsBesideNodes, where both pick it up.
 */
#include "engine/model/scan_snapshot.h"

#include "engine/support/parallel_for.h"
#include "engine/support/unicode.h"

namespace quorvane {

AnalysisNoteKind ScanSnapshot::noteKind(std::size_t index) const noexcept {
    // Falls back to `limit` when the kinds are absent and also when the index lies past their end:
    // with three notes but two kinds, index 2 gives a limit and reads nothing out of bounds.
    return analysisNoteKinds && index < analysisNoteKinds->size() ? (*analysisNoteKinds)[index]
                                                                  : AnalysisNoteKind::limit;
}

ScanSnapshot ScanSnapshot::removingActions(const std::set<std::string>& withIDs) const {
    // Each field is named here, so one added to the struct must be added too, or the copy gets its
    // default. The actions start empty and are filled below.
    ScanSnapshot copy{
        .scanID = scanID,
        .rootName = rootName,
        .rootPath = rootPath,
        .volumeName = volumeName,
        .scannedAt = scannedAt,
        .totalCapacityBytes = totalCapacityBytes,
        .scannedAllocatedBytes = scannedAllocatedBytes,
        .freeImmediateBytes = freeImmediateBytes,
        .totalFileCount = totalFileCount,
        .totalFolderCount = totalFolderCount,
        .analysisNotes = analysisNotes,
        .reservedCapacityBytes = reservedCapacityBytes,
        .analysisLimits = analysisLimits,
        .analysisNoteKinds = analysisNoteKinds,
        .nodes = nodes,
        .kpis = kpis,
        .actions = {},
        .scopeInTrash = scopeInTrash,
    };
    if (withIDs.empty()) {
        copy.actions = actions;
        return copy;
    }
    // Action identifiers compare by canonical equivalence, like every text of an action.
    std::set<std::string> removed;
    // Both sides are normalised, the set here and each action's identifier in the loop below: an
    // accented letter given as one code point then matches the same letter stored as a base letter
    // and a combining accent.
    for (const auto& id : withIDs) {
        removed.insert(unicode::nfc(id));
    }
    copy.actions.reserve(actions.size());
    for (const auto& action : actions) {
        if (!removed.contains(unicode::nfc(action.id))) {
            copy.actions.push_back(action);
        }
    }
    return copy;
}

ScanSnapshot ScanSnapshot::fromJson(const Json& json) {
    return ScanSnapshot{
        .scanID = required<std::string>(json, "scanID"),
        .rootName = required<std::string>(json, "rootName"),
        .rootPath = required<std::string>(json, "rootPath"),
        .volumeName = required<std::string>(json, "volumeName"),
        .scannedAt = required<Timestamp>(json, "scannedAt"),
        .totalCapacityBytes = required<std::int64_t>(json, "totalCapacityBytes"),
        .scannedAllocatedBytes = required<std::int64_t>(json, "scannedAllocatedBytes"),
        .freeImmediateBytes = required<std::int64_t>(json, "freeImmediateBytes"),
        .totalFileCount = required<std::int64_t>(json, "totalFileCount"),
        .totalFolderCount = optional<std::int64_t>(json, "totalFolderCount"),
        .analysisNotes = optional<std::vector<std::string>>(json, "analysisNotes"),
        .reservedCapacityBytes = optional<std::int64_t>(json, "reservedCapacityBytes"),
        .analysisLimits = optional<AnalysisLimits>(json, "analysisLimits"),
        .analysisNoteKinds = optional<std::vector<AnalysisNoteKind>>(json, "analysisNoteKinds"),
        .nodes = required<std::vector<ScanNode>>(json, "nodes"),
        .kpis = required<std::vector<KPIValue>>(json, "kpis"),
        .actions = required<std::vector<NextBestAction>>(json, "actions"),
        .scopeInTrash = optional<bool>(json, "scopeInTrash").value_or(false),
    };
}

namespace {

// Every field but the nodes.
Json fieldsBesideNodes(const ScanSnapshot& snapshot) {
    Json json = Json::object();
    put(json, "scanID", snapshot.scanID);
    put(json, "rootName", snapshot.rootName);
    put(json, "rootPath", snapshot.rootPath);
    put(json, "volumeName", snapshot.volumeName);
    put(json, "scannedAt", snapshot.scannedAt);
    put(json, "totalCapacityBytes", snapshot.totalCapacityBytes);
    put(json, "scannedAllocatedBytes", snapshot.scannedAllocatedBytes);
    put(json, "freeImmediateBytes", snapshot.freeImmediateBytes);
    put(json, "totalFileCount", snapshot.totalFileCount);
    putOptional(json, "totalFolderCount", snapshot.totalFolderCount);
    putOptional(json, "analysisNotes", snapshot.analysisNotes);
    putOptional(json, "reservedCapacityBytes", snapshot.reservedCapacityBytes);
    putOptional(json, "analysisLimits", snapshot.analysisLimits);
    putOptional(json, "analysisNoteKinds", snapshot.analysisNoteKinds);
    put(json, "kpis", snapshot.kpis);
    put(json, "actions", snapshot.actions);
    if (snapshot.scopeInTrash) {
        put(json, "scopeInTrash", true);
    }
    return json;
}

} // namespace

Json ScanSnapshot::toJson() const {
    Json json = fieldsBesideNodes(*this);
    // Added last but printed in its sorted place, which is why the mark in compactJsonText can
    // hold that place for it.
    put(json, "nodes", nodes);
    return json;
}

std::string ScanSnapshot::compactJsonText(std::size_t threads) const {
    constexpr std::size_t kNodesPerPart = 1024;
    // Rounds up: 2500 nodes make 3 parts, of 1024, 1024 and 452. An empty list makes 0 parts and
    // up to 1024 nodes make 1, which the test below sends the plain way.
    const std::size_t parts = (nodes.size() + kNodesPerPart - 1) / kNodesPerPart;
    if (parts < 2 || threads < 2) {
        return dumpCompact(toJson());
    }
    // The rest is printed around a mark where the nodes go: keys print in order, and the mark's
    // text, with its unescaped quotes, can stand nowhere else.
    static constexpr std::string_view kMarked = R"("nodes":"\u0001nodes\u0001")"; // as printed
    Json shell = fieldsBesideNodes(*this);
    // The raw character 1 is printed as the escape that kMarked spells out, so the two must be
    // changed together.
    shell["nodes"] = std::string("\x01nodes\x01");
    const std::string around = dumpCompact(shell);
    const std::size_t at = around.find(kMarked);
    // Should the printer's form ever differ from kMarked, say by a space after the colon, the text
    // is still right, only made on one thread.
    if (at == std::string::npos) {
        return dumpCompact(toJson());
    }
    // Each part's text starts with the comma before its first node, but the first part's.
    std::vector<std::string> texts(parts);
    // Each part writes only its own slot of `texts`, sized beforehand, and only reads the nodes,
    // so the parts need no lock and may finish in any order. The joining below relies on all of
    // them being done when this returns.
    parallelFor(parts, threads, [&](std::size_t part, std::size_t) {
        const std::size_t begin = part * kNodesPerPart;
        const std::size_t end = std::min(nodes.size(), begin + kNodesPerPart);
        for (std::size_t i = begin; i < end; ++i) {
            if (i > 0) {
                texts[part].push_back(',');
            }
            texts[part] += dumpCompact(nodes[i].toJson());
        }
    });
    // The mark covers the key as well as its value, so the key is written anew before the array.
    // The text after the mark then follows unchanged, with whatever comma or brace comes next.
    std::string out(around, 0, at);
    out.append("\"nodes\":[");
    for (const std::string& text : texts) {
        out.append(text);
    }
    out.push_back(']');
    out.append(around, at + kMarked.size());
    return out;
}

} // namespace quorvane
