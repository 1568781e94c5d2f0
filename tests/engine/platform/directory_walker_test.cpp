/*
 * Builds real trees on disk, walks them with DirectoryWalker and compares the items, depths, facts
 * and errors with what was put there. Where the whole walk matters, collectWalk drains a walker
 * into a WalkResult, and expectPreOrder can then replay that list to check its order. Tests that
 * ask for link targets or skip folders call next() themselves, since those calls concern the item
 * the walker stands on. Directory order is up to the file system, so results are looked up by
 * path, sorted or counted instead of compared with a fixed sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/directory_walker.h"
#include "engine/platform/item_facts.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

using namespace quorvane;
using platform::DirectoryWalker;
using platform::DirectoryWalkerOptions;
using platform::ItemType;

namespace {

struct Seen {
    std::string path;
    std::int64_t depth;
    platform::ItemFacts facts;
};

struct WalkResult {
    std::vector<Seen> items;
    std::vector<std::pair<std::string, int>> errors;
    // The highest openDirectoryCount() seen, sampled after each successful next(); a peak inside a
    // single next() does not show here.
    std::size_t mostOpen = 0;
};

// Errors arrive through the callback while next() runs, so the walker must not outlive `r`. A root
// that cannot be opened gives no items, just what the callback recorded.
WalkResult collectWalk(const std::string& root, DirectoryWalkerOptions options = {}) {
    WalkResult r;
    DirectoryWalker walker(root, options,
                           [&r](std::string_view path, int error) { r.errors.emplace_back(std::string(path), error); });
    while (walker.next()) {
        r.items.push_back({walker.path(), walker.depth(), walker.facts()});
        r.mostOpen = std::max(r.mostOpen, walker.openDirectoryCount());
    }
    return r;
}

// Every item's parent is the folder on the walk's stack at the depth above it: pre-order, with each
// folder's descendants directly after it.
void expectPreOrder(const std::string& root, const std::vector<Seen>& items) {
    std::vector<std::string> stack;
    for (const Seen& s : items) {
        // An item at depth d needs d open ancestors on the stack. A greater depth means that its
        // folder was not yielded before it.
        ASSERT_LE(static_cast<std::size_t>(s.depth), stack.size()) << s.path;
        // Drops the folders the walk has left. After a (depth 0) and a/f1 (depth 1), an item at
        // depth 0 empties the stack, so its parent must be the root again.
        stack.resize(static_cast<std::size_t>(s.depth));
        const std::string parent = stack.empty() ? root : stack.back();
        ASSERT_EQ(s.path.substr(0, s.path.rfind('/')), parent) << s.path;
        // Only real folders can be parents. A symbolic link to a folder is not pushed, so an item
        // listed below one would fail the parent check.
        if (s.facts.isDirectory()) {
            stack.push_back(s.path);
        }
    }
}

// A chain root/name/name/… of `levels` folders, built and removed with O(1) descriptors and short
// paths, so neither PATH_MAX nor the descriptor limit gets in the way.
class FolderChain {
public:
    // With fileAtEachLevel, each "f" lies beside the "d" of its level, the first one directly in
    // `parent`; a single "leaf" ends the chain. If a folder cannot be opened, fd turns negative,
    // the loop stops and the leaf is left out, which the item counts in the tests would show.
    FolderChain(const std::string& parent, int levels, bool fileAtEachLevel) : m_parent(parent) {
        int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            if (fileAtEachLevel) {
                ::close(::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            }
            ::mkdirat(fd, "d", 0755);
            // The child is opened relative to its parent, so the parent may be closed only
            // afterwards. At most two descriptors are held at any depth.
            const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = child;
        }
        if (fd >= 0) {
            ::close(::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            ::close(fd);
        }
    }
    ~FolderChain() {
        // Lift the chain one level at a time: move d/d beside d, empty and remove d, rename back.
        const int fd = ::open(m_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Each round shortens the chain by one level, and paths never grow beyond "d/leaf". For
        // d/d/d, the inner d/d becomes t, the emptied d is removed, and t takes its name, leaving
        // d/d.
        for (;;) {
            ::unlinkat(fd, "d/f", 0);
            ::unlinkat(fd, "d/leaf", 0);
            // A rename moves the whole rest of the chain at once, however deep. It fails when d
            // holds no further d, which marks the last level.
            const bool deeper = ::renameat(fd, "d/d", fd, "t") == 0;
            ::unlinkat(fd, "d", AT_REMOVEDIR);
            if (!deeper || ::renameat(fd, "t", fd, "d") != 0) {
                break;
            }
        }
        ::unlinkat(fd, "f", 0);
        ::close(fd);
    }

private:
    std::string m_parent;
};

} // namespace

TEST(DirectoryWalker, FixtureTree) {
    test::TempTree tree;
    tree.write("a/f1", "0123456789");
    tree.hardlink("a/h1", "a/f1");
    tree.sparse("sparse", 1 << 20);
    tree.symlink("linkdir", "a");
    tree.fifo("pipe");
    // Both names display as the same accented word but differ in bytes: one has a single é, the
    // other an e followed by a combining accent. They must stay two items with their bytes
    // unchanged, as must the next name, which is not valid UTF-8.
    tree.write("caf\xC3\xA9", "nfc");
    tree.write("cafe\xCC\x81", "nfd");
    tree.write("bad\xFF", "x");
    tree.write(".hidden/inside", "h");
    tree.mkdir("empty");

    const WalkResult r = collectWalk(tree.root());
    EXPECT_TRUE(r.errors.empty());
    expectPreOrder(tree.root(), r.items);

    std::map<std::string, Seen> byPath;
    for (const Seen& s : r.items) {
        EXPECT_TRUE(byPath.emplace(s.path, s).second) << "twice: " << s.path;
    }
    const std::set<std::string> want{"a",           "a/f1",         "a/h1",    "sparse",  "linkdir",        "pipe",
                                     "caf\xC3\xA9", "cafe\xCC\x81", "bad\xFF", ".hidden", ".hidden/inside", "empty"};
    // Equal sizes plus every wanted path being present make the two sets equal, so an unexpected
    // item fails too.
    EXPECT_EQ(byPath.size(), want.size());
    for (const std::string& rel : want) {
        EXPECT_TRUE(byPath.contains(tree.path(rel))) << rel;
    }

    EXPECT_EQ(byPath.at(tree.path("linkdir")).facts.type, ItemType::symlink);
    EXPECT_EQ(byPath.at(tree.path("pipe")).facts.type, ItemType::other);
    EXPECT_EQ(byPath.at(tree.path("a")).facts.type, ItemType::directory);
    EXPECT_EQ(byPath.at(tree.path("a/f1")).depth, 1);
    EXPECT_EQ(byPath.at(tree.path("a/f1")).facts.size, 10);
    // Hard links share one inode, so both names must give the same identifier.
    EXPECT_EQ(platform::fileIdentifierText(byPath.at(tree.path("a/f1")).facts),
              platform::fileIdentifierText(byPath.at(tree.path("a/h1")).facts));
    EXPECT_NE(platform::fileIdentifierText(byPath.at(tree.path("a/f1")).facts),
              platform::fileIdentifierText(byPath.at(tree.path("sparse")).facts));

    // Allocated bytes are blocks × 512 of the no-follow stat; the sparse file is nearly empty.
    for (const auto& [path, seen] : byPath) {
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(seen.facts.allocatedBytes, static_cast<std::int64_t>(st.st_blocks) * 512) << path;
        EXPECT_EQ(seen.facts.size, static_cast<std::int64_t>(st.st_size)) << path;
        EXPECT_EQ(seen.facts.modifiedSeconds, static_cast<std::int64_t>(st.st_mtim.tv_sec)) << path;
    }
    EXPECT_EQ(byPath.at(tree.path("sparse")).facts.size, 1 << 20);
    EXPECT_LT(byPath.at(tree.path("sparse")).facts.allocatedBytes, 1 << 20);

    // Hidden names and everything below them go away on request.
    DirectoryWalkerOptions noHidden;
    noHidden.includeHidden = false;
    const WalkResult visible = collectWalk(tree.root(), noHidden);
    // The two items gone are .hidden and .hidden/inside.
    EXPECT_EQ(visible.items.size(), want.size() - 2);
    for (const Seen& s : visible.items) {
        EXPECT_EQ(s.path.find("/.hidden"), std::string::npos) << s.path;
    }
}

TEST(DirectoryWalker, ReadsLinksWithoutFollowingThem) {
    test::TempTree tree;
    tree.write("target/x", "x");
    tree.symlink("link", "target");
    tree.symlink("dangling", "nowhere/\xFF");
    DirectoryWalker walker(tree.root(), {});
    std::map<std::string, std::optional<std::string>> links;
    while (walker.next()) {
        links[std::string(walker.name())] = walker.readSymbolicLink();
    }
    EXPECT_EQ(links.at("link"), std::optional<std::string>("target"));
    // The target comes back byte for byte, though nothing exists there and it is not valid UTF-8.
    EXPECT_EQ(links.at("dangling"), std::optional<std::string>("nowhere/\xFF"));
    EXPECT_EQ(links.at("x"), std::nullopt);
    EXPECT_FALSE(links.contains("link/x"));
    EXPECT_EQ(links.size(), 4u);
}

TEST(DirectoryWalker, SkipDescendantsAndCountingMode) {
    test::TempTree tree;
    tree.write("skip/a", "a");
    tree.write("skip/b/c", "c");
    tree.write("keep/d", "d");
    DirectoryWalker walker(tree.root(), {});
    std::vector<std::string> names;
    while (walker.next()) {
        names.emplace_back(walker.name());
        if (walker.name() == "skip") {
            // Applies to the folder next() has just yielded, so it must be called before the next
            // step. The folder itself stays in the list; a, b and c do not appear.
            walker.skipDescendants();
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d", "keep", "skip"}));

    DirectoryWalkerOptions counting;
    counting.readFacts = false;
    // Without facts the walk must still tell folders from files to descend: skip, skip/a, skip/b,
    // skip/b/c, keep and keep/d make six.
    EXPECT_EQ(collectWalk(tree.root(), counting).items.size(), 6u);
}

TEST(DirectoryWalker, UnreadableFolderIsReportedOnce) {
    test::TempTree tree;
    tree.write("locked/secret", "s");
    tree.write("open/x", "x");
    tree.chmod("", 0755); // the unprivileged walker must reach the root
    tree.chmod("locked", 0000);
    // Root reads every folder: the walk runs as an ordinary user.
    test::runAsUnprivilegedUser([&] {
        const WalkResult r = collectWalk(tree.root());
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].first, tree.path("locked"));
        EXPECT_EQ(r.errors[0].second, EACCES);
        // The folder itself is still an item; nothing below it is.
        std::set<std::string> paths;
        for (const Seen& s : r.items) paths.insert(s.path);
        EXPECT_TRUE(paths.contains(tree.path("locked")));
        EXPECT_FALSE(paths.contains(tree.path("locked/secret")));
        EXPECT_TRUE(paths.contains(tree.path("open/x")));
    });
    // An ordinary owner cannot list or empty a folder of mode 0000, so access is restored before
    // TempTree cleans up.
    tree.chmod("locked", 0755);
}

TEST(DirectoryWalker, MissingRootYieldsNothing) {
    test::TempTree tree;
    const WalkResult r = collectWalk(tree.path("missing"));
    EXPECT_TRUE(r.items.empty());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].second, ENOENT);
    // No error callback is given here; rootError() holds the reason from construction on, before
    // any next().
    DirectoryWalker onFile(tree.write("file", "x"), {});
    EXPECT_EQ(onFile.rootError(), ENOTDIR);
    EXPECT_FALSE(onFile.next());
}

TEST(DirectoryWalker, DeepChainsWithFewDescriptors) {
    test::TempTree tree;
    {
        // 2,000 levels with a file beside each folder; three descriptors force closing and
        // reopening through ".." all the way back up.
        FolderChain chain(tree.root(), 2000, true);
        DirectoryWalkerOptions few;
        few.maximumOpenDirectories = 3;
        const WalkResult r = collectWalk(tree.root(), few);
        EXPECT_TRUE(r.errors.empty());
        // 2,000 folders, 2,000 "f" files and the one leaf: 4,001 items.
        EXPECT_EQ(r.items.size(), 2000u * 2 + 1);
        EXPECT_LE(r.mostOpen, 3u);
        expectPreOrder(tree.root(), r.items);
        std::int64_t deepest = 0;
        for (const Seen& s : r.items) deepest = std::max(deepest, s.depth);
        // The first d has depth 0 and the last 1,999, so the leaf inside it has depth 2,000.
        EXPECT_EQ(deepest, 2000);
        // Every level's file was found after coming back up.
        EXPECT_EQ(std::count_if(r.items.begin(), r.items.end(), [](const Seen& s) { return s.path.ends_with("/f"); }),
                  2000);
    }
    {
        // Some 20,000 bytes of path, well beyond PATH_MAX, so the walk cannot rely on opening
        // folders by their full path.
        FolderChain chain(tree.root(), 10000, false);
        const WalkResult r = collectWalk(tree.root());
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.items.size(), 10001u);
        EXPECT_LE(r.mostOpen, DirectoryWalkerOptions{}.maximumOpenDirectories);
        // Each folder holds a single entry here, so the order is fixed and the leaf comes last.
        EXPECT_EQ(r.items.back().depth, 10000);
    }
}

TEST(DirectoryWalker, RootSlashBuildsPlainPaths) {
    DirectoryWalkerOptions counting;
    counting.readFacts = false;
    DirectoryWalker walker("/", counting);
    ASSERT_TRUE(walker.next());
    // The last slash is also the first character: "/name", not "//name" from joining the root and
    // a separator.
    EXPECT_EQ(walker.path().rfind('/'), 0u);
    EXPECT_EQ(walker.depth(), 0);
}
