#include "engine/cleanup/cleanup_plan_preparer.h"

#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <variant>

#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/file_read_error.h"
#include "engine/platform/file_path.h"
#include "engine/platform/home_folder.h"
#include "engine/support/file_reader.h"
#include "engine/support/parallel_for.h"
#include "engine/support/sha256.h"
#include "engine/support/unicode.h"
#include "engine/support/uuid.h"
#include "engine/vocabulary/cancellation_poll.h"

namespace quorvane::CleanupPlanPreparer {

namespace {

using Kind = CleanupPlanPreparationError::Kind;

constexpr std::size_t kMaximumProofWorkers = 4;

// One action target as checked on disk.
struct TargetRecord {
    const ActionTarget* target = nullptr;
    std::string resolvedPath;
    std::string identityKey;
    platform::ItemFacts facts;
};

// Expanded, standardised and resolved. A final component that is a symbolic link now was not one
// when scanned (scanned paths hold no links): resolving it would put the link's destination, maybe
// outside the scanned folder, into the plan, so it counts as changed. Links in earlier components
// resolve as usual.
TargetRecord checkTarget(const ActionTarget& target) {
    const std::string standardised = platform::lexicallyNormalized(expandedURL(target.pathHint));
    const auto unavailable = [&] { return CleanupPlanPreparationError(Kind::pathUnavailable, target.pathHint); };
    if (standardised.empty()) {
        throw unavailable();
    }
    const auto seen = platform::itemFacts(standardised);
    if (!seen) {
        throw unavailable();
    }
    if (seen->isSymbolicLink()) {
        throw CleanupPlanPreparationError(Kind::targetsChanged);
    }
    auto resolved = platform::realPath(standardised);
    if (!resolved) {
        throw unavailable();
    }
    const auto facts = platform::itemFacts(*resolved);
    if (!facts) {
        throw unavailable();
    }
    // Folders, packages, FIFOs, sockets and devices alike.
    if (!facts->isRegularFile()) {
        throw CleanupPlanPreparationError(Kind::targetIsNotFile, target.pathHint);
    }
    return TargetRecord{
        .target = &target,
        .resolvedPath = std::move(*resolved),
        .identityKey = platform::fileIdentifierText(*facts),
        .facts = *facts,
    };
}

// Through the engine's one whole-file hash: the shared reader (a FIFO or device is unreadable,
// never waited on), 4 MiB reads, the token honoured before each read.
std::string sha256(const std::string& path, const NativeScanCancellation& cancellation, Sha256& hasher,
                   std::vector<std::uint8_t>& buffer) {
    const WholeFileDigest digest = sha256OfWholeFile(path, std::nullopt, hasher, buffer, &cancellation);
    if (digest.cancelled) {
        throwIfCancelled(cancellation);
    }
    if (!digest.hexDigest) {
        throw FileReadError(path, digest.error);
    }
    return *digest.hexDigest;
}

// The common digest of every record's bytes. Worker k hashes files k, k + w, … one after the
// other; a failing file stops nobody. The first failure in target order wins, whichever finished
// first.
std::string proveIdentical(const std::vector<TargetRecord>& records, const NativeScanCancellation& cancellation,
                           Kind mismatch) {
    const std::size_t count = records.size();
    const std::size_t workers = parallelWorkerCount(count, kMaximumProofWorkers);
    using Slot = std::variant<std::monostate, std::string, std::exception_ptr>;
    std::vector<Slot> slots(count);
    std::mutex slotsMutex;
    parallelFor(workers, workers, [&](std::size_t first, std::size_t) {
        Sha256 hasher;
        std::vector<std::uint8_t> buffer;
        for (std::size_t i = first; i < count; i += workers) {
            Slot result;
            try {
                result = sha256(records[i].resolvedPath, cancellation, hasher, buffer);
            } catch (...) {
                result = std::current_exception();
            }
            std::lock_guard lock(slotsMutex);
            slots[i] = std::move(result);
        }
    });

    // Failures first, in target order; only then are the digests compared.
    for (const Slot& slot : slots) {
        if (const auto* error = std::get_if<std::exception_ptr>(&slot)) {
            std::rethrow_exception(*error);
        }
        if (std::holds_alternative<std::monostate>(slot)) {
            throw CleanupPlanPreparationError(mismatch);
        }
    }
    const std::string& common = std::get<std::string>(slots.front());
    for (const Slot& slot : slots) {
        if (std::get<std::string>(slot) != common) {
            throw CleanupPlanPreparationError(mismatch);
        }
    }
    return common;
}

} // namespace

std::string expandedURL(std::string_view pathHint) {
    if (pathHint == "~") {
        return platform::homeFolder();
    }
    if (pathHint.starts_with("~/")) {
        return platform::homeFolder() + "/" + std::string(pathHint.substr(2));
    }
    return std::string(pathHint);
}

PreparedCleanupPlan prepare(const NextBestAction& action, const std::string& keeping, bool verifyChecksums,
                            const NativeScanCancellation& cancellation) {
    if (!action.verificationKind) {
        throw std::logic_error("identical-folder plans are not available yet");
    }
    switch (*action.verificationKind) {
    case ActionVerificationKind::exactFile:
    case ActionVerificationKind::probableFile:
        return prepareExactFileTrash(action, keeping, verifyChecksums, cancellation);
    case ActionVerificationKind::exactDirectory:
        throw std::logic_error("identical-folder plans are not available yet");
    case ActionVerificationKind::reclaimableDirectory:
        throw std::logic_error("reclaimable-folder plans are not available yet");
    case ActionVerificationKind::advisory:
        break;
    }
    throw CleanupPlanPreparationError(Kind::notExecutable);
}

PreparedCleanupPlan prepareExactFileTrash(const NextBestAction& action, const std::string& keeping,
                                          bool verifyChecksums, const NativeScanCancellation& cancellation) {
    std::vector<CheckedCleanupItem> checkedItems;
    return prepareExactFileTrash(action, keeping, verifyChecksums, cancellation, checkedItems);
}

PreparedCleanupPlan prepareExactFileTrash(const NextBestAction& action, const std::string& keeping,
                                          bool verifyChecksums, const NativeScanCancellation& cancellation,
                                          std::vector<CheckedCleanupItem>& checkedItems) {
    if (action.targets.size() < 2) {
        throw CleanupPlanPreparationError(Kind::insufficientTargets);
    }
    const auto isKeeper = [&](const ActionTarget& target) { return unicode::equalNFC(target.id, keeping); };
    bool keeperNamed = false;
    for (const ActionTarget& target : action.targets) {
        keeperNamed = keeperNamed || isKeeper(target);
    }
    if (!keeperNamed) {
        throw CleanupPlanPreparationError(Kind::missingKeeper);
    }

    // Every target on its own first, so a missing third target is reported even when the first two
    // are one file.
    std::vector<TargetRecord> records;
    records.reserve(action.targets.size());
    for (const ActionTarget& target : action.targets) {
        throwIfCancelled(cancellation);
        records.push_back(checkTarget(target));
    }

    std::unordered_set<std::string> resolvedPaths;
    for (const TargetRecord& record : records) {
        if (!resolvedPaths.insert(unicode::nfc(record.resolvedPath)).second) {
            throw CleanupPlanPreparationError(Kind::duplicateTarget);
        }
    }
    std::unordered_set<std::string> identityKeys;
    for (const TargetRecord& record : records) {
        if (!identityKeys.insert(record.identityKey).second) {
            throw CleanupPlanPreparationError(Kind::duplicateTarget);
        }
    }

    // The facts were read moments ago, when each target was resolved.
    for (const TargetRecord& record : records) {
        if (record.facts.size != record.target->logicalBytes) {
            throw CleanupPlanPreparationError(Kind::targetsChanged);
        }
    }

    const bool probable = action.verificationKind == ActionVerificationKind::probableFile;
    const Kind mismatch = probable ? Kind::notIdentical : Kind::targetsChanged;
    std::string fingerprint;
    if (verifyChecksums) {
        fingerprint = "sha256:" + proveIdentical(records, cancellation, mismatch);
    } else {
        fingerprint = (probable ? "scan-sampled:" : "scan-verified:") + action.id;
    }

    const TargetRecord* keeper = nullptr;
    for (const TargetRecord& record : records) {
        if (isKeeper(*record.target)) {
            keeper = &record;
            break;
        }
    }
    if (!keeper) {
        throw CleanupPlanPreparationError(Kind::missingKeeper);
    }

    std::vector<PreparedCleanupOperation> operations;
    std::vector<CheckedCleanupItem> checked;
    for (const TargetRecord& record : records) {
        if (isKeeper(*record.target)) {
            continue;
        }
        operations.push_back(PreparedCleanupOperation{
            .id = "trash-" + record.target->id,
            .originalPath = record.resolvedPath,
            .logicalBytes = record.target->logicalBytes,
            .affectedItems = 1,
        });
        checked.push_back(CheckedCleanupItem{
            .device = record.facts.device,
            .inode = record.facts.inode,
            .type = record.facts.type,
        });
    }

    PreparedCleanupPlan plan{
        .id = "plan-" + randomUUID(),
        .actionID = action.id,
        .preparedAt = Timestamp::now(), // after every check and the proof
        .verificationKind = CleanupVerificationKind::exactFile,
        .canonicalTargetID = keeper->target->id,
        .canonicalPath = keeper->resolvedPath,
        .verificationFingerprint = std::move(fingerprint),
        .operations = std::move(operations),
    };
    checkedItems = std::move(checked);
    return plan;
}

} // namespace quorvane::CleanupPlanPreparer
