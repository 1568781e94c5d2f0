/*
 * Measures the process's memory by reading its status text from /proc and adding two of its
 * fields. Reading the file is kept apart from interpreting the text, so the sum can also be taken
 * from text obtained elsewhere.
 */
#include "engine/support/memory_footprint.h"

#include <fstream>
#include <sstream>
#include <string>

namespace quorvane::MemoryFootprint {

namespace {

// Value of a "Key:   123 kB" line in bytes, or -1 when the line is missing.
std::int64_t fieldBytes(std::string_view text, std::string_view key) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
        // The colon must follow the key directly, so a longer field name that starts with the same
        // letters does not match.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            std::int64_t value = 0;
            bool any = false;
            for (std::size_t i = key.size() + 1; i < line.size(); ++i) {
                const char c = line[i];
                if (c >= '0' && c <= '9') {
                    value = value * 10 + (c - '0');
                    any = true;
                } else if (any) {
                    break;
                }
            }
            // The kernel's kB is 1024 bytes: "RssAnon:  120 kB" gives 122880. A matching line
            // without digits counts as missing.
            return any ? value * 1024 : -1;
        }
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    return -1;
}

} // namespace

std::int64_t fromProcStatus(std::string_view statusText) {
    const std::int64_t anon = fieldBytes(statusText, "RssAnon");
    const std::int64_t swap = fieldBytes(statusText, "VmSwap");
    if (anon < 0 && swap < 0) {
        return 0;
    }
    // One missing field counts as zero, so its -1 marker never lowers the sum.
    return (anon > 0 ? anon : 0) + (swap > 0 ? swap : 0);
}

std::int64_t current() {
    std::ifstream in("/proc/self/status");
    if (!in) {
        return 0;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return fromProcStatus(text.str());
}

} // namespace quorvane::MemoryFootprint
