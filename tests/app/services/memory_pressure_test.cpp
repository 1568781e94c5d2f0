/*
 * Checks how installed memory is found, how a footprint becomes a pressure level and a banner, and
 * how Linux pressure reports are obtained. The file readers work on a fake directory tree, while
 * the monitor gets its footprint, installed size and source through probes. A step samples the
 * footprint and asks the source; a report between steps reaches the monitor as a system event. The
 * source prefers a kernel trigger, then samples the pressure file, then relies on MemAvailable
 * alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTimer>

#include "app/services/memory_pressure_monitor.h"
#include "app/services/memory_pressure_source.h"
#include "support/temp_tree.h"

namespace quorvane::app {
namespace {

constexpr std::int64_t kMemoryGiB = std::int64_t(1) << 30;

// Values are written in whole KiB, as the kernel does, so up to 1023 bytes are lost. MemFree is a
// fixed small figure that must not be mistaken for MemAvailable.
std::string meminfoText(std::int64_t totalBytes, std::int64_t availableBytes) {
    return "MemTotal:       " + std::to_string(totalBytes / 1024) +
           " kB\nMemFree:        1000 kB\nMemAvailable:   " + std::to_string(availableBytes / 1024) + " kB\n";
}

// A fake machine: /proc/meminfo, /proc/self/cgroup in the process's cgroup "/user/app/scan".
struct FakeMemoryMachine {
    quorvane::test::TempTree tree;
    // Half the memory is available, far above the 5 % at which low MemAvailable counts as
    // pressure. The cgroup folder starts without limit or pressure files; tests add those they
    // need.
    FakeMemoryMachine(std::int64_t total = 32 * kMemoryGiB) {
        tree.write("proc/meminfo", meminfoText(total, total / 2));
        tree.write("proc/self/cgroup", "0::/user/app/scan\n");
        tree.mkdir("sys/fs/cgroup/user/app/scan");
    }
    // Makes the readers look below the temporary tree instead of at the real /proc and /sys.
    MemoryInfoFiles files() const { return MemoryInfoFiles{tree.root()}; }
};

TEST(MemoryThresholds, HalfAndThreeQuartersOfInstalledMemoryAtEverySize) {
    struct Case {
        std::int64_t installed;
        std::int64_t elevated;
        std::int64_t critical;
    };
    // For 6 GiB the thresholds are 3 and 4.5 GiB. In the last case, three times INT64_MAX would
    // overflow, so the expected value is built from a quarter: the division by 4 leaves 3, and
    // three quarters of that, rounded down, are the added 2.
    const Case cases[] = {{4 * kMemoryGiB, 2 * kMemoryGiB, 3 * kMemoryGiB},
                          {8 * kMemoryGiB, 4 * kMemoryGiB, 6 * kMemoryGiB},
                          {16 * kMemoryGiB, 8 * kMemoryGiB, 12 * kMemoryGiB},
                          {36 * kMemoryGiB, 18 * kMemoryGiB, 27 * kMemoryGiB},
                          {6 * kMemoryGiB, 3 * kMemoryGiB, 4 * kMemoryGiB + kMemoryGiB / 2},
                          {INT64_MAX, INT64_MAX / 2, INT64_MAX / 4 * 3 + 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        FakeMemoryMachine machine(c.installed);
        // The size passes through the KiB text, so INT64_MAX comes back rounded down to a multiple
        // of 1024. The thresholds below are taken from the exact size instead.
        EXPECT_EQ(installedMemoryBytes(machine.files()), c.installed / 1024 * 1024);
        const auto thresholds = MemoryPressureMonitor::thresholdsFor(c.installed);
        EXPECT_EQ(thresholds.elevatedBytes, c.elevated);
        EXPECT_EQ(thresholds.criticalBytes, c.critical);
    }
}

TEST(MemoryThresholds, InstalledMemoryIsLoweredToTheSmallestCgroupLimit) {
    FakeMemoryMachine machine(32 * kMemoryGiB);
    // "max" everywhere: the machine's MemTotal.
    machine.tree.write("sys/fs/cgroup/user/app/scan/memory.max", "max\n");
    machine.tree.write("sys/fs/cgroup/user/app/memory.max", "max\n");
    machine.tree.write("sys/fs/cgroup/user/memory.max", "max\n");
    EXPECT_EQ(installedMemoryBytes(machine.files()), 32 * kMemoryGiB);

    // 6 GiB two levels up, a larger limit below it: 6 GiB, thresholds 3 / 4.5 GiB.
    machine.tree.write("sys/fs/cgroup/user/memory.max", std::to_string(6 * kMemoryGiB) + "\n");
    // The process's own cgroup allows 10 GiB, but its ancestor only 6. A limit binds everything
    // below it, so the whole chain has to be searched and not just the innermost folder.
    machine.tree.write("sys/fs/cgroup/user/app/scan/memory.max", std::to_string(10 * kMemoryGiB) + "\n");
    const std::int64_t installed = installedMemoryBytes(machine.files());
    EXPECT_EQ(installed, 6 * kMemoryGiB);
    EXPECT_EQ(MemoryPressureMonitor::thresholdsFor(installed),
              (MemoryPressureMonitor::Thresholds{3 * kMemoryGiB, 4 * kMemoryGiB + kMemoryGiB / 2}));

    // The cgroup2 hierarchy where mountinfo says (a hybrid host), and a v1 memory limit beside it.
    machine.tree.write("proc/self/mountinfo", "30 25 0:26 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
                                              "31 25 0:27 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n");
    // The line starting with "0::" names the cgroup2 path, the one listing "memory" the v1 path.
    // Each is joined to the mount point of its own hierarchy.
    machine.tree.write("proc/self/cgroup", "4:memory:/box\n0::/user/app/scan\n");
    // Only the upper folder exists here. The deeper app/scan is still part of the reported path,
    // and the search for limits has to get past the folders that are absent.
    machine.tree.mkdir("sys/fs/cgroup/unified/user");
    machine.tree.write("sys/fs/cgroup/unified/user/memory.max", std::to_string(5 * kMemoryGiB) + "\n");
    machine.tree.mkdir("sys/fs/cgroup/memory/box");
    // This is how cgroup v1 says "no limit": the largest 64-bit value rounded down to a 4096-byte
    // page. It must not hide the 2 GiB set one level below.
    machine.tree.write("sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    machine.tree.write("sys/fs/cgroup/memory/box/memory.limit_in_bytes", std::to_string(2 * kMemoryGiB) + "\n");
    // The folders are reported as the machine names them, without the root of the temporary tree.
    const CgroupFolders folders = cgroupFolders(machine.files());
    EXPECT_EQ(folders.unified, "/sys/fs/cgroup/unified/user/app/scan");
    EXPECT_EQ(folders.memoryV1, "/sys/fs/cgroup/memory/box");
    // The smallest of 32 GiB installed, 5 GiB from cgroup2 and 2 GiB from v1.
    EXPECT_EQ(installedMemoryBytes(machine.files()), 2 * kMemoryGiB);
}

TEST(MemoryThresholds, UnreadableMeminfoFallsBackToThePhysicalPages) {
    quorvane::test::TempTree tree;
    // The tree is empty, so the expected size comes from the system's page count times its page
    // size.
    const std::int64_t pages = ::sysconf(_SC_PHYS_PAGES) * ::sysconf(_SC_PAGESIZE);
    EXPECT_EQ(installedMemoryBytes(MemoryInfoFiles{tree.root()}), pages);
    EXPECT_GT(installedMemoryBytes(), 0);
}

TEST(MemoryInfoParsing, MeminfoLinesAndAverages) {
    // The field is found by name on any line, and its kB figure is turned into bytes: 8 × 1024 =
    // 8192.
    EXPECT_EQ(meminfoBytes("MemTotal:  16 kB\nMemAvailable:   8 kB\n", "MemAvailable"), 8 * 1024);
    // The name must be followed directly by the colon; a longer name with the same start is a
    // different field.
    EXPECT_EQ(meminfoBytes("MemAvailableX: 8 kB\n", "MemAvailable"), std::nullopt);
    EXPECT_EQ(meminfoBytes("MemTotal: many kB\n", "MemTotal"), std::nullopt);
    EXPECT_EQ(someAvg10("some avg10=12.50 avg60=1.00 avg300=0.00 total=5\nfull avg10=99.00\n"), 12.5);
    // The "full" line is no substitute when the "some" line is absent.
    EXPECT_EQ(someAvg10("full avg10=99.00 avg60=0.00\n"), std::nullopt);
    EXPECT_EQ(someAvg10("some avg10=x avg60=0.00\n"), std::nullopt);
}

// --- The monitor over injected probes ---

class CountingPressureSource final : public MemoryPressureSource {
public:
    bool eventAtNextStep = false;
    int steps = 0;
    bool pressureAtStep() override {
        ++steps;
        // Reading the flag also clears it, so setting it once yields an event at one step only.
        return std::exchange(eventAtNextStep, false);
    }
    // Stands for a report that arrives between two steps.
    void report() { emit pressureReported(); }
};

struct MemoryMonitorFixture {
    std::int64_t footprint = 0;
    int sourcesBuilt = 0;
    // Null until the monitor builds its source. The monitor then owns the object, so this pointer
    // must not be used after the monitor is gone.
    CountingPressureSource* source = nullptr;
    MemoryPressureMonitor monitor;

    // With the default of 16 GiB, elevated begins at 8 GiB and critical at 12 GiB. The probes
    // capture this fixture's address, so it must stay where it was built.
    explicit MemoryMonitorFixture(std::int64_t installed = 16 * kMemoryGiB) {
        MemoryPressureMonitor::Probes probes;
        probes.footprint = [this] { return footprint; };
        probes.installedBytes = installed;
        probes.source = [this](std::int64_t) -> std::unique_ptr<MemoryPressureSource> {
            ++sourcesBuilt;
            auto made = std::make_unique<CountingPressureSource>();
            source = made.get();
            return made;
        };
        monitor.setProbes(std::move(probes));
    }
    void stepAt(std::int64_t bytes) {
        // Set before the step, because the monitor reads the footprint through the probe during
        // it.
        footprint = bytes;
        monitor.step();
    }
};

using Level = MemoryPressureMonitor::Level;

TEST(MemoryPressureMonitor, LevelsAtTheThresholds) {
    struct Case {
        std::int64_t installed;
        std::int64_t footprint;
        Level level;
    };
    // A level begins exactly at its threshold: with 16 GiB installed, 8 GiB is elevated and one
    // byte less is normal.
    const Case cases[] = {
        {16 * kMemoryGiB, 8 * kMemoryGiB - 1, Level::normal}, {16 * kMemoryGiB, 8 * kMemoryGiB, Level::elevated},
        {16 * kMemoryGiB, 9 * kMemoryGiB, Level::elevated},   {16 * kMemoryGiB, 12 * kMemoryGiB - 1, Level::elevated},
        {16 * kMemoryGiB, 12 * kMemoryGiB, Level::critical},  {4 * kMemoryGiB, 2 * kMemoryGiB, Level::elevated},
        {4 * kMemoryGiB, 3 * kMemoryGiB, Level::critical},    {16 * kMemoryGiB, 0, Level::normal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.installed) + " " + std::to_string(c.footprint));
        MemoryMonitorFixture fixture(c.installed);
        fixture.stepAt(c.footprint);
        EXPECT_EQ(fixture.monitor.level(), c.level);
        EXPECT_EQ(fixture.monitor.footprintBytes(), c.footprint);
        EXPECT_EQ(fixture.monitor.isBannerVisible(), c.level != Level::normal);
    }
}

TEST(MemoryPressureMonitor, BannerRule) {
    struct Case {
        Level level;
        std::optional<std::int64_t> dismissed;
        std::int64_t footprint;
        bool visible;
    };
    // After a dismissal at 2,000,000,000 an elevated banner returns only above one and a half
    // times that, so 3,000,000,000 stays hidden and one byte more shows it. For 3 bytes the mark
    // is 4.5, hence 4 hidden and 5 visible. Critical ignores the dismissal, and normal shows
    // nothing however large the footprint.
    const Case cases[] = {
        {Level::normal, std::nullopt, 0, false},
        {Level::elevated, std::nullopt, 0, true},
        {Level::critical, std::nullopt, 0, true},
        {Level::elevated, 2000000000, 3000000000, false},
        {Level::elevated, 2000000000, 3000000001, true},
        {Level::critical, 2000000000, 2000000000, true},
        {Level::normal, 2000000000, 9000000000, false},
        {Level::elevated, 3, 4, false},
        {Level::elevated, 3, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.footprint);
        EXPECT_EQ(MemoryPressureMonitor::bannerVisible(c.level, c.dismissed, c.footprint), c.visible);
    }
}

TEST(MemoryPressureMonitor, ADismissalHidesTheBannerUntilTheFootprintGrowsByHalfOrTurnsCritical) {
    // 5 GiB: elevated from 2.68 GB, critical from 4.03 GB. The system elevates at 2,000,000,000.
    MemoryMonitorFixture fixture(5 * kMemoryGiB);
    fixture.footprint = 2000000000;
    // The footprint is below the elevated threshold, so the level comes from the event alone. The
    // event also publishes the footprint, which the dismissal then records.
    fixture.monitor.handleSystemEvent();
    ASSERT_EQ(fixture.monitor.level(), Level::elevated);
    fixture.monitor.dismissBanner();
    EXPECT_EQ(fixture.monitor.dismissedAtBytes(), 2000000000);
    // The dismissal ended the system's report, but 3 GB is above the threshold of 2.68 GB and
    // keeps the level elevated by itself.
    fixture.stepAt(3000000000);
    EXPECT_EQ(fixture.monitor.level(), Level::elevated);
    EXPECT_FALSE(fixture.monitor.isBannerVisible());
    fixture.stepAt(3000000001);
    EXPECT_TRUE(fixture.monitor.isBannerVisible());
    // The dismissal stays in force while the level is elevated, so falling back to the mark hides
    // the banner again.
    fixture.stepAt(3000000000);
    EXPECT_FALSE(fixture.monitor.isBannerVisible());
    // About 4.29 GB, past the critical threshold. The recorded dismissal is kept but no longer
    // hides anything.
    fixture.stepAt(4 * kMemoryGiB);
    EXPECT_EQ(fixture.monitor.level(), Level::critical);
    EXPECT_EQ(fixture.monitor.dismissedAtBytes(), 2000000000);
    EXPECT_TRUE(fixture.monitor.isBannerVisible());
    // The dismissal takes the published footprint.
    fixture.footprint = 1;
    // No step has run since the footprint became 1, so the last published 4 GiB is recorded. The
    // banner stays even so, because the level is still critical.
    fixture.monitor.dismissBanner();
    EXPECT_EQ(fixture.monitor.dismissedAtBytes(), 4 * kMemoryGiB);
    EXPECT_TRUE(fixture.monitor.isBannerVisible());
}

TEST(MemoryPressureMonitor, ASystemEventElevatesUntilTheStepAfterADismissal) {
    MemoryMonitorFixture fixture;
    QSignalSpy levels(&fixture.monitor, &MemoryPressureMonitor::levelChanged);
    fixture.footprint = 100 * 1024 * 1024;
    fixture.monitor.handleSystemEvent();
    EXPECT_EQ(fixture.monitor.level(), Level::elevated);
    EXPECT_TRUE(fixture.monitor.systemPressure());
    EXPECT_TRUE(fixture.monitor.isBannerVisible());
    fixture.monitor.step();
    EXPECT_EQ(fixture.monitor.level(), Level::elevated); // the report holds it

    // Dismissing clears the report at once but leaves the level alone; it is worked out anew at
    // the next step.
    fixture.monitor.dismissBanner();
    EXPECT_FALSE(fixture.monitor.systemPressure());
    EXPECT_EQ(fixture.monitor.level(), Level::elevated);
    EXPECT_EQ(fixture.monitor.dismissedAtBytes(), 100 * 1024 * 1024);
    EXPECT_FALSE(fixture.monitor.isBannerVisible());

    // With neither a report nor a high footprint the level returns to normal, and the recorded
    // dismissal is dropped, so a later rise shows the banner afresh.
    fixture.monitor.step();
    EXPECT_EQ(fixture.monitor.level(), Level::normal);
    EXPECT_EQ(fixture.monitor.dismissedAtBytes(), std::nullopt);
    // One signal up and one down. The step during the report and the dismissal itself changed no
    // level and sent none.
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels[0][0].value<Level>(), Level::elevated);
    EXPECT_EQ(levels[1][0].value<Level>(), Level::normal);
}

TEST(MemoryPressureMonitor, EveryStepPublishesTheFootprintButOnlyTransitionsTheLevel) {
    MemoryMonitorFixture fixture;
    QSignalSpy changes(&fixture.monitor, &MemoryPressureMonitor::changed);
    QSignalSpy levels(&fixture.monitor, &MemoryPressureMonitor::levelChanged);
    fixture.stepAt(1000);
    // An unchanged footprint is still published, so this step counts among the three changes.
    fixture.stepAt(1000);
    fixture.stepAt(2000);
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(levels.size(), 0);
    fixture.stepAt(12 * kMemoryGiB);
    // Already critical since 12 GiB, so this step signals a change but no new level.
    fixture.stepAt(13 * kMemoryGiB);
    EXPECT_EQ(changes.size(), 5);
    ASSERT_EQ(levels.size(), 1);
    EXPECT_EQ(levels[0][0].value<Level>(), Level::critical);
}

TEST(MemoryPressureMonitor, StartsOnceWithOneTimerAndOneSource) {
    MemoryMonitorFixture fixture;
    QSignalSpy changes(&fixture.monitor, &MemoryPressureMonitor::changed);
    fixture.footprint = 12 * kMemoryGiB;
    EXPECT_FALSE(fixture.monitor.isStarted());
    fixture.monitor.start();
    // The second start must do nothing: no second source, timer or immediate step.
    fixture.monitor.start();
    EXPECT_EQ(fixture.sourcesBuilt, 1);
    EXPECT_EQ(changes.size(), 1); // the first step at once
    EXPECT_EQ(fixture.monitor.level(), Level::critical);
    EXPECT_EQ(fixture.monitor.findChildren<QTimer*>().size(), 1);
    EXPECT_TRUE(fixture.monitor.samplingTimer()->isActive());
    EXPECT_EQ(fixture.monitor.samplingTimer()->interval(), 10000);

    // The source's reports and its step check are events; its kind is not told apart.
    fixture.footprint = 1000;
    // A report raises the level to elevated at most. The footprint is now tiny, so the earlier
    // critical gives way to elevated.
    fixture.source->report();
    EXPECT_EQ(fixture.monitor.level(), Level::elevated);
    // Clears the first report, so that the pressure seen after the next step can only come from
    // the source's step check.
    fixture.monitor.dismissBanner();
    fixture.source->eventAtNextStep = true;
    fixture.monitor.step();
    EXPECT_TRUE(fixture.monitor.systemPressure());
    EXPECT_EQ(fixture.monitor.level(), Level::elevated);
    fixture.monitor.dismissBanner();
    fixture.monitor.step();
    EXPECT_EQ(fixture.monitor.level(), Level::normal);
}

// --- The Linux source on a fake tree ---

// Records every open and write; fails writes with `writeError` (0: writes succeed on /dev/null).
class RecordingTriggerOpener final : public PsiTriggerOpener {
public:
    // Refusal is the default, so a test that wants an armed trigger must set this to 0.
    int writeError = EACCES;
    std::vector<std::string> opened;
    std::vector<std::string> written;
    int open(const std::string& path) override {
        opened.push_back(path);
        // A real descriptor is handed out, so the source has something valid to hold without
        // touching a pressure file. Failure is returned as a negative errno.
        const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }
    int writeTrigger(int, std::string_view trigger) override {
        written.emplace_back(trigger);
        return writeError ? -writeError : 0;
    }
};

constexpr const char* kQuietPressure = "some avg10=0.00 avg60=0.00 avg300=0.00 total=1\nfull avg10=0.00\n";

// The "full" average stays at zero, so an event can only come from the "some" figure passed in.
std::string pressureFileWith(const char* avg10) {
    return std::string("some avg10=") + avg10 + " avg60=1.00 avg300=0.00 total=9\nfull avg10=0.00\n";
}

TEST(MemoryPressureSource, TriggerFirstOnTheCgroupFileThenTheSystemFile) {
    FakeMemoryMachine machine;
    machine.tree.write("sys/fs/cgroup/user/app/scan/memory.pressure", kQuietPressure);
    // Present and usable as well, yet it must not be opened: the process's own cgroup file comes
    // first.
    machine.tree.write("proc/pressure/memory", kQuietPressure);
    auto opener = std::make_shared<RecordingTriggerOpener>();
    opener->writeError = 0;
    SystemMemoryPressureSource armed(machine.files(), 32 * kMemoryGiB, opener);
    EXPECT_EQ(armed.kind(), SystemMemoryPressureSource::Kind::trigger);
    EXPECT_EQ(armed.pressureFile(), "/sys/fs/cgroup/user/app/scan/memory.pressure");
    EXPECT_EQ(opener->opened,
              (std::vector<std::string>{machine.tree.path("sys/fs/cgroup/user/app/scan/memory.pressure")}));
    // In the kernel's trigger format this asks for a report once some tasks stall for 200,000 µs
    // within a window of 2,000,000 µs.
    EXPECT_EQ(opener->written, (std::vector<std::string>{"some 200000 2000000"}));
    QSignalSpy reports(&armed, &MemoryPressureSource::pressureReported);
    armed.handleTriggerActivity(false);
    EXPECT_EQ(reports.size(), 1);
    // POLLERR: the cgroup went away; its file is sampled from then on.
    armed.handleTriggerActivity(true);
    EXPECT_EQ(armed.kind(), SystemMemoryPressureSource::Kind::sampling);
    // Once the source samples, trigger activity is ignored, so the count stays at 1. The error
    // before it was not reported as pressure either.
    armed.handleTriggerActivity(false);
    EXPECT_EQ(reports.size(), 1);
    machine.tree.write("sys/fs/cgroup/user/app/scan/memory.pressure", pressureFileWith("12.50"));
    EXPECT_TRUE(armed.pressureAtStep());
}

TEST(MemoryPressureSource, RefusedTriggersFallBackToSamplingThenToMemAvailable) {
    struct Case {
        const char* name;
        bool cgroupFile;
        bool systemFile;
        bool systemIsFolder;
        const char* avg10;
        std::int64_t availablePercent;
        SystemMemoryPressureSource::Kind kind;
        bool event;
        std::int64_t availableLessKiB = 0; // taken off the available share
    };
    using SourceKind = SystemMemoryPressureSource::Kind;
    // An average of 10.00 already counts, 9.99 does not. MemAvailable must be strictly below 5 %:
    // 5 GiB of 100 is no event, 1 KiB less is one. The last row shows that a quiet pressure file
    // does not rule out an event from low available memory.
    const Case cases[] = {
        {"sampled 12.50", true, true, false, "12.50", 50, SourceKind::sampling, true},
        {"sampled 10.00", true, false, false, "10.00", 50, SourceKind::sampling, true},
        {"sampled 9.99", true, true, false, "9.99", 50, SourceKind::sampling, false},
        {"sampled system file", false, true, false, "12.50", 50, SourceKind::sampling, true},
        {"no pressure files, 4 %", false, false, false, "0.00", 4, SourceKind::memAvailable, true},
        {"no pressure files, 6 %", false, false, false, "0.00", 6, SourceKind::memAvailable, false},
        {"no pressure files, exactly 5 %", false, false, false, "0.00", 5, SourceKind::memAvailable, false},
        {"no pressure files, 1 KiB below 5 %", false, false, false, "0.00", 5, SourceKind::memAvailable, true, 1},
        {"a folder in the file's place", false, true, true, "0.00", 6, SourceKind::memAvailable, false},
        {"sampling also counts MemAvailable", true, true, false, "0.00", 4, SourceKind::sampling, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With 100 GiB installed, one percent is exactly one GiB, so the percentages need no
        // rounding.
        FakeMemoryMachine machine(100 * kMemoryGiB);
        machine.tree.write("proc/meminfo",
                           meminfoText(100 * kMemoryGiB, c.availablePercent * kMemoryGiB - c.availableLessKiB * 1024));
        if (c.cgroupFile) machine.tree.write("sys/fs/cgroup/user/app/scan/memory.pressure", pressureFileWith(c.avg10));
        if (c.systemIsFolder) {
            machine.tree.mkdir("proc/pressure/memory");
        } else if (c.systemFile) {
            machine.tree.write("proc/pressure/memory", pressureFileWith(c.avg10));
        }
        auto opener = std::make_shared<RecordingTriggerOpener>();
        SystemMemoryPressureSource source(machine.files(), 100 * kMemoryGiB, opener);
        EXPECT_EQ(source.kind(), c.kind);
        EXPECT_EQ(source.pressureAtStep(), c.event);
        // Each pressure file that exists is tried once, the cgroup's before the system's, since
        // every write is refused. A folder in a file's place is not opened at all.
        std::vector<std::string> tried;
        if (c.cgroupFile) tried.push_back(machine.tree.path("sys/fs/cgroup/user/app/scan/memory.pressure"));
        if (c.systemFile && !c.systemIsFolder) tried.push_back(machine.tree.path("proc/pressure/memory"));
        EXPECT_EQ(opener->opened, tried);
        for (const std::string& text : opener->written) EXPECT_EQ(text, "some 200000 2000000");
    }
}

TEST(MemoryPressureSource, ARealTriggerArmsWhereTheKernelAllowsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "triggers are armed here only as root";
    // The kernel's own verdict, asked directly.
    const int fd = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no writable /proc/pressure/memory";
    const std::string trigger(MemoryPressureConstants::kTrigger);
    // The extra byte sends the terminating zero along with the text. The descriptor is closed
    // right after, which also removes this trial trigger before the source arms its own.
    const bool allowed = ::write(fd, trigger.c_str(), trigger.size() + 1) > 0;
    ::close(fd);
    if (!allowed) GTEST_SKIP() << "the kernel refuses PSI triggers here";
    // Default paths, so this reads the real machine.
    SystemMemoryPressureSource source(MemoryInfoFiles{}, installedMemoryBytes());
    EXPECT_EQ(source.kind(), SystemMemoryPressureSource::Kind::trigger) << source.pressureFile();
}

} // namespace
} // namespace quorvane::app
