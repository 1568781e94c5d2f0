#include "engine/cleanup/held_aside_settling.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_item_type.h"
#include "engine/cleanup/cleanup_run_texts.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/trash.h"
#include "engine/platform/trash_names.h"
#include "engine/support/unique_fd.h"
#include "engine/text/shown_text.h"

namespace quorvane::heldaside {

using platform::ItemIdentity;
using namespace cleanuptexts;

bool heldAsByThisSystem(const HeldAsideItem& held) {
    const std::size_t slash = held.originalPath.rfind('/');
    if (slash == std::string::npos || !held.originalPath.starts_with('/')) {
        return false;
    }
    const std::string_view folder = std::string_view(held.originalPath).substr(0, slash + 1);
    const std::string_view name = std::string_view(held.originalPath).substr(slash + 1);
    // A trash's private folder is only ever the one an emptying makes for its files/, beside it.
    if (held.type == kHeldContentsType && name != platform::trash_names::kFiles) {
        return false;
    }
    return held.heldAsidePath.starts_with(folder) &&
           platform::isPrivateNameOf(std::string_view(held.heldAsidePath).substr(folder.size()), name);
}

bool isEmptyingHold(const HeldAsideItem& held, std::string_view trash) {
    return held.type == kHeldContentsType && held.originalPath == platform::trash_names::filesFolderOf(trash) &&
           heldAsByThisSystem(held);
}

namespace {

// The folder a held-aside record's two names share, opened without following a link, with each
// name in it; invalid when they are not in one folder as a run leaves them (a folder moved,
// unmounted or swapped since), in which case nothing is touched.
struct HeldNames {
    UniqueFd folder;
    std::string asideName;
    std::string name;
};
HeldNames heldNamesOf(const HeldAsideItem& held) {
    HeldNames out;
    out.folder = platform::openParentNoFollow(held.heldAsidePath, out.asideName);
    const UniqueFd originalFolder = platform::openParentNoFollow(held.originalPath, out.name);
    ItemIdentity folderIdentity;
    ItemIdentity originalFolderIdentity;
    if (!out.folder || !originalFolder || platform::readItemIdentity(out.folder.get(), "", folderIdentity) != 0 ||
        platform::readItemIdentity(originalFolder.get(), "", originalFolderIdentity) != 0 ||
        !folderIdentity.sameItem(originalFolderIdentity)) {
        out.folder = UniqueFd();
    }
    return out;
}

// What a run cut short while emptying a trash left in its private folder: each item there (at most
// the one it was removing) goes back into files/ under its own name, never over what stands there
// now, and the emptied private folder goes. Nothing is touched unless the folder is the one the
// journal names (device and inode) beside files/.
CleanupJournalEntry settleHeldContents(std::optional<HeldAsideItem>& held, SettledItem::Outcome& outcome) {
    CleanupJournalEntry entry{.id = held->id,
                              .originalPath = held->originalPath,
                              .trashedPath = std::nullopt,
                              .symbolicLinkCreated = false,
                              .errorMessage = kInterruptedPrefix + std::string(kHeldAsidePrefix) +
                                              text::shownPath(held->heldAsidePath),
                              .keptOtherFileSystems = std::nullopt};
    outcome = SettledItem::Outcome::heldAside;
    const HeldNames heldNames = heldNamesOf(*held);
    const UniqueFd& folder = heldNames.folder;
    const std::string& asideName = heldNames.asideName;
    const std::string& name = heldNames.name;
    if (!folder) {
        return entry; // out of reach now: what it holds may still lie there
    }
    const UniqueFd aside(::openat(folder.get(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!aside) {
        if (errno == ENOENT) {
            // Emptied and removed before the run ended: nothing is held any more.
            entry.errorMessage = kInterruptedContentsRestored;
            outcome = SettledItem::Outcome::restored;
            held.reset();
        }
        return entry;
    }
    ItemIdentity asideIdentity;
    const UniqueFd files(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (platform::readItemIdentity(aside.get(), "", asideIdentity) != 0 ||
        asideIdentity.type != platform::ItemType::directory ||
        asideIdentity.device != static_cast<std::uint64_t>(held->device) ||
        asideIdentity.inode != static_cast<std::uint64_t>(held->inode) || !files) {
        return entry; // not the folder the run made: left as it is
    }
    std::vector<std::string> heldItems;
    const int listed = ::fcntl(aside.get(), F_DUPFD_CLOEXEC, 0);
    if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const dirent* item = ::readdir(listing)) {
            const std::string_view itemName = item->d_name;
            if (itemName != "." && itemName != "..") {
                heldItems.emplace_back(itemName);
            }
        }
        ::closedir(listing);
    } else {
        if (listed >= 0) {
            ::close(listed);
        }
        return entry;
    }
    bool allBack = true;
    for (const std::string& itemName : heldItems) {
        if (platform::renameNoReplace(aside.get(), itemName.c_str(), files.get(), itemName.c_str()) != 0 &&
            errno != ENOENT) {
            allBack = false;
        }
    }
    if (allBack && ::unlinkat(folder.get(), asideName.c_str(), AT_REMOVEDIR) == 0) {
        entry.errorMessage = kInterruptedContentsRestored;
        outcome = SettledItem::Outcome::restored;
        held.reset();
    }
    return entry;
}

} // namespace

// What a run cut short left of the item it held aside, with the item put back under its name where
// it can be; returns the entry that ends the interrupted operation, and clears `held` unless the
// item may still lie under the private name. `outcome` says which.
CleanupJournalEntry settle(std::optional<HeldAsideItem>& held, SettledItem::Outcome& outcome) {
    if (held->type == kHeldContentsType) {
        return settleHeldContents(held, outcome);
    }
    CleanupJournalEntry entry{.id = held->id,
                              .originalPath = held->originalPath,
                              .trashedPath = std::nullopt,
                              .symbolicLinkCreated = false,
                              .errorMessage = std::nullopt,
                              .keptOtherFileSystems = std::nullopt};
    const auto isTheItem = [&](int folderFD, const std::string& name) {
        ItemIdentity live;
        return platform::readItemIdentity(folderFD, name.c_str(), live) == 0 &&
               live.device == static_cast<std::uint64_t>(held->device) &&
               live.inode == static_cast<std::uint64_t>(held->inode) &&
               (!held->type || *held->type == toWire(live.type));
    };
    // Both names in one folder, as a run leaves them; anything else is not touched.
    const HeldNames heldNames = heldNamesOf(*held);
    const UniqueFd& folder = heldNames.folder;
    const std::string& asideName = heldNames.asideName;
    const std::string& name = heldNames.name;
    if (!folder) {
        // Out of reach now (a folder moved or unmounted): it may still lie under the private name.
        entry.errorMessage = kInterruptedPrefix + std::string(kHeldAsidePrefix) + text::shownPath(held->heldAsidePath);
        outcome = SettledItem::Outcome::heldAside;
    } else if (isTheItem(folder.get(), asideName) &&
               platform::renameNoReplace(folder.get(), asideName.c_str(), folder.get(), name.c_str()) != 0) {
        entry.errorMessage = kInterruptedPrefix + std::string(kHeldAsidePrefix) + text::shownPath(held->heldAsidePath);
        outcome = SettledItem::Outcome::heldAside;
    } else if (isTheItem(folder.get(), name)) {
        // Put back just now, or cut short before the rename or after the item went back.
        entry.errorMessage = kInterruptedRestored;
        outcome = SettledItem::Outcome::restored;
        held.reset();
    } else {
        // Removed by the run cut short, or by someone else since.
        entry.errorMessage = kInterruptedGone;
        outcome = SettledItem::Outcome::gone;
        held.reset();
    }
    return entry;
}

} // namespace quorvane::heldaside
