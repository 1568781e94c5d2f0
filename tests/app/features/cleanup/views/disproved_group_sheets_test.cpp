#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/core/background_run.h"
#include "app/features/cleanup/views/batch_plan_sheet.h"
#include "app/features/cleanup/views/quick_duplicate_cleanup_sheet.h"
#include "app/state/workspace_view_model.h"
#include "app_core_fixture.h"
#include "engine/scan/native_file_scanner.h"
#include "support/language_scope.h"
#include "support/sampled_pair_tree.h"

namespace quorvane::app {
namespace {

// The combined plan sheet and the quick cleanup sheet as the window builds them, over a real tree
// with a pair hashed whole and a pair only sampled that differs in one byte: once a sheet's check
// proves the sampled pair different, the window's figures drop it, also when the sheet was closed
// before the check ended.

struct SheetKindCase {
    const char* name;
    SheetContent kind;
    QWidget* (*make)(const SheetRequest&);
    void (*prepare)(QWidget*);
};

const SheetKindCase kSheets[] = {
    {"combined plan sheet", SheetContent::batchPlan, &makeBatchPlanSheet,
     [](QWidget* content) { static_cast<BatchPlanSheet*>(content)->state().prepare(); }},
    {"quick cleanup sheet", SheetContent::quickCleanup, &makeQuickDuplicateCleanupSheet,
     [](QWidget* content) { static_cast<QuickDuplicateCleanupSheet*>(content)->state().prepareAndConfirm(); }},
};

bool hasFigure(const ScanSnapshot& snapshot, const std::string& id) {
    return std::any_of(snapshot.kpis.begin(), snapshot.kpis.end(), [&](const KPIValue& k) { return k.id == id; });
}

TEST(DisprovedGroupSheets, AClosedSheetsProofStillTakesTheSampledGroupOutOfTheFigures) {
    for (const SheetKindCase& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        quorvane::test::LanguageScope language{"de_DE.UTF-8"};
        test::WorkspaceFixture fixture;
        quorvane::test::buildSampledPairTree(fixture.tree);
        NativeScanOptions options = quorvane::test::scanOptions();
        options.duplicateVerification = DuplicateVerificationDepth::quick;
        const NativeScanCancellation token;
        auto model = fixture.make(NativeFileScanner::scan(fixture.tree.root(), options, token));
        ASSERT_TRUE(hasFigure(model->scanSession().snapshot(), "probable-groups"));

        std::vector<NextBestAction> groups = model->actionSelection().duplicateCleanupActions();
        std::erase_if(groups, [](const NextBestAction& action) {
            return action.verificationKind != ActionVerificationKind::exactFile &&
                   action.verificationKind != ActionVerificationKind::probableFile;
        });
        ASSERT_EQ(groups.size(), 2u) << "the pair hashed whole and the sampled pair";
        std::set<std::string> ids;
        for (const NextBestAction& action : groups) ids.insert(action.id);
        model->actionSelection().setSelectedActionIDs(ids);

        // As the router fills it: the sheet hands a disproof to the view model.
        SheetRequest request{sheet.kind, model->sheetContext(), std::nullopt, groups, {}, {}, std::nullopt};
        request.onDisproved = [m = model.get()](const std::string& id) { m->sampledGroupDisproved(id); };
        QPointer<QWidget> content = sheet.make(request);
        ASSERT_TRUE(content);
        sheet.prepare(content);
        delete content.data();

        ASSERT_TRUE(test::waitUntil([&] { return !hasFigure(model->scanSession().snapshot(), "probable-groups"); }));
        const ScanSnapshot& shown = model->scanSession().snapshot();
        EXPECT_TRUE(hasFigure(shown, "exact-groups"));
        const auto exact = std::find_if(shown.actions.begin(), shown.actions.end(), [](const NextBestAction& a) {
            return a.verificationKind == ActionVerificationKind::exactFile;
        });
        ASSERT_NE(exact, shown.actions.end()) << "the group hashed whole stays";
        EXPECT_EQ(model->actionSelection().selectedActionIDs(), std::set<std::string>{exact->id});
        BackgroundRun::joinRetiredWorkers(false);
    }
}

} // namespace
} // namespace quorvane::app
