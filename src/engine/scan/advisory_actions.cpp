/*
 * Turns one scan's folder and file records into a short list of review hints about large, stale or
 * oddly grown data. Folders are reduced to path-sorted pointers and files to compact facts, both
 * cut at a depth limit. Five helpers then append to one shared output list in a fixed order: two
 * judge folder aggregates directly, three hand the facts to the pattern analyzer and word its
 * findings. Every hint is built by the same function, which fixes its risk, lower bound and
 * verification kind. The append order matters, because the final cut drops entries from the end
 * whatever their size.
 */
#include "engine/scan/advisory_actions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "engine/platform/file_path.h"
#include "engine/scan/action_parts.h"
#include "engine/scan/advisory_pattern_analyzer.h"
#include "engine/support/saturating.h"
#include "engine/text/byte_format.h"
#include "engine/text/qv_strings.h"
#include "engine/vocabulary/scan_identity.h"

namespace quorvane::NativeFileScanner {

namespace {

// The age must exceed this strictly, so a folder whose newest file is exactly 730 days old is not
// cold yet.
constexpr double advisoryColdAgeSeconds = 63'072'000; // 730 days
constexpr double yearSeconds = 31'536'000;            // 365 days
constexpr std::int64_t lowestYearsShown = 2;
constexpr std::size_t maximumColdAdvisories = 5;
constexpr std::size_t minimumSiblingFolders = 4;
constexpr std::int64_t outlierFactor = 20;
// Three files make a chain: the newest and at least two older ones.
constexpr std::int64_t minimumChainLength = 3;
constexpr std::int64_t minimumSupersededBytes = 209'715'200; // 200 MiB
constexpr std::size_t maximumVersionAdvisories = 4;
constexpr double installerAgeSeconds = 31'536'000; // 365 days
constexpr std::int64_t minimumInstallerBytes = 209'715'200;
constexpr std::int64_t minimumSeriesFileCount = 500;
// A sample of 10 files passes with 8 names of the same pattern (0.8) and fails with 7 (0.7).
constexpr double minimumSeriesShare = 0.8;
constexpr std::int64_t minimumSeriesSampleSize = 8;
constexpr std::size_t maximumSeriesAdvisories = 3;
// Limits only the listed targets; the affected item count and the byte sums still cover every file
// found.
constexpr std::size_t maximumTargetsListed = 20;

using Aggregates = DirectoryAggregateTable;

// Fills the fields all advisories share, so the families differ only in what they pass in. A
// caller that needs another value must set it on the returned action, as the installer family does
// with the risk.
NextBestAction advisory(std::string id, std::string title, std::string summary, std::string method,
                        std::int64_t expected, std::int64_t upper, std::int64_t affectedItems, std::string systemImage,
                        std::vector<ActionPlanStep> steps, std::vector<ActionTarget> targets) {
    NextBestAction a;
    a.id = std::move(id);
    a.title = std::move(title);
    a.summary = std::move(summary);
    a.method = std::move(method);
    a.risk = CleanupRisk::review;
    // None of these findings proves that anything can go, so the guaranteed saving is zero and
    // only the expected and upper figures vary.
    a.savingsLowerBoundBytes = 0;
    a.savingsExpectedBytes = expected;
    a.savingsUpperBoundBytes = upper;
    a.savingsBasis = SavingsBasis::physicalEstimate;
    a.affectedItems = affectedItems;
    a.systemImage = std::move(systemImage);
    a.steps = std::move(steps);
    a.targets = std::move(targets);
    a.verificationKind = ActionVerificationKind::advisory;
    return a;
}

// A factor beyond this reads as a figure no one can weigh ("rund 3305512×"): it is said as more
// than this instead.
constexpr std::int64_t largestFactorNamed = 1000;

// The factor is capped before formatting and the wording depends on the uncapped ratio: 41 reads
// "rund 41×", 1000 still reads "rund 1000×", and 5000 reads "mehr als 1000×". Both texts take the
// same three arguments in the same order.
std::string outlierSummary(std::int64_t ratio, std::int64_t bytes, std::int64_t typical, const NumberLocale& locale) {
    const std::vector<FormatArgument> arguments{countText(std::min(ratio, largestFactorNamed), locale),
                                                formatBytes(bytes, locale), formatBytes(typical, locale)};
    if (ratio > largestFactorNamed) {
        return QVStrings::format("scan.advisory.outlier.summary.large",
                                 "Dieser Ordner ist mehr als %@× größer als die vergleichbaren Ordner daneben (%@ "
                                 "gegenüber typischerweise %@). Das deutet auf einen Prozess hin, der schreibt und "
                                 "nicht aufräumt.",
                                 arguments, locale);
    }
    return QVStrings::format("scan.advisory.outlier.summary",
                             "Dieser Ordner ist rund %@× größer als die vergleichbaren Ordner daneben (%@ gegenüber "
                             "typischerweise %@). Das deutet auf einen Prozess hin, der schreibt und nicht aufräumt.",
                             arguments, locale);
}

// Whole years of an age in seconds, at least the lowest number shown.
std::int64_t wholeYears(double ageSeconds) {
    const double years = std::floor(ageSeconds / yearSeconds);
    // Written as a negation so that NaN lands here as well as huge or infinite ages. Casting such
    // a double to a 64-bit integer would be undefined.
    if (!(years < 1e15)) {
        return 1'000'000'000'000'000;
    }
    // An age just over 730 days gives 2.0 and a little more, floored to 2; 1100 days give 3. Ages
    // that pass the cold check therefore reach the minimum by themselves.
    return std::max(static_cast<std::int64_t>(years), lowestYearsShown);
}

void appendColdData(std::vector<NextBestAction>& out, const std::vector<const DirectoryAggregate*>& byPath,
                    Timestamp now, std::int64_t minimumColdBytes, const NumberLocale& locale) {
    std::vector<const DirectoryAggregate*> cold;
    for (const DirectoryAggregate* folder : byPath) {
        if (folder->depth != 0 && folder->depth != 1) {
            continue;
        }
        // The date check must come before the age is computed, since the next condition
        // dereferences it. A folder holding exactly the minimum of cold bytes is left out.
        if (folder->coldBytes <= minimumColdBytes || !folder->newestFileModifiedAt) {
            continue;
        }
        // The newest file decides, so a single recent file keeps the whole folder off the list
        // however many cold bytes it has. A date in the future gives a negative age and is skipped
        // too.
        if (!(now.secondsSince1970 - folder->newestFileModifiedAt->secondsSince1970 > advisoryColdAgeSeconds)) {
            continue;
        }
        cold.push_back(folder);
    }
    // The input arrives in path order and the sort is stable, so folders with equal cold bytes
    // stay in path order.
    std::stable_sort(cold.begin(), cold.end(), [](const DirectoryAggregate* a, const DirectoryAggregate* b) {
        return a->coldBytes > b->coldBytes;
    });
    // Cutting after the sort keeps the five folders with the most cold bytes.
    if (cold.size() > maximumColdAdvisories) {
        cold.resize(maximumColdAdvisories);
    }
    for (const DirectoryAggregate* f : cold) {
        const std::int64_t years = wholeYears(now.secondsSince1970 - f->newestFileModifiedAt->secondsSince1970);
        // The identifier is derived from the path alone, so a changed size or age does not alter
        // it. Savings count only the cold bytes, while the target carries the folder's full
        // logical size.
        out.push_back(advisory(
            "advisory-cold-" + stableID(f->path),
            QVStrings::format("scan.advisory.cold.title", "Kalte Daten prüfen: %@", {f->name}, locale),
            QVStrings::format(
                "scan.advisory.cold.summary",
                "Seit über %@ Jahren wurde hier keine Datei mehr geändert — %@ liegen unangetastet. "
                "Auslagern auf ein Archiv- oder Netzlaufwerk gibt den Platz frei, ohne etwas zu verlieren.",
                {countText(years, locale), formatBytes(f->coldBytes, locale)}, locale),
            "Auslagern oder archivieren", f->coldBytes, f->coldBytes, f->fileCount, "snowflake",
            {{"review", "Inhalt sichten",
              QVStrings::value("Im Finder öffnen und prüfen, ob die Daten noch griffbereit sein müssen."), true},
             {"archive", "Auf Archivspeicher verschieben",
              "Die App verschiebt nichts selbst — Ziel und Zeitpunkt bleiben deine Entscheidung.", false}},
            {pathTarget(f->path, "node-", f->logicalBytes, f->fileCount)}));
    }
}

// Compares each folder with the others under the same parent and reports at most the largest of
// each group. Example: sizes 10, 10, 12 and 500 have the typical size 12; 500 exceeds 20 × 12 =
// 240, so the ratio is 41, the expected saving 488 and the upper bound 500, provided 500 also
// exceeds the minimum.
void appendOutliers(std::vector<NextBestAction>& out, const std::vector<const DirectoryAggregate*>& byPath,
                    std::int64_t minimumOutlierBytes, const NumberLocale& locale) {
    // Sibling groups by parent path (the root's missing parent as ""), groups and members in path order.
    std::map<std::string_view, std::vector<const DirectoryAggregate*>> siblings;
    for (const DirectoryAggregate* folder : byPath) {
        if (folder->depth < 0) {
            continue;
        }
        // The keys only view the parent path strings inside the aggregates, so the table must stay
        // unchanged while this map is in use.
        siblings[folder->parentPath ? std::string_view(*folder->parentPath) : std::string_view()].push_back(folder);
    }
    for (const auto& [parent, members] : siblings) {
        if (members.size() < minimumSiblingFolders) {
            continue;
        }
        // The sizes are sorted in a copy because the members must keep their path order for the
        // tie rule below.
        std::vector<std::int64_t> sizes;
        sizes.reserve(members.size());
        for (const DirectoryAggregate* m : members) {
            sizes.push_back(m->allocatedBytes);
        }
        std::sort(sizes.begin(), sizes.end());
        // The typical size is the median, the upper middle value for an even count; the largest folder counts too.
        const std::int64_t typical = sizes[sizes.size() / 2];
        // A median of zero would make every non-empty folder an outlier and would divide by zero
        // when the ratio is taken.
        if (typical < 1) {
            continue;
        }
        const DirectoryAggregate* largest = members.front();
        for (const DirectoryAggregate* m : members) {
            // The strict comparison keeps the first folder in path order when several share the
            // largest size.
            if (m->allocatedBytes > largest->allocatedBytes) {
                largest = m;
            }
        }
        const std::int64_t bytes = largest->allocatedBytes;
        // Both limits must be exceeded, not just met. The multiplication is a saturating one
        // because 20 times a very large median could leave the 64-bit range.
        if (bytes <= minimumOutlierBytes || bytes <= saturatingMul(outlierFactor, typical)) {
            continue;
        }
        // Integer division rounds down. Past the check above it already yields at least 20, for
        // example 410 / 20 = 20, so the lower limit changes nothing there.
        const std::int64_t ratio = std::max(bytes / typical, outlierFactor);
        // The expected saving assumes the folder shrinks to the typical size of its siblings; the
        // upper bound assumes it goes entirely.
        out.push_back(advisory(
            "advisory-outlier-" + stableID(largest->path),
            QVStrings::format("scan.advisory.outlier.title", "Auffälliger Ordner: %@", {largest->name}, locale),
            outlierSummary(ratio, bytes, typical, locale), "Ursache prüfen",
            std::max<std::int64_t>(saturatingSub(bytes, typical), 0), bytes, largest->fileCount,
            "exclamationmark.magnifyingglass",
            {{"inspect", "Inhalt und Schreiber identifizieren",
              "Prüfen, welche App oder welcher Dienst hier schreibt, bevor etwas entfernt wird.", true}},
            {pathTarget(largest->path, "node-", largest->logicalBytes, largest->fileCount)}));
    }
}

// Lists the first 20 files of the range, so the caller's order decides which are shown: the oldest
// for version chains, the largest for installers.
std::vector<ActionTarget> fileTargets(std::vector<AdvisoryPatternAnalyzer::FileFacts>::const_iterator first,
                                      std::vector<AdvisoryPatternAnalyzer::FileFacts>::const_iterator last) {
    std::vector<ActionTarget> targets;
    for (auto it = first; it != last && targets.size() < maximumTargetsListed; ++it) {
        targets.push_back(pathTarget(it->path, "node-", it->logicalBytes, 1));
    }
    return targets;
}

void appendVersionChains(std::vector<NextBestAction>& out, const std::vector<AdvisoryPatternAnalyzer::FileFacts>& facts,
                         const NumberLocale& locale) {
    // The analyzer returns the chains by superseded bytes, largest first, so taking the first four
    // keeps the heaviest.
    const auto chains = AdvisoryPatternAnalyzer::versionChains(facts, minimumChainLength, minimumSupersededBytes);
    for (std::size_t i = 0; i < chains.size() && i < maximumVersionAdvisories; ++i) {
        const auto& chain = chains[i];
        // The last file is read and cut off below, which needs at least one element.
        if (chain.files.empty()) {
            continue;
        }
        const auto n = static_cast<std::int64_t>(chain.files.size());
        // Files run from oldest to newest, undated ones first, and the sum leaves out the last.
        // The newest file thus counts neither in the savings nor in the targets.
        const std::int64_t superseded = chain.supersededBytes();
        // The title shows the newest file's real name because the base name is lower-cased and
        // stripped: "Report v2.pdf" has the base name "report.pdf". The identifier uses parent
        // path and base name, so it does not depend on which file is newest.
        out.push_back(advisory(
            "advisory-versions-" + stableID(chain.parentPath + chain.baseName),
            QVStrings::format("scan.advisory.versions.title", "Versionskette: %@", {chain.files.back().name}, locale),
            QVStrings::format("scan.advisory.versions.summary",
                              "%@ Fassungen derselben Datei liegen nebeneinander. Die älteren %@ belegen zusammen %@; "
                              "die neueste bleibt selbstverständlich unangetastet.",
                              {countText(n, locale), countText(n - 1, locale), formatBytes(superseded, locale)},
                              locale),
            "Ältere Fassungen sichten", superseded, superseded, n - 1, "square.stack.3d.down.right",
            {{"review", "Fassungen vergleichen",
              "Prüfen, ob die älteren Stände noch gebraucht werden — Zwischenstände sind oft Arbeitskopien.", true}},
            fileTargets(chain.files.begin(), chain.files.end() - 1)));
    }
}

void appendInstallers(std::vector<NextBestAction>& out, const std::vector<AdvisoryPatternAnalyzer::FileFacts>& facts,
                      Timestamp now, const NumberLocale& locale) {
    // The age must be over 365 days, while a size of exactly 200 MiB is enough. Files without a
    // modification date are left out.
    const auto installers =
        AdvisoryPatternAnalyzer::agedInstallers(facts, now, installerAgeSeconds, minimumInstallerBytes);
    if (installers.empty()) {
        return;
    }
    std::int64_t total = 0;
    for (const auto& f : installers) {
        total = saturatingAdd(total, f.allocatedBytes);
    }
    const auto n = static_cast<std::int64_t>(installers.size());
    // All installers share one advisory, so a fixed identifier is enough. With 35 files the count
    // and total cover all 35, but only the 20 largest become targets.
    NextBestAction a = advisory(
        "advisory-installers",
        QVStrings::format("scan.advisory.installers.title", "Alte Installationsdateien: %@ Stück",
                          {countText(n, locale)}, locale),
        QVStrings::format("scan.advisory.installers.summary",
                          "Installer und Images, die seit über einem Jahr unverändert liegen — zusammen %@. Solche "
                          "Dateien lassen sich im Bedarfsfall erneut laden.",
                          {formatBytes(total, locale)}, locale),
        "Sichten und entfernen", total, total, n, "shippingbox",
        {{"review", "Liste durchsehen", "Lizenzierte Software ohne Download-Quelle vorher sichern.", true}},
        fileTargets(installers.begin(), installers.end()));
    // Must follow the construction, which sets the risk to review. This is the only family that
    // departs from that value.
    a.risk = CleanupRisk::conditionalLow;
    out.push_back(std::move(a));
}

void appendSeriesFolders(std::vector<NextBestAction>& out, const Aggregates& directories,
                         const std::vector<AdvisoryPatternAnalyzer::FileFacts>& facts, const NumberLocale& locale) {
    // A trash's own folders (files/, info/) and what was thrown away are no service's output: left
    // out of the counts, they are never reported.
    std::unordered_map<std::string, std::int64_t> fileCountByParent;
    fileCountByParent.reserve(directories.size());
    for (const auto& [path, folder] : directories) {
        if (!folder.inTrash) fileCountByParent.emplace(path, folder.fileCount);
    }
    // Only folders with at least one file in the facts are considered, so the depth limit acts
    // here through the facts although the counts come from the whole table. A folder absent from
    // the counts is skipped.
    const auto series = AdvisoryPatternAnalyzer::seriesFolders(facts, fileCountByParent, minimumSeriesFileCount,
                                                               minimumSeriesShare, minimumSeriesSampleSize);
    for (std::size_t i = 0; i < series.size() && i < maximumSeriesAdvisories; ++i) {
        const auto& s = series[i];
        const auto found = directories.find(s.parentPath);
        // The folder passed the count map, which was built from this same table, so the lookup
        // finds it; zero is merely the fallback.
        const std::int64_t allocated = found == directories.end() ? 0 : found->second.allocatedBytes;
        const std::int64_t logical = found == directories.end() ? 0 : found->second.logicalBytes;
        // Despite its name, sampledCount holds the folder's file count from the table, not the
        // number of files examined for the pattern. That is why it can serve as the affected item
        // count.
        out.push_back(advisory(
            "advisory-series-" + stableID(s.parentPath),
            QVStrings::format("scan.advisory.series.title", "Serienordner: %@",
                              {std::string(platform::lastPathComponent(s.parentPath))}, locale),
            QVStrings::format("scan.advisory.series.summary",
                              "%@ Dateien folgen fast alle demselben Namensmuster („%@“) — typisch für einen Dienst, "
                              "der schreibt und nichts aufräumt. Belegt %@.",
                              {countText(s.sampledCount, locale), s.pattern, formatBytes(allocated, locale)}, locale),
            "Schreibenden Prozess prüfen", allocated, allocated, s.sampledCount, "square.grid.3x3.square",
            {{"identify", "Erzeuger identifizieren",
              "Herausfinden, welcher Dienst hier schreibt, und dessen Aufbewahrung konfigurieren.", true}},
            {pathTarget(s.parentPath, "node-", logical, s.sampledCount)}));
    }
}

} // namespace

std::vector<NextBestAction> advisoryActions(const Aggregates& directories, const std::vector<FileDraft>& files,
                                            Timestamp now, std::int64_t minimumColdBytes,
                                            std::int64_t minimumOutlierBytes, const NumberLocale& locale,
                                            std::int64_t maximumDepth) {
    // The map has no order of its own; path order makes ties and the outlier order reproducible.
    std::vector<const DirectoryAggregate*> byPath;
    // The list holds pointers into the caller's table, so nothing may modify that table until the
    // advisories are built.
    byPath.reserve(directories.size());
    for (const auto& entry : directories) {
        if (entry.second.depth <= maximumDepth) {
            byPath.push_back(&entry.second);
        }
    }
    std::sort(byPath.begin(), byPath.end(),
              [](const DirectoryAggregate* a, const DirectoryAggregate* b) { return a->path < b->path; });

    std::vector<AdvisoryPatternAnalyzer::FileFacts> facts;
    // Facts keep the order of the input files, and the analyzer uses that order to break ties
    // between equal chains, installers and series folders.
    facts.reserve(files.size());
    for (const FileDraft& f : files) {
        if (f.depth <= maximumDepth) {
            facts.push_back({f.path, f.parentPath, f.name, f.logicalBytes, f.allocatedBytes, f.modifiedAt});
        }
    }

    std::vector<NextBestAction> out;
    appendColdData(out, byPath, now, minimumColdBytes, locale);
    appendOutliers(out, byPath, minimumOutlierBytes, locale);
    appendVersionChains(out, facts, locale);
    appendInstallers(out, facts, now, locale);
    appendSeriesFolders(out, directories, facts, locale);
    // Outliers have no cap of their own, so they can push later families out. Five cold folders,
    // four outliers and four version chains make 13: the last chain is dropped, along with any
    // installer or series advisory.
    if (out.size() > maximumAdvisories) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(maximumAdvisories), out.end());
    }
    return out;
}

} // namespace quorvane::NativeFileScanner
