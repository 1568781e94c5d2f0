#include "app/state/overlapping_actions.h"

#include <algorithm>
#include <cstddef>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/model/counted_once_savings.h"
#include "engine/platform/file_path.h"
#include "engine/support/unicode.h"

namespace quorvane::app {

namespace {

struct TargetEntry {
    std::string form;       // expanded, normalised, NFC
    std::size_t action = 0; // index into the actions
    bool removed = false;
};

std::string comparedForm(const std::string& pathHint) {
    std::string path = platform::lexicallyNormalized(CleanupPlanPreparer::expandedPath(pathHint));
    return unicode::nfc(path.empty() ? pathHint : path);
}

std::vector<TargetEntry> entriesOf(const std::vector<const NextBestAction*>& actions) {
    std::vector<TargetEntry> entries;
    for (std::size_t a = 0; a < actions.size(); ++a) {
        const NextBestAction& action = *actions[a];
        const bool folder = action.verificationKind == ActionVerificationKind::reclaimableDirectory;
        for (std::size_t t = 0; t < action.targets.size(); ++t) {
            // A duplicate group keeps its first copy by default; a folder goes whole.
            entries.push_back(TargetEntry{comparedForm(action.targets[t].pathHint), a, folder || t > 0});
        }
    }
    // Equal paths keep the actions' order, so the earlier one is the outer; "/" sorts first, so a
    // folder's contents follow it before a sibling such as "a-b".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TargetEntry& x, const TargetEntry& y) { return pathSortsBefore(x.form, y.form); });
    return entries;
}

} // namespace

std::map<std::string, std::string> innerActions(const std::vector<const NextBestAction*>& actions) {
    const std::vector<TargetEntry> entries = entriesOf(actions);
    std::vector<std::size_t> outerOf(actions.size(), actions.size());
    // The removed paths that hold the current one, outermost first. Sorted order visits a folder
    // before everything inside it, and leaves it only after.
    std::vector<const TargetEntry*> open;
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i;
        while (end < entries.size() && entries[end].form == entries[i].form) ++end;
        while (!open.empty() && !isSameOrInsidePath(entries[i].form, open.back()->form)) open.pop_back();
        // An action already left out frees nothing here: it is nobody's outer, so two actions that
        // each remove what the other keeps leave only one of them out.
        const auto runs = [&](std::size_t action) { return outerOf[action] == actions.size(); };
        const TargetEntry* sameRemoved = nullptr;
        for (std::size_t k = i; k < end && !sameRemoved; ++k) {
            if (entries[k].removed && runs(entries[k].action)) sameRemoved = &entries[k];
        }
        for (std::size_t k = i; k < end; ++k) {
            const TargetEntry& entry = entries[k];
            if (!runs(entry.action)) continue;
            const auto outer = std::find_if(open.begin(), open.end(), [&](const TargetEntry* o) {
                return o->action != entry.action && runs(o->action);
            });
            if (outer != open.end()) {
                outerOf[entry.action] = (*outer)->action;
            } else if (sameRemoved && sameRemoved->action != entry.action &&
                       (sameRemoved->action < entry.action || !entry.removed)) {
                // The same path: the later of two removing actions gives way, and an action that
                // keeps what another removes.
                outerOf[entry.action] = sameRemoved->action;
            }
        }
        if (sameRemoved && runs(sameRemoved->action)) open.push_back(sameRemoved);
        i = end;
    }
    std::map<std::string, std::string> inner;
    for (std::size_t a = 0; a < actions.size(); ++a) {
        if (outerOf[a] != actions.size()) inner.emplace(actions[a]->id, actions[outerOf[a]]->id);
    }
    return inner;
}

} // namespace quorvane::app
