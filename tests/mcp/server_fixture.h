#pragma once

#include <string>

#include "engine/platform/file_path.h"
#include "engine/store/scan_snapshot_store.h"
#include "mcp_fixture.h"
#include "server_process.h"

namespace quorvane::mcp::test {

inline const std::string kNotExecutableText =
    "Dieser Hinweis lässt sich nicht automatisch ausführen — er zeigt nur, wo sich ein Blick lohnt.";

// A history of two scans of the folder "scope" that holds two equal files: the newer scan lists
// two top-level nodes and two actions, an exact-file duplicate pair ("duplicates-1", keeper
// "keeper") and an advisory ("advisory-1") over the same files.
struct ServerHistory {
    explicit ServerHistory(TempTree& tree) : databasePath(tree.path("history/scan-index.sqlite")) {
        const std::string contents = "the same bytes in both copies";
        tree.write("scope/keep.bin", contents);
        tree.write("scope/sub/copy.bin", contents);
        root = *platform::realPath(tree.path("scope"));
        ScanSnapshotStore store(databasePath);
        ScanSnapshot older = snapshotOf("scan-old", root, 1000);
        store.save(older);
        ScanSnapshot newer = snapshotOf("scan-new", root, 2000);
        newer.nodes = {nodeOf("keep", "root", 40), nodeOf("sub", "root", 30)};
        const auto target = [&](std::string id, std::string path) {
            return ActionTarget{std::move(id), std::nullopt, std::move(path),
                                static_cast<std::int64_t>(contents.size()), 1};
        };
        NextBestAction files;
        files.id = "duplicates-1";
        files.title = "Remove the copy";
        files.verificationKind = ActionVerificationKind::exactFile;
        files.savingsExpectedBytes = static_cast<std::int64_t>(contents.size());
        files.targets = {target("keeper", root + "/keep.bin"), target("copy", root + "/sub/copy.bin")};
        NextBestAction advisory = files;
        advisory.id = "advisory-1";
        advisory.verificationKind = ActionVerificationKind::advisory;
        newer.actions = {files, advisory};
        store.save(newer);
    }

    std::string databasePath;
    std::string root;
};

// The built server over a database.
inline std::vector<std::string> serverArguments(const std::string& databasePath) {
    return {QV_MCP_PROGRAM, "--database", databasePath};
}

} // namespace quorvane::mcp::test
