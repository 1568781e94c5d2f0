#pragma once

#include <functional>
#include <string>

namespace quorvane {

// Paths that no cleanup operation may remove, whatever an action names: a name rule can match a
// home folder, and a stored action can name any path.
namespace ProtectedTarget {

// Whether `path` (absolute, normalised; its final component is looked at itself, not followed) is
// "/", the home folder or a folder above it, a mount point (another st_dev or mount id than its
// parent's, or listed in /proc/self/mountinfo), or a sticky world-writable folder (mode 01777, like
// /tmp). Leading components are resolved first, so a path through a linked folder is judged where
// it really leads.
bool isProtected(const std::string& path);

// Whether `path` (judged as isProtected judges it) is a trash's place that is never removed whole: a
// trash's folder by the layout rule (platform::isTrashLayoutFolder: spelt as a trash with files/ and
// info/, or holding its items' records; whoever's trash, in use or not) or its files/ or info/, or a
// trash's name at a mount's top (".Trash", ".Trashes", ".Trash-<digits>", ".Trash/<digits>"). A
// trash in use is only ever emptied (CleanupPlanPreparer), never removed.
bool isTrashPlace(const std::string& path);

// Whether `path` is a mount point, judged by the real probe (ignores any test probe).
bool isMountPoint(const std::string& path);

// Test seam: while alive, `probe` answers whether a path (its leading components resolved) is a
// mount point, in place of the real probe, so a test can declare a folder a mount point without
// mounting anything. Not for use while preparations run on other threads.
class ScopedMountPointProbe {
public:
    explicit ScopedMountPointProbe(std::function<bool(const std::string& path)> probe);
    ~ScopedMountPointProbe();
    ScopedMountPointProbe(const ScopedMountPointProbe&) = delete;
    ScopedMountPointProbe& operator=(const ScopedMountPointProbe&) = delete;

private:
    std::function<bool(const std::string&)> m_previous;
};

} // namespace ProtectedTarget

} // namespace quorvane
