// A share mounted as a network file system (a FUSE mount typed "fuse.sshfs", served from a folder by
// a small read-only server of the test's own, in a mount namespace of its own): its sticky
// .Trash/<uid> holds a copy of a live photo. The trash rule does not look at the share when it reads
// the mount table, yet the scan knows the trash once it reaches it: the trashed copy is in no copy
// group at either depth, the trash is offered for emptying, and the share's live pair stays offered.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/platform/volume_facts.h"
#include "engine/scan/native_file_scanner.h"
#include "engine/support/cancellation.h"
#include "engine/vocabulary/scan_identity.h"
#include "support/file_checks.h"
#include "support/scan_fixture.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/unprivileged_child.h"

using namespace quorvane;

namespace {

// The kernel's FUSE wire records this server speaks (protocol 7), written out here.
struct InHeader {
    // Forty bytes without padding, found at the start of each request; what follows it is passed
    // to handle as body. Field order and widths are the wire format, so widening one field would
    // shift all that come after it.
    std::uint32_t len;
    std::uint32_t opcode;
    std::uint64_t unique;
    std::uint64_t nodeid;
    std::uint32_t uid;
    std::uint32_t gid;
    std::uint32_t pid;
    std::uint16_t totalExtlen;
    std::uint16_t padding;
};
struct OutHeader {
    // The length counts these 16 bytes as well as the payload, and error holds zero or a negated
    // errno.
    std::uint32_t len;
    std::int32_t error;
    std::uint64_t unique;
};
struct WireAttr {
    // Six 64-bit and ten 32-bit fields make 88 bytes, a multiple of eight, so EntryOut and AttrOut
    // can embed it without hidden padding.
    std::uint64_t ino, size, blocks, atime, mtime, ctime;
    std::uint32_t atimensec, mtimensec, ctimensec, mode, nlink, uid, gid, rdev, blksize, flags;
};
struct EntryOut {
    std::uint64_t nodeid, generation, entryValid, attrValid;
    std::uint32_t entryValidNsec, attrValidNsec;
    WireAttr attr;
};
struct AttrOut {
    std::uint64_t attrValid;
    std::uint32_t attrValidNsec, dummy;
    WireAttr attr;
};
struct InitIn {
    std::uint32_t major, minor, maxReadahead, flags;
};
struct InitOut {
    std::uint32_t major, minor, maxReadahead, flags;
    std::uint16_t maxBackground, congestionThreshold;
    std::uint32_t maxWrite, timeGran;
    std::uint16_t maxPages, mapAlignment;
    std::uint32_t flags2;
    std::uint32_t unused[7];
};
struct OpenOut {
    std::uint64_t fh;
    std::uint32_t openFlags, padding;
};
struct ReadIn {
    std::uint64_t fh, offset;
    std::uint32_t size, readFlags;
};
struct StatfsOut {
    std::uint64_t blocks, bfree, bavail, files, ffree;
    std::uint32_t bsize, namelen, frsize, padding;
    std::uint32_t spare[6];
};
struct Dirent {
    // These 24 bytes are followed directly by the name, without a terminating NUL, and then by
    // zeros up to the next multiple of eight.
    std::uint64_t ino, off;
    std::uint32_t namelen, type;
};

enum Opcode : std::uint32_t {
    kLookup = 1,
    kForget = 2,
    kGetattr = 3,
    kReadlink = 5,
    kOpen = 14,
    kRead = 15,
    kStatfs = 17,
    kRelease = 18,
    kFlush = 25,
    kInit = 26,
    kOpendir = 27,
    kReaddir = 28,
    kReleasedir = 29,
    kAccess = 34,
    kInterrupt = 36,
    kBatchForget = 42,
};

// The mode is passed on whole, file type and sticky bit included, so the 01777 that the test sets
// on .Trash is also seen through the share. Fields not set here stay zero.
WireAttr wireAttr(const struct stat& st) {
    WireAttr a{};
    a.ino = st.st_ino;
    a.size = static_cast<std::uint64_t>(st.st_size);
    a.blocks = static_cast<std::uint64_t>(st.st_blocks);
    a.atime = static_cast<std::uint64_t>(st.st_atim.tv_sec);
    a.mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    a.ctime = static_cast<std::uint64_t>(st.st_ctim.tv_sec);
    a.atimensec = static_cast<std::uint32_t>(st.st_atim.tv_nsec);
    a.mtimensec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    a.ctimensec = static_cast<std::uint32_t>(st.st_ctim.tv_nsec);
    a.mode = st.st_mode;
    a.nlink = static_cast<std::uint32_t>(st.st_nlink);
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.blksize = 4096;
    return a;
}

// Serves `backing` read-only through /dev/fuse, mounted at `mountPoint` with the type "fuse.<subtype>".
class ReadOnlyShare {
public:
    // Does not throw when the device or the mount is refused: the errno is kept for error(), m_fd
    // is -1 and no thread runs. Callers must check error() before using the mount point.
    ReadOnlyShare(std::string backing, const std::string& mountPoint, const std::string& subtype)
        : m_mountPoint(mountPoint) {
        // Node ids are indexes into m_paths. FUSE fixes the root at id 1, so slot 0 is filled
        // first to put the backing folder there.
        m_paths.push_back(""); // node 0 unused
        m_paths.push_back(std::move(backing));
        m_fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        // The mount is tied to the open device by its descriptor number. The root mode is octal,
        // 40000 being the directory type bit, and allow_other lets users besides the mounting one
        // in.
        const std::string options = "fd=" + std::to_string(m_fd) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
        if (::mount("share.example:/export", mountPoint.c_str(), ("fuse." + subtype).c_str(), MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Started last, once the mount has given the descriptor requests to carry and the path
        // table is filled. From here on the node and handle tables belong to the serving thread,
        // which is why they need no lock.
        m_server = std::thread([this] { serve(); });
    }
    ~ReadOnlyShare() {
        // After a failed construction there is neither a mount to detach nor a thread to join, and
        // joining a thread that never started would throw.
        if (m_fd >= 0) {
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
            ::close(m_fd);
            m_server.join();
        }
        // Closes the files whose release request never came. This has to follow the join, because
        // the serving thread adds to and erases from the same map.
        for (const auto& [fh, fd] : m_open) {
            ::close(fd);
        }
    }
    ReadOnlyShare(const ReadOnlyShare&) = delete;
    ReadOnlyShare& operator=(const ReadOnlyShare&) = delete;

    int error() const { return m_error; }

private:
    // Takes a positive errno, or 0 for success, and negates it for the wire: ENOENT, 2, goes out
    // as -2. The unique number must be the request's own, as the kernel matches replies by it.
    void reply(std::uint64_t unique, int error, const void* data = nullptr, std::size_t size = 0) {
        OutHeader out{static_cast<std::uint32_t>(sizeof(OutHeader) + size), -error, unique};
        // Header and payload leave in one writev because the kernel takes each write as one
        // complete reply. The const_cast is needed only because iovec has no const form; writev
        // just reads the data.
        iovec parts[2] = {{&out, sizeof out}, {const_cast<void*>(data), size}};
        (void)::writev(m_fd, parts, size > 0 ? 2 : 1);
    }

    // Gives a path the same id each time it is looked up. The table starts with two entries, so
    // the first new path gets id 2, and emplace takes the size before the push that fills that
    // very slot. Ids are not reused.
    std::uint64_t nodeFor(const std::string& path) {
        const auto [it, added] = m_nodes.emplace(path, m_paths.size());
        if (added) {
            m_paths.push_back(path);
        }
        return it->second;
    }

    // Handles one request at a time, in the order they are read. It must touch only the backing
    // folder: a call on a path inside the share would wait for an answer that this same thread has
    // to give.
    void serve() {
        // Two mebibytes. Each read delivers one whole request, and the kernel refuses a buffer too
        // small for the largest one it may send.
        std::vector<char> buffer(std::size_t{1} << 21);
        while (true) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                return; // unmounted
            }
            if (static_cast<std::size_t>(n) < sizeof(InHeader)) {
                continue;
            }
            InHeader in{};
            std::memcpy(&in, buffer.data(), sizeof in);
            const char* body = buffer.data() + sizeof in;
            handle(in, body);
        }
    }

