#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>

class QSocketNotifier;

namespace quorvane::app {

// The memory monitor's fixed figures, in one place.
namespace MemoryPressureConstants {
// A PSI trigger: 200 ms of stall within 2 s. The window is a multiple of 2 s, so kernels that let
// unprivileged processes arm triggers accept it.
inline constexpr std::string_view kTrigger = "some 200000 2000000";
// Without a trigger, a step reads the "some avg10" percentage; this much or more is an event.
inline constexpr double kSampledAvg10Event = 10.0;
// MemAvailable below this share of installed memory at a step is an event, whatever the source.
inline constexpr std::int64_t kMemAvailablePercent = 5;
inline constexpr std::chrono::milliseconds kSamplingInterval{10000};
} // namespace MemoryPressureConstants

// Where the memory figures are read: every absolute path below is taken under `root` ("/" for the
// machine itself; tests point it at a fake tree).
struct MemoryInfoFiles {
    std::string root = "/";
    std::string path(std::string_view absolute) const;
};

// The whole text of a small file (proc and cgroup files report no size); nullopt with *error set
// to the errno when it cannot be opened or read (a folder, EOPNOTSUPP under psi=0).
std::optional<std::string> readMemoryInfoFile(const std::string& path, int* error = nullptr);

// The value of a /proc/meminfo line ("MemTotal:  16384 kB") in bytes.
std::optional<std::int64_t> meminfoBytes(std::string_view meminfo, std::string_view key);
// The "avg10" percentage of the "some" line of a pressure file.
std::optional<double> someAvg10(std::string_view pressure);

// The process's cgroup folders as absolute paths of the machine (not yet under the root): the v2
// one from the "0::" line of /proc/self/cgroup below the cgroup2 mount, and, on a host that keeps
// the memory controller in a v1 hierarchy, the v1 memory one. Mounts come from
// /proc/self/mountinfo; without it the v2 hierarchy is taken to be at /sys/fs/cgroup.
struct CgroupFolders {
    std::optional<std::string> unified;
    std::string unifiedMount;
    std::optional<std::string> memoryV1;
    std::string memoryV1Mount;
};
CgroupFolders cgroupFolders(const MemoryInfoFiles& files);

// Installed memory: MemTotal, lowered to the smallest numeric limit of the process's cgroup and its
// ancestors (v2 "memory.max"; v1 "memory.limit_in_bytes" where memory is a v1 controller), so a
// container or a limited slice counts as the machine. Unreadable: physical pages × page size.
std::int64_t installedMemoryBytes(const MemoryInfoFiles& files);
// The machine's figure, read once per process.
std::int64_t installedMemoryBytes();

// The system's memory-pressure notification. It reports events through `pressureReported` and may
// also count a sampling step as an event (`pressureAtStep`).
class MemoryPressureSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MemoryPressureSource() override = default;

    // Asked at the start of every sampling step: true when this step counts as an event.
    virtual bool pressureAtStep() = 0;

signals:
    // The system reported memory pressure (delivered on the main thread).
    void pressureReported();
};

// How the PSI trigger file is opened and armed; tests fail it. Both return -errno on failure.
class PsiTriggerOpener {
public:
    virtual ~PsiTriggerOpener() = default;
    // O_RDWR | O_NONBLOCK | O_CLOEXEC; the descriptor or -errno.
    virtual int open(const std::string& path);
    // Writes the trigger with its terminating NUL (the kernel drops the last byte written); 0 or -errno.
    virtual int writeTrigger(int fd, std::string_view trigger);
};

// The Linux source, chosen once when built:
//   trigger      a PSI trigger on the cgroup's memory.pressure, else /proc/pressure/memory, watched for
//                POLLPRI; POLLERR (the cgroup went away) falls back to sampling;
//   sampling     no trigger allowed (EACCES, EPERM, EINVAL, EBUSY): each step reads "some avg10";
//   memAvailable no PSI at all (no file, or it cannot be read).
// In every kind a step also counts MemAvailable below 5 % of installed memory as an event.
class SystemMemoryPressureSource final : public MemoryPressureSource {
    Q_OBJECT

public:
    enum class Kind { trigger, sampling, memAvailable };

    SystemMemoryPressureSource(MemoryInfoFiles files, std::int64_t installedBytes,
                               std::shared_ptr<PsiTriggerOpener> opener = nullptr, QObject* parent = nullptr);
    ~SystemMemoryPressureSource() override;

    Kind kind() const noexcept { return m_kind; }
    // The pressure file armed or sampled (an absolute path of the machine); empty for memAvailable.
    const std::string& pressureFile() const noexcept { return m_pressureFile; }

    bool pressureAtStep() override;

    // The trigger's descriptor reported POLLPRI or POLLERR (public for tests: `error` true is POLLERR).
    void handleTriggerActivity(bool error);

private:
    void choose();
    void onTriggerActivated();
    void dropTrigger();

    MemoryInfoFiles m_files;
    std::int64_t m_installedBytes;
    std::shared_ptr<PsiTriggerOpener> m_opener;
    Kind m_kind = Kind::memAvailable;
    std::string m_pressureFile;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

const char* memoryPressureSourceKindName(SystemMemoryPressureSource::Kind kind) noexcept;

} // namespace quorvane::app
