/*
 * Installs one release in a single synchronous pass: lock the layout, download into a fresh
 * staging folder, verify, unpack, self-test, then switch. When the process runs from a writable
 * version layout and the release is a different version, the bundle is renamed in among the
 * versions and the "current" link is swapped; otherwise it stays in the cache folder for a manual
 * install. The order matters: nothing is unpacked before verification, and the link moves only
 * after the self-test and the sync of the versions folder. Errors on the way travel as exceptions
 * to one handler, which removes the staging folder and reports a failed phase.
 */
#include "app/services/update_attempt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/core/background_run.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"
#include "engine/support/uuid.h"
#include "engine/update/safe_archive_extractor.h"
#include "engine/update/update_archive_verifier.h"
#include "engine/update/update_error.h"

extern char** environ;

namespace quorvane::app {

namespace {

constexpr std::string_view kUpdateIncomingPrefix = ".incoming-";

std::string updateHomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : std::string("/");
}

// Resolves every link, and gives none when some part of the path does not exist, so a missing
// layout shows up here.
std::optional<std::string> updateRealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

// Uses lstat, so a link that leads to a folder does not count as one.
bool updateIsFolder(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// Errors are dropped because this is clean-up; a path that does not exist is no error either.
void updateRemoveAll(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Syncing the folder itself makes the renames inside it durable, which syncing a file does not do.
bool updateSyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const UniqueFd owned(fd);
    return ::fsync(fd) == 0;
}

// The entries of a folder, sorted by name, without "." and "..".
std::vector<std::string> updateFolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw PlatformError("opendir", folder, errno);
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the choice of bundle in run() repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// The archive's file name: the URL's last path component when it is a plain name.
std::string updateArchiveName(const std::string& url) {
    // A URL ending in "/dl/pkg.zip?x=1" gives "pkg.zip"; one ending in "/dl/" leaves an empty name
    // and so falls back to "update.zip".
    std::string path = url.substr(0, url.find_first_of("?#"));
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!UpdateAttempt::isVersionFolderName(name)) return "update.zip";
    return name;
}

// The install layout this process runs from, when it does: the running version's folder name.
struct UpdateLayout {
    std::string root;
    std::string runningVersion;
};

// Both paths are resolved first, so they compare equal even when the home folder is reached
// through a link.
std::optional<UpdateLayout> updateRunningLayout(const UpdateInstallerEnvironment& environment) {
    const auto root = updateRealPath(environment.installRoot);
    const auto running = updateRealPath(environment.runningExecutable);
    if (!root || !running) return std::nullopt;
    const std::string prefix = *root + "/versions/";
    const std::string suffix = "/bin/quorvane";
    // The length test guards the subtraction below: with root "/r", the path
    // "/r/versions/bin/quorvane" matches prefix and suffix by sharing one slash, yet its 24
    // characters are fewer than 12 + 13.
    if (!running->starts_with(prefix) || !running->ends_with(suffix) ||
        running->size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    const std::string version = running->substr(prefix.size(), running->size() - prefix.size() - suffix.size());
    // A slash is refused here, so a program nested deeper than one folder below versions is not
    // taken for an installed version.
    if (!UpdateAttempt::isVersionFolderName(version)) return std::nullopt;
    // "current" must lead to the running version's folder.
    const auto current = updateRealPath(*root + "/current");
    if (!current || *current != prefix + version) return std::nullopt;
    return UpdateLayout{*root, version};
}

// Held for one attempt: the layout's lock file, locked without waiting.
class UpdateLayoutLock {
public:
    explicit UpdateLayoutLock(const std::string& root) {
        const std::string path = root + "/.install.lock";
        // Close-on-exec matters for the lock: a flock belongs to the open file, so a self-test
        // child that inherited the descriptor could keep it held.
        m_fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (m_fd.get() < 0) throw PlatformError("open", path, errno);
        // EWOULDBLOCK means another holder has the lock, which gets its own user text; other
        // errors are reported as platform failures.
        if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) throw Error(std::string(kUpdateBusyText));
            throw PlatformError("flock", path, errno);
        }
    }

private:
    // Closing the descriptor releases the lock; the lock file itself stays in place.
    UniqueFd m_fd;
};

} // namespace

