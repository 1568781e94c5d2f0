#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "app/features/workspace/startup_task.h"
#include "app_core_fixture.h"
#include "engine/cleanup/cleanup_execution_journal.h"
#include "engine/platform/item_identity.h"
#include "engine/support/timestamp.h"
#include "fake_scan_runner.h"
#include "support/cut_short_journal.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

namespace quorvane::app {
namespace {

TEST(StartupTask, AppliesTheLaunchArgumentsOnItsFirstRunOnly) {
    test::WorkspaceFixture fixture;
    auto services = fixture.services();
    services.launch = launchModeFrom({"quorvane", "--view-mode", "icicle"}, currentWorkingDirectory());
    WorkspaceViewModel model(services);
    StartupTask task(model);
    EXPECT_FALSE(task.hasRun());
    EXPECT_FALSE(model.didHandleLaunchArguments());

    task.runOnce();
    EXPECT_TRUE(task.hasRun());
    EXPECT_TRUE(model.didHandleLaunchArguments());
    EXPECT_EQ(model.viewState().viewMode(), TreemapViewMode::icicle);

    model.viewState().setViewMode(TreemapViewMode::flat);
    task.runOnce();
    EXPECT_EQ(model.viewState().viewMode(), TreemapViewMode::flat);
}

using quorvane::test::writeCutShortJournal;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A run cut short left a copy under its private name: it is back under its name before the scan
// the launch arguments start looks at the folder, and the window names it; a copy whose folder is
// out of reach is named with its private path.
TEST(StartupTask, SettlesCleanupRunsCutShortBeforeTheFirstScanAndNamesWhatItFound) {
    test::ScanRunFixture fixture;
    auto& tree = fixture.base.tree;
    const std::string scope = tree.mkdir("scope");
    const std::string journals = tree.mkdir("data/Cleanup Journals");
    const std::string copy = tree.write("scope/copy.bin", "the copy");
    const std::string aside = scope + "/" + platform::privateName("copy.bin");
    ASSERT_EQ(std::rename(copy.c_str(), aside.c_str()), 0);
    struct stat facts {};
    ASSERT_EQ(::lstat(aside.c_str(), &facts), 0);
    writeCutShortJournal(journals, copy, aside, facts);
    // A second run's folder was moved away since: its journal's paths lead nowhere.
    const std::string elsewhere = tree.write("moved/" + platform::privateName("other.bin"), "other");
    const std::string gone = tree.path("gone-folder/other.bin");
    const std::string goneAside = tree.path("gone-folder/") + platform::privateName("other.bin");
    ASSERT_EQ(::lstat(elsewhere.c_str(), &facts), 0);
    writeCutShortJournal(journals, gone, goneAside, facts);

    std::atomic<bool> copyBackWhenScanned{false};
    fixture.runner->enqueue({.waits = false, .beforeWait = [&](const NativeScanProgressHandler&) {
                                 copyBackWhenScanned = ::access(copy.c_str(), F_OK) == 0;
                             }});
    fixture.arguments = std::vector<std::string>{"quorvane", "--scan-root", scope};
    auto services = fixture.services();
    services.locations.cleanupJournalDirectory = journals;
    WorkspaceViewModel model(services);
    StartupTask task(model);
    task.runOnce();
    ASSERT_TRUE(test::waitUntil([&] { return fixture.runner->callCount() == 1 && !model.scanSession().isScanning(); }));

    EXPECT_TRUE(copyBackWhenScanned);
    EXPECT_EQ(contents(copy), "the copy");
    EXPECT_EQ(model.scope().scopeNoticeTitle(), "Unterbrochene Bereinigung");
    const std::string notice = model.scope().scopeNoticeMessage().value_or("");
    EXPECT_NE(notice.find(copy), std::string::npos) << notice;
    EXPECT_NE(notice.find(goneAside), std::string::npos) << notice;
    // Out of reach first: the banner's two lines show it even when more follow.
    EXPECT_LT(notice.find(goneAside), notice.find(copy));

    // Told once: the journals are finished, a second start says nothing.
    auto servicesAgain = fixture.services();
    servicesAgain.locations.cleanupJournalDirectory = journals;
    servicesAgain.launch = launchModeFrom({"quorvane"}, currentWorkingDirectory());
    WorkspaceViewModel second(servicesAgain);
    StartupTask secondTask(second);
    secondTask.runOnce();
    ASSERT_TRUE(test::waitUntil([&] { return !secondTask.isSettling(); }));
    EXPECT_TRUE(second.didHandleLaunchArguments());
    EXPECT_FALSE(second.scope().scopeNoticeMessage());
}

// The title says what happened: items of runs cut short, journals not evaluated, or both; one line
// alone needs no count before it.
TEST(StartupTask, InterruptedCleanupTitleSaysWhatHappened) {
    const SettledItem restored{.journalID = "cleanup-1",
                               .originalPath = "/a/b",
                               .heldAsidePath = "/a/.b.0123abcd-4567",
                               .outcome = SettledItem::Outcome::restored};
    const SettledItem heldAside{.journalID = "cleanup-2",
                                .originalPath = "/a/c",
                                .heldAsidePath = "/a/.c.0123abcd-4567",
                                .outcome = SettledItem::Outcome::heldAside};
    const SettledItem leftAlone{
        .journalID = "cleanup-3", .originalPath = "", .heldAsidePath = "", .outcome = SettledItem::Outcome::leftAlone};
    const SettledItem closed{.journalID = "cleanup-4",
                             .originalPath = "",
                             .heldAsidePath = "",
                             .outcome = SettledItem::Outcome::notPermitted};
    struct Case {
        std::vector<SettledItem> settled;
        std::string title;
        std::string firstLine;
    };
    const std::vector<Case> cases{
        {{restored},
         "Unterbrochene Bereinigung",
         "Eine unterbrochene Bereinigung wurde beendet: /a/b liegt wieder unter seinem Namen."},
        {{heldAside, restored},
         "Unterbrochene Bereinigung",
         "2 Meldungen: 1 Objekt nicht zurückgelegt, 1 Objekt zurückgelegt"},
        {{leftAlone},
         "Bereinigungsprotokoll nicht ausgewertet",
         "Ein Bereinigungsprotokoll wurde nicht ausgewertet und bleibt unverändert: cleanup-3.json"},
        {{leftAlone, closed},
         "Bereinigungsprotokolle nicht ausgewertet",
         "2 Meldungen: 2 Protokolle nicht ausgewertet"},
        {{heldAside, leftAlone},
         "Unterbrochene Bereinigung · Protokoll nicht ausgewertet",
         "2 Meldungen: 1 Objekt nicht zurückgelegt, 1 Protokoll nicht ausgewertet"},
        {{heldAside, heldAside, leftAlone, closed, restored, restored},
         "Unterbrochene Bereinigung · Protokolle nicht ausgewertet",
         "6 Meldungen: 2 Objekte nicht zurückgelegt, 2 Protokolle nicht ausgewertet, 2 Objekte zurückgelegt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.firstLine);
        EXPECT_EQ(interruptedCleanupTitle(c.settled), c.title);
        const std::string notice = interruptedCleanupNotice(c.settled).value_or("");
        EXPECT_EQ(notice.substr(0, notice.find('\n')), c.firstLine);
    }
}

// Each run cut short is said in numbers, by its method and what its plan held; a journal written
// before plans were recorded says what it did without a total. Numbers are grouped as the user's
// locale groups them.
TEST(StartupTask, AnInterruptedRunIsSaidInNumbers) {
    const auto run = [](CleanupExecutionMethod method, std::int64_t done, std::optional<std::int64_t> planned,
                        bool copies) {
        return SettledItem{.journalID = "cleanup-9",
                           .originalPath = "/a/kept",
                           .heldAsidePath = "",
                           .outcome = SettledItem::Outcome::interrupted,
                           .method = method,
                           .itemsDone = done,
                           .itemsPlanned = planned,
                           .copies = copies};
    };
    const std::string thousands = NumberLocale::current().integer(3000, true);
    struct Case {
        SettledItem run;
        std::string line;
    };
    const std::vector<Case> cases{
        {run(CleanupExecutionMethod::moveToTrash, 158, 999, true),
         "Unterbrochene Bereinigung: 158 von 999 Kopien in den Papierkorb verschoben"},
        {run(CleanupExecutionMethod::deletePermanently, 845, 3000, false),
         "Unterbrochene Bereinigung: 845 von " + thousands + " Elementen endgültig gelöscht"},
        {run(CleanupExecutionMethod::replaceWithSymbolicLink, 0, 1, true),
         "Unterbrochene Bereinigung: 0 von 1 Kopie durch symbolische Links ersetzt"},
        {run(CleanupExecutionMethod::moveToTrash, 74, std::nullopt, false),
         "Unterbrochene Bereinigung: 74 Elemente in den Papierkorb verschoben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(interruptedCleanupNotice({c.run}), c.line);
        EXPECT_EQ(interruptedCleanupTitle({c.run}), "Unterbrochene Bereinigung");
    }
    // Beside an item out of reach: counted, after it.
    const auto notice =
        interruptedCleanupNotice({cases[0].run, SettledItem{.journalID = "cleanup-2",
                                                            .originalPath = "/a/c",
                                                            .heldAsidePath = "/a/.c.0123abcd-4567",
                                                            .outcome = SettledItem::Outcome::heldAside}});
    EXPECT_EQ(notice, "2 Meldungen: 1 Objekt nicht zurückgelegt, 1 Bereinigung unterbrochen\n"
                      "Eine unterbrochene Bereinigung konnte /a/c nicht zurücklegen. Das Objekt liegt unter: "
                      "/a/.c.0123abcd-4567\n" +
                          cases[0].line);
}

// One plan's journal of a batch run: `done` items done, finished or left started by a kill.
CleanupExecutionJournal batchPlanJournal(const std::optional<CleanupBatchRunMark>& mark, CleanupExecutionMethod method,
                                         int done, bool finished) {
    CleanupExecutionJournal journal{.id = newCleanupJournalID(),
                                    .actionID = "group",
                                    .planID = "plan-1",
                                    .method = method,
                                    .canonicalPath = "/a/kept",
                                    .startedAt = Timestamp{1'700'000'000},
                                    .completedAt = std::nullopt,
                                    .status = CleanupExecutionStatus::started,
                                    .entries = {},
                                    .heldAside = std::nullopt,
                                    .batchRun = mark};
    for (int i = 0; i < done; ++i) {
        const std::string name = "copy-" + std::to_string(i);
        journal.entries.push_back(CleanupJournalEntry{.id = "op-" + std::to_string(i),
                                                      .originalPath = "/a/" + name,
                                                      .trashedPath = method == CleanupExecutionMethod::moveToTrash
                                                                         ? std::optional("/t/files/" + name)
                                                                         : std::nullopt,
                                                      .symbolicLinkCreated = false,
                                                      .errorMessage = std::nullopt,
                                                      .keptOtherFileSystems = std::nullopt});
    }
    if (finished) {
        journal.status = CleanupExecutionStatus::completed;
        journal.completedAt = Timestamp{1'700'000'100};
    }
    return journal;
}

// A batch killed in one of its plans leaves the journals of the plans before it finished and the one
// it stopped in started: the notice speaks of the batch the user confirmed, counting what all its
// plans did (each method's share when it used several), and nothing of another run or of a file that
// is no journal of its own in the folder.
TEST(StartupTask, ABatchCutShortIsNamedAsTheWholeBatchTheUserConfirmed) {
    using Method = CleanupExecutionMethod;
    struct Plan {
        Method method;
        int done;
        bool finished;
    };
    struct Case {
        bool copies;
        std::vector<Plan> plans;
        std::string line;
    };
    const std::vector<Case> cases{
        {true,
         {{Method::moveToTrash, 2, true}, {Method::moveToTrash, 1, true}, {Method::moveToTrash, 1, false}},
         "Unterbrochene Bereinigung: 4 von 9 Kopien in den Papierkorb verschoben"},
        {true,
         {{Method::deletePermanently, 2, true}, {Method::moveToTrash, 1, false}},
         "Unterbrochene Bereinigung: 3 von 9 Kopien bereinigt (1 in den Papierkorb verschoben, 2 endgültig "
         "gelöscht)"},
        {false,
         {{Method::moveToTrash, 1, false}},
         "Unterbrochene Bereinigung: 1 von 9 Elementen in den Papierkorb "
         "verschoben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        quorvane::test::TempTree tree;
        const std::string journals = tree.mkdir("journals");
        const auto write = [&](const CleanupExecutionJournal& journal, const std::string& folder) {
            std::ofstream(folder + "/" + journalFileName(journal)) << encodeJournal(journal);
        };
        const CleanupBatchRunMark mark{.id = "run-" + newCleanupJournalID().substr(8), .items = 9, .copies = c.copies};
        for (const Plan& plan : c.plans) write(batchPlanJournal(mark, plan.method, plan.done, plan.finished), journals);
        // Another batch's journal, a plan run alone, and a link to a journal of this batch: none counts.
        write(batchPlanJournal(CleanupBatchRunMark{.id = "run-other", .items = 5, .copies = true}, Method::moveToTrash,
                               5, true),
              journals);
        write(batchPlanJournal(std::nullopt, Method::moveToTrash, 7, true), journals);
        const CleanupExecutionJournal elsewhere = batchPlanJournal(mark, Method::moveToTrash, 3, true);
        write(elsewhere, tree.mkdir("elsewhere"));
        tree.symlink("journals/" + journalFileName(elsewhere), tree.path("elsewhere/" + journalFileName(elsewhere)));

        const std::vector<SettledItem> settled = CleanupExecutor::settleInterruptedRuns(journals);
        EXPECT_EQ(interruptedCleanupNotice(settled), c.line);
        EXPECT_EQ(interruptedCleanupTitle(settled), "Unterbrochene Bereinigung");
    }
}

TEST(StartupTask, InterruptedCleanupNoticeSaysNothingWithoutAnItemToName) {
    EXPECT_FALSE(interruptedCleanupNotice({}));
    EXPECT_FALSE(interruptedCleanupNotice({SettledItem{.journalID = "cleanup-1",
                                                       .originalPath = "/a/b",
                                                       .heldAsidePath = "/a/.b",
                                                       .outcome = SettledItem::Outcome::gone}}));
}

// A journal settling left alone (too large, misshapen, or naming no item held aside by a run) or
// found closed by its rights is named by its file, once, before the items put back; nothing names it
// as put back.
TEST(StartupTask, InterruptedCleanupNoticeNamesAJournalLeftAloneByItsFileOnce) {
    const auto notice = interruptedCleanupNotice({
        SettledItem{.journalID = "cleanup-1",
                    .originalPath = "/a/b",
                    .heldAsidePath = "/a/.b.0123abcd-4567",
                    .outcome = SettledItem::Outcome::restored},
        SettledItem{.journalID = "cleanup-huge",
                    .originalPath = "",
                    .heldAsidePath = "",
                    .outcome = SettledItem::Outcome::leftAlone},
        SettledItem{.journalID = "cleanup-closed",
                    .originalPath = "",
                    .heldAsidePath = "",
                    .outcome = SettledItem::Outcome::notPermitted},
    });
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "3 Meldungen: 2 Protokolle nicht ausgewertet, 1 Objekt zurückgelegt\n"
                       "Ein Bereinigungsprotokoll wurde nicht ausgewertet und bleibt unverändert: cleanup-huge.json\n"
                       "Ein Bereinigungsprotokoll konnte nicht gelesen werden (Zugriff verweigert) und bleibt "
                       "unverändert: cleanup-closed.json\n"
                       "Eine unterbrochene Bereinigung wurde beendet: /a/b liegt wieder unter seinem Namen.");
}

// The process's peak resident memory in KiB, counted afresh from now where the kernel lets it be reset.
long peakResidentKiB(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return 0;
}

// `prefix`, then `count` times `open`, as many times `close`, then `suffix`, written a piece at a time.
void writeNested(const std::string& path, const std::string& prefix, char open, char close, std::size_t count,
                 const std::string& suffix) {
    std::ofstream out(path, std::ios::binary);
    out << prefix;
    const std::string opens(std::size_t{1} << 20, open);
    const std::string closes(std::size_t{1} << 20, close);
    for (std::size_t left = count; left > 0; left -= std::min(left, opens.size())) {
        out.write(opens.data(), static_cast<std::streamsize>(std::min(left, opens.size())));
    }
    for (std::size_t left = count; left > 0; left -= std::min(left, closes.size())) {
        out.write(closes.data(), static_cast<std::streamsize>(std::min(left, closes.size())));
    }
    out << suffix;
}

// Planted journals at the top of the size bound, and one the user may not read (root's 0600 after a
// run under sudo, seen by an ordinary user): the start goes on at once while they are settled, the
// steps after settling follow its end, each file is named in the notice, and memory stays near
// where it was (before, the 64 MiB of "[" cost 5.1 GB and 47 s on the window's thread).
TEST(StartupTask, PlantedAndClosedJournalsNeitherHoldTheStartNorCostMemory) {
    test::WorkspaceFixture fixture;
    auto& tree = fixture.tree;
    const bool root = ::geteuid() == 0;
    const std::string journals = tree.mkdir("journals");
    const std::string data = tree.mkdir("data");
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    if (root) {
        for (const std::string& folder : {journals, data}) {
            ASSERT_EQ(::chown(folder.c_str(), quorvane::test::kUnprivilegedID, quorvane::test::kUnprivilegedID), 0);
        }
    }
    constexpr std::size_t kBound = std::size_t{64} << 20;
    tree.writeRepeated("journals/cleanup-brackets.json", '[', static_cast<std::int64_t>(kBound));
    // 32 Mi nested arrays in all but the few bytes of the member around them.
    const std::string prefix = R"({"entries":)";
    writeNested(journals + "/cleanup-nested.json", prefix, '[', ']', (kBound - prefix.size() - 1) / 2, "}");
    const std::string closed = tree.write("journals/cleanup-closed.json", "{}");
    ASSERT_EQ(::chmod(closed.c_str(), root ? 0600 : 0000), 0);
    auto services = fixture.services();
    services.locations.cleanupJournalDirectory = journals;

    quorvane::test::runAsUnprivilegedUser([&] {
        WorkspaceViewModel model(services);
        StartupTask task(model);
        const long before = peakResidentKiB(true);
        task.runOnce();
        // Back from the call the window's first show makes, with settling still under way.
        EXPECT_TRUE(task.isSettling());
        EXPECT_FALSE(model.didHandleLaunchArguments());
        ASSERT_TRUE(test::waitUntil([&] { return !task.isSettling(); }));
        EXPECT_TRUE(model.didHandleLaunchArguments());
        EXPECT_LT(peakResidentKiB(false) - before, 48 * 1024);
        EXPECT_EQ(model.scope().scopeNoticeTitle(), "Bereinigungsprotokolle nicht ausgewertet");
        EXPECT_EQ(model.scope().scopeNoticeMessage().value_or(""),
                  "3 Meldungen: 3 Protokolle nicht ausgewertet\n"
                  "Ein Bereinigungsprotokoll wurde nicht ausgewertet und bleibt unverändert: cleanup-brackets.json\n"
                  "Ein Bereinigungsprotokoll konnte nicht gelesen werden (Zugriff verweigert) und bleibt unverändert: "
                  "cleanup-closed.json\n"
                  "Ein Bereinigungsprotokoll wurde nicht ausgewertet und bleibt unverändert: cleanup-nested.json");
    });
    struct stat facts {};
    ASSERT_EQ(::stat((journals + "/cleanup-brackets.json").c_str(), &facts), 0);
    EXPECT_EQ(static_cast<std::size_t>(facts.st_size), kBound);
    ASSERT_EQ(::stat((journals + "/cleanup-nested.json").c_str(), &facts), 0);
    EXPECT_EQ(static_cast<std::size_t>(facts.st_size), kBound);
}

} // namespace
} // namespace quorvane::app
