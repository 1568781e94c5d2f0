#pragma once

#include <string>
#include <string_view>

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

    // Opens a web page in the default browser, but only an http or https URL with a host: the
    // addresses come from an unsigned update manifest, and a "file:" or any other scheme handed to
    // the desktop could open or run something local. Anything else does nothing.
    void openWebURL(const std::string& url) {
        if (isWebURL(url)) openWebPage(url);
    }
    static bool isWebURL(std::string_view url);

protected:
    // Hands a checked http(s) URL to the desktop; the application's services do, others ignore it.
    virtual void openWebPage(const std::string& url) { (void)url; }
};

} // namespace quorvane::app
