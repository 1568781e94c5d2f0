/*
 * Runs the exact file and folder duplicate analyses, and the path helpers below them, on directory
 * trees built to trip them up: paths longer than PATH_MAX, links, bind mounts, and files that
 * change after they were walked. The first test takes a table of cases; for each it builds a tree
 * in a scratch folder, walks it, optionally alters the walk's records or the disk, then runs both
 * analyses on the recorded entries and compares groups, unreadable counts and cache rows. That
 * order matters, because the analyses must judge the disk against an earlier walk. The other two
 * tests call the long-path functions and the identity key parser directly. The scratch folder
 * undoes its mounts and deletes its trees when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/duplicates/exact_directory_analyzer.h"
#include "engine/duplicates/exact_duplicate_analyzer.h"
#include "engine/duplicates/identity_key.h"
#include "engine/platform/item_facts.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/store/content_hash_cache.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"
#include "engine/support/sqlite.h"
#include "support/scan_fixture.h"

using namespace quorvane;

namespace {

// Throws because the helpers that call it return values, and gtest's ASSERT macros work only in
// functions returning void. The message takes errno as it stands at the call.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " '" + path + "': " + std::strerror(errno));
}

// Removes a tree of any depth without following links and without ever passing a long path to the
// system: one descriptor per level, names relative to it.
void removeIteratively(const std::string& root) {
    // One open folder on the way down. The descriptor belongs to the stack and is closed either
    // when its level is popped or by the loop at the end.
    struct Level {
        int fd;
        std::string name; // in the level above
    };
    std::vector<Level> levels;
    // With O_NOFOLLOW and O_DIRECTORY a root that is a link or a plain file is refused, and the
    // function then returns without removing anything.
    const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        return;
    }
    levels.push_back({top, {}});
    while (!levels.empty()) {
        const int fd = levels.back().fd;
        // closedir closes the descriptor the stream was made from, so the stream gets a duplicate
        // and `fd` stays usable for the *at calls on this level.
        DIR* dir = ::fdopendir(::dup(fd));
        if (!dir) {
            break;
        }
        ::rewinddir(dir); // the duplicate shares its position with earlier passes
        // Set when a subfolder is found. The pass stops there and goes down at once, so only the
        // folders on the current path are open, never their siblings.
        std::optional<Level> below;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, so the link itself is
            // unlinked and its target is left alone.
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) {
                    below = Level{child, name};
                    break;
                }
            }
            ::unlinkat(fd, name.c_str(), 0);
        }
        ::closedir(dir);
        // The current level stays on the stack. Once the child is gone this folder is read again
        // from its start, which finds the next subfolder or nothing.
        if (below) {
            levels.push_back(*below);
            continue;
        }
        // A pass that found no subfolder to enter ends this level. It is popped before the removal
        // so that `levels.back()` is the parent, in which `done.name` is looked up; the top level
        // has no parent and goes by its path.
        const Level done = levels.back();
        levels.pop_back();
        ::close(done.fd);
        if (levels.empty()) {
            ::rmdir(root.c_str());
        } else if (::unlinkat(levels.back().fd, done.name.c_str(), AT_REMOVEDIR) != 0) {
            break; // something refuses to go (a mount point): stop rather than loop
        }
    }
    // Has work only after a `break`, when levels are still open.
    for (const Level& level : levels) {
        ::close(level.fd);
    }
}

// A scratch folder whose trees may run beyond PATH_MAX: built through *at calls step by step and
// removed iteratively. Bind mounts made in it are undone before anything is removed.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-hostile-XXXXXX";
        // mkdtemp overwrites the X's in place with the name it chose, so `pattern` must be
        // writable and is the real path only after the call.
        if (!::mkdtemp(pattern.data())) {
            fail("mkdtemp", pattern);
        }
        m_root = pattern;
    }
    ~Scratch() {
        // Mounts go in reverse order, since a later one may lie inside an earlier one. A mount
        // that is still busy is detached instead. This comes before the removal, which would
        // otherwise walk through the mount and delete the files of the folder behind it.
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it) {
            if (::umount2(it->c_str(), 0) != 0) {
                ::umount2(it->c_str(), MNT_DETACH);
            }
        }
        removeIteratively(m_root);
    }
    // A copy would unmount and delete the same folder a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path(const std::string& relative) const { return m_root + "/" + relative; }

    // Creates the folders of `relative` one name at a time.
    void mkdirs(const std::string& relative) { ::close(folder(relative, true)); }

    // Creates missing parent folders, then creates or overwrites the file relative to its parent's
    // descriptor. The full path returned may be longer than PATH_MAX, so a plain system call can
    // refuse it.
    std::string write(const std::string& relative, const std::string& contents) {
        const auto slash = relative.rfind('/');
        const int parent = folder(slash == std::string::npos ? "" : relative.substr(0, slash), true);
        const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const int fd = ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::close(parent);
        if (fd < 0 || ::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
            fail("write", relative);
        }
        ::close(fd);
        return path(relative);
    }

    // `target` is stored as given and need not exist; a relative one counts from the link's own
    // folder.
    std::string symlink(const std::string& relative, const std::string& target) {
        const auto slash = relative.rfind('/');
        const int parent = folder(slash == std::string::npos ? "" : relative.substr(0, slash), true);
        const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const int result = ::symlinkat(target.c_str(), parent, name.c_str());
        ::close(parent);
        if (result != 0) {
            fail("symlink", relative);
        }
        return path(relative);
    }

    // Both folders must already exist. Unlike the other helpers this one hands whole paths to the
    // system, so they must stay below PATH_MAX.
    void bindMount(const std::string& from, const std::string& onto) {
        if (::mount(path(from).c_str(), path(onto).c_str(), nullptr, MS_BIND, nullptr) != 0) {
            fail("mount --bind", onto);
        }
        // Recorded only after success, so the destructor unmounts nothing that was never mounted.
        m_mounts.push_back(path(onto));
    }

private:
    // The folder `relative` (created on the way when asked), as an O_PATH descriptor.
    int folder(const std::string& relative, bool create) const {
        // O_PATH is enough for a descriptor that only serves as the base of *at calls. The caller
        // owns the one returned and closes it; an empty `relative` yields the scratch root itself.
        int fd = ::open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::size_t start = 0;
        while (fd >= 0 && start < relative.size()) {
            // For the last name `find` returns npos, the largest value, and min turns it into the
            // string's length. With "tree/a" the first round takes 0 to 4, "tree", and the second
            // 5 to 6, "a"; `start` is then 7 and the loop ends.
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            const std::string name = relative.substr(start, end - start);
            // A folder that already exists is fine, as several files of a case share parents.
            if (create && ::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
                fail("mkdirat", name);
            }
            // A link in the middle of the path makes this fail, so nothing is created outside the
            // scratch folder by way of a link.
            const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(fd);
            fd = next;
            start = end + 1;
        }
        if (fd < 0) {
            fail("open folder", relative);
        }
        return fd;
    }

    std::string m_root;
    std::vector<std::string> m_mounts;
};

// What the scan hands the two analyses for a tree: its own walk's entries (identity keys
// "major:minor:dev:ino" for files and folders alike, the topmost item without one) and a candidate
// for each regular file with content.
struct ScannedTree {
    std::vector<DirectoryFingerprintEntry> entries;
    std::vector<DuplicateFileCandidate> candidates;
};

ScannedTree scannedTree(const std::string& root) {
    NativeScanOptions options = test::scanOptions();
    options.includeHidden = true;
    // The cases use files as small as 100 bytes, so the minimum is lowered to 1.
    options.minimumExactDuplicateFileSize = 1;
    NativeScanCancellation token;
    // Entries and candidates come from a single walk, so both analyses start from the same
    // recorded state.
    const DuplicateInputs inputs = NativeFileScanner::collectDuplicateInputs(root, options, token);
    EXPECT_TRUE(inputs.hasEntries());
    return ScannedTree{inputs.buildEntries(), inputs.candidates()};
}

// Counts rows through a connection of its own, separate from the one the cache object uses, so it
// sees what has been committed to the database.
std::int64_t cacheRowsFor(const std::string& database, const std::string& path) {
    std::string message;
    auto connection = SqliteConnection::open(database, message);
    auto statement = connection->prepare("SELECT COUNT(*) FROM content_hashes WHERE path = ?");
    statement->bindText(1, path);
    statement->step();
    return statement->columnInt64(0);
}

using Groups = std::vector<std::vector<std::string>>;

// Each group sorted, the groups sorted, `prefix` taken off every path.
Groups sorted(Groups groups, const std::string& prefix = {}) {
    // Members are sorted before the groups, because groups are compared member by member. An empty
    // prefix matches every path and cuts nothing, and a path outside the prefix is marked so that
    // it cannot pass for an expected one.
    for (auto& group : groups) {
        for (auto& path : group) {
            path = path.starts_with(prefix) ? path.substr(prefix.size()) : "(outside) " + path;
        }
        std::sort(group.begin(), group.end());
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

// Components of 200 bytes: 21 of them put a path well beyond PATH_MAX.
std::string deepFolder() {
    std::string relative;
    // 21 names of 200 bytes and 20 slashes make 4220 bytes, above Linux's PATH_MAX of 4096, while
    // each name stays below the 255-byte limit for a single name.
    for (int i = 0; i < 21; ++i) {
        relative += (i ? "/" : "") + std::string(200, static_cast<char>('a' + i));
    }
    return relative;
}

const std::string sameBytes(100, 's');

// One row of the table. The steps run in the order build, walk, editWalk, afterWalk, analyses; an
// empty function skips its step. The remaining fields are the expected results.
struct Case {
    const char* name;
    bool mounts;                                // needs root
    std::function<void(Scratch&)> build;        // under "tree/"; "outside/" is not walked
    std::function<void(ScannedTree&)> editWalk; // what the scanner might have recorded instead
    std::function<void(Scratch&)> afterWalk;    // changes between the walk and the hashing
    Groups fileGroups;                          // relative to "tree"
    Groups folderGroups;                        // maximal groups, relative to "tree"
    std::int64_t unreadableFiles = 0;           // of the duplicate analysis
    std::int64_t unreadableFolders = 0;         // of the folder analysis
    // Relative to "tree", like the groups. A file left out of both lists is not checked against
    // the caches.
    std::vector<std::string> cached;            // rows expected in both caches
    std::vector<std::string> notCached;         // no row in either cache
};

} // namespace

TEST(HostileTrees, AnalysesHashOnlyWhatTheWalkSaw) {
    const std::string deep = deepFolder();
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));
    // As long as `sameBytes`, so size alone cannot tell the two apart.
    const std::string differentBytes(100, 'd');
    // 614401 bytes each, equal up to the last one, so only a read to the very end shows that they
    // differ.
    const std::string bigA = std::string(614400, 'x') + "A";
    const std::string bigB = std::string(614400, 'x') + "B";

    const std::vector<Case> cases = {
        {"file beyond PATH_MAX and its copy at a short path",
         false,
         [&](Scratch& s) {
             // Only the full path is too long; every name in it is valid. The file must be hashed
             // and cached like its short copy, and the two folders holding them must form a group.
             s.write("tree/" + deep + "/f", sameBytes);
             s.write("tree/short/f", sameBytes);
         },
         {},
         {},
         {{deep + "/f", "short/f"}},
         {{deep, "short"}},
         0,
         0,
         {deep + "/f", "short/f"},
         {}},
        {"links whose targets were not read",
         false,
         [&](Scratch& s) {
             s.write("tree/a/f", sameBytes);
             s.write("tree/b/f", sameBytes);
             s.symlink("tree/a/l", "/nowhere/one");
             s.symlink("tree/b/l", "/nowhere/two");
         },
         [](ScannedTree& w) {
             // Leaves the links in the walk without a target. The files still match, but neither
             // folder can be compared in full, so both links count as unreadable and the folders
             // form no group.
             for (auto& e : w.entries) {
                 e.symlinkTarget.reset();
             }
         },
         {},
         {{"a/f", "b/f"}},
         {},
         0,
         2,
         {},
         {}},
        {"links to different targets",
         false,
         [&](Scratch& s) {
             s.write("tree/a/f", sameBytes);
             s.write("tree/b/f", sameBytes);
             // Neither target exists, and none has to: the folders differ because the recorded
             // target texts differ, and nothing counts as unreadable.
             s.symlink("tree/a/l", "/nowhere/one");
             s.symlink("tree/b/l", "/nowhere/two");
         },
         {},
         {},
         {{"a/f", "b/f"}},
         {},
         0,
         0,
         {},
         {}},
        {"links to one target",
         false,
         [&](Scratch& s) {
             s.write("tree/a/f", sameBytes);
             s.write("tree/b/f", sameBytes);
             // The same text in both links makes the folders equal, although the target does not
             // exist.
             s.symlink("tree/a/l", "/nowhere/one");
             s.symlink("tree/b/l", "/nowhere/one");
         },
         {},
         {},
         {{"a/f", "b/f"}},
         {{"a", "b"}},
         0,
         0,
         {},
         {}},
        {"one folder at two paths, recorded by hand",
         false,
         [&](Scratch& s) {
             s.write("tree/a/f", sameBytes);
             s.write("tree/b/f", sameBytes);
         },
         [](ScannedTree& w) {
             const auto a =
                 std::find_if(w.entries.begin(), w.entries.end(), [](const auto& e) { return e.name == "a"; });
             for (auto& e : w.entries) {
                 if (e.name == "b") {
                     // Now both entries claim to be one folder on disk, which is no duplicate of
                     // itself. The candidates are untouched, so the files are still reported.
                     e.identityKey = a->identityKey;
                 }
             }
         },
         {},
         {{"a/f", "b/f"}},
         {},
         0,
         0,
         {},
         {}},
        {"bind mount of a folder inside the tree",
         true,
         [&](Scratch& s) {
             s.write("tree/a/x/f", sameBytes);
             s.mkdirs("tree/z/m");
             // The file is now reachable as a/x/f and as z/m/x/f with the same device and inode.
             // It is one file, so neither analysis may report a group.
             s.bindMount("tree/a", "tree/z/m");
         },
         {},
         {},
         {},
         {},
         0,
         0,
         {},
         {}},
        {"bind mount beside a true copy",
         true,
         [&](Scratch& s) {
             s.write("tree/a/x/f", sameBytes);
             s.write("tree/c/x/f", sameBytes);
             s.mkdirs("tree/z/m");
             // Here c is a real second copy. It must be paired with a, and the mounted view z/m
             // must not appear as a third member.
             s.bindMount("tree/a", "tree/z/m");
         },
         {},
         {},
         {{"a/x/f", "c/x/f"}},
         {{"a", "c"}},
         0,
         0,
         {},
         {}},
        {"file swapped for a link to an outside copy",
         false,
         [&](Scratch& s) {
             s.write("tree/a/f", sameBytes);
             s.write("tree/b/f", differentBytes);
             s.write("outside/f", sameBytes);
         },
         {},
         [](Scratch& s) {
             ::unlink(s.path("tree/b/f").c_str());
             // Following the link would read bytes equal to a/f and report a false pair. Instead
             // b/f counts as unreadable in both analyses and gets no cache row, while a/f is
             // hashed as usual.
             s.symlink("tree/b/f", s.path("outside/f"));
         },
         {},
         {},
         1,
         1,
         {"a/f"},
         {"b/f"}},
        {"file replaced by another of its size",
         false,
         [&](Scratch& s) {
             s.write("tree/a/f", sameBytes);
             s.write("tree/b/f", differentBytes);
             s.write("outside/f", sameBytes);
         },
         {},
         [](Scratch& s) {
             // The new file has the recorded size of 100 bytes and the content of a/f, so only its
             // inode shows that it is not the file that was walked.
             if (::rename(s.path("outside/f").c_str(), s.path("tree/b/f").c_str()) != 0) {
                 fail("rename", "outside/f");
             }
         },
         {},
         {},
         1,
         1,
         {"a/f"},
         {"b/f"}},
        {"two files truncated after the walk",
         false,
         [&](Scratch& s) {
             // Both start with the same 10 bytes and differ in the other 90. Cut to 10 they become
             // identical, so hashing whatever is left would report a false pair; both must count
             // as unreadable.
             s.write("tree/a/f", std::string(10, 't') + std::string(90, 'a'));
             s.write("tree/b/f", std::string(10, 't') + std::string(90, 'b'));
         },
         {},
         [](Scratch& s) {
             ::truncate(s.path("tree/a/f").c_str(), 10);
             ::truncate(s.path("tree/b/f").c_str(), 10);
         },
         {},
         {},
         2,
         2,
         {},
         {"a/f", "b/f"}},
        {"two screened files truncated after the walk",
         false,
         [&](Scratch& s) {
             // Cut to 300000 bytes, both files hold nothing but 'x' and would match. The recorded
             // size of 614401 no longer holds, so neither may be grouped or cached.
             s.write("tree/a/f", bigA);
             s.write("tree/b/f", bigB);
         },
         {},
         [](Scratch& s) {
             ::truncate(s.path("tree/a/f").c_str(), 300000);
             ::truncate(s.path("tree/b/f").c_str(), 300000);
         },
         {},
         {},
         2,
         2,
         {},
         {"a/f", "b/f"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes over this one case and goes on with the rest of the table.
        if (c.mounts && ::geteuid() != 0) {
            continue; // bind mounts need root
        }
        Scratch scratch;
        scratch.mkdirs("tree");
        // Beside "tree" rather than in it, so the databases are not part of what is walked.
        scratch.mkdirs("db");
        c.build(scratch);
        const std::string root = scratch.path("tree");
        ScannedTree walked = scannedTree(root);
        // Calling an empty std::function throws, hence the check here and for `afterWalk`.
        if (c.editWalk) {
            c.editWalk(walked);
        }
        if (c.afterWalk) {
            c.afterWalk(scratch);
        }

        NativeScanCancellation token;
        // Each analysis has its own database, so a hash stored by one cannot spare the other from
        // reading the file, and the row checks below test each on its own.
        const std::string fileCache = scratch.path("db/files.sqlite");
        const std::string folderCache = scratch.path("db/folders.sqlite");
        ContentHashCache filesHashCache(fileCache);
        ContentHashCache foldersHashCache(folderCache);
        const auto files = ExactDuplicateAnalyzer::analyze(walked.candidates, DuplicateVerificationDepth::exact, 2,
                                                           &filesHashCache, "vol", token);
        const auto folders = ExactDirectoryAnalyzer::analyze(walked.entries, {}, &foldersHashCache, "vol", token);

        Groups fileGroups;
        for (const auto& group : files.groups) {
            EXPECT_TRUE(group.isByteVerified);
            fileGroups.emplace_back();
            for (const auto& member : group.members) {
                fileGroups.back().push_back(member.path);
            }
        }
        Groups folderGroups;
        for (const auto& group : folders.maximalGroups()) {
            folderGroups.push_back(group.paths);
        }
        // The analyses report full paths and the table relative ones, so the root is cut off on
        // one side only. Sorting both sides makes the order of the results irrelevant.
        EXPECT_EQ(sorted(fileGroups, root + "/"), sorted(c.fileGroups));
        EXPECT_EQ(sorted(folderGroups, root + "/"), sorted(c.folderGroups));
        EXPECT_EQ(files.unreadableFiles, c.unreadableFiles);
        // The folder analysis calls its count `unreadableFiles` too, but it is compared with the
        // separate expectation, as it can differ: links without a target give 0 for files and 2
        // here.
        EXPECT_EQ(folders.unreadableFiles, c.unreadableFolders);
        for (const auto& path : c.cached) {
            EXPECT_EQ(cacheRowsFor(fileCache, root + "/" + path), 1) << path;
            EXPECT_EQ(cacheRowsFor(folderCache, root + "/" + path), 1) << path;
        }
        // A file that no longer matches the walk must leave no hash behind, neither in a database
        // nor in the returned map, or a later lookup could take it for valid.
        for (const auto& path : c.notCached) {
            EXPECT_EQ(cacheRowsFor(fileCache, root + "/" + path), 0) << path;
            EXPECT_EQ(cacheRowsFor(folderCache, root + "/" + path), 0) << path;
            EXPECT_FALSE(files.contentHashesByPath.contains(root + "/" + path)) << path;
        }
    }
}

TEST(HostileTrees, LongPathsOpenStatAndReadLinksStepByStep) {
    Scratch scratch;
    // Ends in a slash, because an empty relative path is appended after it; the length sums below
    // count on that.
    const std::string base = scratch.path("");
    // Relative paths whose full length is exactly `total`: 200-byte folders, then a file name that
    // makes up the rest.
    auto relativeOfLength = [&](std::size_t total, char tag) {
        std::string relative;
        // Adds a folder while more than 50 bytes would remain for the file name, which keeps that
        // name between 51 and 251 bytes. With a base of 30 and a total of 4096, 19 folders take
        // 3819 bytes and the name gets 247.
        while (base.size() + relative.size() + 201 + 50 < total) {
            relative += std::string(200, tag) + "/";
        }
        relative += std::string(total - base.size() - relative.size(), 'n');
        return relative;
    };
    // PATH_MAX counts the terminating null, so PATH_MAX - 1 is the longest path a single call
    // accepts and PATH_MAX the first that is too long. Three times the limit needs more than one
    // split.
    for (const std::size_t total :
         {std::size_t{PATH_MAX} - 1, std::size_t{PATH_MAX}, std::size_t{PATH_MAX} + 1, std::size_t{3 * PATH_MAX}}) {
        SCOPED_TRACE(total);
        // The remainder differs for the four lengths, so each gets folders with a letter of its
        // own.
        const std::string relative = relativeOfLength(total, static_cast<char>('a' + total % 26));
        const std::string path = scratch.write(relative, "twelve bytes");
        ASSERT_EQ(path.size(), total);

        const int fd = openNoFollow(path, O_RDONLY);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
        std::vector<std::uint8_t> buffer;
        Sha256 hasher;
        const WholeFileDigest digest = sha256OfWholeFile(path, std::nullopt, hasher, buffer);
        ASSERT_TRUE(digest.hexDigest) << digest.error;
        EXPECT_EQ(*digest.hexDigest, Sha256::hex("twelve bytes"));

        const auto facts = platform::itemFacts(path);
        ASSERT_TRUE(facts);
        EXPECT_TRUE(facts->isRegularFile());
        EXPECT_EQ(facts->size, 12);
        // The size is right in both calls. Only the inode is off by one in the second, which shows
        // that identity is checked as well as size.
        EXPECT_TRUE(RegularFileReader::open(path, WalkedFile{12, WalkedFile::Identity{facts->device, facts->inode}}));
        EXPECT_FALSE(
            RegularFileReader::open(path, WalkedFile{12, WalkedFile::Identity{facts->device, facts->inode + 1}}));
    }

    // A link at the end of a long path is read, never followed; a missing item says why.
    scratch.write(deepFolder() + "/target", "x");
    // The target exists beside the link, so following it would succeed; the checks below can pass
    // only if the link itself is examined.
    const std::string link = scratch.symlink(deepFolder() + "/link", "target");
    EXPECT_EQ(platform::symbolicLinkDestination(link), std::optional<std::string>("target"));
    const auto linkFacts = platform::itemFacts(link);
    ASSERT_TRUE(linkFacts);
    EXPECT_TRUE(linkFacts->isSymbolicLink());
    // Cleared so that the ELOOP checked below must come from this call.
    errno = 0;
    EXPECT_EQ(openNoFollow(link, O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);
    int error = 0;
    EXPECT_FALSE(platform::itemFacts(link + "-missing", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(platform::symbolicLinkDestination(link + "-missing"), std::nullopt);
}

TEST(HostileTrees, IdentityKeysNameDeviceAndInode) {
    using Identity = WalkedFile::Identity;
    // An empty `identity` marks a key that must be refused.
    struct Case {
        const char* key;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
    };
    // Device and inode are the last two fields, whether or not major and minor come before them;
    // 2049 is how Linux packs 8:1. The refused keys have a field that is not a number, is empty or
    // has a sign, or have too few fields.
    for (const Case& c : {Case{"8:1:2049:12345", std::pair<std::uint64_t, std::uint64_t>{2049, 12345}},
                          Case{"2049:12345", std::pair<std::uint64_t, std::uint64_t>{2049, 12345}},
                          Case{"path:/a/1:2", std::nullopt}, Case{"fifo", std::nullopt}, Case{"8:1:x:12", std::nullopt},
                          Case{"8:1:2049:", std::nullopt}, Case{"8:1:2049:-1", std::nullopt}, Case{"", std::nullopt}}) {
        const std::optional<Identity> got = identityOfKey(c.key);
        // Checked first, and fatal on a mismatch, so that `c.identity` surely holds a value where
        // it is dereferenced below.
        ASSERT_EQ(got.has_value(), c.identity.has_value()) << c.key;
        if (got) {
            EXPECT_EQ(got->device, c.identity->first) << c.key;
            EXPECT_EQ(got->inode, c.identity->second) << c.key;
        }
    }
}
