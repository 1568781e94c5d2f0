/*
 * Runs update attempts against a throwaway install layout on disk and compares the reported
 * outcome with what is left in the folders. The fixture holds the shared state: the layout, a
 * release zip, a signing key and the environment handed to each attempt. Digest, signature and
 * size are computed from the zip as it lies on disk, so a test rewrites the archive first and asks
 * for the release afterwards. Most tests run the attempt synchronously; the crash test runs it in
 * a forked child that kills itself, and the last two drive the installer object through its signal
 * and a wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/services/update_attempt.h"
#include "app/services/update_installer.h"
#include "app_core_fixture.h"
#include "engine/update/update_error.h"
#include "support/bind_mount.h"
#include "support/language_scope.h"
#include "support/loopback_http_server.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"
#include "support/update_fixtures.h"

namespace quorvane::app {
namespace {

using quorvane::test::LoopbackHttpServer;
using quorvane::test::LoopbackReply;
using quorvane::test::LoopbackRequest;
using quorvane::test::ZipEntry;
using UpdateKind = UpdatePhase::Kind;

// A file that cannot be opened gives an empty string, not an error, and the binary mode keeps the
// byte count exact for the release size.
std::string installerTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool installerTestExists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// Returns the link's raw text, for example "versions/1.0", without resolving it. readlink writes
// no terminating zero, so the string is built from the returned length; a missing path or one that
// is no link gives an empty string.
std::string installerTestLink(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// Directory iteration has no fixed order, so the names are sorted before tests compare them with
// literal lists. The error code overload turns a missing folder into an empty list instead of an
// exception, which noStagingLeft relies on for a cache folder that was never created.
std::vector<std::string> installerTestEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Remembers the paths passed to reveal, in call order, so that a test can tell a refused reveal
// from a carried out one.
class RevealRecorder final : public DesktopServices {
public:
    void reveal(const std::string& path) override { revealed.push_back(path); }
    void open(const std::string&) override {}
    void copyPath(const std::string&) override {}
    std::vector<std::string> revealed;
};

// Downloads by copying a local file: no network and no threads, for a forked child.
// The threads of this process.
std::size_t threadCount() {
    // The kernel lists one entry per thread in this folder, so its length is the thread count. The
    // crash test demands exactly 1 before it forks.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Ignores the request's address and works on the calling thread, which lets the crash test use a
// release whose URL nobody serves.
class FileCopyHttpClient final : public HttpClient {
public:
    explicit FileCopyHttpClient(std::string source) : m_source(std::move(source)) {}
    HttpResponse send(const HttpRequest&) const override { return {}; }
    HttpDownloadResult download(const HttpDownloadRequest&, int fd) const override {
        const std::string bytes = installerTestRead(m_source);
        // A short write counts as a failure too: the release's size and digest describe the whole
        // archive, so a part of it must not pass as a complete download.
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw HttpError(HttpError::Kind::transport, "write");
        return {200, static_cast<std::int64_t>(bytes.size()), false};
    }

private:
    std::string m_source;
};

// An install layout with version 1.0 running (and an older 0.9 kept), a loopback feed serving the
// release archive, a throwaway signing key.
struct InstallerFixture {
    // Members are initialised in this order: root needs tree, versions needs root, archive needs
    // tree. Destruction runs backwards, so the server goes before the reply, the paths and the
    // tree that its handler reads. Keep the order when adding members.
    quorvane::test::TempTree tree;
    quorvane::test::TestSigningKey key;
    std::string root = tree.path("home/.local/lib/quorvane");
    std::string versions = root + "/versions";
    std::string archive = tree.path("Quorvane-2.0.zip");
    std::string servedPath = "/releases/Quorvane-2.0.zip";
    LoopbackReply servedReply{};
    std::unique_ptr<LoopbackHttpServer> server;
    UpdateInstallerEnvironment environment;

    // Whether the release is served over a loopback server (its threads start with the fixture) or
    // only named, for a test that forks and so must have no other thread running.
    enum class Served { overLoopback, notServed };

    // Lays out two installed versions whose programs are shell scripts printing their own version,
    // with "current" as a relative link to 1.0. A new fixture is therefore in the state from which
    // an attempt can finish.
    explicit InstallerFixture(Served served = Served::overLoopback) {
        for (const char* version : {"0.9", "1.0"}) {
            std::filesystem::create_directories(versions + "/" + version + "/bin");
            const std::string program = versions + "/" + version + "/bin/quorvane";
            // Prints, for example, "Quorvane 1.0". The self-test looks at this output, so the
            // crash test can run it on an old version as well as on the new one.
            std::ofstream(program) << "#!/bin/sh\necho 'Quorvane " << version << "'\n";
            ::chmod(program.c_str(), 0755);
        }
        ::symlink("versions/1.0", (root + "/current").c_str());
        environment.installRoot = root;
        // Names the same version that "current" leads to. The manual install test breaks this
        // agreement to keep an attempt from switching.
        environment.runningExecutable = versions + "/1.0/bin/quorvane";
        environment.cacheFolder = tree.path("home/.cache/Quorvane/updates");
        environment.selfTestTimeout = std::chrono::seconds(5);
        // The accepted archive shape: one top folder with an executable bin/quorvane in it. The
        // failure cases depart from it one property at a time.
        writeRelease({ZipEntry{.path = "Quorvane-2.0/", .type = ZipEntry::Type::folder, .mode = 0755},
                      quorvane::test::scriptEntry("Quorvane-2.0/bin/quorvane", "Quorvane 2.0")});
        // Leaving here keeps server null, so no server thread starts and release() falls back to a
        // fixed address.
        if (served == Served::notServed) return;
        // The handler captures this, so the fixture has to stay at its address for as long as the
        // server lives.
        server = std::make_unique<LoopbackHttpServer>([this](const LoopbackRequest& request) {
            if (request.path != servedPath)
                return LoopbackReply{.status = 404, .body = "", .contentType = "text/plain"};
            LoopbackReply reply = servedReply;
            // An untouched reply is filled from the archive when the request arrives, so a release
            // rewritten after construction is served in its new form. A reply with its own body or
            // another status goes out as it is.
            if (reply.body.empty() && reply.status == 200) reply.body = installerTestRead(archive);
            return reply;
        });
    }

    // Replaces the archive. A release built earlier then no longer matches it, so call release()
    // after this.
    void writeRelease(const std::vector<ZipEntry>& entries) { quorvane::test::writeZip(archive, entries); }

    // Describes the archive as it is now: digest, signature and size are all taken from the file
    // at the time of the call, so they agree with each other until a test edits one.
    UpdateManifest::Release release() const {
        UpdateManifest::Release r;
        r.version = "2.0";
        // Without a server the address only fills the field; the file copying client does not look
        // at it.
        r.downloadURL = (server ? server->baseURL() : std::string("http://127.0.0.1:9")) + servedPath;
        r.sha256 = quorvane::test::sha256HexOfFile(archive);
        r.signature = key.signFileDigest(archive);
        r.sizeBytes = static_cast<std::int64_t>(installerTestRead(archive).size());
        return r;
    }

    // Builds a new attempt for each call and blocks until its final phase, so one fixture can run
    // several in a row, as the lock test does.
    UpdatePhase attempt(const UpdateManifest::Release& r, UpdateAttempt::Hooks hooks = {}) const {
        return UpdateAttempt(key.publicKeyBase64(), std::make_shared<CurlHttpClient>(), environment, std::move(hooks))
            .run(r);
    }

    // No staging folder of any attempt is left in the layout or the cache.
    bool noStagingLeft() const {
        // Three places can hold leftovers: ".incoming-" folders beside the versions, ".current-"
        // entries beside the link, and the cache folder, which must be empty or absent.
        for (const std::string& name : installerTestEntries(versions)) {
            if (name.starts_with(".incoming-")) return false;
        }
        for (const std::string& name : installerTestEntries(root)) {
            if (name.starts_with(".current-")) return false;
        }
        return installerTestEntries(environment.cacheFolder).empty();
    }
};

TEST(UpdateAttempt, SwitchesCurrentToTheNewVersionAndKeepsThePreviousOne) {
    InstallerFixture f;
    std::vector<UpdatePhase> entered;
    const UpdatePhase outcome =
        f.attempt(f.release(), {.entered = [&](const UpdatePhase& p) { entered.push_back(p); }});
    ASSERT_EQ(outcome, UpdatePhase::finished()) << outcome.payload;
    // The hook sees the phases on the way, but not the final one: finished comes back only as the
    // return value.
    EXPECT_EQ(entered, (std::vector<UpdatePhase>{UpdatePhase::downloading(0), UpdatePhase::verifying(),
                                                 UpdatePhase::installing()}));
    EXPECT_EQ(installerTestLink(f.root + "/current"), "versions/2.0");
    // The fixture began with 0.9 and 1.0. After the switch 0.9 is gone, while 1.0, the version
    // replaced just now, stays beside 2.0.
    EXPECT_EQ(installerTestEntries(f.versions), (std::vector<std::string>{"1.0", "2.0"}));
    EXPECT_EQ(installerTestRead(f.root + "/current/bin/quorvane"), installerTestRead(f.versions + "/2.0/bin/quorvane"));
    EXPECT_TRUE(f.noStagingLeft());
}

TEST(UpdateAttempt, FailuresBeforeTheSwitchLeaveCurrentAndNoStaging) {
    // The expected texts below are German, so the language is pinned for the whole test.
    quorvane::test::LanguageScope german("de_DE.UTF-8");
    using Arrange = std::function<void(InstallerFixture&)>;
    using Edit = std::function<void(UpdateManifest::Release&)>;
    // One way to fail. arrange alters the fixture before the release is described, so digest and
    // signature still fit; edit alters the description afterwards, so it no longer fits the
    // archive.
    struct Case {
        const char* name;
        Arrange arrange;
        Edit edit;
        std::string expected; // empty: the size text
    };
    const std::string selfTestText = "Die neue Version ließ sich nicht starten. Es wurde nichts installiert.";
    // Packs a script as the program of a correctly signed release, so the attempt passes download,
    // verification and unpacking and fails only at the self-test.
    auto withProgram = [](std::string script) -> Arrange {
        return [script](InstallerFixture& f) {
            f.writeRelease({ZipEntry{.path = "Quorvane-2.0/bin/quorvane", .content = script, .mode = 0755}});
        };
    };
    const Arrange same = [](InstallerFixture&) {};
    const Edit unchanged = [](UpdateManifest::Release&) {};
    const std::vector<Case> cases{
        {"not found", same,
         [](UpdateManifest::Release& r) {
             // Turns "/releases/Quorvane-2.0.zip" into "/releases/x.zip", a path the fixture's
             // server answers with 404.
             r.downloadURL.replace(r.downloadURL.rfind('/'), std::string::npos, "/x.zip");
         },
         "Der Download ist fehlgeschlagen (HTTP 404)."},
        {"longer than announced", same, [](UpdateManifest::Release& r) { r.sizeBytes = *r.sizeBytes - 10; }, ""},
        {"wrong digest", same, [](UpdateManifest::Release& r) { r.sha256 = std::string(64, 'a'); },
         "Die Prüfsumme des Downloads stimmt nicht. Die Datei wurde verworfen."},
        {"bad signature", same, [](UpdateManifest::Release& r) { r.signature = "AAAA"; },
         "Die Signatur des Updates ist ungültig. Es wurde nichts installiert."},
        {"bundle one level down",
         [](InstallerFixture& f) {
             // The program lies two folders below the archive's root instead of one, so no bundle
             // is found although the program itself is fine.
             f.writeRelease({quorvane::test::scriptEntry("release/Quorvane-2.0/bin/quorvane", "Quorvane 2.0")});
         },
         unchanged, "Im Update-Archiv war keine App enthalten."},
        {"not executable",
         [](InstallerFixture& f) {
             // The place is right but the execute bit is missing, which is reported the same way
             // as an archive without a program.
             f.writeRelease({ZipEntry{.path = "Q/bin/quorvane", .content = "#!/bin/sh\n", .mode = 0644}});
         },
         unchanged, "Im Update-Archiv war keine App enthalten."},
        {"hostile archive",
         [](InstallerFixture& f) {
             // A proper program comes along with the entry that climbs out of the folder, so the
             // failure can come only from that path and not from a missing bundle.
             f.writeRelease({quorvane::test::scriptEntry("Q/bin/quorvane", "Quorvane 2.0"),
                             ZipEntry{.path = "../../evil", .content = "x"}});
         },
         unchanged, "Das Update-Archiv ließ sich nicht entpacken."},
        {"another version printed", withProgram("#!/bin/sh\necho 'Quorvane 1.9'\n"), unchanged, selfTestText},
        {"exit status 1", withProgram("#!/bin/sh\necho 'Quorvane 2.0'\nexit 1\n"), unchanged, selfTestText},
        {"a hang", withProgram("#!/bin/sh\nexec sleep 30\n"), unchanged, selfTestText},
        {"too much output", withProgram("#!/bin/sh\nyes 'Quorvane 2.0'\n"), unchanged, selfTestText},
        {"not a program", withProgram("not a script"), unchanged, selfTestText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerFixture f;
        // The hang case uses up this limit in full, so it is cut from the fixture's 5 seconds to
        // 1, far below the 10 second bound checked after the attempt.
        f.environment.selfTestTimeout = std::chrono::seconds(1);
        // The order matters: arrange rewrites the archive, release() then measures it, and edit
        // spoils the result last. Measuring first would make the archive cases fail on their
        // digest instead of reaching their own step.
        c.arrange(f);
        UpdateManifest::Release release = f.release();
        c.edit(release);
        const auto started = std::chrono::steady_clock::now();
        const UpdatePhase outcome = f.attempt(release);
        // The hang is killed at the self-test's time limit, not waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(outcome.kind, UpdateKind::failed);
        // The announced size is 10 bytes too small, yet the text names just one byte more than
        // announced. With 500 bytes served and 490 announced it reads 491 instead of 490, because
        // the download stops at the first byte too many.
        if (c.expected.empty()) {
            const std::int64_t size = *release.sizeBytes;
            EXPECT_EQ(outcome.payload, "Die geladene Datei ist " + std::to_string(size + 1) + " statt " +
                                           std::to_string(size) + " Bytes groß — Download abgebrochen.");
        } else {
            EXPECT_EQ(outcome.payload, c.expected);
        }
        EXPECT_EQ(installerTestLink(f.root + "/current"), "versions/1.0");
        // 0.9 is still there, so old versions are not removed by an attempt that fails before the
        // switch.
        EXPECT_EQ(installerTestEntries(f.versions), (std::vector<std::string>{"0.9", "1.0"}));
        EXPECT_TRUE(f.noStagingLeft());
    }
}

TEST(UpdateAttempt, AnUnsignedReleaseFailsWithoutARequest) {
    InstallerFixture f;
    UpdateManifest::Release release = f.release();
    release.signature = "";
    EXPECT_EQ(f.attempt(release),
              UpdatePhase::failed("Für diese Version fehlt die Signatur — bitte manuell herunterladen."));
    // Starts again from a complete release, so that the digest alone is missing in the second
    // attempt.
    release = f.release();
    release.sha256.reset();
    EXPECT_EQ(f.attempt(release).kind, UpdateKind::failed);
    // Covers both attempts: each was turned down before it contacted the server.
    EXPECT_TRUE(f.server->requests().empty());
}

TEST(UpdateAttempt, AnotherAttemptHoldingTheLockMakesThisOneFail) {
    InstallerFixture f;
    const int held = ::open((f.root + "/.install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    // flock belongs to the open file description, not to the process, so this descriptor conflicts
    // with the one the attempt opens, and no second process is needed.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The attempt gives up at once instead of waiting for the lock, and it does so before any
    // download, as the empty request list shows.
    EXPECT_EQ(f.attempt(f.release()), UpdatePhase::failed("Ein anderes Update wird gerade installiert."));
    EXPECT_TRUE(f.server->requests().empty());
    ::close(held);
    // Closing the descriptor released the lock. The lock file may still be there; its mere
    // existence blocks nothing.
    EXPECT_EQ(f.attempt(f.release()), UpdatePhase::finished());
}

// A bundle that cannot take the running one's place waits in the cache folder for the user.
TEST(UpdateAttempt, OutsideTheLayoutTheBundleWaitsForAManualInstall) {
    struct Case {
        const char* name;
        std::function<void(InstallerFixture&)> change;
    };
    // Each case breaks one condition for a switch: the running program lies outside the layout,
    // "current" names another version than the running one, or the install root does not exist.
    const std::vector<Case> cases{
        {"running elsewhere", [](InstallerFixture& f2) { f2.environment.runningExecutable = "/usr/bin/env"; }},
        {"current leads elsewhere",
         [](InstallerFixture& f2) {
             ::unlink((f2.root + "/current").c_str());
             ::symlink("versions/0.9", (f2.root + "/current").c_str());
         }},
        {"no layout", [](InstallerFixture& f2) { f2.environment.installRoot = f2.tree.path("nowhere"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerFixture g;
        c.change(g);
        // Read after the change, because the second case itself points the link at 0.9; the
        // attempt must leave that as it found it.
        const std::string currentBefore = installerTestLink(g.root + "/current");
        const UpdatePhase outcome = g.attempt(g.release());
        ASSERT_EQ(outcome.kind, UpdateKind::readyForManualInstall) << outcome.payload;
        // In this phase the payload is the path of the prepared bundle, not an error text.
        EXPECT_TRUE(outcome.payload.starts_with(g.environment.cacheFolder + "/qv-update-")) << outcome.payload;
        EXPECT_TRUE(outcome.payload.ends_with("/unpacked/Quorvane-2.0"));
        EXPECT_TRUE(UpdateAttempt::selfTestPasses(outcome.payload + "/bin/quorvane", "2.0", std::chrono::seconds(5)));
        struct stat facts {};
        // The payload ends in "qv-update-…/unpacked/Quorvane-2.0", so two parents up is the
        // attempt's own folder, which must be open to its owner only.
        ASSERT_EQ(::stat(std::filesystem::path(outcome.payload).parent_path().parent_path().c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0700u);
        EXPECT_EQ(installerTestLink(g.root + "/current"), currentBefore);
    }
}

TEST(UpdateAttempt, AReadOnlyVersionsFolderLeavesTheBundleForAManualInstall) {
    InstallerFixture f;
    std::unique_ptr<quorvane::test::BindMount> bind;
    // Mode bits do not stop a process with root's rights, so a read-only mount is used where
    // mounting is possible, and chmod is the fallback elsewhere.
    if (quorvane::test::TmpfsMount::canMount()) {
        bind = std::make_unique<quorvane::test::BindMount>(f.versions, f.versions);
        // Linux does not apply the read-only flag in the call that creates a bind mount; it takes
        // this second call that remounts it.
        ASSERT_EQ(::mount(nullptr, f.versions.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        ASSERT_EQ(::chmod(f.versions.c_str(), 0555), 0);
    }
    const UpdatePhase outcome = f.attempt(f.release());
    EXPECT_EQ(outcome.kind, UpdateKind::readyForManualInstall) << outcome.payload;
    EXPECT_TRUE(installerTestExists(outcome.payload + "/bin/quorvane"));
    EXPECT_EQ(installerTestLink(f.root + "/current"), "versions/1.0");
    // Gives the write permission back, without which an ordinary user could not delete the
    // folder's contents during cleanup.
    if (!bind) ::chmod(f.versions.c_str(), 0755);
}

TEST(UpdateAttempt, VersionFolderNames) {
    for (const char* good : {"2.0", "1.4.2-beta_1", "A"}) EXPECT_TRUE(UpdateAttempt::isVersionFolderName(good)) << good;
    // "." and ".." consist of permitted characters but would name the versions folder itself or
    // its parent. A slash, a space, a trailing newline and a letter outside ASCII are refused too.
    for (const char* bad : {"", ".", "..", "1/2", "1 2", "2.0\n", "ä"})
        EXPECT_FALSE(UpdateAttempt::isVersionFolderName(bad)) << bad;
}

// A child killed after each step leaves "current" on a whole version, and the next attempt sweeps
// what the killed one left.
TEST(UpdateAttemptCrash, CurrentStaysWholeAfterACrashAtEveryStep) {
    // These names must match what the attempt reports to afterStep. With a name it never reports
    // the child would run to its end and exit with 3, and the signal check below would fail.
    for (const char* step :
         {"staged", "downloaded", "verified", "unpacked", "self-tested", "moved", "linked", "switched", "pruned"}) {
        SCOPED_TRACE(step);
        // No server: its threads could hold the allocator's lock at the fork, and the child would
        // wait for it for ever.
        InstallerFixture f(InstallerFixture::Served::notServed);
        // Made before the fork, so the child and the later retry in the parent use the very same
        // release.
        const UpdateManifest::Release release = f.release();
        const auto http = std::make_shared<FileCopyHttpClient>(f.archive);
        const std::string publicKey = f.key.publicKeyBase64();
        ASSERT_EQ(threadCount(), 1u) << "a thread running at the fork may leave the child a lock it never gets";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UpdateAttempt::Hooks hooks;
            hooks.afterStep = [step](std::string_view name) {
                // SIGKILL cannot be caught and runs no destructors, so the staging files stay
                // behind as after a real crash, while the kernel drops the child's file locks.
                if (name == step) ::raise(SIGKILL);
            };
            (void)UpdateAttempt(publicKey, http, f.environment, hooks).run(release);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        const std::string current = installerTestLink(f.root + "/current");
        // Either version is acceptable, depending on whether the kill came before or after the
        // switch; a missing link or any other target is not.
        ASSERT_TRUE(current == "versions/1.0" || current == "versions/2.0") << current;
        const std::string version = current.substr(std::string("versions/").size());
        EXPECT_TRUE(UpdateAttempt::selfTestPasses(f.root + "/current/bin/quorvane", version, std::chrono::seconds(5)));
        // Only a crash before the switch is retried. Afterwards "current" leads to 2.0 while the
        // environment still names 1.0 as running, a mismatch that would end in a manual install.
        if (current == "versions/1.0") {
            EXPECT_EQ(UpdateAttempt(publicKey, http, f.environment).run(release), UpdatePhase::finished());
            EXPECT_EQ(installerTestLink(f.root + "/current"), "versions/2.0");
            EXPECT_TRUE(f.noStagingLeft());
        }
    }
}

TEST(UpdateInstaller, PublishesEachPhaseAndAsksForTheRelaunchAfterTheDelay) {
    InstallerFixture f;
    std::vector<UpdatePhase> phases;
    std::chrono::steady_clock::time_point finishedAt{};
    // The zero time point means "not asked to quit yet"; the wait below ends when the callback
    // replaces it.
    std::chrono::steady_clock::time_point quitAt{};
    UpdateInstaller installer(f.key.publicKeyBase64(), std::make_shared<CurlHttpClient>(),
                              std::make_shared<RevealRecorder>(), f.environment,
                              [&] { quitAt = std::chrono::steady_clock::now(); });
    QObject::connect(&installer, &UpdateInstaller::phaseChanged, [&] {
        // The signal carries no value that is used here, so the handler reads the phase back from
        // the installer, which has already changed it.
        phases.push_back(installer.phase());
        if (installer.phase().kind == UpdateKind::finished) finishedAt = std::chrono::steady_clock::now();
    });
    EXPECT_EQ(installer.phase(), UpdatePhase::idle());
    installer.install(f.release());
    installer.install(f.release()); // one attempt at a time: ignored
    ASSERT_TRUE(test::waitUntil([&] { return quitAt != std::chrono::steady_clock::time_point{}; }));
    EXPECT_EQ(phases, (std::vector<UpdatePhase>{UpdatePhase::downloading(0), UpdatePhase::verifying(),
                                                UpdatePhase::installing(), UpdatePhase::finished()}));
    // Only a lower bound is checked, so a slow machine cannot break the test; the time runs from
    // the finished signal to the quit callback.
    EXPECT_GE(quitAt - finishedAt, std::chrono::milliseconds(280));
    // A single request for two install calls shows that the second one started no download.
    EXPECT_EQ(f.server->requests().size(), 1u);
    // The path goes through the "current" link, so it leads to the new version. Taking the request
    // clears it, and since it is static, this also keeps it from reaching the next test, which
    // expects none.
    EXPECT_EQ(UpdateInstaller::takeRequestedRelaunch(), f.root + "/current/bin/quorvane");
    EXPECT_EQ(UpdateInstaller::takeRequestedRelaunch(), std::nullopt);
}

TEST(UpdateInstaller, RevealsOnlyAPreparedBundle) {
    InstallerFixture f;
    // A program outside the layout makes the attempt end with a bundle for manual install, the one
    // phase in which reveal has something to show.
    f.environment.runningExecutable = "/usr/bin/env";
    const auto desktop = std::make_shared<RevealRecorder>();
    bool quit = false;
    UpdateInstaller installer(f.key.publicKeyBase64(), std::make_shared<CurlHttpClient>(), desktop, f.environment,
                              [&] { quit = true; });
    installer.revealPreparedBundle(); // idle
    UpdateManifest::Release unsigned_ = f.release();
    unsigned_.signature.reset();
    installer.install(unsigned_);
    // Checked without waiting: a release with no signature is refused inside install itself.
    EXPECT_EQ(installer.phase().kind, UpdateKind::failed);
    installer.revealPreparedBundle(); // failed
    EXPECT_TRUE(desktop->revealed.empty());
    // A failed attempt does not block the next one, unlike an attempt that is still running.
    installer.install(f.release());
    ASSERT_TRUE(test::waitUntil([&] { return installer.phase().kind == UpdateKind::readyForManualInstall; }));
    installer.revealPreparedBundle();
    // Exactly one entry: the two earlier calls, made while idle and after the failure, left no
    // trace.
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{installer.phase().payload});
    // Nothing was switched, so there is neither a quit nor a relaunch.
    EXPECT_FALSE(quit);
    EXPECT_EQ(UpdateInstaller::takeRequestedRelaunch(), std::nullopt);
}

} // namespace
} // namespace quorvane::app
