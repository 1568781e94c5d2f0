#include "engine/cleanup/batch_run_fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "engine/cleanup/batch_run_file.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/cleanup/journal_file.h"
#include "engine/cleanup/journal_folder.h"
#include "engine/support/json.h"

namespace quorvane::batchrunfold {

namespace {

// The journal's head: keys are sorted, so the batch's keys follow the action's id (at most 1,024
// characters) and come long before the canonical path and the entries.
constexpr std::size_t kBatchHeadBytes = 4096;
constexpr std::string_view kBatchJournalStart = "{\n  \"actionID\": \"";
// At the top level only: inside a text a line break is written "\n".
constexpr std::string_view kBatchRunKey = "\n  \"batchRunID\": \"";

// One batch run being told: where its first item stands and what each method did.
struct BatchTally {
    std::size_t first = 0;
    CleanupBatchRunMark mark;
    std::array<std::int64_t, 3> doneByMethod{};
};

std::size_t methodIndex(CleanupExecutionMethod method) { return static_cast<std::size_t>(method); }

// The batch run a journal file's head names, as written; none for any other file.
std::optional<std::string> batchRunInHead(std::string_view head) {
    if (!head.starts_with(kBatchJournalStart)) {
        return std::nullopt;
    }
    const std::size_t key = head.find(kBatchRunKey);
    const std::size_t start = key == std::string_view::npos ? key : key + kBatchRunKey.size();
    const std::size_t end = start == std::string_view::npos ? start : head.find('"', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(head.substr(start, end - start));
}

BatchTally* tallyOf(std::vector<BatchTally>& tallies, std::string_view runID) {
    const auto found =
        std::find_if(tallies.begin(), tallies.end(), [&](const BatchTally& tally) { return tally.mark.id == runID; });
    return found == tallies.end() ? nullptr : &*found;
}

// A finished journal of one of the runs told, read whole and decoded; none for every other file.
std::optional<CleanupExecutionJournal> finishedBatchJournal(int folderFD, const std::string& name,
                                                            std::vector<BatchTally>& tallies) {
    // Only a journal whose head names a run told is read whole: the folder keeps every run's journal.
    const std::optional<std::string> head = journalfile::readJournalHead(folderFD, name, kBatchHeadBytes);
    const std::optional<std::string> runID = head ? batchRunInHead(*head) : std::nullopt;
    if (!runID || tallyOf(tallies, *runID) == nullptr) {
        return std::nullopt;
    }
    const journalfile::JournalFile file = journalfile::readJournalFile(folderFD, name, true);
    if (file.kind != journalfile::JournalFile::Kind::finished) {
        return std::nullopt;
    }
    try {
        CleanupExecutionJournal journal = CleanupExecutionJournal::fromJson(parseJson(file.text));
        if (!journal.batchRun || journal.batchRun->id != *runID || !journal.completedAt ||
            journalFileName(journal) != name) {
            return std::nullopt;
        }
        return journal;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The runs closed now that were plans of a batch, each with what its closed journals did.
std::vector<BatchTally> talliesOf(const std::vector<SettledItem>& settled, std::unordered_set<std::string>& counted) {
    std::vector<BatchTally> tallies;
    for (std::size_t i = 0; i < settled.size(); ++i) {
        const SettledItem& item = settled[i];
        if (item.outcome != SettledItem::Outcome::interrupted || !item.batchRun) {
            continue;
        }
        BatchTally* tally = tallyOf(tallies, item.batchRun->id);
        if (tally == nullptr) {
            tally = &tallies.emplace_back(BatchTally{.first = i, .mark = *item.batchRun, .doneByMethod = {}});
        }
        tally->doneByMethod[methodIndex(item.method)] += item.itemsDone;
        counted.insert(item.journalID);
    }
    return tallies;
}

// The first item of a batch run, standing for all of them.
SettledItem foldedItem(SettledItem first, const BatchTally& tally) {
    first.itemsDone = 0;
    first.itemsPlanned = tally.mark.items;
    first.copies = tally.mark.copies;
    first.doneByMethod.clear();
    for (std::size_t m = 0; m < tally.doneByMethod.size(); ++m) {
        if (tally.doneByMethod[m] > 0) {
            first.doneByMethod.push_back(SettledItem::MethodCount{.method = static_cast<CleanupExecutionMethod>(m),
                                                                  .items = tally.doneByMethod[m]});
            first.itemsDone += tally.doneByMethod[m];
        }
    }
    if (first.doneByMethod.size() == 1) {
        first.method = first.doneByMethod.front().method;
    }
    if (first.doneByMethod.size() < 2) {
        first.doneByMethod.clear();
    }
    return first;
}

// A batch killed between two plans has no journal left started: its run's file alone tells of it, as
// one more run closed now. One whose every item is done had only its file left to remove.
void addRunsCutShortBetweenPlans(const std::vector<batchrunfile::CutShort>& cutShort, std::vector<SettledItem>& settled,
                                 std::vector<BatchTally>& tallies) {
    for (const batchrunfile::CutShort& run : cutShort) {
        if (tallyOf(tallies, run.mark.id) != nullptr) {
            continue;
        }
        tallies.push_back(BatchTally{.first = settled.size(), .mark = run.mark, .doneByMethod = {}});
        settled.push_back(SettledItem{.journalID = run.mark.id,
                                      .originalPath = "",
                                      .heldAsidePath = "",
                                      .outcome = SettledItem::Outcome::interrupted,
                                      .method = run.firstMethod,
                                      .itemsDone = 0,
                                      .itemsPlanned = run.mark.items,
                                      .copies = run.mark.copies,
                                      .batchRun = run.mark});
    }
}

// Adds to the tallies what the finished journals of their runs did.
void countFinishedJournals(int folderFD, const std::vector<std::string>& journalNames,
                           const std::unordered_set<std::string>& counted, std::vector<BatchTally>& tallies) {
    const std::string_view suffix = journalfolder::kJournalSuffix;
    for (const std::string& name : journalNames) {
        if (counted.contains(name.substr(0, name.size() - suffix.size()))) {
            continue; // closed now: counted as settling found it
        }
        if (const auto journal = finishedBatchJournal(folderFD, name, tallies)) {
            BatchTally& tally = *tallyOf(tallies, journal->batchRun->id);
            for (const CleanupJournalEntry& entry : journal->entries) {
                tally.doneByMethod[methodIndex(journal->method)] += entry.errorMessage ? 0 : 1;
            }
        }
    }
}

bool allDone(const BatchTally& tally) {
    std::int64_t done = 0;
    for (const std::int64_t items : tally.doneByMethod) {
        done += items;
    }
    return done >= tally.mark.items;
}

} // namespace

std::vector<SettledItem> fold(int folderFD, const std::vector<std::string>& journalNames,
                              std::vector<SettledItem> settled) {
    std::unordered_set<std::string> counted;
    std::vector<BatchTally> tallies = talliesOf(settled, counted);
    const std::size_t closedNow = settled.size();
    const std::vector<batchrunfile::CutShort> cutShort = batchrunfile::findCutShort(folderFD);
    addRunsCutShortBetweenPlans(cutShort, settled, tallies);
    if (tallies.empty()) {
        return settled;
    }
    countFinishedJournals(folderFD, journalNames, counted, tallies);
    std::vector<SettledItem> out;
    out.reserve(settled.size());
    for (std::size_t i = 0; i < settled.size(); ++i) {
        SettledItem& item = settled[i];
        const BatchTally* tally = item.outcome == SettledItem::Outcome::interrupted && item.batchRun
                                      ? tallyOf(tallies, item.batchRun->id)
                                      : nullptr;
        if (tally == nullptr) {
            out.push_back(std::move(item));
        } else if (tally->first == i && (i < closedNow || !allDone(*tally))) {
            out.push_back(foldedItem(std::move(item), *tally));
        }
    }
    for (const batchrunfile::CutShort& run : cutShort) {
        batchrunfile::remove(folderFD, run);
    }
    return out;
}

} // namespace quorvane::batchrunfold
