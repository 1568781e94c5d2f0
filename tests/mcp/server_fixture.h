#pragma once

#include <string>
#include <unistd.h>

#include "engine/platform/file_path.h"
#include "engine/store/scan_snapshot_store.h"
#include "mcp_fixture.h"
#include "server_process.h"
#include "support/file_checks.h"

namespace quorvane::mcp::test {

inline const std::string kNotExecutableText =
    "Dieser Hinweis lässt sich nicht automatisch ausführen — er zeigt nur, wo sich ein Blick lohnt.";

// A history of two scans of the folder "scope" that holds two equal files, a cache folder and a
// trash (this user's home trash, the home set to "scope" while the history lives, so a server
// started meanwhile, which is handed the home but no data folder, knows it too; holding one file): the newer scan lists two top-level nodes, a roll-up
// inside "sub", and four actions: an exact-file duplicate pair ("duplicates-1", keeper "keeper"),
// an advisory ("advisory-1") over the same files, and the reclaimable cache ("cache-1") and trash
// ("trash-1").
struct ServerHistory {
    explicit ServerHistory(TempTree& tree)
        : databasePath(tree.path("history/scan-index.sqlite")), home("HOME", *platform::realPath(tree.mkdir("scope"))),
          dataHome("XDG_DATA_HOME", *platform::realPath(tree.path("scope")) + "/.local/share") {
        const std::string contents = "the same bytes in both copies";
        tree.write("scope/keep.bin", contents);
        tree.write("scope/sub/copy.bin", contents);
        tree.write("scope/cache/blob", contents);
        tree.write("scope/" + trashName() + "/files/thrown.txt", contents);
        tree.mkdir("scope/" + trashName() + "/info");
        root = *platform::realPath(tree.path("scope"));
        ScanSnapshotStore store(databasePath);
        ScanSnapshot older = snapshotOf("scan-old", root, 1000);
        store.save(older);
        ScanSnapshot newer = snapshotOf("scan-new", root, 2000);
        ScanNode rollUp = nodeOf(std::string(kRollUpIDPrefix) + "sub", "sub", 20);
        rollUp.kind = NodeKind::rollUp;
        rollUp.name = "3 kleinere Elemente";
        rollUp.pathHint = "Für die Darstellung zusammengefasst";
        rollUp.fileCount = 3;
        newer.nodes = {nodeOf("keep", "root", 40), nodeOf("sub", "root", 30), rollUp};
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
        const auto folder = [&](std::string id, std::string path) {
            NextBestAction action;
            action.id = std::move(id);
            action.title = "Reclaim the folder";
            action.verificationKind = ActionVerificationKind::reclaimableDirectory;
            action.targets = {target("folder", std::move(path))};
            return action;
        };
        newer.actions = {files, advisory, folder("cache-1", root + "/cache"),
                         folder("trash-1", root + "/" + trashName())};
        store.save(newer);
    }

    static std::string trashName() { return ".local/share/Trash"; }

    std::string databasePath;
    quorvane::test::ScopedEnv home;
    quorvane::test::ScopedEnv dataHome;
    std::string root;
};

// The built server over a database.
inline std::vector<std::string> serverArguments(const std::string& databasePath) {
    return {QV_MCP_PROGRAM, "--database", databasePath};
}

} // namespace quorvane::mcp::test