UpdateInstallerEnvironment UpdateInstallerEnvironment::standard() {
    UpdateInstallerEnvironment environment;
    const std::string home = updateHomeFolder();
    environment.installRoot = home + "/.local/lib/quorvane";
    std::vector<char> buffer(PATH_MAX + 1, '\0');
    // readlink adds no terminator, so the returned length bounds the text. On failure the path
    // stays empty, no layout is found, and the attempt ends in a manual install.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length > 0) environment.runningExecutable.assign(buffer.data(), static_cast<std::size_t>(length));
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the folder would otherwise depend on the working
    // directory.
    const std::string cacheRoot = cache != nullptr && cache[0] == '/' ? std::string(cache) : home + "/.cache";
    environment.cacheFolder = cacheRoot + "/Quorvane/updates";
    return environment;
}

UpdateAttempt::UpdateAttempt(std::string publicKeyBase64, std::shared_ptr<const HttpClient> http,
                             UpdateInstallerEnvironment environment, Hooks hooks)
    : m_publicKey(std::move(publicKeyBase64)), m_http(std::move(http)), m_environment(std::move(environment)),
      m_hooks(std::move(hooks)) {}

// Spells out the ASCII ranges, so the result does not depend on the locale. "1.4.0-rc_1" passes,
// while "1/4" and "1 4" do not.
bool UpdateAttempt::isVersionFolderName(std::string_view version) {
    if (version.empty() || version == "." || version == "..") return false;
    return std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
               c == '-';
    });
}

// Reads the child's output through a pipe until it ends, then waits for its exit; one deadline
// covers both stages.
bool UpdateAttempt::selfTestPasses(const std::string& program, const std::string& version,
                                   std::chrono::milliseconds timeout) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 loses the close-on-exec flag, so the child keeps the pipe as its
    // stdout only.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> environmentText;
    for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
        // The comparison covers the 16 characters of the name with its "=". An inherited value is
        // left out so that the one added below is the only entry.
        if (std::strncmp(*item, "QT_QPA_PLATFORM=", 16) != 0) environmentText.emplace_back(*item);
    }
    environmentText.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> environmentPointers;
    // Pointers are taken only once the list is complete: a growing vector moves its strings and
    // would leave earlier pointers dangling.
    for (std::string& item : environmentText) environmentPointers.push_back(item.data());
    environmentPointers.push_back(nullptr);
    std::string programText = program;
    std::string flag = "--version";
    char* arguments[] = {programText.data(), flag.data(), nullptr};
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read below would never see the end of the
    // output.
    writeEnd.reset();
    if (spawned != 0) return false;

    constexpr std::size_t kOutputLimit = 4096;
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool stopChild = false;
    // Each read adds at most 1024 bytes, so the output stops growing at 5120 bytes at the latest,
    // however much the child prints.
    while (output.size() <= kOutputLimit) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stopChild = true;
            break;
        }
        pollfd watch{readEnd.get(), POLLIN, 0};
        // Waiting at most a second at a time keeps the value within an int; a wait without data
        // just returns to the deadline check.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[1024];
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that every write end is closed. The child may still be running, so its exit
        // is awaited separately.
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    // Too much said is a failure already: no need to wait for the rest.
    if (output.size() > kOutputLimit) stopChild = true;
    // The output is whole: wait for the exit until the deadline, then kill.
    while (!stopChild) {
        // Polled without blocking, because a child can close its stdout and run on past the
        // deadline.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            stopChild = true;
            break;
        }
        ::usleep(10'000);
    }
    if (stopChild) {
        ::kill(child, SIGKILL);
        // The killed child must still be reaped, or it would remain as a zombie; an interrupted
        // wait is repeated.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    // The whole output must match: for version "1.4.0" it is "Quorvane 1.4.0" and one newline, and
    // an extra line fails the test.
    return output.size() <= kOutputLimit && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           output == "Quorvane " + version + "\n";
}

