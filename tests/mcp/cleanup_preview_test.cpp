#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_plan_preparer.h"
#include "engine/platform/file_path.h"
#include "engine/platform/trash.h"
#include "engine/support/cancellation.h"
#include "mcp/plan_preview.h"
#include "mcp/server_failure.h"
#include "mcp_fixture.h"
#include "support/loop_volume.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;
using namespace quorvane::mcp;
using namespace quorvane::mcp::test;

namespace {

const std::string kUnavailable = "Das Ziel ist nicht mehr verfügbar: ";
const std::string kTargetsChanged = "Die Ziele wurden seit dem Scan verändert oder sind nicht mehr byte-identisch. Vor "
                                    "der Vorbereitung dieser Aktion bitte neu scannen.";
const std::string kNotExecutable =
    "Dieser Hinweis lässt sich nicht automatisch ausführen — er zeigt nur, wo sich ein Blick lohnt.";
const std::string kContents = "the same twelve bytes in each copy";
const std::string kMissingKeeper = "Missing required argument: keeper_target_id. This action keeps one of its targets "
                                   "and removes the others: name the target to keep.";

// Whether anything opened or read a file while it was watched.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS), 0) << path;
    }
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool sawOpenOrRead() const {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
};

// A scanned folder "scope" with two equal files, "sub/copy.bin" and "keep.bin", and a folder
// "elsewhere" beside it that the scan never covered, holding a file of the same bytes.
class CleanupPreview : public ServiceTest {
protected:
    CleanupPreview() {
        tree.write("scope/keep.bin", kContents);
        tree.write("scope/sub/copy.bin", kContents);
        tree.write("elsewhere/copy.bin", kContents);
        root = *platform::realPath(tree.path("scope"));
        outside = *platform::realPath(tree.path("elsewhere/copy.bin"));
    }

    ActionTarget targetAt(std::string id, std::string path) const {
        return ActionTarget{std::move(id), std::nullopt, std::move(path), static_cast<std::int64_t>(kContents.size()),
                            1};
    }

    static NextBestAction actionOf(std::string id, std::optional<ActionVerificationKind> kind,
                                   std::vector<ActionTarget> targets) {
        NextBestAction action;
        action.id = std::move(id);
        action.verificationKind = kind;
        action.targets = std::move(targets);
        return action;
    }

    // The stored scan with one exact-file action over the keeper and `other`, and one advisory.
    void saveScan(const std::string& other) {
        ScanSnapshot snapshot = snapshotOf("scan-1", root, 1000);
        NextBestAction files;
        files.id = "duplicates-1";
        files.verificationKind = ActionVerificationKind::exactFile;
        files.targets = {targetAt("keeper", root + "/keep.bin"), targetAt("other", other)};
        NextBestAction advisory;
        advisory.id = "advisory-cold-1";
        advisory.verificationKind = ActionVerificationKind::advisory;
        advisory.targets = files.targets;
        snapshot.actions = {files, advisory};
        save(snapshot);
    }

    ToolResult preview(const std::string& actionID = "duplicates-1") {
        return service->previewCleanup(Json{{"action_id", actionID}, {"keeper_target_id", "keeper"}});
    }

    std::string root;
    std::string outside;
};

TEST_F(CleanupPreview, AValidPlanCarriesFullPathsAndTheReadOnlyWarning) {
    saveScan(root + "/sub/copy.bin");
    const OpenWatch watch(root + "/sub/copy.bin");
    const ToolResult result = preview();
    EXPECT_TRUE(watch.sawOpenOrRead()); // the checksum proof read the copy
    const Json text = textJson(result);
    EXPECT_EQ(text.at("scan_id"), "scan-1");
    EXPECT_EQ(text.at("warnings"),
              Json::array({"Read-only preview. MCP cannot execute, delete, move or create links."}));
    const Json& plan = text.at("data");
    EXPECT_EQ(plan.at("actionID"), "duplicates-1");
    EXPECT_EQ(plan.at("verificationKind"), "exact_file");
    EXPECT_EQ(plan.at("canonicalTargetID"), "keeper");
    EXPECT_EQ(plan.at("canonicalPath"), root + "/keep.bin");
    EXPECT_EQ(plan.at("verificationFingerprint").get<std::string>().substr(0, 7), "sha256:");
    ASSERT_EQ(plan.at("operations").size(), 1u);
    EXPECT_EQ(plan.at("operations")[0].at("originalPath"), root + "/sub/copy.bin");
    EXPECT_TRUE(plan.at("preparedAt").is_string());
    EXPECT_TRUE(result.structuredContent->at("data").at("preparedAt").is_number());
    // Nothing was moved.
    EXPECT_EQ(::access((root + "/sub/copy.bin").c_str(), F_OK), 0);
}

