#include "engine/store/scan_snapshot_store_error.h"

#include "engine/text/qv_strings.h"

namespace quorvane {

ScanSnapshotStoreError ScanSnapshotStoreError::cannotOpenDatabase(const std::string& message) {
    return ScanSnapshotStoreError(Kind::cannotOpenDatabase, message,
                                  QVStrings::format("scan_history.error.open",
                                                    "Der lokale Scan-Index kann nicht geöffnet werden: %@", {message}));
}

ScanSnapshotStoreError ScanSnapshotStoreError::databaseFailure(const std::string& message) {
    return ScanSnapshotStoreError(
        Kind::databaseFailure, message,
        QVStrings::format("scan_history.error.database", "Der lokale Scan-Index ist fehlgeschlagen: %@", {message}));
}

ScanSnapshotStoreError ScanSnapshotStoreError::corruptSnapshot() {
    return ScanSnapshotStoreError(Kind::corruptSnapshot, {},
                                  QVStrings::value("Ein gespeicherter Scan ist nicht lesbar."));
}

} // namespace quorvane