    void handle(const InHeader& in, const char* body) {
        // A copy rather than a reference, since nodeFor can grow m_paths and move its strings. An
        // unknown id gives an empty path, on which lstat and open fail with ENOENT.
        const std::string path = in.nodeid < m_paths.size() ? m_paths[in.nodeid] : std::string();
        struct stat st {};
        switch (in.opcode) {
        case kInit: {
            InitIn init{};
            std::memcpy(&init, body, sizeof init);
            InitOut out{};
            out.major = 7;
            // Agrees on the lower of the two minor versions, so a kernel offering 38 gets 31 and
            // one offering 27 keeps 27. The flags stay zero, which turns down the optional
            // features.
            out.minor = std::min<std::uint32_t>(init.minor, 31);
            out.maxReadahead = init.maxReadahead;
            out.maxBackground = 16;
            out.congestionThreshold = 12;
            out.maxWrite = 4096;
            out.timeGran = 1;
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case kLookup: {
            // The body of a lookup is the bare name with its terminating NUL, so it can be
            // appended as a C string. The root's path has no trailing slash, as the test passes a
            // resolved one.
            const std::string child = path + "/" + body;
            if (::lstat(child.c_str(), &st) != 0) {
                reply(in.unique, errno);
                return;
            }
            // The validity times stay zero, so the kernel may not rely on a cached name or
            // attributes and asks again.
            EntryOut out{};
            out.nodeid = nodeFor(child);
            out.attr = wireAttr(st);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case kGetattr: {
            if (::lstat(path.c_str(), &st) != 0) {
                reply(in.unique, errno);
                return;
            }
            AttrOut out{};
            out.attr = wireAttr(st);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case kReadlink: {
            char target[4096];
            // readlink adds no terminating NUL, so the reply carries exactly the returned length.
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
            if (length < 0) {
                reply(in.unique, errno);
                return;
            }
            reply(in.unique, 0, target, static_cast<std::size_t>(length));
            return;
        }
        case kOpen: {
            // O_NOFOLLOW keeps a link from being opened as its target; links are answered through
            // kReadlink. The file is opened for reading whatever flags the request carries.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                reply(in.unique, errno);
                return;
            }
            OpenOut out{};
            // Incremented before use, so file handles start at 1 and never equal the zero handle
            // given to folders.
            out.fh = ++m_nextHandle;
            m_open[out.fh] = fd;
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case kRead: {
            ReadIn read{};
            std::memcpy(&read, body, sizeof read);
            const auto found = m_open.find(read.fh);
            if (found == m_open.end()) {
                reply(in.unique, EBADF);
                return;
            }
            std::vector<char> data(read.size);
            // Reads at the requested offset without moving a shared position. A short count marks
            // the end of the file: 4096 bytes asked at offset 86016 of the 90000-byte photo return
            // 3984.
            const ssize_t got = ::pread(found->second, data.data(), data.size(), static_cast<off_t>(read.offset));
            if (got < 0) {
                reply(in.unique, errno);
                return;
            }
            reply(in.unique, 0, data.data(), static_cast<std::size_t>(got));
            return;
        }
        case kRelease: {
            // The handle is the first field of the release request, so the rest of the body need
            // not be decoded.
            std::uint64_t fh = 0;
            std::memcpy(&fh, body, sizeof fh);
            if (const auto found = m_open.find(fh); found != m_open.end()) {
                ::close(found->second);
                m_open.erase(found);
            }
            reply(in.unique, 0);
            return;
        }
        // Folders keep no state between requests: kReaddir lists the path afresh each time, and
        // kReleasedir has nothing to close.
        case kOpendir:
            reply(in.unique, 0, &kNoHandle, sizeof kNoHandle);
            return;
        case kReaddir: {
            ReadIn read{};
            std::memcpy(&read, body, sizeof read);
            DIR* listing = ::opendir(path.c_str());
            if (listing == nullptr) {
                reply(in.unique, errno);
                return;
            }
            std::vector<char> out;
            // Entries are numbered from 1 and carry their number as offset, so a later request
            // skips those already sent: offset 3 resumes at the fourth. This relies on the backing
            // folder listing in the same order each time. An empty reply ends the listing.
            std::uint64_t index = 0;
            while (const dirent* entry = ::readdir(listing)) {
                ++index;
                if (index <= read.offset) {
                    continue;
                }
                const std::size_t nameLength = std::strlen(entry->d_name);
                // Rounds up to a multiple of eight, as the kernel expects: "one.bin" needs 24 + 7
                // = 31 bytes and takes 32, "Urlaubsfoto.jpg" needs 39 and takes 40.
                const std::size_t record = (sizeof(Dirent) + nameLength + 7) & ~std::size_t{7};
                if (out.size() + record > read.size) {
                    break;
                }
                Dirent d{entry->d_ino, index, static_cast<std::uint32_t>(nameLength), entry->d_type};
                const std::size_t at = out.size();
                out.resize(at + record, '\0');
                std::memcpy(out.data() + at, &d, sizeof d);
                std::memcpy(out.data() + at + sizeof d, entry->d_name, nameLength);
            }
            ::closedir(listing);
            reply(in.unique, 0, out.data(), out.size());
            return;
        }
        case kStatfs: {
            struct statvfs fs {};
            ::statvfs(m_paths[1].c_str(), &fs);
            StatfsOut out{};
            out.blocks = fs.f_blocks;
            out.bfree = fs.f_bfree;
            out.bavail = fs.f_bavail;
            out.files = fs.f_files;
            out.ffree = fs.f_ffree;
            out.bsize = static_cast<std::uint32_t>(fs.f_bsize);
            out.namelen = 255;
            out.frsize = static_cast<std::uint32_t>(fs.f_frsize);
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
        case kForget:
        case kBatchForget:
        case kInterrupt:
            // The kernel expects no answer to these. Forgotten nodes keep their ids, and an
            // interrupted request still gets its ordinary reply.
            return; // no reply
        case kReleasedir:
        case kFlush:
        case kAccess:
            reply(in.unique, 0);
            return;
        default:
            // Requests that would change the share, such as write or mkdir, end here too, which is
            // what keeps it read-only.
            reply(in.unique, ENOSYS);
            return;
        }
    }

    static constexpr OpenOut kNoHandle{};
    std::string m_mountPoint;
    int m_fd = -1;
    int m_error = 0;
    std::thread m_server;
    std::vector<std::string> m_paths; // by node id
    std::map<std::string, std::uint64_t> m_nodes;
    std::map<std::uint64_t, int> m_open;
    std::uint64_t m_nextHandle = 0;
};

// True only if a single action targets both paths; two actions naming one each do not count.
bool sharePaired(const ScanSnapshot& snapshot, const std::string& one, const std::string& two) {
    return std::any_of(snapshot.actions.begin(), snapshot.actions.end(), [&](const NextBestAction& action) {
        const auto names = [&](const std::string& path) {
            return std::any_of(action.targets.begin(), action.targets.end(),
                               [&](const ActionTarget& target) { return target.pathHint == path; });
        };
        return names(one) && names(two);
    });
}

} // namespace

// The tree is written through the backing folder before mounting, since the share itself takes no
// writes.
TEST(NetworkShareTrash, ATrashOnAShareMountedOverTheNetworkIsNoCopy) {
    if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || !test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "a FUSE mount in a mount namespace of its own needs root and /dev/fuse";
    }
    test::TempTree tree;
    // Always "0" here, as the guard above lets only root through.
    const std::string uid = std::to_string(::geteuid());
    const std::string photo = test::patternedContents('p', 90000);
    const std::string pair = test::patternedContents('q', 75000);
    tree.write("export/photos/Urlaubsfoto.jpg", photo);
    // Byte for byte the live photo, so it would be reported as a duplicate if the trash went
    // unrecognised.
    tree.write("export/.Trash/" + uid + "/files/Urlaubsfoto.jpg", photo);
    tree.write("export/.Trash/" + uid + "/info/Urlaubsfoto.jpg.trashinfo",
               "[Trash Info]\nPath=photos/Urlaubsfoto.jpg\n");
    // The sticky bit is what the freedesktop trash rules demand of a shared top-level .Trash
    // before it may be used.
    tree.chmod("export/.Trash", 01777);
    tree.write("export/live/one.bin", pair);
    tree.write("export/live/two.bin", pair);
    tree.mkdir("share");
    tree.mkdir("home");
    const test::ScopedEnv home("HOME", tree.path("home"));
    const test::ScopedEnv dataHome("XDG_DATA_HOME", "");
    // Resolved because the mount table holds real paths and the lookup below compares for
    // equality; a symlinked temp folder would otherwise not match.
    const std::string backing = *platform::realPath(tree.path("export"));
    const std::string share = *platform::realPath(tree.path("share"));

    test::runInPrivateMountNamespace([&] {
        const ReadOnlyShare mounted(backing, share, "sshfs");
        ASSERT_EQ(mounted.error(), 0) << std::strerror(mounted.error());
        const auto table = platform::readMountTable();
        const auto mount = std::find_if(table.begin(), table.end(),
                                        [&](const platform::MountEntry& m) { return m.mountPoint == share; });
        ASSERT_NE(mount, table.end());
        EXPECT_EQ(mount->fileSystemType, "fuse.sshfs");

        const std::string trash = share + "/.Trash/" + uid;
        // Taken after the mount, so the share is already in the table. The device and inode alone
        // must not yet be known as a trash, while asking again with the path must recognise it.
        const platform::KnownTrashes trashes = platform::KnownTrashes::current();
        struct stat facts {};
        ASSERT_EQ(::stat(trash.c_str(), &facts), 0);
        EXPECT_FALSE(trashes.isTrashIdentity(facts.st_dev, facts.st_ino)) << "the share was looked at up front";
        EXPECT_TRUE(trashes.isTrashFolder(trash, facts.st_dev, facts.st_ino));

        for (const DuplicateVerificationDepth depth :
             {DuplicateVerificationDepth::quick, DuplicateVerificationDepth::exact}) {
            SCOPED_TRACE(std::string(toWire(depth)));
            NativeScanOptions options = test::scanOptions();
            // The trash lies below a dot folder, so hidden entries have to be part of the scan for
            // the checks to mean anything.
            options.includeHidden = true;
            options.duplicateVerification = depth;
            NativeScanCancellation token;
            const ScanSnapshot snapshot = NativeFileScanner::scan(share, options, token);
            for (const NextBestAction& action : snapshot.actions) {
                // The offer to empty the trash rightly names a path inside .Trash, so this kind is
                // left out and checked by its id below.
                if (action.verificationKind == ActionVerificationKind::reclaimableDirectory) {
                    continue;
                }
                for (const ActionTarget& target : action.targets) {
                    EXPECT_FALSE(target.pathHint.starts_with(share + "/.Trash"))
                        << action.id << " names " << target.pathHint;
                }
            }
            // Shows that duplicates are still found on the share, so the missing trash paths above
            // are not just the result of an empty scan.
            EXPECT_TRUE(sharePaired(snapshot, share + "/live/one.bin", share + "/live/two.bin"));
            EXPECT_TRUE(std::any_of(snapshot.actions.begin(), snapshot.actions.end(), [&](const NextBestAction& a) {
                return a.id == "reclaim-" + NativeFileScanner::stableID(trash);
            })) << "the share's trash is offered for emptying";
        }
    });
}