UpdatePhase UpdateAttempt::run(const UpdateManifest::Release& release) const {
    // The dereferences of the checksum and the signature further down rely on this check.
    if (!release.isAutoInstallable()) return UpdatePhase::failed(std::string(kUpdateUnsignedText));
    auto enter = [this](const UpdatePhase& phase) {
        if (m_hooks.entered) m_hooks.entered(phase);
    };
    auto step = [this](std::string_view name) {
        if (m_hooks.afterStep) m_hooks.afterStep(name);
    };
    enter(UpdatePhase::downloading(0));

    // Empty means that no folder of this attempt exists yet, so the handler at the end has nothing
    // to remove.
    std::string staging;
    bool keepStaging = false;
    try {
        const auto layout = updateRunningLayout(m_environment);
        // Declared outside the branch so that the lock lasts until the try block is left, past the
        // switch and the pruning.
        std::optional<UpdateLayoutLock> lock;
        bool replaceable = false;
        // Without a layout, or with a root that cannot be written, no lock is taken and the bundle
        // is only prepared for a manual install.
        if (layout && ::access(layout->root.c_str(), W_OK) == 0) {
            lock.emplace(layout->root);
            // Left-overs of attempts cut short are never a version: sweep them first.
            const std::string versions = layout->root + "/versions";
            for (const std::string& name : updateFolderEntries(versions)) {
                if (name.starts_with(kUpdateIncomingPrefix)) updateRemoveAll(versions + "/" + name);
            }
            for (const std::string& name : updateFolderEntries(layout->root)) {
                if (name.starts_with(".current-")) ::unlink((layout->root + "/" + name).c_str());
            }
            // The running version is excluded because the install step first deletes the
            // destination folder, which would then be the program in use.
            replaceable = ::access(versions.c_str(), W_OK) == 0 && isVersionFolderName(release.version) &&
                          release.version != layout->runningVersion;
        }
        if (replaceable) {
            // Beside the versions, so the final rename never copies.
            staging = layout->root + "/versions/" + std::string(kUpdateIncomingPrefix) + randomUUID();
        } else {
            std::error_code error;
            std::filesystem::create_directories(m_environment.cacheFolder, error);
            if (error) throw PlatformError("mkdir", m_environment.cacheFolder, error.value());
            staging = m_environment.cacheFolder + "/qv-update-" + randomUUID();
        }
        if (::mkdir(staging.c_str(), 0700) != 0) {
            // errno is saved before the string work can change it, and staging is cleared so that
            // the handler does not delete a folder this attempt did not create.
            const int error = errno;
            const std::string failed = staging;
            staging.clear();
            throw PlatformError("mkdir", failed, error);
        }
        step("staged");

        const std::string archive = staging + "/" + updateArchiveName(release.downloadURL);
        {
            // O_EXCL insists on a new file, so the download never lands in an existing one. The
            // block closes it before the verifier opens the path.
            UniqueFd file(::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (file.get() < 0) throw PlatformError("open", archive, errno);
            HttpDownloadRequest request;
            request.url = release.downloadURL;
            request.followRedirects = true;
            // An announced size of 1000 sets the limit to 1001, so a body that is too long is cut
            // off early instead of at the default maximum. Missing, negative or larger sizes keep
            // that default.
            if (release.sizeBytes && *release.sizeBytes >= 0 &&
                *release.sizeBytes < HttpDownloadRequest::defaultMaximumBytes) {
                request.maximumBytes = *release.sizeBytes + 1;
            }
            HttpDownloadResult result;
            try {
                result = m_http->download(request, file.get());
            } catch (const HttpError& error) {
                throw UpdateError::downloadFailed(error.description());
            }
            if (result.status != 200) throw UpdateError::downloadFailed("HTTP " + std::to_string(result.status));
            if (::fsync(file.get()) != 0) throw PlatformError("fsync", archive, errno);
        }
        step("downloaded");

        enter(UpdatePhase::verifying());
        // Must come before extraction, so that the unpacker only sees an archive that passed; a
        // failure here throws.
        UpdateArchiveVerifier(m_publicKey).verify(archive, *release.sha256, *release.signature, release.sizeBytes);
        step("verified");

        enter(UpdatePhase::installing());
        const std::string unpacked = staging + "/unpacked";
        SafeArchiveExtractor().extract(archive, unpacked);
        step("unpacked");

        std::optional<std::string> bundle;
        // Takes the first folder in name order that holds bin/quorvane as a regular file its owner
        // may execute. Links are refused for both the folder and the program.
        for (const std::string& name : updateFolderEntries(unpacked)) {
            const std::string candidate = unpacked + "/" + name;
            struct stat facts {};
            if (updateIsFolder(candidate) && ::lstat((candidate + "/bin/quorvane").c_str(), &facts) == 0 &&
                S_ISREG(facts.st_mode) && (facts.st_mode & S_IXUSR) != 0) {
                bundle = candidate;
                break;
            }
        }
        if (!bundle) throw UpdateError::noBundleInArchive();
        if (!selfTestPasses(*bundle + "/bin/quorvane", release.version, m_environment.selfTestTimeout)) {
            throw UpdateError::selfTestFailed();
        }
        step("self-tested");

        // The returned path points into the staging folder, so that folder has to outlive the
        // attempt.
        if (!replaceable) {
            keepStaging = true;
            return UpdatePhase::readyForManualInstall(*bundle);
        }
        const std::string versions = layout->root + "/versions";
        const std::string destination = versions + "/" + release.version;
        // A left-over of this version (not the running one: excluded above) makes way.
        updateRemoveAll(destination);
        // Staging lies inside the versions folder, so this is a plain rename. The sync after it
        // records the new entry before "current" can point to it.
        if (::rename(bundle->c_str(), destination.c_str()) != 0) throw PlatformError("rename", *bundle, errno);
        if (!updateSyncFolder(versions)) throw PlatformError("fsync", versions, errno);
        step("moved");

        // The link is made under a temporary name and renamed over "current", since symlink cannot
        // replace an existing name. The rename swaps it in one step, so "current" is never
        // missing. Its target is relative and is resolved from the root.
        const std::string newLink = layout->root + "/.current-" + randomUUID();
        if (::symlink(("versions/" + release.version).c_str(), newLink.c_str()) != 0) {
            throw PlatformError("symlink", newLink, errno);
        }
        step("linked");
        const std::string current = layout->root + "/current";
        if (::rename(newLink.c_str(), current.c_str()) != 0) {
            // Saved because the unlink may overwrite errno.
            const int error = errno;
            ::unlink(newLink.c_str());
            throw PlatformError("rename", newLink, error);
        }
        if (!updateSyncFolder(layout->root)) throw PlatformError("fsync", layout->root, errno);
        step("switched");

        // The previous version stays for a way back; older ones and this attempt's rest go.
        for (const std::string& name : updateFolderEntries(versions)) {
            // With 1.0, 1.1 running and 1.2 just installed, only 1.0 goes. This attempt's staging
            // folder matches neither name and is removed here too.
            if (name != release.version && name != layout->runningVersion) updateRemoveAll(versions + "/" + name);
        }
        step("pruned");
        return UpdatePhase::finished();
    } catch (const std::exception& error) {
        // Nothing is removed when staging was never created or holds the bundle handed to the
        // user.
        if (!staging.empty() && !keepStaging) updateRemoveAll(staging);
        return UpdatePhase::failed(describe(error));
    }
}

} // namespace quorvane::app
