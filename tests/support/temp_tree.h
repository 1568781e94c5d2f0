#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::test {

// A temporary folder removed with everything in it when the object goes away, plus builders for
// awkward trees. Paths given to the builders are relative to the root.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return m_root; }
    std::string path(std::string_view relative) const;

    // Creates parent folders as needed.
    std::string mkdir(std::string_view relative, unsigned mode = 0755);
    std::string write(std::string_view relative, std::string_view contents);
    std::string writeRepeated(std::string_view relative, char byte, std::int64_t size);
    std::string sparse(std::string_view relative, std::int64_t size);
    std::string symlink(std::string_view relative, std::string_view target);
    std::string hardlink(std::string_view relative, std::string_view existingRelative);
    std::string fifo(std::string_view relative);
    void chmod(std::string_view relative, unsigned mode);
    void setModificationTime(std::string_view relative, double secondsSince1970);

    static bool runningAsRoot();

private:
    std::string m_root;
};

// Removes a tree without following links; restores permissions on the way.
void removeTree(const std::string& path);

} // namespace quorvane::test
