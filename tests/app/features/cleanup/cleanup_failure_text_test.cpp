// A failed cleanup's reason reads the same in its journal and in the sheet: the name in it shows its
// invisible characters by their marks, and a right-to-left name keeps the isolate the engine gave it.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "app/core/shown_text.h"
#include "app/core/worker_bridge.h"
#include "app/design/app_theme.h"
#include "app/features/cleanup/action_plan_sheet_content.h"
#include "app/features/cleanup/action_plan_sheet_state.h"
#include "app/features/cleanup/cleanup_failure_text.h"
#include "app/services/cleanup_runner.h"
#include "app_core_fixture.h"
#include "engine/text/shown_text.h"
#include "home_trash.h"

namespace quorvane::app {
namespace {

using test::HomeTrash;
using test::waitUntil;

// Runs a real plan through the sheet's state with a refused move, then compares the journal's
// message and the sheet's reason with one expected sentence. An ASSERT that fails leaves the whole
// test, so later cases do not run.
TEST(CleanupFailureText, ANameWithAnInvisibleCharacterReadsAlikeInTheJournalAndTheSheet) {
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    struct Case {
        const char* label;
        std::string name;
        std::string shown;
    };
    // The isolate pair U+2068 and U+2069 is expected only around the Hebrew name and stays as real
    // characters, while the zero-width characters become bracketed marks.
    const std::vector<Case> cases = {
        {"zero-width space", "Neu\u200BOrdner", "Neu[U+200B]Ordner"},
        {"right to left with a zero-width space", hebrew + "\u200B", "\u2068" + hebrew + "[U+200B]\u2069"},
        {"a joiner the window would draw in an emoji", "\U0001F468\u200D\U0001F469", "\U0001F468[U+200D]\U0001F469"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own home, so journals and folders from one name cannot reach the
        // next.
        HomeTrash home;
        const std::string folder = home.tree.mkdir("cache/" + c.name);
        home.tree.write("cache/" + c.name + "/a.bin", "12345");
        const std::string journals = home.tree.mkdir("journals");
        // The move into the trash is refused as the system refuses it.
        CleanupExecutorSeams seams;
        // Setting errno and returning -1 follows the contract of rename, and EACCES is what the
        // expected text ends with as "Zugriff verweigert".
        seams.fileOperations.trashRename = [](const char*, const char*) {
            errno = EACCES;
            return -1;
        };
        // Locals are destroyed in reverse order, so the state goes first, then the bridge it posts
        // through, then the window the bridge points to.
        QObject window;
        WorkerBridge bridge{&window};
        ActionPlanSheetState state(
            HomeTrash::folderAction("reclaim-z", folder, 1, 4'096), [](const auto&) {},
            std::make_shared<EngineCleanupRunner>(seams), journals, bridge.poster());
        state.preparePlan();
        // Preparation finishes asynchronously, so the plan is read and executed only after this
        // wait; the execution below is awaited likewise before its journal is read.
        ASSERT_TRUE(waitUntil([&] { return !state.isPreparing(); }));
        ASSERT_TRUE(state.preparedPlan()) << state.preparationError().value_or("");
        state.setUnderstandsExecution(true);
        state.executePlan();
        ASSERT_TRUE(waitUntil([&] { return !state.isExecuting(); }));

        ASSERT_TRUE(state.executionJournal());
        ASSERT_FALSE(state.executionJournal()->entries.empty());
        const auto& inJournal = state.executionJournal()->entries.back().errorMessage;
        ASSERT_TRUE(inJournal);
        // Only the parent folder passes through shownPath; the last name comes from the table, so
        // its marks are checked against literal text such as Neu[U+200B]Ordner.
        const std::string expected = "\u201E" + text::shownPath(home.tree.root() + "/cache") + "/" + c.shown +
                                     "\u201C konnte nicht in den Papierkorb gelegt werden: Zugriff verweigert";
        EXPECT_EQ(*inJournal, expected);
        const auto content = actionPlanSheetContent(ActionPlanSheetInput::of(state), ColorScheme::light);
        ASSERT_TRUE(content.prepared);
        EXPECT_EQ(content.prepared->failureReason, expected);
        // Marking the finished sentence a second time could spell out the isolate itself as
        // [U+2068], which the Hebrew case would reveal here.
        EXPECT_EQ(content.prepared->failureReason->find("[U+2068]"), std::string::npos);
    }
}

} // namespace
} // namespace quorvane::app
