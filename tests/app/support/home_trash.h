#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/model/next_best_action.h"
#include "engine/platform/file_path.h"
#include "support/temp_tree.h"

namespace quorvane::app::test {

// A home trash on disk where the platform looks for it: `$XDG_DATA_HOME/Trash` with two identical
// trashed files and their info files, XDG_DATA_HOME pointing at the temporary data folder for the
// object's life.
class HomeTrash {
public:
    HomeTrash() {
        if (const char* previous = std::getenv("XDG_DATA_HOME")) m_previous = previous;
        tree.write("data/Trash/files/urlaub.jpg", "dieselben Bytes");
        tree.write("data/Trash/files/urlaub (Kopie).jpg", "dieselben Bytes");
        tree.write("data/Trash/info/urlaub.jpg.trashinfo", "[Trash Info]\nPath=/x/urlaub.jpg\n");
        tree.write("data/Trash/info/urlaub (Kopie).jpg.trashinfo", "[Trash Info]\nPath=/x/urlaub%20(Kopie).jpg\n");
        data = *platform::realPath(tree.path("data"));
        trash = data + "/Trash";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    ~HomeTrash() {
        if (m_previous) {
            ::setenv("XDG_DATA_HOME", m_previous->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    HomeTrash(const HomeTrash&) = delete;
    HomeTrash& operator=(const HomeTrash&) = delete;

    // The reclaimable action of a folder as the scan makes one: one target, `files` files whose
    // allocated size is `bytes`.
    static NextBestAction folderAction(const std::string& id, const std::string& path, std::int64_t files,
                                       std::int64_t bytes) {
        NextBestAction action;
        action.id = id;
        action.title = "Papierkorb leeren: Trash";
        action.method = "Papierkorb oder endgültig löschen";
        action.risk = CleanupRisk::nearZero;
        action.savingsLowerBoundBytes = bytes;
        action.savingsExpectedBytes = bytes;
        action.savingsUpperBoundBytes = bytes;
        action.affectedItems = files;
        action.systemImage = "trash";
        action.verificationKind = ActionVerificationKind::reclaimableDirectory;
        action.targets.push_back(ActionTarget{.id = "target-" + id,
                                              .nodeID = std::nullopt,
                                              .pathHint = path,
                                              .logicalBytes = bytes,
                                              .affectedItems = files});
        return action;
    }

    quorvane::test::TempTree tree;
    std::string data;
    std::string trash;

private:
    std::optional<std::string> m_previous;
};

} // namespace quorvane::app::test
