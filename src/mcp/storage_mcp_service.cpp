/*
 * Answers the storage tools from stored scans. Each tool method runs its Now counterpart on the
 * single worker and blocks for the result, while the Now methods call each other directly.
 * Structure, analysis and preview first resolve a snapshot, then read their other arguments, build
 * a payload and wrap it in an envelope with the scan's identifier. The history comparison settles
 * on a root instead and loads its two newest scans. A preview checks the action and keeper, then
 * where the targets lie, and only then prepares the plan.
 */
#include "mcp/storage_mcp_service.h"

#include <algorithm>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/support/cancellation.h"
#include "mcp/preview_target_guard.h"
#include "mcp/server_failure.h"
#include "mcp/stored_root.h"

namespace quorvane::mcp {

namespace {

std::vector<std::string> redactionWarnings(bool includePaths) {
    return includePaths ? std::vector<std::string>{} : std::vector<std::string>{kRedactedPathsWarning};
}

// Whether preparing the action needs the target it keeps: copies of files or folders keep one of
// them; a reclaimable folder (a cache, a trash) keeps nothing, and an advisory is never prepared.
bool keepsATarget(const NextBestAction& action) {
    if (!action.verificationKind) {
        return true; // prepared as identical folders
    }
    // There is no default case, so a kind added later ends at false, and no keeper is demanded for
    // it, until it is listed here.
    switch (*action.verificationKind) {
    case ActionVerificationKind::exactFile:
    case ActionVerificationKind::probableFile:
    case ActionVerificationKind::exactDirectory:
        return true;
    case ActionVerificationKind::reclaimableDirectory:
    case ActionVerificationKind::advisory:
        break;
    }
    return false;
}

// The action a preview prepares, its arguments checked in this order: "action_id", then the keeper,
// then whether the scan holds the action. Only an action found to keep nothing goes without a
// keeper; one the scan does not hold might have needed one, so its missing keeper is named first.
const NextBestAction& previewedAction(const ScanSnapshot& snapshot, const ToolArguments& arguments, bool hasKeeper) {
    const auto actionID = stringArgument(arguments, "action_id");
    if (!actionID) {
        throw ServerFailure::missingArgument("action_id");
    }
    // The match is on the exact identifier, and the first one wins should a scan hold duplicates.
    const auto action = std::find_if(snapshot.actions.begin(), snapshot.actions.end(),
                                     [&](const NextBestAction& candidate) { return candidate.id == *actionID; });
    const bool found = action != snapshot.actions.end();
    // With an unknown action and no keeper, the client hears about the keeper first; once it sends
    // one, the same call fails with unknownAction.
    if (!hasKeeper && !found) {
        throw ServerFailure::missingArgument("keeper_target_id");
    }
    if (!found) {
        throw ServerFailure::unknownAction();
    }
    if (!hasKeeper && keepsATarget(*action)) {
        throw ServerFailure::missingKeeper();
    }
    // The reference points into the snapshot's own action list, so the snapshot must outlive its
    // use.
    return *action;
}

} // namespace

StorageMCPService::StorageMCPService(std::string databasePath) : m_store(std::move(databasePath)) {}

ToolResult StorageMCPService::listScopes(std::int64_t limit, bool includePaths) {
    // Capturing by reference is sound here and in the methods below because run returns only after
    // the work has finished.
    return m_worker.run([&] { return listScopesNow(limit, includePaths); });
}

ToolResult StorageMCPService::structure(const ToolArguments& arguments) {
    return m_worker.run([&] { return structureNow(arguments); });
}

ToolResult StorageMCPService::analyze(const ToolArguments& arguments) {
    return m_worker.run([&] { return analyzeNow(arguments); });
}

ToolResult StorageMCPService::compareHistory(const ToolArguments& arguments) {
    return m_worker.run([&] { return compareHistoryNow(arguments); });
}

ToolResult StorageMCPService::previewCleanup(const ToolArguments& arguments) {
    return m_worker.run([&] { return previewCleanupNow(arguments); });
}

ScanSnapshot StorageMCPService::resolveSnapshot(const ToolArguments& arguments) {
    // Callers outside the worker come through here; the operations below already run on it and use
    // the Now form.
    return m_worker.run([&] { return resolveSnapshotNow(arguments); });
}

ScanSnapshot StorageMCPService::resolveSnapshotNow(const ToolArguments& arguments) const {
    std::optional<ScanSnapshot> snapshot;
    // The branch is chosen by which argument is present, not by which one finds a scan: an unknown
    // scan_id leaves the snapshot empty and ends in unknownScan, with no fallback to root_path or
    // the latest scan.
    if (const auto scanID = stringArgument(arguments, "scan_id")) {
        snapshot = m_store.snapshot(*scanID);
    } else if (const auto rootPath = stringArgument(arguments, "root_path")) {
        // A folder may be stored under several spellings, so the newest scan is taken across all
        // that match. A path matching none leaves the list of spellings empty.
        auto newest = m_store.recent(storedSpellingsOf(*rootPath, m_store.rootPaths()), 1);
        if (!newest.empty()) {
            snapshot = std::move(newest.front());
        }
    } else {
        snapshot = m_store.latest(std::nullopt);
    }
    if (!snapshot) {
        throw ServerFailure::unknownScan();
    }
    // The explicit move is needed because the function returns the contained snapshot, not the
    // optional; without it the whole scan would be copied.
    return std::move(*snapshot);
}

ToolResult StorageMCPService::listScopesNow(std::int64_t limit, bool includePaths) const {
    // A limit of 0 or below asks for one scope, and 500 asks for 100.
    const auto summaries = m_store.latestScopeSummaries(std::clamp<std::int64_t>(limit, 1, 100));
    std::vector<ScopeRecord> scopes;
    scopes.reserve(summaries.size());
    for (const auto& summary : summaries) {
        scopes.push_back(ScopeRecord::from(summary, includePaths));
    }
    // The list spans many scans, so the envelope names no single scan identifier.
    return toolResult(
        Envelope<std::vector<ScopeRecord>>::make(std::nullopt, std::move(scopes), redactionWarnings(includePaths)));
}

ToolResult StorageMCPService::structureNow(const ToolArguments& arguments) const {
    const ScanSnapshot snapshot = resolveSnapshotNow(arguments);
    // Without a parent the page shows the top level, since "root" also matches nodes stored
    // without one.
    const std::string parentID = stringArgument(arguments, "parent_id").value_or("root");
    // An absent limit gives 50, 0 gives 1 and 1000 gives 200. A limit sent as a string counts as
    // absent.
    const std::int64_t limit = std::clamp<std::int64_t>(integerArgument(arguments, "limit").value_or(50), 1, 200);
    // The cursor is the offset that StructurePage wrote as next_cursor; an unreadable one starts
    // again at the first page instead of failing.
    const std::int64_t offset = cursorOffset(stringArgument(arguments, "cursor").value_or("0"));
    const bool includePaths = booleanArgument(arguments, "include_paths").value_or(false);
    return toolResult(Envelope<StructurePage>::make(snapshot.scanID,
                                                    StructurePage::of(snapshot, parentID, offset, limit, includePaths),
                                                    redactionWarnings(includePaths)));
}

ToolResult StorageMCPService::analyzeNow(const ToolArguments& arguments) const {
    const ScanSnapshot snapshot = resolveSnapshotNow(arguments);
    const bool includePaths = booleanArgument(arguments, "include_paths").value_or(false);
    // Clamping to 1…20 comes before the cast, so a negative limit cannot turn into a huge unsigned
    // one.
    const auto limit =
        static_cast<std::size_t>(std::clamp<std::int64_t>(integerArgument(arguments, "limit").value_or(10), 1, 20));
    return toolResult(Envelope<AnalysisRecord>::make(snapshot.scanID, AnalysisRecord::of(snapshot, limit, includePaths),
                                                     {kEstimatedSavingsWarning}));
}

ToolResult StorageMCPService::compareHistoryNow(const ToolArguments& arguments) const {
    std::string rootPath;
    if (const auto scanID = stringArgument(arguments, "scan_id")) {
        const auto named = m_store.snapshot(*scanID);
        if (!named) {
            throw ServerFailure::unknownScan();
        }
        // The named scan only supplies its root. The comparison still takes that root's two newest
        // scans, so the named one need not be among them.
        rootPath = named->rootPath;
    } else if (auto givenRoot = stringArgument(arguments, "root_path")) {
        rootPath = std::move(*givenRoot);
    } else {
        // Unlike the other lookups, this one does not fall back to the newest scan of any root; a
        // comparison needs its root named.
        throw ServerFailure::missingArgument("scan_id or root_path");
    }
    // The scans of the folder under every spelling its path was stored under.
    const std::vector<ScanSnapshot> scans = m_store.recent(storedSpellingsOf(rootPath, m_store.rootPaths()), 2);
    // A root with a single scan, or one that matches nothing stored, ends here.
    if (scans.size() != 2) {
        throw ServerFailure::noHistory();
    }
    // The list comes newest first, whereas between takes the older scan first, so the two are
    // named before being passed on.
    const ScanSnapshot& newer = scans[0];
    const ScanSnapshot& older = scans[1];
    return toolResult(Envelope<HistoryComparison>::make(newer.scanID, HistoryComparison::between(older, newer), {}));
}

ToolResult StorageMCPService::previewCleanupNow(const ToolArguments& arguments) const {
    const ScanSnapshot snapshot = resolveSnapshotNow(arguments);
    const auto keeperTargetID = stringArgument(arguments, "keeper_target_id");
    // The action refers into the local snapshot, which therefore has to stay alive until the plan
    // is built.
    const NextBestAction& action = previewedAction(snapshot, arguments, keeperTargetID.has_value());
    const NativeScanCancellation cancellation; // nothing cancels or pauses a preview
    // An advisory is refused as it is, without looking at any of its targets.
    if (action.verificationKind != ActionVerificationKind::advisory) {
        // An action without a verification kind also compares unequal to advisory, so its targets
        // are checked too. This must come before prepare, which may look at the targets on disk.
        refuseTargetsOutsideScannedRoot(snapshot, action);
    }
    PreparedCleanupPlan plan =
        CleanupPlanPreparer::prepare(action, keeperTargetID.value_or(std::string()), true, cancellation);
    return toolResult(Envelope<PreparedCleanupPlan>::make(snapshot.scanID, std::move(plan), {kReadOnlyPreviewWarning}));
}

} // namespace quorvane::mcp
