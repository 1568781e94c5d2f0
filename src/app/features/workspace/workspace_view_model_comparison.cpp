/*
 * Runs two read-only jobs over a pair of folders, a comparison and a folder diff, each on a
 * detached worker thread. Both share one cancellation slot, so starting either cancels whatever
 * the slot holds. Workers touch no view state directly: progress texts and the final outcome
 * travel through the bridge's poster to the main thread, where each is checked for being current
 * before it is applied. A comparison proves that by its token, a diff by its generation number
 * together with its token's cancelled flag.
 */
#include <exception>
#include <thread>

#include "app/features/workspace/workspace_view_model.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app {
namespace {

constexpr const char* kPanelMessage =
    "Beide Bereiche werden nur gelesen. Exakte Überschneidungen werden Byte für Byte geprüft.";
constexpr const char* kPreparingLabel = "Vergleich wird vorbereitet";

// The German wording serves as lookup key and as default text at once.
std::string lookedUp(const char* germanText) { return QVStrings::text(germanText, germanText); }

// What a run ended with, carried from its worker to the main thread.
template <class Result>
struct RunOutcome {
    std::optional<Result> result;
    bool cancelled = false;
    std::string failure;
};

// Turns exceptions into data, so a failing run still posts an outcome and its running state can
// end. A cancelled run carries a failure text too, so callers must test the cancelled flag before
// showing it.
template <class Result, class Work>
RunOutcome<Result> runCatching(Work&& work) {
    RunOutcome<Result> outcome;
    try {
        outcome.result = work();
    } catch (const NativeScanError& error) {
        outcome.cancelled = error.kind() == NativeScanError::Kind::cancelled;
        outcome.failure = error.what();
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

std::shared_ptr<ComparisonRunner> runnerOf(const WorkspaceServices& services) {
    return services.comparisonRunner ? services.comparisonRunner : makeComparisonRunner();
}

} // namespace

// A missing chooser looks the same to callers as a dismissed dialog: no path.
std::optional<std::string> WorkspaceViewModel::chooseComparisonScope(const char* title, const char* prompt) {
    if (!m_services.folderChooser) return std::nullopt;
    return m_services.folderChooser->choose(lookedUp(title), lookedUp(kPanelMessage), lookedUp(prompt), std::nullopt);
}

// Dismissing either dialog leaves all state as it was, because nothing starts before both paths
// are known.
void WorkspaceViewModel::chooseComparisonScopes() {
    if (m_isComparing) return;
    const auto first = chooseComparisonScope("Ersten Ordner oder erstes Volume auswählen", "Auswählen");
    if (!first) return;
    const auto second = chooseComparisonScope("Zweiten Ordner oder zweites Volume auswählen", "Vergleichen");
    if (!second) return;
    startComparison(*first, *second);
}

// Only a running diff blocks this. During a comparison the dialogs still open, and the comparison
// goes on until both folders are chosen and startFolderDiff replaces it.
void WorkspaceViewModel::chooseFolderDiffScopes() {
    if (m_isDiffing) return;
    const auto left = chooseComparisonScope("Linken Ordner auswählen", "Als links verwenden");
    if (!left) return;
    const auto right = chooseComparisonScope("Rechten Ordner auswählen", "Als rechts verwenden");
    if (!right) return;
    startFolderDiff(*left, *right);
}

void WorkspaceViewModel::cancelSharedSlot() {
    if (m_comparisonCancellation) m_comparisonCancellation->cancel();
}

// The slot may hold a folder diff instead, so without this guard cancelling a comparison would
// stop the diff.
void WorkspaceViewModel::cancelComparison() {
    if (!m_isComparing) return;
    cancelSharedSlot();
}

void WorkspaceViewModel::startComparison(const std::string& left, const std::string& right) {
    // Whatever runs in the shared slot, a comparison or a folder diff, stops first.
    cancelSharedSlot();
    auto token = std::make_shared<NativeScanCancellation>();
    const std::shared_ptr<ScopeAccess> access = m_services.scopeAccess;
    // Without an access service both flags stay false, which also keeps the worker from calling
    // stop on a null pointer. Each flag is kept by itself, as one side may be granted and the
    // other refused.
    const bool leftStarted = access && access->start(left);
    const bool rightStarted = access && access->start(right);
    m_comparisonCancellation = token;
    setIsComparing(true);
    setComparisonProgressLabel(lookedUp(kPreparingLabel));
    setScanErrorMessage(std::nullopt);

    // A superseded comparison is fenced by token identity: only the run whose token is still in the
    // slot may touch the state. The worker holds the token itself, so the address cannot be reused.
    std::thread([self = this, poster = m_bridge.poster(), runner = runnerOf(m_services), access, token, left, right,
                 leftStarted, rightStarted] {
        auto outcome = runCatching<PathComparisonResult>([&] {
            return runner->compare(left, right, *token, [&](const std::string& text) {
                // Token and text are captured by value because the posted closure runs later, when
                // the callback's arguments may be gone.
                poster.post([self, token, text] {
                    if (self->m_comparisonCancellation == token) self->setComparisonProgressLabel(text);
                });
            });
        });
        poster.post([self, token, outcome = std::move(outcome)]() mutable {
            // A newer run has put its own token in the slot and owns the labels and flags now, so
            // this outcome is dropped whole.
            if (self->m_comparisonCancellation != token) return;
            self->m_comparisonCancellation.reset();
            if (outcome.result) {
                self->setComparison(std::move(outcome.result));
                self->setIsComparing(false);
                self->setComparisonProgressLabel(std::nullopt);
                // Presented last, so whoever reacts to it already finds the result set and the
                // running state ended.
                self->setIsComparisonPresented(true);
            } else {
                self->setIsComparing(false);
                self->setComparisonProgressLabel(std::nullopt);
                if (!outcome.cancelled) self->setScanErrorMessage(outcome.failure);
            }
        });
        if (leftStarted) access->stop(left);
        if (rightStarted) access->stop(right);
    }).detach();
}

void WorkspaceViewModel::startFolderDiff(const std::string& left, const std::string& right) {
    // The slot holds one run: a comparison or an older diff in it stops, and a comparison's
    // running state ends now, since its own outcome will no longer find its token current.
    cancelSharedSlot();
    if (m_isComparing) {
        setIsComparing(false);
        setComparisonProgressLabel(std::nullopt);
    }
    auto token = std::make_shared<NativeScanCancellation>();
    m_comparisonCancellation = token;
    // With diff 1 still running, a second start makes the generation 2. The first outcome arrives
    // carrying 1, no longer matches and leaves the running flag to diff 2.
    const std::uint64_t generation = ++m_folderDiffGeneration;
    setIsDiffing(true);
    // The previous diff is cleared at the start, so a cancelled or failed run leaves none behind.
    setFolderDiff(std::nullopt);
    setDiffProgressLabel(lookedUp(kPreparingLabel));

    // Only the newest diff applies anything. A diff whose token was cancelled (by a comparison
    // start) ends as cancelled even when its result came first, so no stale result appears.
    std::thread([self = this, poster = m_bridge.poster(), runner = runnerOf(m_services),
                 access = m_services.scopeAccess, token, generation, left, right] {
        const bool leftStarted = access && access->start(left);
        const bool rightStarted = access && access->start(right);
        auto outcome = runCatching<FolderDiffResult>([&] {
            return runner->folderDiff(left, right, *token, [&](const std::string& text) {
                poster.post([self, token, generation, text] {
                    if (generation == self->m_folderDiffGeneration && !token->isCancelled()) {
                        self->setDiffProgressLabel(text);
                    }
                });
            });
        });
        poster.post([self, token, generation, outcome = std::move(outcome)]() mutable {
            if (generation != self->m_folderDiffGeneration) return;
            // A comparison started meanwhile may have its own token here. Clearing the slot
            // regardless would make that comparison's outcome fail its token check, and its
            // running state would never end.
            if (self->m_comparisonCancellation == token) self->m_comparisonCancellation.reset();
            if (outcome.cancelled || token->isCancelled()) {
                self->setIsDiffing(false);
                self->setDiffProgressLabel(std::nullopt);
            } else if (outcome.result) {
                self->setFolderDiff(std::move(outcome.result));
                self->setIsDiffing(false);
                self->setDiffProgressLabel(std::nullopt);
            } else {
                self->setIsDiffing(false);
                self->setDiffProgressLabel(std::nullopt);
                // Only a real failure gets here, and it is shown as a scope notice, whereas a
                // comparison reports through the scan error message.
                self->setScopeNoticeMessage(QVStrings::format(
                    "folder_diff.error", "Der Ordnervergleich ist fehlgeschlagen: %@", {outcome.failure}));
            }
        });
        if (leftStarted) access->stop(left);
        if (rightStarted) access->stop(right);
    }).detach();
}

} // namespace quorvane::app
