#pragma once

#include <string>

namespace quorvane::app {

// What the application hands to the desktop for a local item. Failures are not reported: the
// desktop shows nothing, and the user sees that.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Shows the item selected in the file manager, else opens the folder that holds it.
    virtual void reveal(const std::string& path) = 0;
    // Opens the item with its default application.
    virtual void open(const std::string& path) = 0;
    // Puts the path on the clipboard as plain text.
    virtual void copyPath(const std::string& path) = 0;
};

} // namespace quorvane::app
