#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/data_folder_error.h"
#include "engine/store/content_hash_cache.h"
#include "engine/store/scan_snapshot_store.h"
#include "engine/store/scan_snapshot_store_error.h"
#include "store_fixture.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What `create` throws, as a line for a mismatch report; empty when it is cannotOpenDatabase with
// its German description naming the cause, and SQLite's own text kept apart from it.
std::string cannotOpenMismatch(const std::string& label, const std::function<void()>& create) {
    try {
        create();
    } catch (const ScanSnapshotStoreError& e) {
        if (e.kind() != ScanSnapshotStoreError::Kind::cannotOpenDatabase) {
            return label + ": wrong kind: " + e.what() + "\n";
        }
        const std::string what = e.what();
        if (e.message().empty() || e.libraryDetail() != e.message() ||
            !what.starts_with("Der lokale Scan-Index kann nicht geöffnet werden: ") ||
            what.find(e.message()) != std::string::npos) {
            return label + ": wrong description: " + e.what() + "\n";
        }
        return {};
    } catch (const std::exception& e) {
        return label + ": other error: " + e.what() + "\n";
    }
    return label + ": nothing thrown\n";
}

// Runs `check` as the unprivileged user 65534 without supplementary groups: in a child process when
// running as root, else right here. Returns what `check` returned (empty when all held).
std::string asUnprivilegedUser(const std::function<std::string()>& check) {
    if (!test::TempTree::runningAsRoot()) {
        return check();
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return "fork failed";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            answer = "could not drop privileges";
        } else {
            try {
                answer = check();
            } catch (const std::exception& e) {
                answer = std::string("unexpected exception: ") + e.what();
            }
        }
        for (std::size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        answer += "child did not finish normally";
    }
    return answer;
}

} // namespace

// A data folder the user may not write: the stores cannot open their database there, which is not
// a folder problem. A folder that is missing and cannot be made still is one.
TEST(StoreOpenFailure, FolderThatTakesNoFileIsCannotOpenDatabase) {
    test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.mkdir("locked", 0555);
    const std::string history = tree.path("locked/scan-index.sqlite");
    const std::string cache = tree.path("locked/content-hashes.sqlite");
    const std::string below = tree.path("locked/missing/scan-index.sqlite");

    const std::string mismatches = asUnprivilegedUser([&] {
        std::string out = cannotOpenMismatch("history", [&] { ScanSnapshotStore store(history); });
        out += cannotOpenMismatch("cache", [&] { ContentHashCache c(cache); });
        try {
            ScanSnapshotStore store(below);
            out += "missing folder: nothing thrown\n";
        } catch (const DataFolderError& e) {
            if (e.path() != tree.path("locked/missing")) {
                out += std::string("missing folder: wrong path: ") + e.what() + "\n";
            }
        } catch (const std::exception& e) {
            out += std::string("missing folder: other error: ") + e.what() + "\n";
        }
        return out;
    });
    EXPECT_EQ(mismatches, "");
    EXPECT_FALSE(exists(history));
    EXPECT_FALSE(exists(cache));
    EXPECT_FALSE(exists(tree.path("locked/missing")));
}

// A history another user made and left readable, in a folder this user may not write (where the
// files of its write-ahead log cannot be made): it opens, so it still reads; only writing to it
// fails, as a database failure. Nothing is left in the folder. While its owner has it open, with a
// save still in the log, the reader reads that save too.
TEST(StoreOpenFailure, ReadableHistoryInLockedFolderStillReads) {
    test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string path = tree.path("shared/scan-index.sqlite");
    {
        ScanSnapshotStore store(path);
        store.save(test::snapshotOf("scan-a", "/r", 10));
    }
    tree.chmod("shared", 0555);
    tree.chmod("shared/scan-index.sqlite", 0444);

    const std::string mismatches = asUnprivilegedUser([&] {
        std::string out;
        ScanSnapshotStore store(path);
        const auto latest = store.latest(std::nullopt);
        if (!latest || latest->scanID != "scan-a") {
            out += "the stored scan was not read\n";
        }
        try {
            store.save(test::snapshotOf("scan-b", "/r", 20));
            out += "save: nothing thrown\n";
        } catch (const ScanSnapshotStoreError& e) {
            if (e.kind() != ScanSnapshotStoreError::Kind::databaseFailure) {
                out += std::string("save: wrong kind: ") + e.what() + "\n";
            }
        }
        if (store.snapshotCount() != 1) {
            out += "a row was added\n";
        }
        return out;
    });
    EXPECT_EQ(mismatches, "");
    EXPECT_EQ(entries(tree.path("shared")), std::set<std::string>{"scan-index.sqlite"});

    // The owner keeps a connection open, so the log and its index stay, holding a later save.
    test::RawDatabase owner(path);
    ASSERT_EQ(owner.column("SELECT COUNT(*) FROM scan_snapshots"), std::vector<std::string>{"1"});
    ScanSnapshotStore(path).save(test::snapshotOf("scan-c", "/r", 30));
    ASSERT_TRUE(exists(path + "-wal"));
    const std::string whileOpen = asUnprivilegedUser([&] {
        const ScanSnapshotStore store(path);
        const auto latest = store.latest(std::nullopt);
        return latest && latest->scanID == "scan-c" ? std::string() : "the save in the log was not read\n";
    });
    EXPECT_EQ(whileOpen, "");
}

