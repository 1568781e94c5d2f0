#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvane::app {

// What the application hands to the desktop for a local item. A failure the desktop would leave
// unseen (no file manager to reveal an item) goes to the failure listener, which the window shows.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The one listener for the process, on the main thread: the window that shows such failures
    // (a newer window replaces an older one). Title and message are German, made for the screen.
    using FailureListener = std::function<void(const std::string& title, const std::string& message)>;
    static void setFailureListener(FailureListener listener);
    // The title and text of a reveal that found no file manager.
    static std::string revealFailureTitle();
    static std::string revealFailureText();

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
    // Tells the listener, if any.
    static void reportFailure(const std::string& title, const std::string& message);
};

} // namespace quorvane::app
