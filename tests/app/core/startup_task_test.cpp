/*
 * Checks that a startup task applies the launch arguments to the workspace model on its first run,
 * and that a second run leaves the model as it is.
 */
#include <gtest/gtest.h>

#include "app/features/workspace/startup_task.h"
#include "app_core_fixture.h"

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
    EXPECT_EQ(model.viewMode(), TreemapViewMode::icicle);

    // Differs from the icicle of the arguments, so applying them again would show.
    model.setViewMode(TreemapViewMode::flat);
    task.runOnce();
    EXPECT_EQ(model.viewMode(), TreemapViewMode::flat);
}

} // namespace
} // namespace quorvane::app
