#include "app/features/workspace/startup_task.h"

#include <cerrno>

#include "app/core/shown_text.h"
#include "app/services/abstract_update_installer.h"
#include "app/services/memory_pressure_monitor.h"
#include "app/services/settings_store.h"
#include "app/services/update_checker.h"
#include "app/state/workspace_view_model.h"
#include "engine/support/json.h"
#include "engine/text/qv_strings.h"
#include "engine/text/system_error_text.h"

namespace quorvane::app {

namespace {

// How many of each kind settling reported: items out of reach, journals not read or not evaluated,
// items put back.
struct InterruptedNoticeCounts {
    std::int64_t heldAside = 0;
    std::int64_t journalsLeft = 0;
    std::int64_t restored = 0;
    std::int64_t runs = 0;

    explicit InterruptedNoticeCounts(const std::vector<SettledItem>& settled) {
        for (const SettledItem& item : settled) {
            switch (item.outcome) {
            case SettledItem::Outcome::heldAside:
                ++heldAside;
                break;
            case SettledItem::Outcome::leftAlone:
            case SettledItem::Outcome::notPermitted:
                ++journalsLeft;
                break;
            case SettledItem::Outcome::restored:
                ++restored;
                break;
            case SettledItem::Outcome::interrupted:
                ++runs;
                break;
            case SettledItem::Outcome::gone:
                break;
            }
        }
    }
    std::int64_t total() const { return heldAside + journalsLeft + restored + runs; }
};

// "3 Meldungen: 1 Objekt nicht zurückgelegt, 2 Protokolle nicht ausgewertet": the first line of a
// notice of several, so the banner's first line says how much the whole text holds.
std::string interruptedCountLine(const InterruptedNoticeCounts& counts) {
    std::vector<std::string> parts;
    if (counts.heldAside > 0) {
        parts.push_back(QVStrings::plural("cleanup.interrupted.count.held_aside", counts.heldAside,
                                          "%@ Objekt nicht zurückgelegt", "%@ Objekte nicht zurückgelegt"));
    }
    if (counts.runs > 0) {
        parts.push_back(QVStrings::plural("cleanup.interrupted.count.runs", counts.runs, "%@ Bereinigung unterbrochen",
                                          "%@ Bereinigungen unterbrochen"));
    }
    if (counts.journalsLeft > 0) {
        parts.push_back(QVStrings::plural("cleanup.interrupted.count.not_evaluated", counts.journalsLeft,
                                          "%@ Protokoll nicht ausgewertet", "%@ Protokolle nicht ausgewertet"));
    }
    if (counts.restored > 0) {
        parts.push_back(QVStrings::plural("cleanup.interrupted.count.restored", counts.restored,
                                          "%@ Objekt zurückgelegt", "%@ Objekte zurückgelegt"));
    }
    std::string breakdown;
    for (const std::string& part : parts) {
        if (!breakdown.empty()) breakdown += ", ";
        breakdown += part;
    }
    return QVStrings::plural("cleanup.interrupted.count", counts.total(), "%@ Meldung: %@", "%@ Meldungen: %@",
                             {breakdown});
}

// What a method did to the items it took: "in den Papierkorb verschoben".
std::string interruptedMethodText(CleanupExecutionMethod method) {
    switch (method) {
    case CleanupExecutionMethod::moveToTrash:
        return QVStrings::text("cleanup.interrupted.run.trashed", "in den Papierkorb verschoben");
    case CleanupExecutionMethod::replaceWithSymbolicLink:
        return QVStrings::text("cleanup.interrupted.run.linked", "durch symbolische Links ersetzt");
    case CleanupExecutionMethod::deletePermanently:
        return QVStrings::text("cleanup.interrupted.run.deleted", "endgültig gelöscht");
    }
    return {};
}

// What a run did: its method's words, or for a batch whose items went by several methods, each
// method's share ("bereinigt (50 in den Papierkorb verschoben, 20 endgültig gelöscht)").
std::string interruptedRunWhat(const SettledItem& run, const NumberLocale& locale) {
    if (run.doneByMethod.empty()) return interruptedMethodText(run.method);
    std::string shares;
    for (const SettledItem::MethodCount& share : run.doneByMethod) {
        if (!shares.empty()) shares += ", ";
        shares += QVStrings::format("cleanup.interrupted.run.share", "%@ %@",
                                    {locale.integer(share.items, true), interruptedMethodText(share.method)});
    }
    return QVStrings::format("cleanup.interrupted.run.shares", "bereinigt (%@)", {shares});
}

// What a run cut short had done, in numbers: "Unterbrochene Bereinigung: 158 von 999 Kopien in den
// Papierkorb verschoben"; a batch's run counts all its plans. A journal written before plans were
// recorded gives no total.
std::string interruptedRunLine(const SettledItem& run) {
    const NumberLocale locale = NumberLocale::current();
    const std::string done = locale.integer(run.itemsDone, true);
    const std::string what = interruptedRunWhat(run, locale);
    if (!run.itemsPlanned) {
        return QVStrings::plural("cleanup.interrupted.run.unplanned", run.itemsDone,
                                 "Unterbrochene Bereinigung: %@ Element %2$@",
                                 "Unterbrochene Bereinigung: %@ Elemente %2$@", {what});
    }
    if (run.copies) {
        return QVStrings::plural("cleanup.interrupted.run.copies", *run.itemsPlanned,
                                 "Unterbrochene Bereinigung: %2$@ von %1$@ Kopie %3$@",
                                 "Unterbrochene Bereinigung: %2$@ von %1$@ Kopien %3$@", {done, what});
    }
    return QVStrings::plural("cleanup.interrupted.run.elements", *run.itemsPlanned,
                             "Unterbrochene Bereinigung: %2$@ von %1$@ Element %3$@",
                             "Unterbrochene Bereinigung: %2$@ von %1$@ Elementen %3$@", {done, what});
}

} // namespace

std::optional<std::string> interruptedCleanupNotice(const std::vector<SettledItem>& settled) {
    std::vector<std::string> outOfReach;
    std::vector<std::string> runs;
    std::vector<std::string> restored;
    for (const SettledItem& item : settled) {
        if (item.outcome == SettledItem::Outcome::interrupted) {
            runs.push_back(interruptedRunLine(item));
        } else if (item.outcome == SettledItem::Outcome::leftAlone) {
            // Nothing was moved for it; the user may want to look at the file.
            outOfReach.push_back(QVStrings::format("cleanup.interrupted.left_alone",
                                                   "Ein Bereinigungsprotokoll wurde nicht ausgewertet und "
                                                   "bleibt unverändert: %@",
                                                   {shownName(item.journalID + ".json")}));
        } else if (item.outcome == SettledItem::Outcome::notPermitted) {
            // Its rights close it to this user (a run with other rights wrote it): it may hold an
            // item aside all the same.
            outOfReach.push_back(QVStrings::format(
                "cleanup.interrupted.not_permitted",
                "Ein Bereinigungsprotokoll konnte nicht gelesen werden (%@) und bleibt unverändert: %@",
                {text::systemErrorCause(EACCES), shownName(item.journalID + ".json")}));
        } else if (item.outcome == SettledItem::Outcome::heldAside) {
            outOfReach.push_back(QVStrings::format("cleanup.interrupted.held_aside",
                                                   "Eine unterbrochene Bereinigung konnte %@ nicht zurücklegen. "
                                                   "Das Objekt liegt unter: %@",
                                                   {shownPath(item.originalPath), shownPath(item.heldAsidePath)}));
        } else if (item.outcome == SettledItem::Outcome::restored) {
            restored.push_back(QVStrings::format("cleanup.interrupted.restored",
                                                 "Eine unterbrochene Bereinigung wurde beendet: %@ liegt wieder "
                                                 "unter seinem Namen.",
                                                 {shownPath(item.originalPath)}));
        }
    }
    outOfReach.insert(outOfReach.end(), runs.begin(), runs.end());
    outOfReach.insert(outOfReach.end(), restored.begin(), restored.end());
    if (outOfReach.empty()) return std::nullopt;
    std::string text;
    if (outOfReach.size() > 1) text = interruptedCountLine(InterruptedNoticeCounts(settled));
    for (const std::string& line : outOfReach) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::string interruptedCleanupTitle(const std::vector<SettledItem>& settled) {
    const InterruptedNoticeCounts counts(settled);
    const bool ofRuns = counts.heldAside + counts.restored + counts.runs > 0;
    if (counts.journalsLeft == 0) {
        return QVStrings::text("Unterbrochene Bereinigung", "Unterbrochene Bereinigung");
    }
    if (!ofRuns) {
        return QVStrings::plural("cleanup.interrupted.title.not_evaluated", counts.journalsLeft,
                                 "Bereinigungsprotokoll nicht ausgewertet", "Bereinigungsprotokolle nicht ausgewertet");
    }
    return QVStrings::plural("cleanup.interrupted.title.runs_and_not_evaluated", counts.journalsLeft,
                             "Unterbrochene Bereinigung · Protokoll nicht ausgewertet",
                             "Unterbrochene Bereinigung · Protokolle nicht ausgewertet");
}

void StartupTask::runOnce() {
    if (m_hasRun) return;
    m_hasRun = true;
    const std::string journals = m_model.services().locations.cleanupJournalDirectory;
    if (journals.empty()) {
        afterSettling({});
        return;
    }
    m_settling = true;
    BackgroundRun::Job<std::vector<SettledItem>> job;
    job.work = [journals](const BackgroundRun::Context&) { return CleanupExecutor::settleInterruptedRuns(journals); };
    job.finished = [this](std::vector<SettledItem> settled) { afterSettling(settled); };
    // Settling throws nothing of its own; whatever else stops it, the start goes on without a notice.
    // (Without a worker this runs inside start(), before m_settlingLaunched is set: then see below.)
    job.failed = [this](const BackgroundRun::Failure&) {
        if (m_settlingLaunched) afterSettling({});
    };
    m_settlingLaunched = m_settlingRun.start(std::move(job));
    // No worker to be had: settled here, as the item held aside must be back before a scan.
    if (!m_settlingLaunched) afterSettling(CleanupExecutor::settleInterruptedRuns(journals));
}

void StartupTask::afterSettling(const std::vector<SettledItem>& settled) {
    m_settling = false;
    // Before the launch arguments start a scan: an item held aside is back where the scan looks.
    if (auto notice = interruptedCleanupNotice(settled)) {
        m_model.scope().setScopeNoticeMessage(std::move(notice), interruptedCleanupTitle(settled));
    }
    emit this->settled();
    m_model.handleLaunchArgumentsIfNeeded();
    if (m_memoryMonitor) m_memoryMonitor->start();
    if (!m_update.checker || !m_update.installer || !m_update.settings) {
        m_finished = true;
        emit finished();
        return;
    }
    // Connected before the call: a throttled check finishes inside it.
    connect(m_update.checker, &UpdateChecker::checkFinished, this, &StartupTask::afterCheck, Qt::SingleShotConnection);
    m_update.checker->checkForUpdates(false);
}

void StartupTask::afterCheck() {
    const auto& offered = m_update.checker->availableUpdate();
    const bool automatic = m_update.settings->flag(kAutomaticKey).value_or(false);
    if (!automatic || !offered || !offered->isAutoInstallable()) {
        consumeWhatsNew();
        return;
    }
    // A copy: the offer may change while the attempt runs. Both keys are written before the download.
    const UpdateManifest::Release release = *offered;
    m_update.settings->setText(UpdateChecker::kPendingWhatsNewKey, release.version);
    m_update.settings->setText(kPendingWhatsNewReleaseKey, dumpCompact(release.toJson()));
    m_update.installer->install(release);
    waitForInstallation();
}

void StartupTask::waitForInstallation() {
    if (!AbstractUpdateInstaller::isWorking(m_update.installer->phase())) {
        consumeWhatsNew();
        return;
    }
    connect(m_update.installer, &AbstractUpdateInstaller::phaseChanged, this, &StartupTask::waitForInstallation,
            Qt::SingleShotConnection);
}

void StartupTask::consumeWhatsNew() {
    const auto version = m_update.checker->consumePendingWhatsNew();
    if (version) {
        // The stored release goes with the marker it belongs to.
        const auto stored = m_update.settings->text(kPendingWhatsNewReleaseKey);
        m_update.settings->remove(kPendingWhatsNewReleaseKey);
        std::optional<UpdateManifest::Release> release;
        if (stored) {
            try {
                release = UpdateManifest::Release::fromJson(parseJson(*stored));
            } catch (const std::exception&) {
                // Unreadable: the update happened, there is just nothing to show for it.
            }
        }
        if (release && release->version == *version && release->highlights && !release->highlights->empty() &&
            m_update.presentWhatsNew) {
            m_update.presentWhatsNew(*release);
        }
    }
    m_finished = true;
    emit finished();
}

} // namespace quorvane::app