// Folder plans of both kinds come through the same preview: identical trees with their tree hash,
// a reclaimable folder as one operation named as stored.
TEST_F(CleanupPreview, FolderActionsOfBothKindsArePrepared) {
    tree.write("scope/a/x.txt", kContents);
    tree.write("scope/b/x.txt", kContents);
    tree.write("scope/cache/blob", kContents);
    ScanSnapshot snapshot = snapshotOf("scan-1", root, 1000);
    NextBestAction folders;
    folders.id = "folders-1";
    folders.verificationKind = ActionVerificationKind::exactDirectory;
    folders.targets = {targetAt("keeper", root + "/a"), targetAt("other", root + "/b")};
    NextBestAction reclaimable;
    reclaimable.id = "reclaim-1";
    reclaimable.verificationKind = ActionVerificationKind::reclaimableDirectory;
    reclaimable.targets = {targetAt("keeper", root + "/cache")};
    snapshot.actions = {folders, reclaimable};
    save(snapshot);

    const Json trees = textJson(preview("folders-1")).at("data");
    EXPECT_EQ(trees.at("verificationKind"), "exact_directory");
    EXPECT_EQ(trees.at("canonicalPath"), root + "/a");
    EXPECT_EQ(trees.at("verificationFingerprint").get<std::string>().size(), 7u + 64u);
    ASSERT_EQ(trees.at("operations").size(), 1u);
    EXPECT_EQ(trees.at("operations")[0].at("originalPath"), root + "/b");

    const Json folder = textJson(preview("reclaim-1")).at("data");
    EXPECT_EQ(folder.at("verificationKind"), "reclaimable_directory");
    EXPECT_EQ(folder.at("verificationFingerprint"), "location:" + root + "/cache");
    ASSERT_EQ(folder.at("operations").size(), 1u);
    EXPECT_EQ(folder.at("operations")[0].at("originalPath"), root + "/cache");
    EXPECT_FALSE(folder.contains("trashEmptying"));           // only an emptying names a trash's items
    EXPECT_FALSE(folder.contains("staysOnOtherFileSystems")); // nothing below it lies on another one
}

