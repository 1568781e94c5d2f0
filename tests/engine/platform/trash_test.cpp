/*
 * Exercises moving items to the trash and back, and recognising which folders are trashes. The
 * tests work on real temporary trees, with XDG_DATA_HOME pointing into them so that the user's own
 * trash stays out of play. The moving tests follow an item into files/ and its record into info/,
 * and check that a refusal or failure leaves both as they were. The recognition tests set up mount
 * points first and then take a KnownTrashes snapshot, which they question about paths. Tests that
 * need real mounts or another owner are skipped without root.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/trash.h"
#include "engine/support/platform_error.h"
#include "support/file_checks.h"
#include "support/temp_tree.h"
#include "support/tmpfs_mount.h"

using namespace quorvane;

using quorvane::test::contentsOf;
using quorvane::test::exists;
using quorvane::test::modeOf;
using quorvane::test::namesIn;
using quorvane::test::platformErrorOf;
using quorvane::test::ScopedEnv;

namespace {

// Resolves links in a path, and gives an empty string where it cannot. With a null buffer realpath
// allocates the result, which has to be freed after it is copied.
std::string realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    std::free(real);
    return result;
}

// The value of "Key=" in a .trashinfo text.
std::string infoField(const std::string& info, const std::string& key) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        // The key counts only at the start of a line and with its "=", and the first match wins.
        // For "Path" the value begins at byte 5.
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    // A text no test expects as a value, so an absent key is told apart from an empty one.
    return "<missing>";
}

// A trash in the test's own folder: XDG_DATA_HOME points into it.
class TrashTest : public ::testing::Test {
protected:
    // The order of these members matters, as each is initialised from those above it: the tree
    // must exist before the variable can point into it, and the resolved root before the trash
    // path is built on it.
    test::TempTree tree;
    ScopedEnv dataHome{"XDG_DATA_HOME", tree.path("data")};
    // The trash reports real paths, so expectations are built on the resolved root; the temporary
    // folder itself may be reached through a link.
    std::string root = realPathOf(tree.root());
    std::string trash = root + "/data/Trash";
};

} // namespace

TEST_F(TrashTest, FileFolderAndLinkGoToTheHomeTrash) {
    tree.write("docs/a b%ü.txt", "file bytes");
    tree.write("folder/inner/file", "inner");
    tree.write("target", "target");
    tree.symlink("link", tree.path("target"));
    // Taken before the first move, as the lower bound for the deletion date checked at the end.
    const std::time_t before = std::time(nullptr);

    const std::string trashedFile = platform::moveToTrash(tree.path("docs/a b%ü.txt"));
    const std::string trashedFolder = platform::moveToTrash(tree.path("folder"));
    const std::string trashedLink = platform::moveToTrash(tree.path("link"));

    // The trash did not exist before, so the names are free and the items keep them unchanged,
    // spaces and non-ASCII bytes included.
    EXPECT_EQ(trashedFile, trash + "/files/a b%ü.txt");
    EXPECT_EQ(trashedFolder, trash + "/files/folder");
    EXPECT_EQ(trashedLink, trash + "/files/link");
    EXPECT_EQ(contentsOf(trashedFile), "file bytes");
    EXPECT_EQ(contentsOf(trashedFolder + "/inner/file"), "inner");
    EXPECT_EQ(contentsOf(tree.path("target")), "target") << "the link moved, not what it points at";
    EXPECT_FALSE(exists(tree.path("docs/a b%ü.txt")));
    EXPECT_FALSE(exists(tree.path("folder")));
    EXPECT_FALSE(exists(tree.path("link")));
    // The folders were created by the first move, and they must be open to their owner alone.
    EXPECT_EQ(modeOf(trash), 0700u);
    EXPECT_EQ(modeOf(trash + "/files"), 0700u);
    EXPECT_EQ(modeOf(trash + "/info"), 0700u);

    const std::string info = contentsOf(trash + "/info/a b%ü.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    // The record's path is percent-encoded byte by byte: a space becomes %20, the percent sign %25
    // and the two bytes of ü %C3%BC, while the slashes stay. The file names in files/ and info/
    // are not encoded.
    EXPECT_EQ(infoField(info, "Path"), root + "/docs/a%20b%25%C3%BC.txt");
    EXPECT_EQ(infoField(contentsOf(trash + "/info/folder.trashinfo"), "Path"), root + "/folder");
    std::tm date{};
    const std::string dateText = infoField(info, "DeletionDate");
    // Nineteen characters are exactly YYYY-MM-DDTHH:MM:SS, with no zone after it.
    ASSERT_EQ(dateText.size(), 19u) << dateText;
    const char* end = ::strptime(dateText.c_str(), "%Y-%m-%dT%H:%M:%S", &date);
    ASSERT_TRUE(end != nullptr && *end == '\0') << dateText;
    // Lets mktime work out whether daylight saving applies; the 0 left by the initialisation would
    // claim that it does not and could put the result an hour off.
    date.tm_isdst = -1;
    const std::time_t written = std::mktime(&date); // local time
    // Both bounds allow a second of slack, because the record holds whole seconds.
    EXPECT_GE(written, before - 1);
    EXPECT_LE(written, std::time(nullptr) + 1);
}

TEST_F(TrashTest, SameNameTwiceGetsTwoNames) {
    tree.write("one/report", "first");
    tree.write("two/report", "second");
    tree.write("three/report", "third");
    const std::string first = platform::moveToTrash(tree.path("one/report"));
    const std::string second = platform::moveToTrash(tree.path("two/report"));
    // An item left in files/ without its info file still blocks its name.
    ASSERT_EQ(::unlink((trash + "/info/report.trashinfo").c_str()), 0);
    const std::string third = platform::moveToTrash(tree.path("three/report"));

    EXPECT_EQ(first, trash + "/files/report");
    EXPECT_EQ(second, trash + "/files/report.2");
    // "report" is still held by the first item and "report.2" by the second, so the third attempt
    // is the first to find a free name.
    EXPECT_EQ(third, trash + "/files/report.3");
    EXPECT_EQ(contentsOf(first), "first");
    EXPECT_EQ(contentsOf(second), "second");
    EXPECT_EQ(contentsOf(third), "third");
    EXPECT_EQ(infoField(contentsOf(trash + "/info/report.2.trashinfo"), "Path"), root + "/two/report");
    EXPECT_EQ(infoField(contentsOf(trash + "/info/report.3.trashinfo"), "Path"), root + "/three/report");
}

TEST_F(TrashTest, LongNameIsShortenedToFitItsInfoFile) {
    // A file name may have 255 bytes and ".trashinfo" takes 10, which leaves 245. The 250-byte
    // name is fine in its own folder, but its info file would need 260.
    const std::string name(250, 'n');
    tree.write(name, "long");
    const std::string trashed = platform::moveToTrash(tree.path(name));
    EXPECT_EQ(trashed, trash + "/files/" + std::string(245, 'n'));
    // Only the name in the trash is cut; the record keeps the full original name, without which
    // the item could not be put back under it.
    EXPECT_EQ(infoField(contentsOf(trash + "/info/" + std::string(245, 'n') + ".trashinfo"), "Path"),
              root + "/" + name);
}

TEST_F(TrashTest, FailedRenameLeavesTheItemAndNoInfoFile) {
    for (const int error : {EXDEV, EACCES}) {
        SCOPED_TRACE(error);
        tree.write("item", "stays");
        platform::FileOperationSeams seams;
        // Fails the way rename does, with -1 and errno set, so the error handling runs without a
        // second file system or closed permissions.
        seams.trashRename = [error](const char*, const char*) {
            errno = error;
            return -1;
        };
        std::string message;
        EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(tree.path("item"), seams); }, &message), error);
        EXPECT_EQ(message.rfind("trash '" + tree.path("item") + "': ", 0), 0u) << message;
        EXPECT_EQ(contentsOf(tree.path("item")), "stays");
        // A record without its item would list something that is not in the trash and would hold
        // the name, so nothing may remain in info/ either.
        EXPECT_TRUE(namesIn(trash + "/info").empty());
        EXPECT_TRUE(namesIn(trash + "/files").empty());
    }
}

TEST_F(TrashTest, TheTrashItsHoldersAndItsItemsAreRefused) {
    tree.mkdir("data");
    // Refused before anything is created: the trash does not exist yet.
    for (const std::string& item : {tree.path("data"), tree.root()}) {
        SCOPED_TRACE(item);
        std::string message;
        EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(item); }, &message), EINVAL);
        EXPECT_NE(message.find("holds the trash"), std::string::npos) << message;
        EXPECT_FALSE(exists(trash));
    }

    tree.write("old", "old");
    const std::string trashed = platform::moveToTrash(tree.path("old"));
    tree.symlink("trash-link", trash);
    // From the trash folder down to a single record, and once through a link: the last path is
    // spelt outside the trash but leads to an item in it.
    for (const std::string& item :
         {trash, trash + "/files", trashed, trash + "/info/old.trashinfo", tree.path("trash-link") + "/files/old"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(item); }), EINVAL);
    }
    EXPECT_EQ(contentsOf(trashed), "old");
    // Exactly the one item and its record, so none of the refused moves left anything behind.
    EXPECT_EQ(namesIn(trash + "/files"), std::vector<std::string>{"old"});
    EXPECT_EQ(namesIn(trash + "/info"), std::vector<std::string>{"old.trashinfo"});
    // The link itself is no part of the trash.
    EXPECT_EQ(platform::moveToTrash(tree.path("trash-link")), trash + "/files/trash-link");
}

TEST_F(TrashTest, MissingItemFails) {
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(tree.path("missing")); }), ENOENT);
    // A missing parent gives the same error as a missing item, although here the folder holding
    // the item cannot be resolved either.
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(tree.path("no/such/parent/item")); }), ENOENT);
}

TEST_F(TrashTest, ItemsOnAnotherFileSystemUseItsTopFolderTrash) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting needs root";
    }
    tree.mkdir("mnt");
    // A separate file system inside the tree: renaming cannot cross to the home trash, so the item
    // must stay on this mount.
    test::TmpfsMount mount(tree.path("mnt"));
    const std::string top = root + "/mnt";
    const std::string uid = std::to_string(::geteuid());
    tree.write("mnt/sub/a b", "private");

    const std::string trashed = platform::moveToTrash(tree.path("mnt/sub/a b"));
    EXPECT_EQ(trashed, top + "/.Trash-" + uid + "/files/a b");
    EXPECT_EQ(contentsOf(trashed), "private");
    EXPECT_EQ(modeOf(top + "/.Trash-" + uid), 0700u);
    // Relative to the top folder.
    EXPECT_EQ(infoField(contentsOf(top + "/.Trash-" + uid + "/info/a b.trashinfo"), "Path"), "sub/a%20b");
    EXPECT_FALSE(exists(trash)) << "the home trash is on another file system";
    // The trash itself is refused here as it is in the home folder, and so is the mount's top,
    // which holds it.
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(top + "/.Trash-" + uid); }), EINVAL);
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(top); }), EINVAL);

    // A shared .Trash must be sticky and a real folder; then each user has a folder in it.
    tree.mkdir("mnt/.Trash", 0777);
    tree.write("mnt/second", "x");
    // Mode 0777 lacks the sticky bit, so the shared folder is passed over and the user's own
    // folder at the top is used again.
    EXPECT_EQ(platform::moveToTrash(tree.path("mnt/second")), top + "/.Trash-" + uid + "/files/second");
    tree.chmod("mnt/.Trash", 01777);
    tree.write("mnt/third", "x");
    // With the sticky bit set the shared folder takes precedence, even though .Trash-<uid> already
    // exists and has items in it.
    EXPECT_EQ(platform::moveToTrash(tree.path("mnt/third")), top + "/.Trash/" + uid + "/files/third");
    EXPECT_EQ(infoField(contentsOf(top + "/.Trash/" + uid + "/info/third.trashinfo"), "Path"), "third");
    // The shared folder now holds this user's trash, so it cannot be moved into it.
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(top + "/.Trash"); }), EINVAL);
}

TEST_F(TrashTest, AnotherUsersTopFolderTrashIsNotUsed) {
    if (!test::TmpfsMount::canMount()) {
        GTEST_SKIP() << "mounting needs root";
    }
    tree.mkdir("mnt");
    test::TmpfsMount mount(tree.path("mnt"));
    const std::string uid = std::to_string(::geteuid());
    tree.mkdir("mnt/.Trash-" + uid, 0700);
    // The name is this user's but the owner is not, and the item must not be handed to whoever
    // owns the folder. The move fails instead of choosing another place.
    ASSERT_EQ(::chown(tree.path("mnt/.Trash-" + uid).c_str(), 65534, 65534), 0);
    tree.write("mnt/item", "stays");
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(tree.path("mnt/item")); }), EPERM);
    EXPECT_TRUE(exists(tree.path("mnt/item")));
    EXPECT_TRUE(namesIn(tree.path("mnt/.Trash-" + uid)).empty());

    // Nor a link planted in its place.
    ASSERT_EQ(::rmdir(tree.path("mnt/.Trash-" + uid).c_str()), 0);
    tree.mkdir("mnt/elsewhere");
    tree.symlink("mnt/.Trash-" + uid, tree.path("mnt/elsewhere"));
    EXPECT_EQ(platformErrorOf([&] { platform::moveToTrash(tree.path("mnt/item")); }), EPERM);
    // The link leads to a folder that would itself be acceptable, so an empty target shows that
    // the link was not followed.
    EXPECT_TRUE(namesIn(tree.path("mnt/elsewhere")).empty());
}

TEST_F(TrashTest, MoveBackNeverReplacesAndDropsTheInfoFile) {
    tree.write("folder/item", "trashed");
    const std::string original = tree.path("folder/item");
    const std::string trashed = platform::moveToTrash(original);
    // Something new takes the original name while the item is in the trash, so moving back has a
    // conflict to meet.
    tree.write("folder/item", "newcomer");

    std::string message;
    EXPECT_EQ(platformErrorOf([&] { platform::moveBackFromTrash(trashed, original); }, &message), EEXIST);
    EXPECT_EQ(message.rfind("move back '" + original + "': ", 0), 0u) << message;
    EXPECT_EQ(contentsOf(original), "newcomer");
    EXPECT_EQ(contentsOf(trashed), "trashed");
    // After the failed move back the item is still in the trash, and so its record has to stay
    // with it.
    EXPECT_TRUE(exists(trash + "/info/item.trashinfo"));

    ASSERT_EQ(::unlink(original.c_str()), 0);
    platform::moveBackFromTrash(trashed, original);
    EXPECT_EQ(contentsOf(original), "trashed");
    EXPECT_FALSE(exists(trashed));
    // Once the item has left, its record goes too; otherwise the name would stay taken for an item
    // that is no longer there.
    EXPECT_TRUE(namesIn(trash + "/info").empty());
}

TEST_F(TrashTest, ALongNameIsCutAtACharacterBoundaryNoMoreThanThreeBytesBack) {
    struct Case {
        std::string name;
        unsigned attempt;
        std::string cut;
    };
    // One character of three bytes and one of four, to place the 245-byte limit inside a
    // character.
    const std::string euro = "\xE2\x82\xAC";
    const std::string grin = "\xF0\x9F\x98\x80";
    const std::string continuations = "\xC3" + std::string(249, '\x80'); // no boundary near the limit
    // The limit of 245 bytes includes the suffix, which starts at attempt 2. 244 letters and a
    // three-byte character pass it inside the character, so the cut goes back to 244; the
    // four-byte one after 242 letters needs all three steps back. Attempt 2 leaves 243 bytes for
    // the name, goes back one to 242 and adds ".2". Where three steps find no boundary, the cut
    // stays at the limit: 245 bytes, or 243 and ".3".
    const std::vector<Case> cases = {
        {std::string(250, 'n'), 1, std::string(245, 'n')},
        {std::string(244, 'a') + euro + "b", 1, std::string(244, 'a')},
        {std::string(242, 'a') + grin + "b", 1, std::string(242, 'a')},
        {std::string(242, 'a') + grin + "b", 2, std::string(242, 'a') + ".2"},
        {continuations, 1, continuations.substr(0, 245)},
        {continuations, 3, continuations.substr(0, 243) + ".3"},
        {"short", 2, "short.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::trashCandidateName(c.name, c.attempt), c.cut)
            << c.name.size() << " bytes, attempt " << c.attempt;
    }

    // Moved for real: the cut name is not empty, and its info file fits.
    tree.write(continuations, "not UTF-8");
    const std::string trashed = platform::moveToTrash(tree.path(continuations));
    EXPECT_EQ(trashed, trash + "/files/" + continuations.substr(0, 245));
    EXPECT_EQ(contentsOf(trashed), "not UTF-8");
    EXPECT_TRUE(exists(trash + "/info/" + continuations.substr(0, 245) + ".trashinfo"));
}

TEST_F(TrashTest, TheHomeTrashIsKnownByIdentityWhateverPathLeadsToIt) {
    // The data folder set to a link: the trash's real path is spelt like no trash.
    tree.mkdir("real/Trash/files");
    tree.symlink("linked", tree.path("real"));
    // Replaces the fixture's setting for the rest of this test. It has to be in place before the
    // snapshot below is taken, which looks for the home trash through it.
    const ScopedEnv linkedDataHome("XDG_DATA_HOME", tree.path("linked"));
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    const std::string real = root + "/real/Trash";
    struct stat facts {};
    ASSERT_EQ(::stat(real.c_str(), &facts), 0);
    // The real path does not lie under the configured data folder as spelt, so the device and
    // inode decide.
    EXPECT_TRUE(trashes.isTrashFolder(real, facts.st_dev, facts.st_ino));
    EXPECT_TRUE(trashes.isTrashFolderByPath(tree.path("linked/Trash")));
    // The answer is the trash folder as spelt in the question, not the configured path through the
    // link.
    EXPECT_EQ(trashes.enclosingTrashFolder(real + "/files/x"), real);
    EXPECT_EQ(trashes.enclosingTrashFolder(root + "/real/other"), std::nullopt);
    EXPECT_TRUE(trashes.holdsTrash(root + "/real"));
    // Holding means lying above a trash: the trash folder does not hold itself.
    EXPECT_FALSE(trashes.holdsTrash(real));
}

// Only this user's trashes in use: the home trash, and at a mount's top ".Trash-<uid>" and, inside a
// sticky ".Trash", ".Trash/<uid>", each a folder of this user. ".Trash" itself, ".Trashes", another
// uid's folders, a link, and the same names below a mount's top are none.
TEST_F(TrashTest, OnlyThisUsersTrashesAtAMountsTopAreTrashes) {
    const std::string uid = std::to_string(::geteuid());
    tree.mkdir("vol/.Trash-" + uid + "/files");
    tree.mkdir("vol/.Trash/" + uid + "/files");
    tree.mkdir("vol/.Trash/4242/files");
    tree.mkdir("vol/.Trash-4242/files");
    tree.mkdir("vol/.Trashes/501");
    tree.mkdir("vol/project/.Trash-" + uid + "/files");
    tree.mkdir("loose/.Trash/" + uid + "/files"); // not sticky
    tree.mkdir("linked/elsewhere");
    tree.symlink("linked/.Trash-" + uid, tree.path("linked/elsewhere"));
    tree.chmod("vol/.Trash", 01777);
    // Stands in for the system's mount table, and is set before the snapshot so that these plain
    // folders count as mount tops. "vol/project" is not among them, which is why the trash-like
    // folder in it is none.
    const platform::ScopedTrashMountPoints mounts({root + "/vol", root + "/loose", root + "/linked"});
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    const auto isTrash = [&](const std::string& relative) { return trashes.isTrashFolderNow(root + "/" + relative); };
    EXPECT_TRUE(isTrash("vol/.Trash-" + uid));
    EXPECT_TRUE(isTrash("vol/.Trash/" + uid));
    for (const std::string& none :
         {std::string("vol/.Trash"), std::string("vol/.Trash/4242"), std::string("vol/.Trash-4242"),
          std::string("vol/.Trashes"), "vol/project/.Trash-" + uid, "loose/.Trash/" + uid, "linked/.Trash-" + uid}) {
        EXPECT_FALSE(isTrash(none)) << none;
    }
    // Inside a shared folder the trash is the user's own subfolder, so the answer stops there and
    // not at ".Trash".
    EXPECT_EQ(trashes.enclosingTrashFolder(root + "/vol/.Trash/" + uid + "/files/x"), root + "/vol/.Trash/" + uid);
    EXPECT_EQ(trashes.enclosingTrashFolder(root + "/vol/project/.Trash-" + uid + "/files/x"), std::nullopt);
    EXPECT_TRUE(trashes.holdsTrash(root + "/vol"));
    // The only candidate under "loose" sits in a .Trash without the sticky bit, so there is no
    // trash for it to hold.
    EXPECT_FALSE(trashes.holdsTrash(root + "/loose"));
}

// Another user's trash is a folder with its owner, whoever runs: root's trash is .Trash-0, not the
// trash of the user whose folder it is.
TEST_F(TrashTest, AnotherUsersTrashIsNoTrashEvenForRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    tree.mkdir("vol/.Trash-65534/files");
    tree.mkdir("vol/.Trash-0/files");
    ASSERT_EQ(::chown(tree.path("vol/.Trash-0").c_str(), 65534, 65534), 0); // named like root's, theirs
    ASSERT_EQ(::chown(tree.path("vol/.Trash-65534").c_str(), 65534, 65534), 0);
    const platform::ScopedTrashMountPoints mounts({root + "/vol"});
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    // The first folder has the right name but the wrong owner, the second a name that belongs to
    // another uid; either one is enough to rule it out.
    EXPECT_FALSE(trashes.isTrashFolderNow(root + "/vol/.Trash-0"));
    EXPECT_FALSE(trashes.isTrashFolderNow(root + "/vol/.Trash-65534"));
}

// A trash's layout anywhere: an item of files/ whose record lies in info/ is in that trash; one
// without its record, or a record that is a folder, is not.
TEST_F(TrashTest, ATrashLayoutIsKnownByTheItemsRecord) {
    tree.write("old/Trash/files/photo.jpg", "p");
    tree.write("old/Trash/info/photo.jpg.trashinfo", "[Trash Info]\n");
    tree.write("old/Trash/files/stray.txt", "s");
    tree.write("old/Trash/files/odd", "o");
    // A folder where the record should be: the name is there, but it is not a file that could
    // describe the item.
    tree.mkdir("old/Trash/info/odd.trashinfo");
    EXPECT_EQ(platform::trashLayoutOf(root + "/old/Trash/files/photo.jpg"), root + "/old/Trash");
    EXPECT_EQ(platform::trashLayoutOf(root + "/old/Trash/files/stray.txt"), std::nullopt);
    EXPECT_EQ(platform::trashLayoutOf(root + "/old/Trash/files/odd"), std::nullopt);
    // The files/ folder is part of the layout and not an item in it, so it has no record of its
    // own.
    EXPECT_EQ(platform::trashLayoutOf(root + "/old/Trash/files"), std::nullopt);
    EXPECT_TRUE(platform::hasTrashLayout(root + "/old/Trash"));
    EXPECT_FALSE(platform::hasTrashLayout(root + "/old"));
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    const auto place = trashes.enclosingTrash(root + "/old/Trash/files/photo.jpg");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->folder, root + "/old/Trash");
    // Recognised by its layout alone: it is neither the home trash nor a trash at a mount's top,
    // so it is reported but not as one in use.
    EXPECT_FALSE(place->inUse);
    platform::TrashLayoutRecords records;
    // The same question put by folder and name, as when a listing is walked. "files" in the trash
    // folder is no trashed item, because its parent is not a files/ folder.
    EXPECT_TRUE(records.isTrashed(root + "/old/Trash/files", "photo.jpg"));
    EXPECT_FALSE(records.isTrashed(root + "/old/Trash/files", "stray.txt"));
    EXPECT_FALSE(records.isTrashed(root + "/old/Trash", "files"));
    // "info" counts as a records folder because of where it lies, inside a trash layout; "Trash"
    // in "old" does not.
    EXPECT_TRUE(platform::TrashLayoutRecords::isRecordsFolder(root + "/old/Trash", "info"));
    EXPECT_FALSE(platform::TrashLayoutRecords::isRecordsFolder(root + "/old", "Trash"));
}

// A share reached over the network is not looked at when the mount table is read; its trashes are
// known by name and checked once reached: ".Trash-<uid>", and ".Trash/<uid>" only inside a sticky
// ".Trash". In a ".Trash" anyone may write to but without the sticky bit, anyone could remove or
// replace this user's folder: it is no trash in use, and what lies in it is no trashed item.
TEST_F(TrashTest, ASharesTrashesAreKnownByNameAndANonStickyTrashFolderHoldsNone) {
    const std::string uid = std::to_string(::geteuid());
    tree.write("share/.Trash-" + uid + "/files/a", "a");
    tree.write("share/.Trash/" + uid + "/files/b", "b");
    tree.chmod("share/.Trash", 0777); // open to all, not sticky
    tree.write("sticky/.Trash/" + uid + "/files/c", "c");
    tree.chmod("sticky/.Trash", 01777);
    // Full entries rather than bare paths, because the file system type is what marks these two as
    // network shares.
    const platform::ScopedTrashMountPoints mounts(std::vector<platform::MountEntry>{
        {.mountPoint = root + "/share", .device = 0, .fileSystemType = "nfs4", .source = "server:/export"},
        {.mountPoint = root + "/sticky", .device = 0, .fileSystemType = "fuse.sshfs", .source = "me@host:/"},
    });
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    EXPECT_TRUE(trashes.isTrashFolderNow(root + "/share/.Trash-" + uid));
    EXPECT_FALSE(trashes.isTrashFolderNow(root + "/share/.Trash/" + uid));
    EXPECT_TRUE(trashes.isTrashFolderNow(root + "/sticky/.Trash/" + uid));
    // The item has its place in files/ but no record in info/, so the layout does not make it
    // trashed either, and the refused folder gives no answer.
    EXPECT_EQ(trashes.enclosingTrashFolder(root + "/share/.Trash/" + uid + "/files/b"), std::nullopt);
    EXPECT_EQ(trashes.enclosingTrashFolder(root + "/sticky/.Trash/" + uid + "/files/c"),
              root + "/sticky/.Trash/" + uid);
    EXPECT_EQ(trashes.enclosingTrashFolder(root + "/share/.Trash-" + uid + "/files/a"), root + "/share/.Trash-" + uid);
}

// A folder above a share holds the share's trash: known by its name at the share's top, without
// looking at the share (which may not answer). A folder beside it holds none.
TEST_F(TrashTest, AFolderAboveAShareHoldsTheSharesTrash) {
    const std::string uid = std::to_string(::geteuid());
    tree.write("srv/share/.Trash-" + uid + "/files/a", "a");
    tree.mkdir("srv/local");
    tree.mkdir("other");
    const platform::ScopedTrashMountPoints mounts(std::vector<platform::MountEntry>{
        {.mountPoint = root + "/srv/share", .device = 0, .fileSystemType = "cifs", .source = "//server/share"},
    });
    const platform::KnownTrashes trashes = platform::KnownTrashes::current();
    EXPECT_TRUE(trashes.holdsTrash(root + "/srv"));
    // The share's top counts as holding the trash too, since the trash lies directly in it; the
    // trash folder itself, asked about next, does not.
    EXPECT_TRUE(trashes.holdsTrash(root + "/srv/share"));
    EXPECT_FALSE(trashes.holdsTrash(root + "/srv/share/.Trash-" + uid));
    // "srv/local" has the same parent as the share, so only folders on the path down to the
    // share's trash may answer yes.
    EXPECT_FALSE(trashes.holdsTrash(root + "/srv/local"));
    EXPECT_FALSE(trashes.holdsTrash(root + "/other"));
}
