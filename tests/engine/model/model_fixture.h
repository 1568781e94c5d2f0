/*
 * Builds one small snapshot of fixed values that the model tests share as a starting point. Each
 * call returns a fresh value, so a test can edit its copy without affecting another. The records
 * refer to each other by id: the file names the folder as its parent, and the first action target
 * links to the file. Tests rely on which optionals are set and which are empty, so a change here
 * can alter what they prove.
 */
#pragma once

#include "engine/model/scan_snapshot.h"

namespace quorvane::test {

// A small snapshot that carries every kind of record: a root node, a file with a duplicate summary,
// a folder with fingerprint and folder match, one tile and one action with a step and a target.
inline ScanSnapshot smallSnapshot() {
    // Its parent "root" is not the id of a node in this list. Designated initialisers must follow
    // the order in which the struct declares its fields, so reordering the struct breaks the build
    // here.
    ScanNode root{
        .id = "node-root",
        .parentID = std::string("root"),
        .volumeID = "volume-local",
        .name = "Daten",
        .pathHint = "~/Daten",
        .kind = NodeKind::directory,
        .category = FileCategory::documents,
        .fileCount = 2,
        .modifiedAt = Timestamp{1700000000},
        .sizes = NodeSizes{300, 8192, 100, 0},
        .risk = CleanupRisk::review,
        .duplicate = std::nullopt,
        .directoryFingerprint =
            DirectoryFingerprint{
                .schema = "directory-merkle-v1",
                .status = FingerprintStatus::structuralCandidate,
                .structureHash = std::string("sha256:aa"),
                .exactTreeHash = std::nullopt,
                .coveragePercent = 100,
            },
        .folderMatch =
            FolderMatchSummary{
                .groupID = "folder-0123456789abcdef0123",
                .kind = FolderMatchKind::exactDirectoryTree,
                .peerNodeIDs = {"node-peer"},
                .sharedBytes = 300,
                .sourceCoveredPercent = 100,
                .targetCoveredPercent = 100,
                .isMaximalRoot = true,
            },
    };
    // Has no modification time, which the equality test fills in to compare absent with present.
    // It carries the duplicate summary that the folder lacks, and the folder carries the
    // fingerprint and match that the file lacks.
    ScanNode file{
        .id = "node-file",
        .parentID = std::string("node-root"),
        .volumeID = "volume-local",
        .name = "a.bin",
        .pathHint = "~/Daten/a.bin",
        .kind = NodeKind::file,
        .category = FileCategory::other,
        .fileCount = 1,
        .modifiedAt = std::nullopt,
        .sizes = NodeSizes{100, 4096, 100, 0},
        .risk = CleanupRisk::nearZero,
        .duplicate = DuplicateSummary{"duplicate-0123456789abcdef0123", 2, 100, 100},
        .directoryFingerprint = std::nullopt,
        .folderMatch = std::nullopt,
    };
    // The label is empty and the tone is set, so the tests can fill one and clear the other.
    KPIValue tile{
        .id = "reclaimable",
        .label = "Einsparpotenzial",
        .value = 12.5,
        .unit = "GB",
        .deltaLabel = std::nullopt,
        .systemImage = "arrow.down",
        .tone = CleanupRisk::conditionalLow,
    };
    // The savings figures are ordered, 90 <= 100 <= 110. The two targets must differ, since a test
    // swaps them and expects a different action; only the first has a node link. The single step
    // is a safety gate, so that a test can switch it off.
    NextBestAction action{
        .id = "remove-copy",
        .title = "Kopie entfernen",
        .summary = "Zwei Dateien sind gleich.",
        .method = "Papierkorb",
        .risk = CleanupRisk::nearZero,
        .savingsLowerBoundBytes = 90,
        .savingsExpectedBytes = 100,
        .savingsUpperBoundBytes = 110,
        .savingsBasis = SavingsBasis::logicalOverlap,
        .affectedItems = 1,
        .systemImage = "trash",
        .steps = {ActionPlanStep{"verify", "Prüfen", "Erneut hashen.", true}},
        .targets = {ActionTarget{"copy-a", std::string("node-file"), "~/Daten/a.bin", 100, 1},
                    ActionTarget{"copy-b", std::nullopt, "~/Alt/a.bin", 100, 1}},
        .verificationKind = ActionVerificationKind::exactFile,
    };
    // Tests reach the records by position: nodes[0] is the folder and nodes[1] the file, so new
    // nodes belong at the end.
    return ScanSnapshot{
        .scanID = "scan-1",
        .rootName = "Daten",
        .rootPath = "/home/u/Daten",
        .volumeName = "Data",
        .scannedAt = Timestamp{1700000100},
        .totalCapacityBytes = 1000000,
        .scannedAllocatedBytes = 8192,
        .freeImmediateBytes = 500000,
        .totalFileCount = 2,
        .totalFolderCount = 1,
        .analysisNotes = std::vector<std::string>{"Hinweis"},
        .reservedCapacityBytes = std::nullopt,
        .analysisLimits = std::nullopt,
        .nodes = {root, file},
        .kpis = {tile},
        .actions = {action},
    };
}

} // namespace quorvane::test
