#pragma once

#include <cstdint>
#include <string>

#include "engine/model/scan_snapshot.h"
#include "engine/store/scan_snapshot_store.h"
#include "mcp/envelope.h"
#include "mcp/serial_worker.h"
#include "mcp/tool_arguments.h"
#include "mcp/tool_result.h"

namespace quorvane::mcp {

// The five read-only storage tools over the scan history. Every operation runs on the service's
// own worker thread, one at a time and each to its end; a caller waits for its own call. Failures
// reach the caller as typed exceptions whose description is the text a client sees: ServerFailure,
// ScanSnapshotStoreError and the store's JsonError, CleanupPlanPreparationError (and the proof's
// FileReadError), and JsonError when a result cannot be written.
class StorageMCPService {
public:
    // Opens (and if need be creates) the history at that path; throws as ScanSnapshotStore does.
    explicit StorageMCPService(std::string databasePath);
    StorageMCPService(const StorageMCPService&) = delete;
    StorageMCPService& operator=(const StorageMCPService&) = delete;

    const ScanSnapshotStore& store() const noexcept { return m_store; }

    // The newest scan of every root, newest first; the limit is clamped to 1…100.
    ToolResult listScopes(std::int64_t limit, bool includePaths);
    // One page of one level of a stored scan tree.
    ToolResult structure(const ToolArguments& arguments);
    // Figures, tiles and the first ranked actions of a stored scan.
    ToolResult analyze(const ToolArguments& arguments);
    // The two newest scans of one root, older to newer.
    ToolResult compareHistory(const ToolArguments& arguments);
    // One action of a stored scan checked on disk again and turned into a plan that nothing executes.
    ToolResult previewCleanup(const ToolArguments& arguments);

    // The stored scan a call addresses: "scan_id" exactly (a missing one is unknownScan, whatever
    // "root_path" says), else the newest of "root_path", else the newest of any root. A root stored
    // under the given spelling (its slashes aside) is that root alone; only a path stored under no
    // such spelling is found under the other spellings of its folder ("~" for the home folder, a path
    // through a link), with only the given path resolved (storedSpellingsOf). The history comparison
    // takes its root so too, from "root_path" or from the scan "scan_id" names.
    ScanSnapshot resolveSnapshot(const ToolArguments& arguments);

    template <class Payload>
    ToolResult result(const Envelope<Payload>& envelope) {
        return m_worker.run([&] { return toolResult(envelope); });
    }

private:
    ScanSnapshot resolveSnapshotNow(const ToolArguments& arguments) const;
    ToolResult listScopesNow(std::int64_t limit, bool includePaths) const;
    ToolResult structureNow(const ToolArguments& arguments) const;
    ToolResult analyzeNow(const ToolArguments& arguments) const;
    ToolResult compareHistoryNow(const ToolArguments& arguments) const;
    ToolResult previewCleanupNow(const ToolArguments& arguments) const;

    ScanSnapshotStore m_store;
    SerialWorker m_worker; // after the store: it stops before the store goes away
};

} // namespace quorvane::mcp
