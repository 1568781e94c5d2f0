/*
 * Builds small, predictable scan data for the AI tests. The helpers for nodes, actions and key
 * figures derive their texts and numbers from an id or an index, and advisorSnapshot() combines
 * them into a snapshot that a test can change freely, since it is returned by value. The tests
 * repeat these values as literals, so a change here has to be followed there.
 */
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/scan_snapshot.h"

namespace quorvane::test {

inline ScanNode advisorNode(std::string id, std::int64_t allocatedBytes, NodeKind kind = NodeKind::file) {
    ScanNode node;
    node.name = "name-" + id;
    node.pathHint = "/home/ada/" + id;
    // The id is moved last because the name and the path above are still built from it.
    node.id = std::move(id);
    node.kind = kind;
    node.category = FileCategory::video;
    node.risk = CleanupRisk::review;
    node.sizes.allocatedBytes = allocatedBytes;
    node.sizes.logicalBytes = allocatedBytes;
    // Integer division: 9000 gives 4500, and an odd size is rounded down.
    node.sizes.duplicateMemberBytes = allocatedBytes / 2;
    return node;
}

inline NextBestAction advisorAction(int index, std::int64_t expectedBytes) {
    NextBestAction action;
    action.id = "action-" + std::to_string(index);
    action.title = "Title " + std::to_string(index);
    // The expected JSON in the context test has no such text, so a summary that got encoded would
    // fail the comparison.
    action.summary = "never sent";
    action.method = "Method " + std::to_string(index);
    action.risk = CleanupRisk::conditionalLow;
    action.savingsExpectedBytes = expectedBytes;
    action.savingsBasis = SavingsBasis::logicalOverlap;
    action.affectedItems = index + 1;
    return action;
}

inline KPIValue advisorKPI(std::string id, double value) {
    KPIValue kpi;
    kpi.id = std::move(id);
    kpi.label = "label";
    kpi.value = value;
    kpi.unit = "B";
    return kpi;
}

// A small scan of /home/ada: three nodes, two actions, two key figures.
inline ScanSnapshot advisorSnapshot() {
    ScanSnapshot snapshot;
    snapshot.scanID = "scan-1";
    snapshot.rootName = "ada";
    snapshot.rootPath = "/home/ada";
    snapshot.scannedAllocatedBytes = 9000;
    snapshot.freeImmediateBytes = 1234;
    snapshot.totalFileCount = 3;
    // The free-space node is larger than the other two together, so a builder that did not skip it
    // would list it first.
    snapshot.nodes = {advisorNode("root", 9000, NodeKind::directory), advisorNode("movie", 8000),
                      advisorNode("free", 50000, NodeKind::capacityFree)};
    snapshot.actions = {advisorAction(0, 4000), advisorAction(1, 100)};
    snapshot.kpis = {advisorKPI("reclaimable", 4000.5), advisorKPI("duplicates", 12)};
    return snapshot;
}

} // namespace quorvane::test
