/*
 * Stores what the workspace knows of its scan and announces changes by signals. The setters assign
 * first and emit last, so a slot called directly from the signal already reads the new state. The
 * texts for the header ask headerRoot first and fall back to the snapshot when it names no root.
 */
#include "app/state/scan_session.h"

#include <algorithm>

#include "app/state/scope_model.h"
#include "app/state/trash_scope.h"
#include "engine/platform/file_path.h"
#include "engine/platform/volume_facts.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

ScanSession::ScanSession(QObject* parent) : QObject(parent), m_snapshot(ScanSnapshot::empty()) {}

// This path bypasses setSnapshot, so it derives the trash flag itself; the generation stays as it
// is.
void ScanSession::restore(ScanSnapshot snapshot, std::optional<std::string> rememberedRoot) {
    m_snapshot = std::move(snapshot);
    m_scopeLiesInTrash = rootLiesInTrash(m_snapshot);
    m_activeRootPath = std::move(rememberedRoot);
}

// The placeholder is recognised by its scan ID. A running scan ends the waiting although the
// placeholder may still show; a quiet refresh does not.
bool ScanSession::isAwaitingFirstScan() const noexcept { return m_snapshot.scanID == "scan-empty" && !m_isScanning; }

void ScanSession::setSnapshot(ScanSnapshot value) {
    ++m_snapshotGeneration;
    m_snapshot = std::move(value);
    // Read from the member, as the parameter has been moved from, and before the signal, so
    // observers never see a new snapshot with the old flag.
    m_scopeLiesInTrash = rootLiesInTrash(m_snapshot);
    emit snapshotReplaced();
}

void ScanSession::setIsScanning(bool value) {
    m_isScanning = value;
    emit runStateChanged();
}
void ScanSession::setIsScanPaused(bool value) {
    m_isScanPaused = value;
    emit runStateChanged();
}
void ScanSession::setIsRefreshing(bool value) {
    m_isRefreshing = value;
    emit runStateChanged();
}
void ScanSession::setLastRefreshAt(std::optional<Timestamp> value) {
    m_lastRefreshAt = value;
    emit lastRefreshChanged();
}
// The item count keeps its highest value: after a count of 1,200, a walk reporting 10 leaves it at
// 1,200 until the walk passes that.
void ScanSession::setScanProgress(std::optional<NativeScanProgress> value) {
    if (!value) {
        m_scanItemCount = 0;
    } else if (value->stage == NativeScanStage::counting || value->stage == NativeScanStage::enumerating ||
               value->stage == NativeScanStage::aggregating) {
        // The duplicate stages count candidates and hashed files, not the scan's items.
        m_scanItemCount = std::max(m_scanItemCount, value->discoveredItems);
    }
    m_scanProgress = std::move(value);
    emit progressChanged();
}
void ScanSession::beginScanProgress(NativeScanProgress initial) {
    // Without this reset the maximum taken in setScanProgress would carry over the previous scan's
    // larger figure.
    m_scanItemCount = 0;
    setScanProgress(std::move(initial));
}
void ScanSession::setExpectedScanItems(std::optional<std::int64_t> value) {
    m_expectedScanItems = value;
    emit progressChanged();
}
void ScanSession::setScanErrorMessage(std::optional<std::string> value, std::optional<std::string> title) {
    // A title without a message is dropped, so clearing the message clears both.
    m_scanErrorTitle = value ? std::move(title) : std::nullopt;
    m_scanErrorMessage = std::move(value);
    emit errorMessageChanged();
}

void ScanSession::setHistoryWarningMessage(std::optional<std::string> value) {
    m_historyWarningMessage = std::move(value);
    emit historyWarningChanged();
}
void ScanSession::setActiveRootPath(std::optional<std::string> value) {
    // Passing none leaves the gone root in place.
    if (value) m_goneRememberedRoot.reset();
    m_activeRootPath = std::move(value);
    emit activeRootChanged();
}
void ScanSession::setGoneRememberedRoot(std::optional<std::string> value) {
    m_goneRememberedRoot = std::move(value);
    emit activeRootChanged();
}
void ScanSession::setScanDelta(std::optional<ScanDelta> value) {
    m_scanDelta = std::move(value);
    emit deltaChanged();
}

// The view points into one of the two path members, so it must be copied before that member is
// assigned again. None means that the snapshot speaks for itself.
std::optional<std::string_view> ScanSession::headerRoot() const {
    if (isAwaitingFirstScan()) {
        if (m_activeRootPath) return *m_activeRootPath;
        if (m_goneRememberedRoot) return *m_goneRememberedRoot;
        return std::nullopt;
    }
    // A scan start shows the placeholder until the scan publishes: the root it scans is known.
    if (m_isScanning && m_snapshot.rootPath.empty() && m_activeRootPath) return *m_activeRootPath;
    return std::nullopt;
}

std::string ScanSession::headerRootName() const {
    if (const auto root = headerRoot()) return std::string(platform::lastPathComponent(*root));
    if (m_snapshot.rootPath.empty()) return QVStrings::text("scope.select_placeholder", "Ordner oder Volume auswählen");
    return m_snapshot.rootName;
}

std::string ScanSession::headerVolumeName() const {
    if (const auto root = headerRoot()) {
        // The platform is asked on each call; missing facts or an empty name lead to the generic
        // text below.
        if (const auto facts = platform::volumeFacts(std::string(*root)); facts && !facts->name.empty()) {
            return facts->name;
        }
        return QVStrings::text("Gespeicherter Bereich", "Gespeicherter Bereich");
    }
    return m_snapshot.volumeName;
}

std::optional<std::string> ScanSession::headerScopePath() const {
    if (const auto root = headerRoot()) return std::string(*root);
    if (m_snapshot.rootPath.empty()) return std::nullopt;
    return m_snapshot.rootPath;
}

bool ScanSession::offersNoScan() const {
    if (!isAwaitingFirstScan()) return false;
    // With a remembered root its own readability decides alone, whatever error message is set.
    if (m_activeRootPath) return scopeProblem(*m_activeRootPath).has_value();
    return m_scanErrorMessage.has_value() || m_goneRememberedRoot.has_value();
}

bool ScanSession::hasRememberedScopeAwaitingScan() const {
    return isAwaitingFirstScan() && m_activeRootPath.has_value();
}

} // namespace quorvane::app
