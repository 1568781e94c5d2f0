/*
 * Lets the user pick two folders and runs either an overlap comparison or a folder diff on them in
 * the background. Both kinds share one slot, recorded in m_sharedSlot, so starting one first
 * cancels whatever holds it. Each start sets the session's running state and hands a job to its
 * BackgroundRun: work calls the runner and posts progress text, finished or failed writes the
 * outcome back to the session, and cleanup gives back folder access. The ending handlers release
 * the slot only while it still names their own kind, because the other kind may have claimed it
 * meanwhile.
 */
#include <exception>

#include "app/state/workspace_view_model.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/native_scan_error.h"

namespace quorvane::app {
namespace {

constexpr const char* kPanelMessage =
    "Beide Bereiche werden nur gelesen. Exakte Überschneidungen werden Byte für Byte geprüft.";
constexpr const char* kPreparingLabel = "Vergleich wird vorbereitet";

// The German text is both the lookup key and the fallback, so rewording a literal also changes the
// key it is looked up under.
std::string comparisonText(const char* germanText) { return QVStrings::text(germanText, germanText); }

std::shared_ptr<ComparisonRunner> runnerOf(const WorkspaceServices& services) { return services.comparisonRunner; }

} // namespace

// Without a folder chooser the answer is empty, which the callers treat like a dialog that
// returned nothing: they leave before any run is touched.
std::optional<std::string> WorkspaceViewModel::chooseComparisonScope(const char* title, const char* prompt) {
    if (!m_services.folderChooser) return std::nullopt;
    return m_services.folderChooser->choose(comparisonText(title), comparisonText(kPanelMessage),
                                            comparisonText(prompt), std::nullopt);
}

void WorkspaceViewModel::chooseComparisonScopes() {
    // Only a running comparison blocks the dialogs. A running folder diff is cancelled later, in
    // startComparison, so backing out of either dialog leaves it alone.
    if (comparisonSession().isComparing()) return;
    const auto first = chooseComparisonScope("Ersten Ordner oder erstes Volume auswählen", "Auswählen");
    if (!first) return;
    const auto second = chooseComparisonScope("Zweiten Ordner oder zweites Volume auswählen", "Vergleichen");
    if (!second) return;
    startComparison(*first, *second);
}

void WorkspaceViewModel::chooseFolderDiffScopes() {
    if (comparisonSession().isDiffing()) return;
    const auto left = chooseComparisonScope("Linken Ordner auswählen", "Als links verwenden");
    if (!left) return;
    const auto right = chooseComparisonScope("Rechten Ordner auswählen", "Als rechts verwenden");
    if (!right) return;
    startFolderDiff(*left, *right);
}

void WorkspaceViewModel::cancelSharedSlot() {
    // Only asks the run to cancel and leaves m_sharedSlot as it is; the run's ending handler or
    // the next start changes it.
    switch (m_sharedSlot) {
    case SharedSlot::comparison:
        m_comparisonRun.cancel();
        break;
    case SharedSlot::folderDiff:
        m_folderDiffRun.cancel();
        break;
    case SharedSlot::none:
        break;
    }
}

void WorkspaceViewModel::cancelComparison() {
    // Without this check, a cancel meant for a comparison would stop a folder diff that holds the
    // slot. The running flag and label are cleared later, by the run's failed handler.
    if (!comparisonSession().isComparing()) return;
    cancelSharedSlot();
}

void WorkspaceViewModel::startComparison(const std::string& left, const std::string& right) {
    // Whatever runs in the shared slot, a comparison or a folder diff, stops first.
    cancelSharedSlot();
    const std::shared_ptr<ScopeAccess> access = m_services.scopeAccess;
    // The flags remember which start succeeded, so cleanup stops exactly those. Without a
    // ScopeAccess both are false and cleanup never touches the null pointer.
    const bool leftStarted = access && access->start(left);
    const bool rightStarted = access && access->start(right);
    m_sharedSlot = SharedSlot::comparison;
    comparisonSession().setIsComparing(true);
    comparisonSession().setComparisonProgressLabel(comparisonText(kPreparingLabel));
    scanSession().setScanErrorMessage(std::nullopt);

    // A superseded comparison (a folder diff took the slot) delivers nothing more.
    BackgroundRun::Job<PathComparisonResult> run;
    run.work = [this, runner = runnerOf(m_services), left, right](const BackgroundRun::Context& context) {
        // The progress callback holds context by reference, so the runner may use it only while
        // compare is running.
        return runner->compare(left, right, context.token(), [this, &context](const std::string& text) {
            context.post([this, text] { comparisonSession().setComparisonProgressLabel(text); });
        });
    };
    run.finished = [this](PathComparisonResult result) {
        if (m_sharedSlot == SharedSlot::comparison) m_sharedSlot = SharedSlot::none;
        comparisonSession().setComparison(std::move(result));
        comparisonSession().setIsComparing(false);
        comparisonSession().setComparisonProgressLabel(std::nullopt);
        comparisonSession().setIsComparisonPresented(true);
    };
    run.failed = [this](const BackgroundRun::Failure& failure) {
        if (m_sharedSlot == SharedSlot::comparison) m_sharedSlot = SharedSlot::none;
        comparisonSession().setIsComparing(false);
        comparisonSession().setComparisonProgressLabel(std::nullopt);
        // A cancelled comparison just returns to idle and keeps the earlier comparison result;
        // only a real failure raises an error message.
        if (!failure.cancelled) {
            scanSession().setScanErrorMessage(failure.message,
                                              QVStrings::text("Vergleich fehlgeschlagen", "Vergleich fehlgeschlagen"));
        }
    };
    run.cleanup = [access, left, right, leftStarted, rightStarted] {
        if (leftStarted) access->stop(left);
        if (rightStarted) access->stop(right);
    };
    m_comparisonRun.start(std::move(run));
}

void WorkspaceViewModel::startFolderDiff(const std::string& left, const std::string& right) {
    // The slot holds one run: a comparison or an older diff in it stops, and a comparison's
    // running state ends now, since its own outcome is no longer delivered.
    cancelSharedSlot();
    if (m_sharedSlot == SharedSlot::comparison) m_comparisonRun.supersede();
    if (comparisonSession().isComparing()) {
        comparisonSession().setIsComparing(false);
        comparisonSession().setComparisonProgressLabel(std::nullopt);
    }
    m_sharedSlot = SharedSlot::folderDiff;
    comparisonSession().setIsDiffing(true);
    comparisonSession().setFolderDiff(std::nullopt);
    comparisonSession().setDiffProgressLabel(comparisonText(kPreparingLabel));

    // Only the newest diff applies anything. A diff whose token was cancelled (by a comparison
    // start) ends as cancelled even when its result came first, so no stale result appears.
    const std::shared_ptr<ScopeAccess> access = m_services.scopeAccess;
    // Here access is started inside work and stopped in cleanup, so both closures share this pair.
    // If only the left start succeeds it reads true/false and only the left folder is stopped; if
    // work never runs, nothing is.
    auto started = std::make_shared<std::pair<bool, bool>>(false, false);
    BackgroundRun::Job<FolderDiffResult> run;
    run.work = [this, runner = runnerOf(m_services), access, started, left,
                right](const BackgroundRun::Context& context) {
        started->first = access && access->start(left);
        started->second = access && access->start(right);
        return runner->folderDiff(left, right, context.token(), [this, &context](const std::string& text) {
            context.post([this, text] {
                // Tested when the posted text is delivered, not when it is sent, so a label posted
                // just before a cancel is dropped.
                if (!m_folderDiffRun.token()->isCancelled()) comparisonSession().setDiffProgressLabel(text);
            });
        });
    };
    // The one ending for results, failures and cancellations. The cancelled branch must come
    // first: it wins over a result that is also present, and the diff stays empty as the start
    // left it.
    auto ended = [this](std::optional<FolderDiffResult> result, const BackgroundRun::Failure* failure, bool cancelled) {
        if (m_sharedSlot == SharedSlot::folderDiff) m_sharedSlot = SharedSlot::none;
        if (cancelled) {
            comparisonSession().setIsDiffing(false);
            comparisonSession().setDiffProgressLabel(std::nullopt);
        } else if (result) {
            comparisonSession().setFolderDiff(std::move(result));
            comparisonSession().setIsDiffing(false);
            comparisonSession().setDiffProgressLabel(std::nullopt);
        } else {
            comparisonSession().setIsDiffing(false);
            comparisonSession().setDiffProgressLabel(std::nullopt);
            scope().setScopeNoticeMessage(
                QVStrings::format("folder_diff.error", "Der Ordnervergleich ist fehlgeschlagen: %@",
                                  {failure ? failure->message : std::string()}),
                QVStrings::text("Ordnervergleich fehlgeschlagen", "Ordnervergleich fehlgeschlagen"));
        }
    };
    // The token is read before the run ends: a cancelled token turns even a result into a cancellation.
    auto token = std::make_shared<std::shared_ptr<NativeScanCancellation>>();
    // The handlers are built before the run starts, so they reach its token through this shared
    // holder, filled right after start. Each run keeps its own holder and so never consults a
    // newer run's token. While it is still null, the run counts as not cancelled.
    auto tokenCancelled = [token] { return *token && (*token)->isCancelled(); };
    run.finished = [ended, tokenCancelled](FolderDiffResult result) {
        ended(std::move(result), nullptr, tokenCancelled());
    };
    run.failed = [ended, tokenCancelled](const BackgroundRun::Failure& failure) {
        ended(std::nullopt, &failure, failure.cancelled || tokenCancelled());
    };
    run.cleanup = [access, started, left, right] {
        if (started->first) access->stop(left);
        if (started->second) access->stop(right);
    };
    m_folderDiffRun.start(std::move(run));
    *token = m_folderDiffRun.token();
}

} // namespace quorvane::app
