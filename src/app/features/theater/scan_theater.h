#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QColor>

#include "engine/text/number_locale.h"
#include "engine/vocabulary/native_scan_progress.h"

namespace quorvane::app {

class ScanSession;

// One figure on the theatre's card: the value with its symbol, the caption beneath.
struct ScanTheaterCounter {
    std::string label;
    std::string value;
    std::string symbol;
    QColor accent;
    bool operator==(const ScanTheaterCounter&) const = default;
};

// What the theatre's card shows, read from the view model only (never from the engine).
struct ScanTheaterInput {
    std::string stageTitle;
    std::optional<NativeScanProgress> progress;
    std::optional<std::int64_t> liveDuplicateGroups;
    std::optional<std::int64_t> liveRedundantBytes;
    // Held by the memory guard while the scan runs.
    bool paused = false;
    // The scan's item count (ScanSession::scanItemCount): it only grows, whatever the stage.
    std::int64_t itemCount = 0;
};

ScanTheaterInput scanTheaterInputOf(const ScanSession& scan);

struct ScanTheaterContent {
    std::string stage;
    // None before the first progress; two; four once duplicate groups are reported.
    std::vector<ScanTheaterCounter> counters;
    // The path being read, as shown (`shownPath`); absent before the first progress.
    std::optional<std::string> path;
    std::string cancelTitle;
    bool operator==(const ScanTheaterContent&) const = default;
};

ScanTheaterContent deriveScanTheater(const ScanTheaterInput& input, const NumberLocale& locale);

} // namespace quorvane::app
