/*
 * Turns the state of the scan, the comparison, the advisor and the treemap view into the texts,
 * symbols, colours and actions of the header bar. It works in two steps: headerBarInputOf copies
 * what is needed out of the models, then deriveHeaderBar builds the content from that copy and the
 * stored appearance text without asking the models again. One helper fills each group of fields,
 * and the scanning and awaiting flags steer several of them. A long scope path is shortened by
 * characters before it is shown.
 */
#include "app/features/workspace/header_bar_content.h"

#include <algorithm>

#include <QList>
#include <QString>

#include "app/core/shown_text.h"
#include "app/design/app_theme.h"
#include "app/state/advisor_model.h"
#include "app/state/comparison_session.h"
#include "app/state/scan_session.h"
#include "app/state/scope_model.h"
#include "app/state/treemap_view_state.h"
#include "engine/ai/ai_provider_kind.h"
#include "engine/text/byte_format.h"
#include "engine/text/number_locale.h"
#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// A text written into the view: its German wording is key and fallback.
std::string headerText(const char* german) { return QVStrings::text(german, german); }

// A text that reaches the view from elsewhere: shown through the table, unchanged otherwise.
std::string headerLookedUp(const std::string& text) { return QVStrings::text(text, text); }

// The title is the German wording, which also serves as the key for the string table; a caller
// that shows it translated looks it up itself.
struct AppearanceFacts {
    const char* title;
    const char* symbol;
};

// The system case leaves the switch for the final return, which thereby also answers for a value
// outside the enumerators.
AppearanceFacts factsOf(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::light:
        return {"Hell", "sun.max.fill"};
    case AppAppearance::dark:
        return {"Dunkel", "moon.stars.fill"};
    case AppAppearance::system:
        break;
    }
    return {"System", "circle.lefthalf.filled"};
}

void deriveScope(const HeaderBarInput& input, HeaderBarContent& content) {
    // A volume's label and the scope's path or name are outside text: shown through the name helper.
    content.volumeName = shownName(headerLookedUp(input.volumeName));
    // A path is text of the tree, not looked up; shortened first, so that no mark is cut.
    content.rootName =
        input.scopePath ? shownPath(shortenedScopePath(*input.scopePath)) : shownName(headerLookedUp(input.rootName));
    // A volume named by its mount point, scanned whole ("/" on an unlabelled root): one name, not two.
    if (content.rootName == content.volumeName) content.rootName.clear();
    // The cases are tried in order: a running scan shows its stage, then an unavailable scope is
    // reported before the remembered one, because both of those flags can be set at once. A
    // running scan that is not awaiting falls through to the figures.
    if (input.isScanning && input.isAwaitingFirstScan) {
        content.awaitingText = input.scanStageTitle;
    } else if (input.isAwaitingFirstScan) {
        content.awaitingText = input.rememberedScopeUnavailable ? headerText("Bereich nicht verfügbar · Ordner wählen")
                               : input.hasRememberedScopeAwaitingScan
                                   ? headerText("Seit dem App-Start noch nicht geprüft · neu scannen")
                                   : headerText("Ordner oder Volume auswählen, um die Speicherbelegung zu analysieren");
    } else {
        // headerBarInputOf fills the figures under the same awaiting flag that leads here, so the
        // two conditions must change together.
        const NumberLocale locale = NumberLocale::current();
        content.labels.push_back({"internaldrive", formatBytes(input.scannedAllocatedBytes, locale), std::nullopt});
        content.labels.push_back({"doc.on.doc", locale.integer(input.totalFileCount, true), std::nullopt});
        content.labels.push_back({"scope", input.coverageLabel, std::nullopt});
        if (const auto& delta = input.scanDeltaLabel) {
            content.labels.push_back(
                {"clock.arrow.circlepath", *delta, AppTheme::teal(), input.scanDeltaShorterLabels});
        }
    }
    content.scopeToolTip = headerText("Ordner oder Volume auswählen (⌘O) — oder Ordner hierher ziehen");
    content.scopeAccessibleName = headerText("Aktuellen Bereich wechseln");
    content.chooseTitle = headerText("Ordner wählen");
    content.chooseToolTip = headerText("Ordner oder Volume auswählen und Scan starten");
}

