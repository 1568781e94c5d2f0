#pragma once

#include <optional>
#include <string>

namespace quorvane::app {

// Asks the user for a folder; the dialog itself belongs to the widgets layer.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // The chosen folder's absolute path; absent when the user cancelled.
    virtual std::optional<std::string> choose(const std::string& title, const std::string& message,
                                              const std::string& prompt,
                                              const std::optional<std::string>& startPath) = 0;
};

} // namespace quorvane::app
