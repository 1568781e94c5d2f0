/*
 * Builds a volume of a chosen file system for a test and takes it down again. make() checks for
 * root, a kernel driver and a tool, then mount() prepares an image or source folders, runs the
 * system's own programs and lets the caller's populate callback fill the content. m_mounted,
 * m_server and m_loopDevice record how far the setup got, so the destructor can undo a
 * half-finished volume as well as a complete one. Images and helper folders stay in the work
 * folder, which is the caller's to remove.
 */
#include "support/loop_volume.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvane::test {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// Runs a program to its end, its output (both streams) kept for the skip reason. The exit status,
// or -1 when it could not be started.
int runProgram(const std::vector<std::string>& argv, std::string& output) {
    int pipeFDs[2];
    // Close-on-exec shuts the original pipe ends in the started program, while the dup2 copies on
    // its output streams stay open because dup2 does not pass the flag on.
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFDs[0]);
        ::close(pipeFDs[1]);
        return -1;
    }
    if (child == 0) {
        ::dup2(pipeFDs[1], STDOUT_FILENO);
        ::dup2(pipeFDs[1], STDERR_FILENO);
        // With /dev/null as input, a tool that asks a question reads end of file instead of
        // waiting at the terminal.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        // execvp wants a null-terminated array of char pointers; they point into argv's strings,
        // which stay alive up to the exec.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFDs[1]);
    char buffer[4096];
    ssize_t got;
    // The output is drained before waitpid: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang both sides.
    while ((got = ::read(pipeFDs[0], buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFDs[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal also gives -1, since it has no exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program for which only status 0 counts as success; whyNot is left untouched then.
bool run(const std::vector<std::string>& argv, std::string& whyNot) {
    std::string output;
    const int status = runProgram(argv, output);
    if (status == 0) return true;
    // 127 is what the child in runProgram() exits with when execvp fails. Any other status is
    // reported with the program's own output.
    whyNot = argv[0] + (status == 127 ? std::string(" is not installed") : " failed: " + output);
    return false;
}

// Searches a fixed list of folders rather than PATH, so the sbin folders count even where PATH
// leaves them out.
bool programExists(const std::string& name) {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
        if (::access((std::string(folder) + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool kernelHas(const std::string& fileSystem) {
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line)) {
        // A line is either "nodev", a tab and the name, or just a tab and the name. Taking what
        // follows the last tab gives "overlay" or "ext4" in both forms.
        const auto tab = line.rfind('\t');
        if ((tab == std::string::npos ? line : line.substr(tab + 1)) == fileSystem) return true;
    }
    return false;
}

// The fifth field of a mountinfo line is the mount point. The comparison is textual, so the path
// must be spelled as the kernel writes it: absolute, without symbolic links or a trailing slash.
bool isMountPoint(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        if (mountPoint == path) return true;
    }
    return false;
}

// Waits until `path` shows in the mount table, woken by the table's own change events.
bool waitForMount(const std::string& path, pid_t server) {
    // Opened before the first check, so that a mount made between that check and poll still counts
    // as a change.
    const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool mounted = false;
    while (!(mounted = isMountPoint(path)) && std::chrono::steady_clock::now() < deadline) {
        // waitpid gives 0 while the server runs. Its pid means it has ended and is now reaped, so
        // the destructor's own waitpid finds no child and sends no signal. The guard matters
        // because waitpid(-1) would reap any child.
        if (server > 0 && ::waitpid(server, nullptr, WNOHANG) == server) break; // the server gave up
        // If the table could not be opened, poll ignores the negative descriptor and this becomes
        // a plain 100 ms pause between checks.
        pollfd watch{table, POLLPRI, 0};
        ::poll(&watch, 1, 100); // a change in the table wakes it; the timeout rechecks the server
        char buffer[4096];
        ::lseek(table, 0, SEEK_SET);
        while (::read(table, buffer, sizeof buffer) > 0) {
        }
    }
    if (table >= 0) ::close(table);
    return mounted;
}

// An existing folder is reused, as mkdir's result is not looked at; the parent must already exist.
// Returning the path lets callers create and assign in one step.
std::string makeFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
    return path;
}

bool makeImage(const std::string& image, std::int64_t size, std::string& whyNot) {
    // ftruncate only sets the length, so the image is sparse: a 300 MiB one takes up disk space
    // only as blocks are written.
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        // The reason is composed before close, which could overwrite errno.
        whyNot = "cannot make the image " + image + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// What make() demands before it tries a kind. A minimumSize of 0 marks the kinds that use no image
// of a preset size.
struct KindNeeds {
    const char* driver; // in /proc/filesystems
    const char* tool;   // the program that makes or serves it
    std::int64_t minimumSize;
};

KindNeeds needsOf(LoopVolume::Kind kind) {
    using K = LoopVolume::Kind;
    switch (kind) {
    case K::ext4:
    case K::ext4ReadOnly:
        return {"ext4", "mkfs.ext4", 32 * kMiB};
    case K::btrfs:
    case K::btrfsCompressed:
        return {"btrfs", "mkfs.btrfs", 128 * kMiB};
    case K::xfs:
        return {"xfs", "mkfs.xfs", 300 * kMiB};
    case K::squashfs:
        return {"squashfs", "mksquashfs", 0};
    case K::overlay:
        return {"overlay", "mount", 0};
    case K::exfat:
        // For the FUSE kinds the kernel part is "fuse" and the tool is the server program. The
        // formatting tools are not looked up here; if one is missing, run() reports it during the
        // mount.
        return {"fuse", "mount.exfat-fuse", 64 * kMiB};
    case K::ntfs:
        return {"fuse", "ntfs-3g", 64 * kMiB};
    case K::fat:
        return {"fuse", "fusefat", 64 * kMiB};
    case K::sshfsShare:
        return {"fuse", "bindfs", 0};
    }
    return {"", "", 0};
}

} // namespace

const char* LoopVolume::kindName(Kind kind) {
    switch (kind) {
    case Kind::ext4:
        return "ext4";
    case Kind::ext4ReadOnly:
        return "ext4 (read-only)";
    case Kind::btrfs:
        return "btrfs";
    case Kind::btrfsCompressed:
        return "btrfs (compress=zstd)";
    case Kind::xfs:
        return "xfs";
    case Kind::squashfs:
        return "squashfs";
    case Kind::overlay:
        return "overlay";
    case Kind::exfat:
        return "exFAT (FUSE)";
    case Kind::ntfs:
        return "NTFS (FUSE)";
    case Kind::fat:
        return "FAT (FUSE)";
    case Kind::sshfsShare:
        return "share (fuse.sshfs)";
    }
    return "?";
}

std::unique_ptr<LoopVolume> LoopVolume::make(Kind kind, const std::string& workFolder, const std::string& mountPoint,
                                             std::string& whyNot, Options options) {
    // Each unmet need returns null with its reason before anything is created, so a caller can
    // tell what the machine lacks.
    const KindNeeds needs = needsOf(kind);
    if (::geteuid() != 0) {
        whyNot = std::string("mounting a ") + kindName(kind) + " volume needs root";
        return nullptr;
    }
    if (!kernelHas(needs.driver)) {
        whyNot = std::string("this kernel has no ") + needs.driver + " driver";
        return nullptr;
    }
    if (!programExists(needs.tool)) {
        whyNot = std::string(needs.tool) + " is not installed (scripts/install-deps)";
        return nullptr;
    }
    // Sizes are raised to the kind's minimum: 0 for ext4 becomes 32 MiB, 100 MiB for xfs becomes
    // 300 MiB, and 400 MiB for xfs stays.
    if (options.sizeBytes == 0) options.sizeBytes = needs.minimumSize;
    options.sizeBytes = std::max(options.sizeBytes, needs.minimumSize);
    std::unique_ptr<LoopVolume> volume(new LoopVolume());
    volume->m_kind = kind;
    // Set before mount(), whose helpers read the mount point from the member.
    volume->m_mountPoint = makeFolder(mountPoint);
    if (!volume->mount(workFolder, whyNot, options)) {
        // The inner reason is wrapped, giving for example "cannot mount xfs: mkfs.xfs failed: "
        // and the tool's output.
        whyNot = std::string("cannot mount ") + kindName(kind) + ": " + whyNot;
        return nullptr; // the destructor undoes what was done
    }
    return volume;
}

bool LoopVolume::mountImage(const std::string& image, const std::string& type, const std::string& options,
                            std::string& whyNot) {
    // The "loop" option makes mount set up the loop device and have it freed on unmount, so
    // m_loopDevice stays empty on this path. Options "ro" become "loop,ro"; empty ones leave
    // "loop".
    if (!run({"mount", "-t", type, "-o", options.empty() ? "loop" : "loop," + options, image, m_mountPoint}, whyNot)) {
        return false;
    }
    m_mounted = true;
    return true;
}

bool LoopVolume::mount(const std::string& workFolder, std::string& whyNot, const Options& options) {
    // Process, thread and object address together keep the names of volumes that are alive at once
    // apart, even in a shared work folder. Helper folders add a suffix to the same name.
    const std::string image = workFolder + "/" + std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + "-" +
                              std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".img";
    const auto populateMounted = [&] {
        if (options.populate) options.populate(m_mountPoint);
    };
    switch (m_kind) {
    case Kind::ext4:
    case Kind::ext4ReadOnly:
        // The chain stops at the first failing step, so whyNot holds that step's reason. -F lets
        // mkfs.ext4 format a regular file instead of a block device.
        if (!makeImage(image, options.sizeBytes, whyNot) || !run({"mkfs.ext4", "-q", "-F", image}, whyNot) ||
            !mountImage(image, "ext4", "", whyNot)) {
            return false;
        }
        populateMounted();
        // The content has to be written through a writable mount first; the same image is then
        // mounted again with "ro". unmount() clears m_mounted, so a failed second mount leaves
        // nothing to undo.
        if (m_kind == Kind::ext4ReadOnly) {
            unmount();
            return mountImage(image, "ext4", "ro", whyNot);
        }
        return true;
    case Kind::btrfs:
    case Kind::btrfsCompressed:
        // Compression is a mount option that acts on data as it is written, so it must be in force
        // before populateMounted() runs.
        if (!makeImage(image, options.sizeBytes, whyNot) || !run({"mkfs.btrfs", "-q", "-f", image}, whyNot) ||
            !mountImage(image, "btrfs", m_kind == Kind::btrfsCompressed ? "compress=zstd" : "", whyNot)) {
            return false;
        }
        populateMounted();
        return true;
    case Kind::xfs:
        // reflink=1 is asked for explicitly, so that files on the volume can share blocks.
        if (!makeImage(image, options.sizeBytes, whyNot) ||
            !run({"mkfs.xfs", "-q", "-f", "-m", "reflink=1", image}, whyNot) || !mountImage(image, "xfs", "", whyNot)) {
            return false;
        }
        populateMounted();
        return true;
    case Kind::squashfs: {
        // squashfs cannot be written once mounted, so populate fills an ordinary folder that is
        // then packed. The callback therefore gets that folder, not the mount point, and the size
        // option plays no part.
        const std::string source = makeFolder(image + ".content");
        if (options.populate) options.populate(source);
        return run({"mksquashfs", source, image, "-quiet", "-noappend", "-no-progress"}, whyNot) &&
               mountImage(image, "squashfs", "ro", whyNot);
    }
    case Kind::overlay: {
        // The lower layer is filled before mounting, because changing it under a mounted overlay
        // is undefined. The upper and work folders must share a file system, which placing them
        // side by side ensures.
        m_lower = makeFolder(image + ".lower");
        m_upper = makeFolder(image + ".upper");
        const std::string work = makeFolder(image + ".work");
        if (options.populate) options.populate(m_lower);
        if (!run({"mount", "-t", "overlay", "overlay", "-o",
                  "lowerdir=" + m_lower + ",upperdir=" + m_upper + ",workdir=" + work, m_mountPoint},
                 whyNot)) {
            return false;
        }
        // Set here because this path bypasses mountImage().
        m_mounted = true;
        return true;
    }
    case Kind::exfat:
    case Kind::ntfs:
    case Kind::fat:
    case Kind::sshfsShare:
        return mountFuse(image, whyNot, options);
    }
    return false;
}

bool LoopVolume::mountFuse(const std::string& image, std::string& whyNot, const Options& options) {
    if (m_kind == Kind::sshfsShare) {
        // The share has no image: bindfs serves this folder at the mount point under the type
        // fuse.sshfs.
        m_served = makeFolder(image + ".served");
        if (options.populate) options.populate(m_served);
        // In the foreground, as our child: its process is the server a test stops.
        m_server = ::fork();
        if (m_server == 0) {
            // Only input and output are silenced; the error stream stays, so complaints from
            // bindfs reach the test's own output.
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) {
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
            }
            ::execlp("bindfs", "bindfs", "-f", "-o", "subtype=sshfs,fsname=server:/share", m_served.c_str(),
                     m_mountPoint.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // A bindfs that exits early, or could not be started, ends the wait before its 20 seconds
        // are over. m_server stays set for the destructor to deal with.
        if (m_server < 0 || !waitForMount(m_mountPoint, m_server)) {
            whyNot = "bindfs did not mount the share";
            return false;
        }
        m_mounted = true;
        return true;
    }
    std::string output;
    if (!makeImage(image, options.sizeBytes, whyNot)) return false;
    // Formatting works on the image file itself, before a loop device is attached to it.
    if (m_kind == Kind::exfat && !run({"mkfs.exfat", image}, whyNot)) return false;
    if (m_kind == Kind::ntfs && !run({"mkntfs", "-q", "-F", "-f", image}, whyNot)) return false;
    if (m_kind == Kind::fat && !run({"mkfs.vfat", image}, whyNot)) return false;
    // FAT is left out because fusefat opens the image file directly.
    if (m_kind != Kind::fat) {
        // The desktop's drivers mount a block device ("fuseblk"), as a stick's would be.
        if (runProgram({"losetup", "-f", "--show", image}, output) != 0) {
            whyNot = "losetup failed: " + output;
            return false;
        }
        // losetup prints the device with a line break, so "/dev/loop3" is cut out of the first
        // line. From here on the destructor detaches it.
        m_loopDevice = output.substr(0, output.find('\n'));
    }
    const bool mounted = m_kind == Kind::exfat  ? run({"mount.exfat-fuse", m_loopDevice, m_mountPoint}, whyNot)
                         : m_kind == Kind::ntfs ? run({"ntfs-3g", m_loopDevice, m_mountPoint}, whyNot)
                                                : run({"fusefat", "-o", "rw+", image, m_mountPoint}, whyNot);
    // There is no child to watch here, hence -1: only the mount table or the deadline ends the
    // wait.
    if (!mounted || !waitForMount(m_mountPoint, -1)) {
        if (whyNot.empty()) whyNot = "the FUSE driver did not mount";
        return false;
    }
    // Set before populate runs, so that the volume is still unmounted if the callback throws.
    m_mounted = true;
    if (options.populate) options.populate(m_mountPoint);
    return true;
}

// Flushes the volume first, since blocks of data not yet written out may be missing from its
// counts. Gives -1 when the volume cannot be queried.
std::int64_t LoopVolume::usedBytes() const {
    const int fd = ::open(m_mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    struct statvfs st {};
    if (::statvfs(m_mountPoint.c_str(), &st) != 0) return -1;
    // Counts are in units of f_frsize: 8192 blocks with 7000 free at 4096 bytes give 1192 * 4096 =
    // 4882432 bytes.
    return static_cast<std::int64_t>(st.f_blocks - st.f_bfree) * static_cast<std::int64_t>(st.f_frsize);
}

// The file system's own total, which can be below the image size because its metadata takes room.
std::int64_t LoopVolume::capacityBytes() const {
    struct statvfs st {};
    if (::statvfs(m_mountPoint.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.f_blocks) * static_cast<std::int64_t>(st.f_frsize);
}

// Acts only on the share, the one kind with a server process of ours. The mount stays in place
// while requests go unanswered, so calls that need the server block until thawServer().
void LoopVolume::freezeServer() {
    if (m_server > 0 && ::kill(m_server, SIGSTOP) == 0) m_frozen = true;
}

void LoopVolume::thawServer() {
    if (m_server > 0 && m_frozen) {
        ::kill(m_server, SIGCONT);
        m_frozen = false;
    }
}

void LoopVolume::unmount() {
    // Makes a repeated call harmless, as when a test unmounts early and the destructor follows.
    if (!m_mounted) return;
    // Something still open on it (a failed test's descriptor) must not leave the mount behind:
    // detach it then, and the kernel drops it once the last user is gone.
    if (::umount2(m_mountPoint.c_str(), 0) != 0) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    m_mounted = false;
}

LoopVolume::~LoopVolume() {
    // The order matters: a stopped server can neither answer during the unmount nor act on
    // SIGTERM, so it is woken first.
    thawServer();
    unmount();
    if (m_server > 0) {
        // Unmounting ends a FUSE server; one that never mounted is ended here.
        if (::waitpid(m_server, nullptr, WNOHANG) == 0) {
            ::kill(m_server, SIGTERM);
            ::waitpid(m_server, nullptr, 0);
        }
    }
    // Comes after the unmount, as a mounted device is still in use. Only the kinds that called
    // losetup themselves have a name here.
    if (!m_loopDevice.empty()) {
        std::string ignored;
        // A driver still closing the device makes the kernel release it once it lets go.
        runProgram({"losetup", "-d", m_loopDevice}, ignored);
    }
}

} // namespace quorvane::test
