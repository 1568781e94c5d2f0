/*
 * Tests the unpacking of update archives against a real file system. Each test writes a ZIP into a
 * temporary tree, extracts it into a target that does not exist yet, and then inspects what is on
 * disk. Good archives must give fixed modes and intact names. Refused ones must throw UpdateError
 * and leave no target behind, which is why the checks look at the disk as well as at the
 * exception.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/update/safe_archive_extractor.h"
#include "engine/update/update_error.h"
#include "support/temp_tree.h"
#include "support/update_fixtures.h"

using namespace quorvane;
using quorvane::test::ZipEntry;

namespace {

using Type = ZipEntry::Type;

// lstat does not follow links, so a dangling link left behind still counts as existing.
bool extractorTestExists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// Follows links, which lets the tests read a file through a link to it. A path that cannot be
// opened gives an empty string, the same as an empty file, so the expected contents are never
// empty.
std::string extractorTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the type bits along with the permissions, for the link itself and not what it points to.
// The facts start zeroed, so a missing path gives 0, which matches none of the expected modes.
mode_t extractorTestMode(const std::string& path) {
    struct stat facts {};
    ::lstat(path.c_str(), &facts);
    return facts.st_mode;
}

} // namespace

// Modes come from the entry's type alone, whatever the archive says and whatever the umask: the
// folders made for entries without folder entries of their own too.
TEST(SafeArchiveExtractor, UnpacksFilesFoldersAndInnerLinksWithPlainModes) {
    // The path is appended to the target as it stands, so it begins with a slash, and the empty
    // path means the target folder itself.
    struct Expected {
        const char* path;
        mode_t mode;
    };
    quorvane::test::TempTree tree;
    const std::string archive = tree.path("release.zip");
    quorvane::test::writeZip(archive,
                             {
                                 {.path = "Quorvane/", .type = Type::folder, .mode = 0700},
                                 {.path = "Quorvane/bin/quorvane", .content = "#!/bin/sh\n", .mode = 0700},
                                 {.path = "Quorvane/bin/helper", .content = "x", .mode = 0777},
                                 {.path = "Quorvane/bin/other", .content = "x", .mode = 0001},
                                 {.path = "Quorvane/share/readme.txt", .content = "hello", .mode = 0666},
                                 {.path = "Quorvane/share/private.txt", .content = "p", .mode = 0600},
                                 {.path = "Quorvane/open/", .type = Type::folder, .mode = 0777},
                                 {.path = "Quorvane/bin/qv", .type = Type::symlink, .target = "quorvane", .mode = 0777},
                                 {.path = "Quorvane/docs", .type = Type::symlink, .target = "share"},
                                 {.path = "Quorvane/deep/er/file", .content = "d", .mode = 0666},
                                 // A folder entry after an entry inside it names the folder made for that one.
                                 {.path = "Quorvane/deep/", .type = Type::folder, .mode = 0777},
                                 {.path = "Quorvane/pipe", .type = Type::fifo},
                             });
    // One execute bit for anybody is enough to make a file 0755, as for bin/other with 0001. Files
    // without one become 0644, whether the archive says 0666 or 0600. Folders are 0755 throughout.
    const Expected expected[] = {
        {"", 0755},
        {"/Quorvane", 0755},
        {"/Quorvane/bin", 0755},
        {"/Quorvane/bin/quorvane", 0755},
        {"/Quorvane/bin/helper", 0755},
        {"/Quorvane/bin/other", 0755},
        {"/Quorvane/share", 0755},
        {"/Quorvane/share/readme.txt", 0644},
        {"/Quorvane/share/private.txt", 0644},
        {"/Quorvane/open", 0755},
        {"/Quorvane/deep", 0755},
        {"/Quorvane/deep/er", 0755},
        {"/Quorvane/deep/er/file", 0644},
    };
    // A mask of 077 would cut 0755 down to 0700 and a mask of 0 would let 0777 through, so equal
    // results under all three show that the modes are set explicitly.
    for (const mode_t umask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(umask));
        const std::string target = tree.path("unpacked-" + std::to_string(umask));
        // The mask belongs to the whole process, so it is changed only around the extraction and
        // put back before anything else creates files.
        const mode_t previous = ::umask(umask);
        SafeArchiveExtractor().extract(archive, target);
        ::umask(previous);
        // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison, so one of
        // those appearing would fail too.
        for (const Expected& item : expected) {
            EXPECT_EQ(extractorTestMode(target + item.path) & 07777, item.mode) << item.path;
        }
        EXPECT_EQ(extractorTestRead(target + "/Quorvane/share/readme.txt"), "hello");
        EXPECT_TRUE(S_ISLNK(extractorTestMode(target + "/Quorvane/bin/qv")));
        EXPECT_EQ(extractorTestRead(target + "/Quorvane/bin/qv"), "#!/bin/sh\n");
        EXPECT_EQ(extractorTestRead(target + "/Quorvane/docs/readme.txt"), "hello");
        // The ZIP reader knows files, folders and links only: a FIFO's mode becomes a plain empty file.
        EXPECT_TRUE(S_ISREG(extractorTestMode(target + "/Quorvane/pipe")));
        // The entry carries no execute bit, so it gets the mode of a plain data file.
        EXPECT_EQ(extractorTestMode(target + "/Quorvane/pipe") & 07777, 0644u);
    }
}

// Names beyond ASCII (the ZIP marks them UTF-8) arrive byte for byte in the C and POSIX locales,
// and the process's locale is left as it was.
TEST(SafeArchiveExtractor, NamesBeyondASCIIUnpackIntactInTheCLocale) {
    const std::string folder = "Quörvane-2.0";
    const std::string file = "Größe – 💾.txt";
    const std::string link = "verknüpfung";
    const std::string content = "größe";
    // Restores the locale when the test ends, also when an ASSERT returns early. The name is
    // copied into a string because a later setlocale call may overwrite the buffer it came from.
    struct LocaleRestore {
        std::string saved = std::setlocale(LC_ALL, nullptr);
        ~LocaleRestore() { std::setlocale(LC_ALL, saved.c_str()); }
    } restore;
    for (const char* locale : {"C", "POSIX"}) {
        SCOPED_TRACE(locale);
        // setlocale returns null when it cannot switch; going on would test the names in whatever
        // locale was active before.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        quorvane::test::TempTree tree;
        const std::string archive = tree.path("release.zip");
        quorvane::test::writeZip(archive,
                                 {
                                     {.path = folder + "/bin/quorvane", .content = "q", .mode = 0755},
                                     {.path = folder + "/share/" + file, .content = content},
                                     {.path = folder + "/share/" + link, .type = Type::symlink, .target = file},
                                 });
        const std::string target = tree.path("unpacked");
        EXPECT_NO_THROW(SafeArchiveExtractor().extract(archive, target));
        EXPECT_EQ(extractorTestRead(target + "/" + folder + "/share/" + file), content);
        EXPECT_EQ(extractorTestRead(target + "/" + folder + "/share/" + link), content);
        char written[256] = {};
        // readlink writes no terminator and returns the length, or -1 on failure. The failure
        // becomes an empty string, which cannot equal the expected name.
        const ssize_t length =
            ::readlink((target + "/" + folder + "/share/" + link).c_str(), written, sizeof written - 1);
        EXPECT_EQ(std::string(written, length > 0 ? static_cast<std::size_t>(length) : 0), file);
        // Passing null only asks for the current name. The expected answer is "C" in both rounds,
        // since POSIX is another name for the same locale.
        EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
        // A null locale_t also only asks. LC_GLOBAL_LOCALE means that the thread has no locale of
        // its own, so one installed for the extraction must have been taken off again.
        EXPECT_EQ(::uselocale(locale_t{}), LC_GLOBAL_LOCALE);
    }
}

// Each hostile archive is refused as a whole: nothing lands outside, and no target is left.
TEST(SafeArchiveExtractor, RefusesHostileArchivesAndLeavesNoTarget) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
    };
    // A harmless entry that comes first in most cases, so that a refusal caused by a later entry
    // also has to leave nothing of this one.
    const ZipEntry plain{.path = "Quorvane/bin/quorvane", .content = "ok", .mode = 0755};
    // Link targets count from the link's own folder. For Quorvane/up the first .. of ../../x
    // reaches the target folder and the second leaves it. In the chain, up/.. reads like
    // Quorvane/x, but up leads to Quorvane, so following it ends one level above that. A case
    // without entries stands for a file that is no ZIP.
    const std::vector<Case> cases{
        {"parent", {plain, {.path = "../canary.txt", .content = "evil"}}},
        {"absolute", {plain, {.path = "/etc/quorvane-evil", .content = "evil"}}},
        {"parent inside", {plain, {.path = "a/../../canary.txt", .content = "evil"}}},
        {"dot component", {plain, {.path = "a/./b", .content = "evil"}}},
        {"empty component", {plain, {.path = "a//b", .content = "evil"}}},
        {"link to /etc", {plain, {.path = "Quorvane/etc", .type = Type::symlink, .target = "/etc"}}},
        {"link climbing out", {plain, {.path = "Quorvane/up", .type = Type::symlink, .target = "../../x"}}},
        {"link, then a file through it",
         {{.path = "out", .type = Type::symlink, .target = "a/.."}, {.path = "out/x", .content = "evil"}}},
        // Links are checked together: each of these looks inside on its own.
        {"link chain climbing out",
         {plain,
          {.path = "Quorvane/x/up", .type = Type::symlink, .target = ".."},
          {.path = "Quorvane/x/e1", .type = Type::symlink, .target = "up/.."}}},
        {"link to a link that leaves",
         {plain,
          {.path = "Quorvane/a", .type = Type::symlink, .target = "b/x"},
          {.path = "Quorvane/b", .type = Type::symlink, .target = "../../outside"}}},
        {"link inside, but through ..",
         {plain, {.path = "Quorvane/docs", .type = Type::symlink, .target = "../Quorvane/bin"}}},
        {"a file through an inner link",
         {plain,
          {.path = "Quorvane/l", .type = Type::symlink, .target = "bin"},
          {.path = "Quorvane/l/quorvane-mcp", .content = "evil"}}},
        // One path named twice, whatever the types: the second entry never reaches the first.
        {"file, then a link of its name",
         {plain, {.path = "Quorvane/bin/quorvane", .type = Type::symlink, .target = "quorvane-mcp", .mode = 0777}}},
        {"link, then a file of its name",
         {{.path = "Quorvane/bin/quorvane", .type = Type::symlink, .target = "x"}, plain}},
        {"file, then a folder of its name", {plain, {.path = "Quorvane/bin/quorvane/", .type = Type::folder}}},
        {"file twice", {plain, {.path = "Quorvane/bin/quorvane", .content = "second", .mode = 0777}}},
        {"two folders of one name",
         {{.path = "Quorvane/", .type = Type::folder}, {.path = "Quorvane/", .type = Type::folder, .mode = 0777}}},
        {"a folder with and without its slash",
         {{.path = "Quorvane/bin", .type = Type::folder}, {.path = "Quorvane/bin/", .type = Type::folder}}},
        {"a file where a folder was made for an earlier entry", {plain, {.path = "Quorvane/bin", .content = "x"}}},
        {"setuid", {plain, {.path = "Quorvane/bin/root", .content = "x", .mode = 04755}}},
        {"setgid folder", {plain, {.path = "Quorvane/g/", .type = Type::folder, .mode = 02755}}},
        {"3 GiB of zeros", {plain, {.path = "Quorvane/zeros", .declaredSize = std::int64_t{3} << 30}}},
        {"a path above 4096 bytes", {plain, {.path = std::string(4097, 'p'), .content = "x"}}},
        {"not a ZIP", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quorvane::test::TempTree tree;
        // The target lies one level down, inside work, so an entry that climbs one level would
        // write work/canary.txt and one that climbs two would overwrite the canary in the tree.
        // Both places are checked below.
        const std::string work = tree.path("work");
        ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
        const std::string canary = tree.path("canary.txt");
        std::ofstream(canary) << "canary";
        const std::string archive = tree.path("release.zip");
        if (c.entries.empty()) {
            std::ofstream(archive) << "PK but nothing";
        } else {
            quorvane::test::writeZip(archive, c.entries);
        }
        const std::string target = work + "/unpacked";
        // Only UpdateError is caught, so another exception type fails the test, and the kind is
        // checked as well, which EXPECT_THROW alone would not do.
        try {
            SafeArchiveExtractor().extract(archive, target);
            ADD_FAILURE() << "accepted";
        } catch (const UpdateError& error) {
            EXPECT_EQ(error.kind(), UpdateError::Kind::unpackFailed);
        }
        // Checked after the exception, since an extraction could report the failure and still
        // leave a half-filled folder.
        EXPECT_FALSE(extractorTestExists(target));
        EXPECT_EQ(extractorTestRead(canary), "canary");
        EXPECT_FALSE(extractorTestExists(work + "/canary.txt"));
        EXPECT_FALSE(extractorTestExists("/etc/quorvane-evil"));
    }
}

TEST(SafeArchiveExtractor, LimitsEntriesAndBytes) {
    quorvane::test::TempTree tree;
    const std::string archive = tree.path("release.zip");
    // Two entries of 600 bytes, 1200 in total: each stays under the limit of 1000 used below, so
    // only a count across entries can refuse the archive.
    quorvane::test::writeZip(
        archive, {{.path = "a", .content = std::string(600, 'a')}, {.path = "b", .content = std::string(600, 'b')}});
    // Each set of limits names one field and leaves the other at its default, so only the named
    // limit is made tight here.
    for (const SafeArchiveExtractor::Limits& limits :
         {SafeArchiveExtractor::Limits{.maximumEntries = 1}, SafeArchiveExtractor::Limits{.maximumBytes = 1000}}) {
        EXPECT_THROW(SafeArchiveExtractor(limits).extract(archive, tree.path("out")), UpdateError);
        EXPECT_FALSE(extractorTestExists(tree.path("out")));
    }
    // Limits are inclusive: exactly 2 entries and exactly 1200 bytes pass. The same output path is
    // used as for the refused attempts, which works only if they left nothing there.
    SafeArchiveExtractor(SafeArchiveExtractor::Limits{.maximumEntries = 2, .maximumBytes = 1200})
        .extract(archive, tree.path("out"));
    EXPECT_EQ(extractorTestRead(tree.path("out/b")), std::string(600, 'b'));
}
