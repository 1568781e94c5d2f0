/*
 * Decides by a fixed list of name extensions, plus an lstat where a path is given, whether a
 * folder counts as a package.
 */
#include "engine/platform/package_directory.h"

#include <array>
#include <string>
#include <sys/stat.h>

#include "engine/platform/file_path.h"

namespace quorvane::platform {

namespace {

constexpr std::array<std::string_view, 20> kBundleExtensions{
    "app",  "appex",        "bundle",      "component",   "framework",  "kext",      "plugin",
    "xpc",  "prefpane",     "qlgenerator", "mdimporter",  "saver",      "xcarchive", "photoslibrary",
    "rtfd", "sparsebundle", "xcodeproj",   "xcworkspace", "playground", "dsym",
};

} // namespace

bool hasPackageExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".app" alone does not match, and
    // neither does "app.".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return false;
    }
    std::string extension(name.substr(dot + 1));
    // Only ASCII letters are folded, whatever the locale; "Tool.APP" matches "app".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const std::string_view known : kBundleExtensions) {
        if (extension == known) {
            return true;
        }
    }
    return false;
}

bool isPackageDirectory(std::string_view path) {
    if (!hasPackageExtension(lastPathComponent(path))) {
        return false;
    }
    // lstat looks at a link itself, so a link to a bundle folder gives false.
    struct stat st {};
    return ::lstat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace quorvane::platform
