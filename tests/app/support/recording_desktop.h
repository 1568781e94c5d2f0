#pragma once

#include <string>
#include <vector>

#include "app/services/desktop_services.h"

namespace quorvane::app::test {

// Records what a menu asks of the desktop instead of starting anything.
class RecordingDesktop final : public DesktopServices {
public:
    void reveal(const std::string& path) override {
        calls.push_back("reveal " + path);
        // As the desktop's services do when no file manager takes it.
        if (revealFails) reportFailure(revealFailureTitle(), revealFailureText());
    }
    void open(const std::string& path) override { calls.push_back("open " + path); }
    void copyPath(const std::string& path) override { calls.push_back("copy " + path); }
    std::vector<std::string> calls;
    bool revealFails = false;

protected:
    void openWebPage(const std::string& url) override { calls.push_back("web " + url); }
};

} // namespace quorvane::app::test