// Folders in which no file can be made whoever asks: the process file system takes none, and the
// system one refuses even root.
TEST(StoreOpenFailure, SpecialFileSystemFolderIsCannotOpenDatabase) {
    bool checked = false;
    for (const std::string folder : {"/proc", "/sys"}) {
        if (!isFolder(folder)) {
            continue;
        }
        checked = true;
        const std::string history = folder + "/scan-index.sqlite";
        const std::string cache = folder + "/content-hashes.sqlite";
        EXPECT_EQ(cannotOpenMismatch(history, [&] { ScanSnapshotStore store(history); }), "");
        EXPECT_EQ(cannotOpenMismatch(cache, [&] { ContentHashCache c(cache); }), "");
        EXPECT_FALSE(exists(history));
        EXPECT_FALSE(exists(cache));
    }
    if (!checked) {
        GTEST_SKIP() << "neither /proc nor /sys is mounted";
    }
}

// A FIFO would block SQLite's open for ever, and a device or folder would take its journal beside
// it: anything but a regular file is refused at once, and nothing is created anywhere.
TEST(StoreOpenFailure, APathThatIsNoRegularFileIsRefusedBeforeAnythingIsCreated) {
    test::TempTree tree;
    const std::string fifo = tree.fifo("history.fifo");
    tree.mkdir("history-folder");
    const std::string linkToDevice = tree.symlink("link-to-null", "/dev/null");

    std::vector<std::string> paths = {fifo, tree.path("history-folder"), linkToDevice};
    // Devices only where writing beside them would matter and be allowed.
    if (test::TempTree::runningAsRoot()) {
        paths.insert(paths.end(), {"/dev/null", "/dev/zero", "/dev/full"});
    }
    const auto entriesBefore = entries(tree.root());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(cannotOpenMismatch("history", [&] { ScanSnapshotStore store(path); }), "");
        EXPECT_EQ(cannotOpenMismatch("cache", [&] { ContentHashCache cache(path); }), "");
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            EXPECT_FALSE(exists(path + suffix)) << suffix;
        }
    }
    EXPECT_EQ(entries(tree.root()), entriesBefore);
    EXPECT_TRUE(entries(tree.path("history-folder")).empty());
}

// A history read while its file was read-only leaves nothing behind that blocks a later save: once
// the file may be written again the next save lands, also over log files an older read left without
// the right to write. A log file this user cannot mend is named by the save that fails.
TEST(StoreOpenFailure, AHistoryReadWhileReadOnlyTakesTheNextSaveOnceWritable) {
    test::TempTree tree;
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.mkdir("mine", 0755);
    const bool root = test::TempTree::runningAsRoot();
    if (root) {
        ASSERT_EQ(::chown(tree.path("mine").c_str(), 65534, 65534), 0);
    }
    const std::string path = tree.path("mine/scan-index.sqlite");
    const std::string mismatches = asUnprivilegedUser([&] {
        std::string out;
        ScanSnapshotStore(path).save(test::snapshotOf("scan-a", "/r", 10));
        ::chmod(path.c_str(), 0444);
        {
            const ScanSnapshotStore reader(path);
            const auto latest = reader.latest(std::nullopt);
            if (!latest || latest->scanID != "scan-a") {
                out += "the read-only history was not read\n";
            }
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            if (exists(path + suffix) && ::access((path + suffix).c_str(), W_OK) != 0) {
                out += std::string("the read left a read-only ") + suffix + "\n";
            }
        }
        ::chmod(path.c_str(), 0644);
        // What an older read left: log files with the file's read-only rights.
        for (const char* suffix : {"-wal", "-shm"}) {
            ::close(::open((path + suffix).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0444));
            ::chmod((path + suffix).c_str(), 0444);
        }
        try {
            const ScanSnapshotStore writer(path);
            writer.save(test::snapshotOf("scan-b", "/r", 20));
            if (writer.snapshotCount() != 2) {
                out += "the save did not land\n";
            }
        } catch (const std::exception& e) {
            out += std::string("save: ") + e.what() + "\n";
        }
        return out;
    });
    EXPECT_EQ(mismatches, "");
    if (!root) {
        return; // another user's log file needs root to plant
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        ::unlink((path + suffix).c_str());
    }
    // Another user's read-only log file beside it: not this user's to mend, so the save names it.
    const std::string shm = path + "-shm";
    ::close(::open(shm.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0444));
    ASSERT_EQ(::chmod(shm.c_str(), 0444), 0);
    const std::string named = asUnprivilegedUser([&] {
        try {
            ScanSnapshotStore(path).save(test::snapshotOf("scan-c", "/r", 30));
            return std::string("save: nothing thrown\n");
        } catch (const ScanSnapshotStoreError& e) {
            const std::string what = e.what();
            return what.find("scan-index.sqlite-shm") != std::string::npos ? std::string()
                                                                           : "save: not named: " + what + "\n";
        }
    });
    EXPECT_EQ(named, "");
}
