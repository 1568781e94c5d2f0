#include "engine/cleanup/trash_emptying.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_run_texts.h"
#include "engine/cleanup/item_checks.h"
#include "engine/platform/item_identity.h"
#include "engine/platform/remove_item.h"
#include "engine/platform/trash.h"
#include "engine/support/platform_error.h"
#include "engine/support/unique_fd.h"
#include "engine/text/qv_strings.h"

namespace quorvane::trashemptying {

namespace {

using platform::ItemIdentity;
using namespace itemchecks;
using cleanuprun::endWithFailure;
using cleanuprun::Run;

constexpr const char* kNothingEmptied =
    "Keines der bestätigten Objekte lag noch unverändert im Papierkorb; es wurde nichts gelöscht.";

} // namespace

CleanupExecutionJournal emptyTrash(Run& run, const PreparedCleanupOperation& operation, const TrashContents& trash) {
    const auto entryFor = [&](std::string path) {
        return CleanupJournalEntry{.id = operation.id,
                                   .originalPath = std::move(path),
                                   .trashedPath = std::nullopt,
                                   .symbolicLinkCreated = false,
                                   .errorMessage = std::nullopt};
    };
    UniqueFd trashFD;
    UniqueFd filesFD;
    UniqueFd infoFD;
    try {
        std::string name;
        const UniqueFd parent = platform::openParentNoFollow(trash.folder, name);
        if (!parent) {
            throw CleanupExecutionError::planChanged();
        }
        trashFD = openConfirmedFolder(parent.get(), name.c_str(), trash.trash);
        filesFD = openConfirmedFolder(trashFD.get(), "files", trash.files);
        if (trash.info) {
            infoFD = openConfirmedFolder(trashFD.get(), "info", *trash.info);
        }
    } catch (const std::exception& error) {
        return endWithFailure(run, entryFor(operation.originalPath), error);
    }
    const std::string filesPath = trash.folder + "/files";
    const std::string asideName = platform::privateName("files");
    const std::string asidePath = trash.folder + "/" + asideName;
    if (::mkdirat(trashFD.get(), asideName.c_str(), 0700) != 0) {
        return endWithFailure(run, entryFor(filesPath), PlatformError("create folder", asidePath, errno));
    }
    const UniqueFd aside(::openat(trashFD.get(), asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    ItemIdentity asideIdentity;
    if (!aside || platform::readItemIdentity(aside.get(), "", asideIdentity) != 0) {
        const int error = errno;
        ::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR);
        return endWithFailure(run, entryFor(filesPath), PlatformError("remove", asidePath, error));
    }
    std::optional<HeldAsideItem>& held = run.journal().heldAside;
    held = HeldAsideItem{.id = operation.id,
                         .originalPath = filesPath,
                         .heldAsidePath = asidePath,
                         .device = static_cast<std::int64_t>(asideIdentity.device),
                         .inode = static_cast<std::int64_t>(asideIdentity.inode),
                         .type = std::string(cleanuptexts::kHeldContentsType)};
    const auto dropAside = [&] {
        if (::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR) == 0) {
            held.reset();
        }
    };
    try {
        run.write(false);
    } catch (const std::exception&) {
        held.reset();
        ::unlinkat(trashFD.get(), asideName.c_str(), AT_REMOVEDIR);
        throw;
    }

    std::vector<CleanupJournalEntry>& entries = run.journal().entries;
    entries.reserve(trash.items.size());
    for (const ConfirmedTrashItem& item : trash.items) {
        const char* name = item.name.c_str();
        CleanupJournalEntry entry = entryFor(filesPath + "/" + item.name);
        if (run.seams().beforeAct) {
            run.seams().beforeAct(entry.originalPath);
        }
        if (platform::renameNoReplace(filesFD.get(), name, aside.get(), name) != 0) {
            if (errno == ENOENT) {
                run.recordSkip(); // gone since it was confirmed: nothing of it to remove
                continue;
            }
            const PlatformError error("remove", entry.originalPath, errno);
            dropAside();
            return endWithFailure(run, std::move(entry), error);
        }
        run.stepDone();
        if (run.seams().afterMove) {
            run.seams().afterMove(asidePath + "/" + item.name);
        }
        // Back into files/, never over what stands there now; when its name was taken meanwhile, it
        // stays in the private folder, which the journal names.
        const auto putBack = [&](const std::exception& error) {
            if (platform::renameNoReplace(aside.get(), name, filesFD.get(), name) != 0) {
                failHeldAside(error, asidePath + "/" + item.name);
            }
        };
        try {
            ItemIdentity live;
            if (platform::readItemIdentity(aside.get(), name, live) != 0 || !arrivedAsConfirmed(live, item.identity)) {
                // Not the item confirmed (it came under this name after the plan): it stays.
                if (platform::renameNoReplace(aside.get(), name, filesFD.get(), name) != 0) {
                    failHeldAside(PlatformError("move back", entry.originalPath, errno), asidePath + "/" + item.name);
                }
                run.recordSkip();
                continue;
            }
            try {
                if (live.type == platform::ItemType::directory) {
                    platform::removeItemAt(aside.get(), item.name, entry.originalPath, run.seams().fileOperations);
                } else if (::unlinkat(aside.get(), name, 0) != 0) {
                    throw PlatformError("remove", entry.originalPath, errno);
                }
            } catch (const PlatformError& error) {
                putBack(error); // what is left of a folder goes back under its name
                dropAside();
                return endWithFailure(run, std::move(entry), error);
            }
        } catch (const Error& error) {
            return endWithFailure(run, std::move(entry), error); // held aside for good: the journal says where
        }
        if (infoFD) {
            // Its record goes with it; a record already gone is no failure.
            ::unlinkat(infoFD.get(), (item.name + ".trashinfo").c_str(), 0);
        }
        run.stepDone();
        run.recordEntry(std::move(entry));
    }
    dropAside();
    if (entries.empty()) {
        CleanupJournalEntry nothing = entryFor(operation.originalPath);
        nothing.errorMessage = QVStrings::value(kNothingEmptied);
        entries.push_back(std::move(nothing));
    }
    run.finish();
    return std::move(run.journal()); // its entries can be many: handed over, not copied
}

} // namespace quorvane::trashemptying