// The compare button has two roles: while a comparison runs it shows as busy and cancels,
// otherwise it lets the user choose two folders. The tooltip, accessible name and action are
// switched together so that they agree.
void deriveTools(const HeaderBarInput& input, HeaderBarContent& content) {
    content.toolsTitle = headerText("Tools");
    content.compareBusy = input.isComparing;
    if (input.isComparing) {
        // The progress text is shown as is; without one the fixed wording stands, also unlooked-up.
        content.compareToolTip = input.comparisonProgressLabel.value_or("Vergleich abbrechen");
        content.compareAccessibleName = headerText("Vergleich abbrechen");
        content.compareAction = HeaderCompareAction::cancel;
    } else {
        content.compareToolTip = "Zwei Ordner oder Volumes vergleichen";
        content.compareAccessibleName = headerText("Zwei Ordner oder Volumes vergleichen");
        content.compareAction = HeaderCompareAction::choose;
    }
    content.diffToolTip = headerText("Ordner-Diff: zwei Ordner Datei für Datei vergleichen");
    content.diffAccessibleName = headerText("Ordner-Diff öffnen");
}

void deriveStatus(const HeaderBarInput& input, HeaderBarContent& content) {
    const bool scanning = input.isScanning;
    content.statusDotColor = scanning || input.hasScanProblem ? AppTheme::amber() : AppTheme::teal();
    // A running scan keeps its own status text even when the remembered scope is flagged
    // unavailable.
    content.statusText =
        input.rememberedScopeUnavailable && !scanning ? headerText("Kein Scan möglich") : input.scanStatusText;
    content.scanSymbol = scanning ? "xmark" : "arrow.clockwise";
    content.scanToolTip = scanning ? headerText("Scan abbrechen") : headerText("Scan wiederholen");
    content.scanAction = scanning ? HeaderScanAction::stop : HeaderScanAction::repeat;
    // Runs after the stop and repeat values are set, because it replaces them. A running scan is
    // excluded, so its button still stops it.
    if (!scanning && input.offersNoScan) {
        // Beside "Kein Scan möglich" the button offers what can be done: another folder.
        content.scanSymbol = std::string(kHeaderChooseSymbol);
        content.scanToolTip = headerText("Ordner wählen");
        content.scanAction = HeaderScanAction::choose;
    }
    content.showsSweep = scanning;
    // Set only during a scan; otherwise the fraction keeps the value it has in a fresh content.
    if (scanning) content.progressFraction = input.scanFraction;
}

// The provider alone decides between opening the settings and asking for advice; the busy flag is
// carried over in either case.
void deriveAI(const HeaderBarInput& input, HeaderBarContent& content) {
    content.aiBusy = input.isRequestingAIAdvice;
    if (input.aiProvider == AIProviderKind::disabled) {
        content.aiToolTip = headerText("Optionalen KI-Berater konfigurieren");
        content.aiAccessibleName = headerText("KI-Berater konfigurieren");
        content.aiAction = HeaderAIAction::openSettings;
    } else {
        content.aiToolTip = QVStrings::format("%@ fragen", "%@ fragen", {title(input.aiProvider)});
        content.aiAccessibleName = headerText("KI-Berater fragen");
        content.aiAction = HeaderAIAction::requestAdvice;
    }
}

void deriveAppearance(std::string_view raw, HeaderBarContent& content) {
    AppAppearance current = AppAppearance::system;
    // Resets explicitly, so an unknown text ends as system whatever a failed fromWire left in the
    // variable.
    if (!fromWire(raw, current)) current = AppAppearance::system;
    const AppearanceFacts facts = factsOf(current);
    content.appearance = current;
    content.appearanceSymbol = facts.symbol;
    content.appearanceToolTip =
        QVStrings::format("appearance.current", "Erscheinungsbild: %@", {headerLookedUp(facts.title)});
    content.appearanceAccessibleName = headerText("Erscheinungsbild wählen");
    content.appearanceAccessibleValue = facts.title;
    // Items are appended in the order allAppAppearances gives, so the content passed in must start
    // with an empty list. With an unknown stored text the bar shows system as current while no
    // item is checked.
    for (const AppAppearance appearance : allAppAppearances()) {
        const AppearanceFacts item = factsOf(appearance);
        // Only the exact stored text checks an item: "Dark" is no appearance and checks none.
        const bool checked = toWire(appearance) == raw;
        content.appearanceItems.push_back({appearance, headerLookedUp(item.title),
                                           checked ? std::string("checkmark") : std::string(item.symbol), checked});
    }
}

} // namespace

