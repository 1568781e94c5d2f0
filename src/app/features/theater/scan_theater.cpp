#include "app/features/theater/scan_theater.h"

#include <string_view>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/state/scan_session.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

std::string theaterCaption(std::string_view german) { return QVStrings::text(german, german); }

} // namespace

ScanTheaterInput scanTheaterInputOf(const ScanSession& scan) {
    return ScanTheaterInput{scan.scanStageTitle(),
                            scan.scanProgress(),
                            scan.liveDuplicateGroups(),
                            scan.liveRedundantBytes(),
                            scan.isScanning() && scan.isScanPaused(),
                            scan.scanItemCount()};
}

ScanTheaterContent deriveScanTheater(const ScanTheaterInput& input, const NumberLocale& locale) {
    ScanTheaterContent content;
    // Held, the stage it stopped in is not running: the card says so, as the status line does.
    content.stage = input.paused ? theaterCaption("Scan pausiert — Speicher wird geschont") : input.stageTitle;
    content.cancelTitle = theaterCaption("Scan abbrechen");
    if (!input.progress) return content;
    const NativeScanProgress& progress = *input.progress;
    // One count for the whole scan: the count before the walk does not start again when the walk
    // does, and the duplicate stages (which count candidates) keep the walk's.
    content.counters.push_back(
        {theaterCaption("Elemente"), locale.integer(input.itemCount, true), "square.grid.3x3", AppTheme::indigo()});
    // The duplicate stages report the bytes they compared, a figure of their own: named so, it does
    // not read as the walk's bytes started again.
    const bool comparing = progress.stage == NativeScanStage::screeningDuplicates ||
                           progress.stage == NativeScanStage::verifyingDuplicates ||
                           progress.stage == NativeScanStage::fingerprintingDirectories;
    content.counters.push_back({theaterCaption(comparing ? "verglichene Daten" : "geprüfte Daten"),
                                formatBytes(progress.allocatedBytes, locale), "internaldrive", AppTheme::indigo()});
    if (input.liveDuplicateGroups) {
        content.counters.push_back({theaterCaption("Duplikatgruppen"), locale.integer(*input.liveDuplicateGroups, true),
                                    "square.on.square", AppTheme::magenta()});
        content.counters.push_back({QVStrings::text("scan.counter.redundant", "redundant"),
                                    formatBytes(input.liveRedundantBytes.value_or(0), locale), "arrow.3.trianglepath",
                                    AppTheme::magenta()});
    }
    content.path = shownPath(progress.currentPathHint);
    return content;
}

} // namespace quorvane::app
