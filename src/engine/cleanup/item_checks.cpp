/*
 * Compares an item's live identity with the one confirmed earlier, in place or after a move.
 * Regular files are held to more than identity and mount; any other type is judged by those two
 * alone. openConfirmedFolder applies the folder check to what it has just opened and returns that
 * same descriptor.
 */
#include "engine/cleanup/item_checks.h"

#include <fcntl.h>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_failure_text.h"
#include "engine/cleanup/cleanup_run_texts.h"
#include "engine/support/error.h"
#include "engine/text/shown_text.h"

namespace quorvane::itemchecks {

using platform::ItemIdentity;

bool stillConfirmed(const ItemIdentity& live, const ItemIdentity& confirmed) {
    if (confirmed.type != platform::ItemType::regular) {
        return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
    }
    return live.unchangedSince(confirmed);
}

bool arrivedAsConfirmed(const ItemIdentity& live, const ItemIdentity& confirmed,
                        std::optional<std::int64_t> movedFrom) {
    if (confirmed.type != platform::ItemType::regular) {
        return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
    }
    return movedFrom ? live.sameAfterStampingMove(confirmed, *movedFrom) : live.sameAfterMove(confirmed);
}

bool sameFolder(const ItemIdentity& live, const ItemIdentity& confirmed) {
    return live.sameItem(confirmed) && live.mountID == confirmed.mountID;
}

UniqueFd openConfirmedFolder(int parentFD, const char* name, const ItemIdentity& confirmed) {
    UniqueFd fd(::openat(parentFD, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ItemIdentity live;
    // The identity is read from the open descriptor, not from the name again, so a folder swapped
    // in after the open cannot change what was checked.
    if (!fd || platform::readItemIdentity(fd.get(), "", live) != 0 || !sameFolder(live, confirmed)) {
        throw CleanupExecutionError::planChanged();
    }
    return fd;
}

[[noreturn]] void failHeldAside(const std::exception& error, const std::string& where) {
    // Whatever type came in, an Error goes out: the first failure's text, then the place where the
    // item lies.
    throw Error(cleanupFailureText(error) + std::string(cleanuptexts::kHeldAsidePrefix) + text::shownPath(where));
}

} // namespace quorvane::itemchecks