// A folder holding a mounted volume: the preview keeps the plan's keys as they are and names, beside
// them, the folder that stays on the other file system, in full; nothing is removed or entered.
TEST_F(CleanupPreview, AFolderHoldingAnotherFileSystemNamesWhatStays) {
    if (!quorvane::test::TmpfsMount::canMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
    tree.write("scope/app/node_modules/left-pad/index.js", kContents);
    const quorvane::test::TmpfsMount mount(tree.mkdir("scope/app/node_modules/cache/mnt"), "size=1m");
    tree.write("scope/app/node_modules/cache/mnt/kept.bin", kContents);
    const std::string modules = root + "/app/node_modules";
    ScanSnapshot snapshot = snapshotOf("scan-1", root, 1000);
    snapshot.actions = {
        actionOf("modules-1", ActionVerificationKind::reclaimableDirectory, {targetAt("modules", modules)})};
    save(snapshot);

    const Json plan = textJson(preview("modules-1")).at("data");
    EXPECT_EQ(plan.at("staysOnOtherFileSystems"), Json::array({modules + "/cache/mnt"}));
    EXPECT_EQ(plan.at("verificationKind"), "reclaimable_directory");
    EXPECT_EQ(plan.at("canonicalPath"), modules);
    ASSERT_EQ(plan.at("operations").size(), 1u);
    EXPECT_EQ(PreparedCleanupOperation::fromJson(plan.at("operations")[0]).originalPath, modules);
    EXPECT_EQ(::access((modules + "/cache/mnt/kept.bin").c_str(), F_OK), 0);
    EXPECT_EQ(::access((modules + "/left-pad/index.js").c_str(), F_OK), 0);
}

// Only an action that keeps one of its targets needs the keeper: a cache folder is prepared without
// one (and a keeper given is ignored), copies are refused without one by name, and an advisory is
// refused as not executable whatever is given.
TEST_F(CleanupPreview, TheKeeperIsNeededOnlyWhereTheActionKeepsATarget) {
    tree.write("scope/cache/blob", kContents);
    const std::vector<ActionTarget> copies = {targetAt("keeper", root + "/keep.bin"),
                                              targetAt("other", root + "/sub/copy.bin")};
    ScanSnapshot snapshot = snapshotOf("scan-1", root, 1000);
    snapshot.actions = {
        actionOf("duplicates-1", ActionVerificationKind::exactFile, copies),
        actionOf("folders-1", ActionVerificationKind::exactDirectory, copies),
        actionOf("unknown-kind-1", std::nullopt, copies),
        actionOf("cache-1", ActionVerificationKind::reclaimableDirectory, {targetAt("cache", root + "/cache")}),
        actionOf("advisory-1", ActionVerificationKind::advisory, copies),
    };
    save(snapshot);

    for (const Json& keeper : {Json(nullptr), Json(7), Json("keeper")}) {
        SCOPED_TRACE(keeper.dump());
        Json arguments{{"action_id", "cache-1"}};
        if (!keeper.is_null()) {
            arguments["keeper_target_id"] = keeper;
        }
        const Json plan = textJson(service->previewCleanup(arguments)).at("data");
        EXPECT_EQ(plan.at("canonicalTargetID"), "cache");
        ASSERT_EQ(plan.at("operations").size(), 1u);
        EXPECT_EQ(plan.at("operations")[0].at("originalPath"), root + "/cache");
    }
    for (const char* actionID : {"duplicates-1", "folders-1", "unknown-kind-1"}) {
        SCOPED_TRACE(actionID);
        try {
            service->previewCleanup(Json{{"action_id", actionID}});
            ADD_FAILURE() << "prepared without a keeper";
        } catch (const ServerFailure& failure) {
            EXPECT_EQ(failure.kind(), ServerFailure::Kind::missingArgument);
            EXPECT_EQ(failure.argumentName(), "keeper_target_id");
            EXPECT_EQ(failure.description(), kMissingKeeper);
        }
    }
    EXPECT_EQ(failureText([&] { service->previewCleanup(Json{{"action_id", "advisory-1"}}); }), kNotExecutable);
}

// The preview of a trash's emptying keeps the plan as the preparation made it: "operations" holds
// the plan's operations with every key, so the plan reader takes the preview back whole. What a run
// removes is named beside it: the items of files/ the re-check confirmed, each by its path and its
// type in the journal's words (a folder without a size, as its contents are not walked), counted in
// full and named up to the bound; the trash and its items stay.
TEST_F(CleanupPreview, ATrashsEmptyingKeepsThePlansOperationsAndNamesItsItemsBeside) {
    const std::string trashName = ".Trash-" + std::to_string(::geteuid());
    tree.write("scope/" + trashName + "/files/report.txt", "twelve bytes");
    tree.write("scope/" + trashName + "/files/old folder/inner.txt", "inside");
    tree.symlink("scope/" + trashName + "/files/shortcut", "report.txt");
    tree.mkdir("scope/" + trashName + "/info");
    tree.write("scope/" + trashName + "/info/report.txt.trashinfo", "[Trash Info]\n");
    const std::string trash = root + "/" + trashName;
    // The scope declared a mount's top: its .Trash-<uid> is this user's trash in use.
    const platform::ScopedTrashMountPoints mounts({"/", root});
    ScanSnapshot snapshot = snapshotOf("scan-1", root, 1000);
    snapshot.actions = {actionOf("trash-1", ActionVerificationKind::reclaimableDirectory,
                                 {ActionTarget{"trash", std::nullopt, trash, 4096, 3}})};
    save(snapshot);

    const auto previewed = [&] { return textJson(service->previewCleanup(Json{{"action_id", "trash-1"}})).at("data"); };
    const Json plan = previewed();
    const NativeScanCancellation cancellation;
    const PreparedCleanupPlan prepared = CleanupPlanPreparer::prepare(snapshot.actions[0], "", true, cancellation);
    ASSERT_TRUE(prepared.emptiesTrash());
    EXPECT_EQ(PreparedCleanupPlan::fromJson(plan).operations, prepared.operations);
    ASSERT_EQ(plan.at("operations").size(), 1u);
    EXPECT_EQ(plan.at("operations")[0], prepared.operations[0].toJson());
    EXPECT_EQ(plan.at("operations")[0].at("originalPath"), trash);

    const Json& emptying = plan.at("trashEmptying");
    EXPECT_EQ(keysOf(emptying), (std::vector<std::string>{"itemCount", "items", "listedWhole", "trashFolder"}));
    EXPECT_EQ(emptying.at("trashFolder"), trash);
    EXPECT_EQ(emptying.at("itemCount"), 3);
    EXPECT_EQ(emptying.at("listedWhole"), true);
    Json byPath = Json::object();
    for (const Json& item : emptying.at("items")) {
        byPath[item.at("originalPath").get<std::string>()] = item;
    }
    EXPECT_EQ(
        byPath,
        (Json{{trash + "/files/report.txt",
               {{"originalPath", trash + "/files/report.txt"}, {"itemType", "file"}, {"logicalBytes", 12}}},
              {trash + "/files/old folder", {{"originalPath", trash + "/files/old folder"}, {"itemType", "folder"}}},
              {trash + "/files/shortcut",
               {{"originalPath", trash + "/files/shortcut"}, {"itemType", "link"}, {"logicalBytes", 10}}}}));

    // A trash holding more than the preview names: the first ones named, all of them counted, and
    // still the plan's one operation.
    for (std::size_t i = 0; i < kPreviewedTrashItems; ++i) {
        tree.write("scope/" + trashName + "/files/item-" + std::to_string(i), "x");
    }
    const Json large = previewed();
    // Its one operation counts the files the emptying takes from files/, now 100 more.
    ASSERT_EQ(large.at("operations").size(), 1u);
    Json grown = plan.at("operations")[0];
    grown["affectedItems"] = kPreviewedTrashItems + 3;
    EXPECT_EQ(large.at("operations")[0], grown);
    EXPECT_EQ(large.at("trashEmptying").at("items").size(), kPreviewedTrashItems);
    EXPECT_EQ(large.at("trashEmptying").at("itemCount"), kPreviewedTrashItems + 3);
    EXPECT_EQ(large.at("trashEmptying").at("listedWhole"), true);
    {
        // A listing that stops at its bound says so; what lies beyond stays for a later emptying.
        const CleanupPlanPreparer::ScopedTrashListingBound bound(2);
        const Json partial = previewed().at("trashEmptying");
        EXPECT_EQ(partial.at("itemCount"), 2);
        EXPECT_EQ(partial.at("items").size(), 2u);
        EXPECT_EQ(partial.at("listedWhole"), false);
    }

    // An emptying is a permanent deletion alone: the other methods are named with their refusal.
    EXPECT_EQ(plan.at("methodRefusals").size(), 2u) << plan.at("methodRefusals").dump();
    EXPECT_TRUE(plan.at("methodRefusals").contains("move_to_trash"));
    EXPECT_TRUE(plan.at("methodRefusals").contains("replace_with_symbolic_link"));

    // Nothing was removed.
    EXPECT_EQ(::access((trash + "/files/report.txt").c_str(), F_OK), 0);
    EXPECT_EQ(::access((trash + "/files/old folder/inner.txt").c_str(), F_OK), 0);
    EXPECT_EQ(::access((trash + "/info/report.txt.trashinfo").c_str(), F_OK), 0);
}

// What a volume cannot do is said in the preview as the sheets say it: a stick without links
// refuses that method, a read-only volume every action.
TEST_F(CleanupPreview, WhatAVolumeCannotDoIsSaidBeforehand) {
    const auto fill = [](const std::string& folder) {
        for (const char* name : {"/a.jpg", "/b.jpg"}) std::ofstream(folder + name) << kContents;
    };
    std::string whyNot;
    const auto stick = quorvane::test::LoopVolume::make(quorvane::test::LoopVolume::Kind::exfat, tree.root(),
                                                        root + "/stick", whyNot, {.sizeBytes = 0, .populate = fill});
    if (!stick) {
        GTEST_SKIP() << whyNot;
    }
    const auto disc = quorvane::test::LoopVolume::make(quorvane::test::LoopVolume::Kind::squashfs, tree.root(),
                                                       root + "/disc", whyNot, {.sizeBytes = 0, .populate = fill});
    if (!disc) {
        GTEST_SKIP() << whyNot;
    }
    ScanSnapshot snapshot = snapshotOf("scan-1", root, 1000);
    for (const std::string volume : {"stick", "disc"}) {
        snapshot.actions.push_back(actionOf(
            volume + "-1", ActionVerificationKind::exactFile,
            {targetAt("keeper", root + "/" + volume + "/a.jpg"), targetAt("other", root + "/" + volume + "/b.jpg")}));
    }
    save(snapshot);

    const Json plan = textJson(preview("stick-1")).at("data");
    EXPECT_EQ(
        plan.at("methodRefusals"),
        (Json{{"replace_with_symbolic_link", "Dieser Datenträger kann keine symbolischen Links speichern (exFAT)."}}));
    EXPECT_EQ(failureText([&] { preview("disc-1"); }),
              "Der Datenträger „" + root + "/disc“ ist schreibgeschützt eingehängt; es kann nichts entfernt werden.");
}

TEST_F(CleanupPreview, AnAdvisoryIsNeverExecutableAndLooksAtNoFile) {
    saveScan(root + "/sub/copy.bin");
    const OpenWatch watch(root + "/sub/copy.bin");
    EXPECT_EQ(failureText([&] { preview("advisory-cold-1"); }), kNotExecutable);
    EXPECT_FALSE(watch.sawOpenOrRead());
}

TEST_F(CleanupPreview, AFileChangedAfterTheScanFailsWithTheEnginesText) {
    saveScan(root + "/sub/copy.bin");
    std::string changed = kContents;
    changed[0] = 'T'; // same size: only the checksum proof can tell
    tree.write("scope/sub/copy.bin", changed);
    EXPECT_EQ(failureText([&] { preview(); }), kTargetsChanged);
}

// The scan first, then "action_id", then the keeper, then the action: an action the scan does not
// hold, asked for without a keeper, is answered with the missing keeper, as it might have needed one.
// Only an action found to keep nothing goes without it (TheKeeperIsNeededOnlyWhereTheActionKeepsATarget).
TEST_F(CleanupPreview, ArgumentsAreCheckedInOrder) {
    const std::string unknownScan =
        "No approved stored scan matches this request. Open the scope in the app and scan it first.";
    EXPECT_EQ(failureText([&] { service->previewCleanup(Json::object()); }), unknownScan); // empty history
    saveScan(root + "/sub/copy.bin");
    const std::string missingAction = "Missing required argument: action_id";
    const std::string missingKeeper = "Missing required argument: keeper_target_id";
    const std::string unknownAction = "The requested action does not exist in this scan.";
    struct Case {
        Json arguments;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {Json::object(), missingAction},
        {Json{{"keeper_target_id", "keeper"}}, missingAction},
        {Json{{"action_id", 3}, {"keeper_target_id", "keeper"}}, missingAction},
        {Json{{"action_id", "no-such-action"}}, missingKeeper},
        {Json{{"action_id", "no-such-action"}, {"keeper_target_id", 1}}, missingKeeper},
        {Json{{"action_id", "duplicates-1"}, {"keeper_target_id", 1}}, kMissingKeeper},
        {Json{{"action_id", "no-such-action"}, {"keeper_target_id", "keeper"}}, unknownAction},
        {Json{{"scan_id", "gone"}, {"action_id", "duplicates-1"}, {"keeper_target_id", "keeper"}}, unknownScan},
        {Json{{"scan_id", "gone"}}, unknownScan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(failureText([&] { service->previewCleanup(c.arguments); }), c.failure);
    }
}

// A stored row can say anything: a target that resolves outside the scanned folder, or whose
// name may stand for another file, is refused before the preparation looks at it.
TEST_F(CleanupPreview, StoredTargetsOutsideTheScannedFolderAreRefusedUnopened) {
    const std::string replacementName = root + "/sub/copy\xEF\xBF\xBD.bin";
    tree.write("scope/sub/copy\xEF\xBF\xBD.bin", kContents);
    struct Case {
        std::string hint;
        std::string watched;
    };
    const std::vector<Case> cases = {
        {outside, outside},
        {root + "/../elsewhere/copy.bin", outside},
        {root + "/sub/../../elsewhere/copy.bin", outside},
        {root + "-twin/copy.bin", outside}, // a sibling sharing the root's name as a prefix
        {replacementName, replacementName},
    };
    tree.write("scope-twin/copy.bin", kContents);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        service->store().deleteAll();
        saveScan(c.hint);
        const OpenWatch watch(c.watched);
        const OpenWatch twinWatch(tree.path("scope-twin/copy.bin"));
        EXPECT_EQ(failureText([&] { preview(); }), kUnavailable + c.hint);
        EXPECT_FALSE(watch.sawOpenOrRead());
        EXPECT_FALSE(twinWatch.sawOpenOrRead());
    }
}

// The scan saw plain folders and files; links put in their place afterwards lead outside.
TEST_F(CleanupPreview, LinksSwappedInAfterTheScanAreRefusedUnopened) {
    const std::string hint = root + "/sub/copy.bin";
    saveScan(hint);
    const OpenWatch watch(outside);

    ASSERT_EQ(std::rename((root + "/sub").c_str(), tree.path("old-sub").c_str()), 0);
    tree.symlink("scope/sub", tree.path("elsewhere")); // a folder on the way
    EXPECT_EQ(failureText([&] { preview(); }), kUnavailable + hint);
    EXPECT_FALSE(watch.sawOpenOrRead());

    ASSERT_EQ(::unlink((root + "/sub").c_str()), 0);
    tree.mkdir("scope/sub");
    tree.symlink("scope/sub/copy.bin", outside); // the file itself
    EXPECT_EQ(failureText([&] { preview(); }), kUnavailable + hint);
    EXPECT_FALSE(watch.sawOpenOrRead());
}

// A link inside the scanned folder that stays inside is for the preparation to judge.
TEST_F(CleanupPreview, ALinkThatStaysInsideIsLeftToThePreparation) {
    const std::string hint = root + "/sub/copy.bin";
    saveScan(hint);
    ASSERT_EQ(::unlink(hint.c_str()), 0);
    tree.write("scope/other.bin", kContents);
    tree.symlink("scope/sub/copy.bin", root + "/other.bin");
    EXPECT_EQ(failureText([&] { preview(); }), kTargetsChanged);
}

TEST_F(CleanupPreview, AScannedRootThatIsGoneOrUnsureRefusesEveryTarget) {
    const std::string hint = root + "/sub/copy.bin";
    saveScan(hint);
    ASSERT_EQ(std::rename(root.c_str(), tree.path("moved").c_str()), 0);
    EXPECT_EQ(failureText([&] { preview(); }), kUnavailable + root + "/keep.bin");

    // A root whose stored name holds U+FFFD may be another folder than the one scanned, even when
    // a folder of that very name exists and holds the targets.
    ASSERT_EQ(std::rename(tree.path("moved").c_str(), tree.path("scope\xEF\xBF\xBD").c_str()), 0);
    root = *platform::realPath(tree.path("scope\xEF\xBF\xBD"));
    service->store().deleteAll();
    saveScan(root + "/sub/copy.bin");
    const OpenWatch watch(root + "/sub/copy.bin");
    EXPECT_EQ(failureText([&] { preview(); }), kUnavailable + root + "/keep.bin");
    EXPECT_FALSE(watch.sawOpenOrRead());
}

} // namespace
