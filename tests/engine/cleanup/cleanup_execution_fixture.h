#pragma once

// A temporary folder standing in for the user's home, holding its own trash ($XDG_DATA_HOME) and a
// journal folder, with builders for duplicate-file actions and readers for what a run left.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/cleanup_executor.h"
#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/cleanup/prepared_cleanup_plan.h"
#include "engine/model/next_best_action.h"
#include "engine/platform/file_operation_seams.h"
#include "engine/platform/file_path.h"
#include "engine/support/cancellation.h"
#include "engine/support/json.h"
#include "support/temp_tree.h"

namespace quorvane::test {

inline std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every item under `root` (not following links) as path → what it is: "file:" + bytes,
// "link:" + destination, "folder", "fifo", "other".
inline void describeTree(const std::string& root, const std::string& path, std::map<std::string, std::string>& out) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISREG(st.st_mode)) {
        out[path] = "file:" + readWholeFile(path).value_or("<unreadable>");
    } else if (S_ISLNK(st.st_mode)) {
        char destination[4096];
        const ssize_t n = ::readlink(path.c_str(), destination, sizeof destination);
        out[path] = "link:" + std::string(destination, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
        out[path] = "folder";
        for (const std::string& name : folderNames(path)) {
            describeTree(root, path + "/" + name, out);
        }
    } else {
        out[path] = S_ISFIFO(st.st_mode) ? "fifo" : "other";
    }
}

inline std::map<std::string, std::string> treeState(const std::string& root) {
    std::map<std::string, std::string> out;
    describeTree(root, root, out);
    return out;
}

// A removal's folderMount seam that reports each folder whose path `isMounted` accepts as lying on a
// mount of its own (the real mount id, shifted), as a mount inside a removed folder would.
inline std::function<int(int, const std::string&, platform::FolderMount&)>
otherMountWhere(std::function<bool(const std::string&)> isMounted) {
    return [isMounted = std::move(isMounted)](int fd, const std::string& path, platform::FolderMount& out) {
        struct statx sx {};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) {
            return errno;
        }
        out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        out.mountID = sx.stx_mnt_id + (isMounted(path) ? 1000 : 0);
        return 0;
    };
}

// Runs the executor in a child that ends itself with _exit right after step `crashStep`. Returns
// the child's exit code: 0 when it ended at that step, 3 when the run finished before it.
inline int runUntilCrash(const NextBestAction& action, const PreparedCleanupPlan& plan, CleanupExecutionMethod method,
                         const std::string& folder, int crashStep) {
    const pid_t child = ::fork();
    if (child == 0) {
        CleanupExecutorSeams seams;
        seams.afterStep = [crashStep](int step) {
            if (step == crashStep) {
                ::_exit(0);
            }
        };
        try {
            CleanupExecutor::execute(action, plan, method, folder, seams);
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class CleanupExecutionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        remember("HOME");
        remember("XDG_DATA_HOME");
        tree.mkdir("home/dup");
        tree.mkdir("data");
        home = *platform::realPath(tree.path("home"));
        data = *platform::realPath(tree.path("data"));
        journals = home + "/journals";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_previous) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    std::string trashFiles() const { return data + "/Trash/files"; }

    // A duplicate-file action over `count` copies home/dup/c0 … with the same bytes; target ids
    // "t0" … . The first copy is the keeper unless told otherwise.
    NextBestAction duplicateAction(const std::string& id, int count, const std::string& bytes = "same bytes\n",
                                   const std::string& folder = "dup",
                                   ActionVerificationKind kind = ActionVerificationKind::exactFile) {
        NextBestAction action;
        action.id = id;
        action.title = "Doppelte Dateien " + id;
        action.verificationKind = kind;
        for (int i = 0; i < count; ++i) {
            const std::string relative = "home/" + folder + "/" + id + "-c" + std::to_string(i);
            tree.write(relative, bytes);
            action.targets.push_back(ActionTarget{.id = id + "-t" + std::to_string(i),
                                                  .nodeID = std::nullopt,
                                                  .pathHint = "~/" + folder + "/" + id + "-c" + std::to_string(i),
                                                  .logicalBytes = static_cast<std::int64_t>(bytes.size()),
                                                  .affectedItems = 1});
        }
        return action;
    }

    std::string copyPath(const NextBestAction& action, int index) const {
        return CleanupPlanPreparer::expandedPath(action.targets[static_cast<std::size_t>(index)].pathHint);
    }

    static PreparedCleanupPlan prepared(const NextBestAction& action, bool proof = false, int keeper = 0) {
        const NativeScanCancellation cancellation;
        return CleanupPlanPreparer::prepare(action, action.targets[static_cast<std::size_t>(keeper)].id, proof,
                                            cancellation);
    }

    std::vector<std::string> journalFiles() const { return folderNames(journals); }

    // The one journal file of the run, decoded; fails the test when there is not exactly one.
    std::optional<CleanupExecutionJournal> onlyJournal() const {
        const auto names = journalFiles();
        EXPECT_EQ(names.size(), 1u);
        if (names.size() != 1) {
            return std::nullopt;
        }
        const auto bytes = readWholeFile(journals + "/" + names.front());
        return CleanupExecutionJournal::fromJson(Json::parse(bytes.value_or("")));
    }

    TempTree tree;
    std::string home;
    std::string data;
    std::string journals;

private:
    void remember(const char* name) {
        const char* value = std::getenv(name);
        m_previous.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previous;
};

} // namespace quorvane::test
