#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "engine/model/scan_delta.h"
#include "engine/model/scan_snapshot.h"
#include "engine/support/timestamp.h"
#include "engine/vocabulary/native_scan_progress.h"

namespace quorvane::app {

// The scan concern of the workspace: the snapshot on show, the run's state and progress, the
// remembered or running root, the delta to the previous scan, and the figures and texts derived from
// them. Every assignment stores the value and emits its signal, also when the value is unchanged.
// A refresh after a cleanup is a scan too, but a quiet one: it has its own flag and leaves
// isScanning alone.
// The scan's run itself (count, scan, history, delta) is started by the workspace view model, which
// also applies the rules that reach into other concerns.
class ScanSession final : public QObject {
    Q_OBJECT

public:
    explicit ScanSession(QObject* parent = nullptr);

    // Before anyone observes: the first snapshot and the remembered root, without a signal.
    void restore(ScanSnapshot snapshot, std::optional<std::string> rememberedRoot);

    const ScanSnapshot& snapshot() const noexcept { return m_snapshot; }
    // Raises snapshotGeneration, then emits snapshotReplaced.
    void setSnapshot(ScanSnapshot value);
    // Raised by every snapshot assignment; part of the workspace's snapshot revision.
    std::int64_t snapshotGeneration() const noexcept { return m_snapshotGeneration; }
    bool isAwaitingFirstScan() const noexcept;
    // Whether the snapshot's root is a trash or lies inside one, by the platform's one trash rule:
    // nothing in it is compared as a copy. Decided once per snapshot.
    bool scopeLiesInTrash() const noexcept { return m_scopeLiesInTrash; }

    bool isScanning() const noexcept { return m_isScanning; }
    void setIsScanning(bool value);
    bool isScanPaused() const noexcept { return m_isScanPaused; }
    void setIsScanPaused(bool value);
    // A quiet scan of the shown scope after a cleanup: the snapshot on show stays until its result
    // replaces it, and nothing that belongs to a scan the user started (theatre, placeholder) shows.
    bool isRefreshing() const noexcept { return m_isRefreshing; }
    void setIsRefreshing(bool value);
    const std::optional<Timestamp>& lastRefreshAt() const noexcept { return m_lastRefreshAt; }
    void setLastRefreshAt(std::optional<Timestamp> value);
    const std::optional<NativeScanProgress>& scanProgress() const noexcept { return m_scanProgress; }
    void setScanProgress(std::optional<NativeScanProgress> value);
    // A new scan's first progress: its item count starts again from this value's.
    void beginScanProgress(NativeScanProgress initial);
    // The items this scan has met so far. The count before the walk and the walk share this one
    // figure: it only grows, and the later stages (whose progress counts other things) keep it.
    // 0 without a progress.
    std::int64_t scanItemCount() const noexcept { return m_scanItemCount; }
    const std::optional<std::int64_t>& expectedScanItems() const noexcept { return m_expectedScanItems; }
    void setExpectedScanItems(std::optional<std::int64_t> value);
    const std::optional<std::string>& scanErrorMessage() const noexcept { return m_scanErrorMessage; }
    // The banner's title for the message, when the banner's own would not fit it (a refusal).
    const std::optional<std::string>& scanErrorTitle() const noexcept { return m_scanErrorTitle; }
    void setScanErrorMessage(std::optional<std::string> value, std::optional<std::string> title = std::nullopt);
    // Set when the history could not be opened or the last scan could not be saved to it; the next
    // successful save clears it.
    const std::optional<std::string>& historyWarningMessage() const noexcept { return m_historyWarningMessage; }
    void setHistoryWarningMessage(std::optional<std::string> value);
    // The scan root in use or remembered: an absolute path, exact bytes.
    const std::optional<std::string>& activeRootPath() const noexcept { return m_activeRootPath; }
    // Setting a root forgets a gone remembered one.
    void setActiveRootPath(std::optional<std::string> value);
    // The remembered root found gone at the start (ScopeModel::goneRememberedRoot), until a root is
    // set: the window names it and offers only another choice.
    const std::optional<std::string>& goneRememberedRoot() const noexcept { return m_goneRememberedRoot; }
    void setGoneRememberedRoot(std::optional<std::string> value);
    const std::optional<ScanDelta>& scanDelta() const noexcept { return m_scanDelta; }
    void setScanDelta(std::optional<ScanDelta> value);

    // --- Figures and texts ---
    std::optional<double> scanFraction() const;
    std::string scanStageTitle() const;
    std::string scanStatusText() const;
    std::string coverageLabel() const;
    std::optional<std::string> scanDeltaLabel() const;
    // The same change in fewer words, for less room: without "seit dem letzten Scan", then the
    // bytes alone. Empty without a delta.
    std::vector<std::string> scanDeltaShorterLabels() const;
    std::int64_t logicalSizeBytes() const;
    // Capacity less the free bytes and the reserve (what df calls used); without a capacity, the
    // scanned allocated bytes.
    std::int64_t usedCapacityBytes() const;
    // The volume's blocks kept for the superuser; 0 when there are none or the capacity is unknown.
    std::int64_t reservedCapacityBytes() const;
    std::int64_t folderCount() const;
    double scanCoveragePercent() const;
    std::optional<std::int64_t> liveDuplicateGroups() const;
    std::optional<std::int64_t> liveRedundantBytes() const;
    std::string headerRootName() const;
    std::string headerVolumeName() const;
    // The folder the header names, as a path: the one being scanned (until a snapshot of it shows) or
    // remembered and not yet scanned (also one gone since), else the snapshot's root; none before any.
    std::optional<std::string> headerScopePath() const;
    bool hasRememberedScopeAwaitingScan() const;
    // Nothing scanned and nothing a scan button could scan: the remembered root cannot be read now,
    // or there is none and it went since the start or the last attempt was refused or failed. The
    // status then says "Kein Scan möglich" and every button offers a choice of folder instead.
    bool offersNoScan() const;

signals:
    // The snapshot was assigned; its generation is already raised.
    void snapshotReplaced();
    // isScanning, isScanPaused or isRefreshing was assigned.
    void runStateChanged();
    // scanProgress or expectedScanItems was assigned: the ticks of a running scan.
    void progressChanged();
    void lastRefreshChanged();
    void errorMessageChanged();
    void historyWarningChanged();
    void activeRootChanged();
    void deltaChanged();

private:
    // The root the header names instead of the snapshot's: remembered and awaiting its first scan,
    // found gone at the start, or being scanned while the placeholder shows.
    std::optional<std::string_view> headerRoot() const;

    ScanSnapshot m_snapshot;
    bool m_scopeLiesInTrash = false;
    std::int64_t m_snapshotGeneration = 0;
    bool m_isScanning = false;
    bool m_isScanPaused = false;
    bool m_isRefreshing = false;
    std::optional<Timestamp> m_lastRefreshAt;
    std::optional<NativeScanProgress> m_scanProgress;
    std::int64_t m_scanItemCount = 0;
    std::optional<std::int64_t> m_expectedScanItems;
    std::optional<std::string> m_scanErrorMessage;
    std::optional<std::string> m_scanErrorTitle;
    std::optional<std::string> m_historyWarningMessage;
    std::optional<std::string> m_activeRootPath;
    std::optional<std::string> m_goneRememberedRoot;
    std::optional<ScanDelta> m_scanDelta;
};

} // namespace quorvane::app
