/*
 * Checks the folder comparison's logic without showing a widget: the texts, chips and states
 * derived from a result, root shortening, size labels, sheet geometry, the list model and the
 * session's shared result. The content functions are called directly with a result, and their
 * return values are compared with literal German text. The list model filters one shared result,
 * so its row numbers depend on the current filter while ids do not. The model and session cases
 * compare pointers as well as values, because a result is meant to be shared between them and not
 * copied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/comparison/folder_diff_entry_model.h"
#include "app/features/comparison/folder_diff_sheet_content.h"
#include "app/state/comparison_session.h"
#include "checked_model.h"
#include "engine/text/byte_format.h"

namespace quorvane::app {
namespace {

// The second member groups thousands, so 1234 entries are shown as "1.234".
const NumberLocale kFolderDiffGerman{",", "."};
using Status = FolderDiffEntry::Status;

FolderDiffEntry entryOf(Status status, const std::string& path, std::optional<std::int64_t> left = 10,
                        std::optional<std::int64_t> right = 10) {
    // The size of the side that a one-sided status rules out is dropped, whatever the caller
    // passed. An only-left "e.txt" therefore gets 10 bytes left, none right and the id
    // "diff-onlyLeft-e.txt", the form the lookups below spell out.
    FolderDiffEntry entry;
    entry.id = "diff-" + std::string(toWire(status)) + "-" + path;
    entry.relativePath = path;
    entry.status = status;
    entry.leftBytes = status == Status::onlyRight ? std::nullopt : left;
    entry.rightBytes = status == Status::onlyLeft ? std::nullopt : right;
    return entry;
}

// 3 modified and 2 only-left, interleaved in stored order.
FolderDiffResult fixtureResult() {
    FolderDiffResult result;
    result.leftRoot = "/home/al/Alt";
    result.rightRoot = "/srv/Neu";
    // The interleaving makes filtered rows differ from stored indexes: "b/d.txt" is stored at 2
    // but becomes row 1 among the modified entries.
    result.entries = {entryOf(Status::modified, "a.txt"), entryOf(Status::onlyLeft, "b/c.txt"),
                      entryOf(Status::modified, "b/d.txt"), entryOf(Status::onlyLeft, "e.txt"),
                      entryOf(Status::modified, "f/g/h.txt")};
    return result;
}

// Marks the selected chip with " *", so one comparison covers text, order and selection.
std::vector<std::string> labelsOf(const FolderDiffSheetContent& content) {
    std::vector<std::string> out;
    for (const FolderDiffChip& chip : content.chips) out.push_back(chip.label + (chip.selected ? " *" : ""));
    return out;
}

TEST(FolderDiffSheetContent, ChipsListAllThenTheStatusesWithEntriesInFixedOrder) {
    const FolderDiffResult result = fixtureResult();
    // After the result come the running flag, the progress label, the status filter, the home
    // folder and the number locale.
    const auto content =
        folderDiffSheetContent(&result, false, std::nullopt, std::nullopt, "/home/al", kFolderDiffGerman);
    EXPECT_EQ(content.state, FolderDiffContentState::result);
    EXPECT_EQ(labelsOf(content), (std::vector<std::string>{"Alle 5 *", "Abweichend 3", "Nur links 2"}));
    // Only the left root lies under the home folder, so only it is shortened to "~".
    EXPECT_EQ(content.subtitle, "~/Alt  \u2194  /srv/Neu");
    EXPECT_FALSE(content.unreadableNote);
    EXPECT_TRUE(content.showsChooseOther);
    EXPECT_FALSE(content.truncatedNotice);

    const auto filtered =
        folderDiffSheetContent(&result, false, std::nullopt, Status::onlyLeft, "/home/al", kFolderDiffGerman);
    EXPECT_EQ(labelsOf(filtered), (std::vector<std::string>{"Alle 5", "Abweichend 3", "Nur links 2 *"}));
    // A filter whose status has no entries marks no chip.
    const auto vanished =
        folderDiffSheetContent(&result, false, std::nullopt, Status::onlyRight, "/home/al", kFolderDiffGerman);
    EXPECT_EQ(labelsOf(vanished), (std::vector<std::string>{"Alle 5", "Abweichend 3", "Nur links 2"}));

    // Both notices come from fields of the result, so they appear even without entries. The chip
    // for all entries stays at 0, while a status chip needs at least one entry.
    FolderDiffResult empty;
    empty.wasTruncated = true;
    empty.unreadableFolderCount = 2;
    const auto none = folderDiffSheetContent(&empty, false, std::nullopt, std::nullopt, "/home/al", kFolderDiffGerman);
    EXPECT_EQ(labelsOf(none), (std::vector<std::string>{"Alle 0 *"}));
    EXPECT_EQ(none.truncatedNotice, "Sehr viele Unterschiede — die Liste wurde gekürzt.");
    EXPECT_EQ(none.unreadableNote, "2 Ordner nicht lesbar");

    FolderDiffResult many;
    // More than 999 entries are needed to bring the grouping separator into the counts.
    for (int i = 0; i < 1234; ++i) many.entries.push_back(entryOf(Status::identical, std::to_string(i)));
    EXPECT_EQ(labelsOf(folderDiffSheetContent(&many, false, std::nullopt, std::nullopt, "/", kFolderDiffGerman)),
              (std::vector<std::string>{"Alle 1.234 *", "Identisch 1.234"}));
}

TEST(FolderDiffSheetContent, RunningAndEmptyStates) {
    // With a null result the running flag alone decides between the running and the empty state.
    const auto running =
        folderDiffSheetContent(nullptr, true, std::nullopt, std::nullopt, "/home/al", kFolderDiffGerman);
    EXPECT_EQ(running.state, FolderDiffContentState::running);
    EXPECT_EQ(running.runningLabel, "Vergleich läuft …");
    EXPECT_FALSE(running.showsChooseOther);
    EXPECT_TRUE(running.chips.empty());
    // A progress label replaces the default running text.
    const auto staged = folderDiffSheetContent(nullptr, true, std::string("Rechter Ordner wird gelesen"), std::nullopt,
                                               "/home/al", kFolderDiffGerman);
    EXPECT_EQ(staged.runningLabel, "Rechter Ordner wird gelesen");
    const auto empty =
        folderDiffSheetContent(nullptr, false, std::nullopt, std::nullopt, "/home/al", kFolderDiffGerman);
    EXPECT_EQ(empty.state, FolderDiffContentState::empty);
    EXPECT_EQ(empty.subtitle, "Vergleicht zwei Ordnerbäume anhand des relativen Pfads");
    EXPECT_FALSE(empty.showsChooseOther);
    EXPECT_EQ(empty.chooseLabel, "Ordner auswählen");
}

TEST(FolderDiffSheetContent, RootsAreShortenedOnlyAtWholeComponentsOfTheHomeFolder) {
    struct Case {
        const char* root;
        const char* home;
        const char* shown;
    };
    // "/u/al" is a string prefix of "/u/alice/x" but not a whole component, so that root stays as
    // it is. A trailing slash on the home folder makes no difference. A home of "/" or "" shortens
    // nothing; otherwise "/x" would turn into "~/x".
    for (const Case& c : {Case{"/u/al/x", "/u/al", "~/x"}, Case{"/u/al", "/u/al", "~"},
                          Case{"/u/alice/x", "/u/al", "/u/alice/x"}, Case{"/u/al/x", "/u/al/", "~/x"},
                          Case{"/srv/x", "/u/al", "/srv/x"}, Case{"/x", "/", "/x"}, Case{"/x", "", "/x"}}) {
        EXPECT_EQ(folderDiffShortenedRoot(c.root, c.home), c.shown) << c.root << " " << c.home;
    }
}

TEST(FolderDiffSheetContent, SizeLabels) {
    struct Case {
        Status status;
        std::optional<std::int64_t> left, right;
        std::string shown;
    };
    // A modified entry shows right minus left, so 10,000,000 against 12,000,000 gives a plus sign
    // and 2,000,000 bytes. Equal sizes would give a meaningless zero, so they show the unequal
    // sign instead. The other statuses show the size of a side that exists. Negative differences
    // use U+2212, not a hyphen.
    for (const Case& c : {
             Case{Status::modified, 10'000'000, 12'000'000, "+" + formatBytes(2'000'000, kFolderDiffGerman)},
             Case{Status::modified, 12'000'000, 10'000'000, "\u2212" + formatBytes(2'000'000, kFolderDiffGerman)},
             Case{Status::modified, 5, 5, "\u2260"},
             Case{Status::onlyRight, std::nullopt, 3'000, formatBytes(3'000, kFolderDiffGerman)},
             Case{Status::onlyLeft, 4'000, std::nullopt, formatBytes(4'000, kFolderDiffGerman)},
             Case{Status::identical, 7'000, 7'000, formatBytes(7'000, kFolderDiffGerman)},
         }) {
        EXPECT_EQ(folderDiffSizeLabel(entryOf(c.status, "x", c.left, c.right), kFolderDiffGerman), c.shown);
    }
}

TEST(FolderDiffSheetContent, TheSheetOpensAtItsIdealSizeWhereTheScreenHasRoom) {
    struct Case {
        QSize room;
        QSize opening;
        QSize minimum;
        // The default is an invalid QSize, which leaves the screen as the only limit.
        QSize window = {};
    };
    // Width and height are limited separately. A room of 1280 x 560 keeps the full opening width
    // of 1120, but its height cuts both the opening and the minimum to 560.
    const std::vector<Case> cases = {
        {QSize(1500, 1000), QSize(1120, 720), QSize(940, 600)},
        {QSize(2560, 1400), QSize(1120, 720), QSize(940, 600)},
        {QSize(1120, 720), QSize(1120, 720), QSize(940, 600)},
        // Short of room: the screen, and a least size that still fits on it.
        {QSize(1024, 700), QSize(1024, 700), QSize(940, 600)},
        {QSize(800, 600), QSize(800, 600), QSize(800, 600)},
        {QSize(1280, 560), QSize(1120, 560), QSize(940, 560)},
        // No screen known: the designed sizes.
        {QSize(), QSize(1120, 720), QSize(940, 600)},
        // Over a window smaller than the sheet: the window less the margin, down to the least size.
        {QSize(1600, 1000), QSize(976, 626), QSize(940, 600), QSize(1000, 650)},
        {QSize(1600, 1000), QSize(940, 600), QSize(940, 600), QSize(900, 560)},
        {QSize(1600, 1000), QSize(1120, 720), QSize(940, 600), QSize(1400, 900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room.width() << "x" << c.room.height() << " over " << c.window.width()
                                        << "x" << c.window.height());
        // A window takes off 24 in each direction: 1000 x 650 gives 976 x 626. For 900 x 560 the
        // remainder of 876 x 536 is raised to 940 x 600, and for 1400 x 900 it is capped at 1120 x
        // 720.
        const FolderDiffSheetFrame frame = folderDiffSheetFrame(c.room, c.window);
        EXPECT_EQ(frame.opening, c.opening);
        EXPECT_EQ(frame.minimum, c.minimum);
    }
}

TEST(FolderDiffEntryModel, FiltersInStoredOrderAndFindsRowsByID) {
    auto result = std::make_shared<const FolderDiffResult>(fixtureResult());
    FolderDiffEntryModel model;
    // Declared after the model, so it is destroyed before the model it points to.
    const test::CheckedModel checked(&model);
    model.setResult(result);
    ASSERT_EQ(model.rowCount(), 5);
    model.setStatusFilter(Status::modified);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.entry(0).relativePath, "a.txt");
    EXPECT_EQ(model.entry(1).relativePath, "b/d.txt");
    EXPECT_EQ(model.entry(2).relativePath, "f/g/h.txt");
    EXPECT_EQ(model.rowOf(std::string("diff-modified-b/d.txt")), 1);
    // An entry hidden by the filter has no row, although it is still in the result.
    EXPECT_EQ(model.rowOf(std::string("diff-onlyLeft-e.txt")), std::nullopt);
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("f/g/h.txt"));
    model.setStatusFilter(std::nullopt);
    EXPECT_EQ(model.rowOf(std::string("diff-onlyLeft-e.txt")), 3);
    // The model holds the result it was given: no copy.
    EXPECT_EQ(model.result().get(), result.get());
    model.setStatusFilter(Status::onlyRight);
    EXPECT_EQ(model.rowCount(), 0);
    // A null result must be accepted while a filter is still set.
    model.setResult(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FolderDiffEntryModel, TheSessionSharesOneCopyPerAssignedResult) {
    ComparisonSession session;
    EXPECT_EQ(session.sharedFolderDiff(), nullptr);
    // Only the step from this value matters, so the starting revision is not assumed.
    const auto before = session.folderDiffRevision();
    session.setFolderDiff(fixtureResult());
    EXPECT_EQ(session.folderDiffRevision(), before + 1);
    const auto shared = session.sharedFolderDiff();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(session.sharedFolderDiff().get(), shared.get());
    // Other session changes leave the revision alone, so it can be used to detect a new result.
    session.setIsDiffing(true);
    EXPECT_EQ(session.folderDiffRevision(), before + 1);
    session.setFolderDiff(fixtureResult());
    // Equal content still gives a new object. The first one is kept alive by the local pointer, so
    // its address cannot be reused and the comparison is reliable.
    EXPECT_NE(session.sharedFolderDiff().get(), shared.get());
    session.setFolderDiff(std::nullopt);
    EXPECT_EQ(session.sharedFolderDiff(), nullptr);
}

TEST(FolderDiffSheetContent, TheDetailFindsTheEntryInTheWholeResult) {
    const FolderDiffResult result = fixtureResult();
    // The returned pointer refers into the result's own entries, so it is valid only while that
    // result lives unchanged.
    EXPECT_EQ(folderDiffEntryWithID(result, std::string("diff-onlyLeft-e.txt")), &result.entries[3]);
    // The status is part of the id, so the same path under another status does not match.
    EXPECT_EQ(folderDiffEntryWithID(result, std::string("diff-onlyRight-e.txt")), nullptr);
    EXPECT_EQ(folderDiffEntryWithID(result, std::nullopt), nullptr);
    EXPECT_EQ(folderDiffFileName("f/g/h.txt"), "h.txt");
    EXPECT_EQ(folderDiffFileName("h.txt"), "h.txt");
}

} // namespace
} // namespace quorvane::app
