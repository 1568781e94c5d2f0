/*
 * Builds small cleanup plans in memory and checks what each says its run would do, which methods
 * it accepts and with what text it refuses the others. Each test gets its plans from planOf, then
 * asks runEffect, acceptsMethod and methodRefusal. The tests hand these calls nothing but the plan
 * and a method, so the paths are plain labels and the tests create no files. The plans share no
 * state between tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/cleanup/cleanup_execution_error.h"
#include "engine/cleanup/cleanup_plan_preparation_error.h"
#include "engine/cleanup/prepared_cleanup_plan.h"

namespace quorvane {
namespace {

using Kind = CleanupRunEffect::Kind;
using Method = CleanupExecutionMethod;

// With no role the plan keeps no confirmation at all, which is how the plan for copies of a file
// differs from the folder plans. The list is taken by value so that its strings can be moved out.
PreparedCleanupPlan planOf(CleanupVerificationKind kind, std::string kept, std::vector<std::string> removed,
                           std::optional<TrashRole> role = std::nullopt) {
    PreparedCleanupPlan plan;
    plan.verificationKind = kind;
    plan.canonicalPath = std::move(kept);
    for (std::string& path : removed) {
        // Braced initializers run in the order written, so the id is built from the path before
        // the path is moved away. Setting originalPath first could leave the id as a bare "op-".
        plan.operations.push_back(PreparedCleanupOperation{
            .id = "op-" + path, .originalPath = std::move(path), .logicalBytes = 1, .affectedItems = 1});
    }
    if (role) {
        plan.confirmation = CleanupConfirmation{};
        plan.confirmation->trashRole = *role;
        // Just the emptied role gets trash contents; for none and holdsTrash the confirmation
        // carries the role alone.
        if (*role == TrashRole::emptied) {
            plan.confirmation->trash = TrashContents{};
            // Four default items stand for the listing, since only their number is checked. It
            // differs on purpose from the single operation such a plan has.
            plan.confirmation->trash->items.resize(4);
        }
    }
    return plan;
}

// What a run does and which methods it takes, read from the plan alone: the sheets' one question.
TEST(PreparedCleanupPlanRunEffect, EachKindSaysWhatItsRunDoesAndWhichMethodsItTakes) {
    const auto files = CleanupVerificationKind::exactFile;
    const auto folder = CleanupVerificationKind::reclaimableDirectory;
    struct Case {
        const char* name;
        PreparedCleanupPlan plan;
        Kind effect;
        // Must follow the order in which the loop below asks, because vectors compare element by
        // element.
        std::vector<Method> taken; // of trash, link, permanent
    };
    const std::vector<Case> cases{
        {"copies of a file",
         planOf(files, "/k/a", {"/c/a"}),
         Kind::copiesLeave,
         {Method::moveToTrash, Method::replaceWithSymbolicLink, Method::deletePermanently}},
        {"a reclaimable folder: no link to itself",
         planOf(folder, "/cache", {"/cache"}, TrashRole::none),
         Kind::folderLeaves,
         {Method::moveToTrash, Method::deletePermanently}},
        {"a trash: only its emptying",
         planOf(folder, "/t", {"/t"}, TrashRole::emptied),
         Kind::trashEmptied,
         {Method::deletePermanently}},
        {"a folder holding a trash: none, no trash goes whole",
         planOf(folder, "/h", {"/h"}, TrashRole::holdsTrash),
         Kind::holdsTrash,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan.runEffect().kind, c.effect);
        std::vector<Method> taken;
        for (const Method method : {Method::moveToTrash, Method::replaceWithSymbolicLink, Method::deletePermanently}) {
            if (c.plan.acceptsMethod(method)) taken.push_back(method);
            // A refused method always comes with its reason, a taken one never.
            EXPECT_EQ(c.plan.methodRefusal(method).has_value(), !c.plan.acceptsMethod(method));
        }
        EXPECT_EQ(taken, c.taken);
    }
    // A folder holding a trash goes into no trash, neither moved nor behind a link.
    const PreparedCleanupPlan holder = planOf(folder, "/h", {"/h"}, TrashRole::holdsTrash);
    EXPECT_EQ(holder.runEffect().kind, Kind::holdsTrash);
    EXPECT_FALSE(holder.acceptsMethod(Method::moveToTrash));
    EXPECT_FALSE(holder.acceptsMethod(Method::replaceWithSymbolicLink));
    // An empty optional never equals a text, so a missing refusal fails here too.
    EXPECT_EQ(holder.methodRefusal(Method::deletePermanently),
              CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::targetHoldsTrash, "/h").description());
}

TEST(PreparedCleanupPlanRunEffect, ATrashSaysHowManyItemsGoAndWhetherOnlyPart) {
    PreparedCleanupPlan trash = planOf(CleanupVerificationKind::reclaimableDirectory, "/t", {"/t"}, TrashRole::emptied);
    EXPECT_EQ(trash.runEffect(), (CleanupRunEffect{.kind = Kind::trashEmptied, .trashItems = 4, .inPart = false}));
    // The four items stay as they are, so this flag alone turns inPart to true while trashItems
    // remains 4.
    trash.confirmation->trash->listedWhole = false;
    EXPECT_EQ(trash.runEffect(), (CleanupRunEffect{.kind = Kind::trashEmptied, .trashItems = 4, .inPart = true}));
}

TEST(PreparedCleanupPlanRunEffect, ARefusalIsTheExecutorsOwnText) {
    const PreparedCleanupPlan holder =
        planOf(CleanupVerificationKind::reclaimableDirectory, "/h", {"/h"}, TrashRole::holdsTrash);
    // The same folder is refused with another text here than for permanent deletion, so the reason
    // depends on the method as well as the role.
    EXPECT_EQ(
        holder.methodRefusal(Method::moveToTrash),
        CleanupPlanPreparationError(CleanupPlanPreparationError::Kind::folderWithTrashIntoTrash, "/h").description());
    const PreparedCleanupPlan folder =
        planOf(CleanupVerificationKind::reclaimableDirectory, "/cache", {"/cache"}, TrashRole::none);
    EXPECT_EQ(folder.methodRefusal(Method::replaceWithSymbolicLink),
              CleanupExecutionError::methodNotApplicable().description());
}

} // namespace
} // namespace quorvane
