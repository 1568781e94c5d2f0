#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/scan_node.h"

namespace quorvane::app {

// The node's path hint as a local path: "~" is the home folder, "~/x" is home + "/x", "/abs" stays
// as it is, byte for byte. Anything else has none: an empty or relative hint, "~user/x", a home
// that is not absolute, a NUL byte, and a hint holding U+FFFD (a name the scan could not decode,
// shown lossy, whose bytes would name another file).
std::optional<std::string> expandedPathHint(const std::string& hint, const std::string& home);

// The local item a node's context menu acts on: the expanded path hint, when the node is no
// capacity pseudo-node and `exists` finds an item there.
std::optional<std::string> localPath(const ScanNode& node, const std::string& home,
                                     const std::function<bool(const std::string&)>& exists);

// The path a media thumbnail may be made from: files of the photo, video, audio and document
// categories, and pictures decoded here by their name (isDecodedPictureName), whose expanded hint
// is absolute. The file system is not consulted.
std::optional<std::string> previewablePath(const ScanNode& node, const std::string& home);

// The current user's home folder.
std::string currentHomeFolder();

// True when an item exists at the path (a final link is followed, so a dangling link is no item).
bool localItemExists(const std::string& path);

enum class NodeMenuAction { reveal, quickLook, open, copyPath };

// One item of the node context menu; `shortcut` is a key sequence in Qt's portable text form,
// empty for none.
struct NodeMenuItem {
    NodeMenuAction action = NodeMenuAction::reveal;
    std::string title;
    std::string symbol;
    std::string shortcut;
    bool separatorBefore = false;

    bool operator==(const NodeMenuItem&) const = default;
};

// The menu's items in order, titles looked up in the string table; the open item is titled for
// folders only when the node is a directory.
std::vector<NodeMenuItem> nodeContextMenuItems(const ScanNode& node);

// What a node's context menu shows: the local path and the items, or nothing at all.
struct NodeContextMenuContent {
    std::string path;
    std::vector<NodeMenuItem> items;
};
std::optional<NodeContextMenuContent> nodeContextMenuContent(const ScanNode& node, const std::string& home,
                                                             const std::function<bool(const std::string&)>& exists);

} // namespace quorvane::app