// Cuts the middle out of a path longer than maxCharacters and puts one "…" there, so the result
// has exactly maxCharacters code points. Shorter paths come back byte for byte.
std::string shortenedScopePath(std::string_view path, std::size_t maxCharacters) {
    const QString whole = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    // Counted and cut in code points, so neither a UTF-8 sequence nor a surrogate pair is split.
    const QList<uint> points = whole.toUcs4();
    const auto size = static_cast<std::size_t>(points.size());
    // The lower limit also keeps the subtraction below from wrapping around at 0.
    if (size <= maxCharacters || maxCharacters < 3) return std::string(path);
    const auto slice = [&](std::size_t from, std::size_t count) {
        const QList<uint> part = points.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(count));
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size()).toStdString();
    };
    // The end from its last "/" on, when it leaves a start of a third of the room; else halves.
    const std::size_t room = maxCharacters - 1; // one for "…"
    std::size_t tail = room / 2;
    const qsizetype slash = whole.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        // The slash is a UTF-16 index, so the name is counted again in code points to match the
        // other lengths. With 31 characters the room is 30: a name of 18 including its slash fits
        // the limit of 20 and gives tail 18 and head 12, while one of 25 leaves the halves of 15
        // and 15. A name of 5 also keeps 15, as the tail only grows.
        const auto nameLength = static_cast<std::size_t>(whole.mid(slash).toUcs4().size());
        if (nameLength <= room - room / 3) tail = std::max(tail, nameLength);
    }
    // The tail is at most the room, and the path is longer than that, so neither this nor the
    // start of the last slice can go below 0.
    const std::size_t head = room - tail;
    return slice(0, head) + "…" + slice(size - tail, tail);
}

// The first and third colours are translucent and blend with what lies beneath them; the second is
// opaque. Both schemes list them by position, so their order must stay the same.
HeaderBarColors headerBarColors(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        return {QColor::fromRgbF(0.088f, 0.088f, 0.088f, 0.86f), QColor::fromRgbF(0.125f, 0.125f, 0.125f),
                QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f)};
    }
    return {QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.92f), QColor::fromRgbF(0.978f, 0.984f, 0.992f),
            QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.075f)};
}

// Takes one snapshot of the models for a single derivation. Values that only some states show are
// read only in those states, and the later steps test the same flags before using them.
HeaderBarInput headerBarInputOf(const ScanSession& scan, const ComparisonSession& comparison,
                                const AdvisorModel& advisor, const TreemapViewState& view) {
    HeaderBarInput input;
    input.volumeName = scan.headerVolumeName();
    input.rootName = scan.headerRootName();
    input.scopePath = scan.headerScopePath();
    // A scan that shows nothing of its own yet reads as awaiting: no figures of the placeholder.
    input.isAwaitingFirstScan =
        scan.isAwaitingFirstScan() || (scan.isScanning() && scan.snapshot().scanID == "scan-empty");
    input.hasRememberedScopeAwaitingScan = scan.hasRememberedScopeAwaitingScan();
    // Read only while nothing is scanned: one look at the folder per change of the header.
    input.offersNoScan = scan.offersNoScan();
    // Two ways lead here: a remembered scope is waiting but cannot be scanned, or there is no
    // active root and the session knows of a remembered one that is gone.
    input.rememberedScopeUnavailable =
        (input.hasRememberedScopeAwaitingScan && input.offersNoScan) ||
        (scan.isAwaitingFirstScan() && !scan.activeRootPath() && scan.goneRememberedRoot().has_value());
    // The labels and their texts are read only when they are shown.
    if (!input.isAwaitingFirstScan) {
        input.scannedAllocatedBytes = scan.snapshot().scannedAllocatedBytes;
        input.totalFileCount = scan.snapshot().totalFileCount;
        input.coverageLabel = scan.coverageLabel();
        input.scanDeltaLabel = scan.scanDeltaLabel();
        input.scanDeltaShorterLabels = scan.scanDeltaShorterLabels();
    }
    input.isComparing = comparison.isComparing();
    input.comparisonProgressLabel = comparison.comparisonProgressLabel();
    input.isScanning = scan.isScanning();
    // Asks the session rather than the widened flag above, so a scan over the placeholder does not
    // count as awaiting by itself. Once the first scan is no longer awaited, a scan error does not
    // raise this flag.
    input.hasScanProblem =
        scan.isAwaitingFirstScan() && (scan.scanErrorMessage().has_value() || input.rememberedScopeUnavailable);
    input.scanStatusText = scan.scanStatusText();
    if (input.isScanning) input.scanStageTitle = scan.scanStageTitle();
    if (input.isScanning) input.scanFraction = scan.scanFraction();
    input.isRequestingAIAdvice = advisor.isRequestingAIAdvice();
    input.aiProvider = advisor.aiProvider();
    input.showsKPIs = view.showsKPIs();
    return input;
}

// The helpers write separate fields, so their order is free, but two of them append to lists and
// therefore need the fresh content made here.
HeaderBarContent deriveHeaderBar(const HeaderBarInput& input, std::string_view appearanceRaw) {
    HeaderBarContent content;
    deriveScope(input, content);
    deriveTools(input, content);
    deriveStatus(input, content);
    deriveAI(input, content);
    deriveAppearance(appearanceRaw, content);
    content.kpiToolTip = input.showsKPIs ? headerText("KPIs ausblenden") : headerText("KPIs einblenden");
    return content;
}

} // namespace quorvane::app
