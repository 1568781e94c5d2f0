// The record beside a journal, byte for byte: the writer writes the golden files of
// tests/engine/cleanup/golden/ (docs/cleanup-record.md describes them) and the reader reads them back.
// QV_WRITE_GOLDEN=1 writes them anew from the writer instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/cleanup/cleanup_record.h"
#include "engine/support/unique_fd.h"
#include "support/temp_tree.h"

namespace quorvane {
namespace {

using namespace cleanuprecord;

// Built from the path the compiler was given for this source, so the golden files are found in the
// source tree. A relative path there would resolve against the directory the tests run in.
const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "golden";

// Reads the bytes unchanged, since the paths inside need not be UTF-8. A file that cannot be
// opened gives an empty string instead of an exception, so a missing golden file shows up as a
// failed comparison.
std::string readGolden(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The plainest entry: nothing trashed, no link made, no error. Cases that need more set the field
// on the returned value.
CleanupJournalEntry goldenEntry(std::string id, std::string path) {
    return CleanupJournalEntry{.id = std::move(id),
                               .originalPath = std::move(path),
                               .trashedPath = std::nullopt,
                               .symbolicLinkCreated = false,
                               .errorMessage = std::nullopt,
                               .keptOtherFileSystems = std::nullopt};
}

// A record as a run writes it: the head and plan, then its facts.
struct RecordCase {
    // Serves as the file's name without its suffix and as the name encodeHead writes into the
    // record itself.
    std::string name;
    RecordHead head;
    std::vector<RecordedPlanItem> plan;
    // Already encoded lines in the order the run would write them. text() puts nothing between
    // them, so each string must bring its own line end.
    std::vector<std::string> facts;

    std::string text() const {
        std::string out = encodeHead(name, head, plan);
        for (const std::string& fact : facts) {
            out += fact;
        }
        return out;
    }
};

// One record for each kind of run: copies, folders' items that are held aside, and the emptying of
// a trash. The reading test picks them by index, so a new case belongs at the end.
std::vector<RecordCase> recordCases() {
    CleanupJournalEntry trashed = goldenEntry("operation-1", "/home/a/Fotos/Kopie 1.jpg");
    trashed.trashedPath = "/home/a/.local/share/Trash/files/Kopie 1.jpg";
    // The quotes must be escaped in JSON, and the byte 0xff occurs in no valid UTF-8 text, so this
    // path proves that a name survives encoding exactly.
    CleanupJournalEntry linked = goldenEntry("operation-2", "/home/a/Fotos/\"Kopie\" \xff.jpg");
    linked.trashedPath = "/home/a/.local/share/Trash/files/\"Kopie\" \xff.jpg";
    linked.symbolicLinkCreated = true;
    // Written last in the second record with no entry after it, which is how a run stopped between
    // holding an item aside and finishing it looks. The item before it has both lines and so
    // counts as finished.
    const HeldAsideItem held{.id = "operation-b",
                             .originalPath = "/data/Alt/b",
                             .heldAsidePath = "/data/Alt/.b.quorvane-0123456789abcdef",
                             .device = 2049,
                             .inode = 7002,
                             .type = "folder"};
    // Plan items are given as id, path, device and inode. The facts stop short of the plan in the
    // second and third records: one of two items is finished there, and two of three here, one by
    // an entry and one by a skip line.
    return {
        RecordCase{.name = "cleanup-00000000-0000-4000-8000-000000000001",
                   .head = RecordHead{.copies = true, .emptiesTrash = false},
                   .plan = {{"operation-1", "/home/a/Fotos/Kopie 1.jpg", 2049, 1001},
                            {"operation-2", "/home/a/Fotos/\"Kopie\" \xff.jpg", 2049, 1002}},
                   .facts = {entryLine(trashed), entryLine(linked)}},
        RecordCase{.name = "cleanup-00000000-0000-4000-8000-000000000002",
                   .head = RecordHead{.copies = false, .emptiesTrash = false},
                   .plan = {{"operation-a", "/data/Alt/a", 2049, 7001}, {"operation-b", "/data/Alt/b", 2049, 7002}},
                   .facts = {heldAsideLine(HeldAsideItem{.id = "operation-a",
                                                         .originalPath = "/data/Alt/a",
                                                         .heldAsidePath = "/data/Alt/.a.quorvane-0123456789abcdef",
                                                         .device = 2049,
                                                         .inode = 7001,
                                                         .type = "file"}),
                             entryLine(goldenEntry("operation-a", "/data/Alt/a")), heldAsideLine(held)}},
        RecordCase{.name = "cleanup-00000000-0000-4000-8000-000000000003",
                   .head = RecordHead{.copies = false,
                                      .emptiesTrash = true,
                                      .files = RecordedFolder{.device = 2049, .inode = 500}},
                   .plan = {{"operation-trash", "/home/a/.local/share/Trash/files/x", 2049, 501},
                            {"operation-trash", "/home/a/.local/share/Trash/files/y", 2049, 502},
                            {"operation-trash", "/home/a/.local/share/Trash/files/z", 2049, 503}},
                   .facts = {entryLine(goldenEntry("operation-trash", "/home/a/.local/share/Trash/files/x")),
                             std::string(skipLine())}},
    };
}

TEST(CleanupRecordFormat, TheWriterWritesTheGoldenFilesByteForByte) {
    // Only the variable's presence counts: an empty value or "0" also turns writing on.
    const bool write = std::getenv("QV_WRITE_GOLDEN") != nullptr;
    for (const RecordCase& record : recordCases()) {
        SCOPED_TRACE(record.name);
        const std::filesystem::path path = kGolden / (record.name + kRecordSuffix);
        if (write) {
            // The temporary stream is closed at the end of this statement, so the bytes are on
            // file before the comparison below opens it. That comparison runs in both modes and
            // thus also shows a write that failed.
            std::ofstream(path, std::ios::binary) << record.text();
        }
        EXPECT_EQ(readGolden(path), record.text());
    }
}

TEST(CleanupRecordFormat, TheReaderReadsTheGoldenFilesAsTheyWereWritten) {
    // readRecord takes the folder as an open descriptor and the record by name, without the
    // suffix. O_DIRECTORY makes the open fail if the path is anything but a folder.
    const UniqueFd folder(::open(kGolden.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    const std::vector<RecordCase> records = recordCases();

    const ReadRecord copies = readRecord(folder.get(), records[0].name);
    // Asserted, not expected, because the checks below index into vectors that a refused record
    // need not have filled.
    ASSERT_EQ(copies.state, ReadRecord::State::read);
    EXPECT_TRUE(copies.copies);
    EXPECT_FALSE(copies.emptiesTrash);
    ASSERT_EQ(copies.plan.size(), 2u);
    EXPECT_EQ(copies.plan[1].path, "/home/a/Fotos/\"Kopie\" \xff.jpg"); // byte for byte, not as U+FFFD
    EXPECT_EQ(copies.plan[1].inode, 1002);
    ASSERT_EQ(copies.entries.size(), 2u);
    EXPECT_EQ(copies.entries[1].trashedPath, "/home/a/.local/share/Trash/files/\"Kopie\" \xff.jpg");
    EXPECT_TRUE(copies.entries[1].symbolicLinkCreated);
    // Both planned items have an entry, so both are taken and nothing is left held aside.
    EXPECT_EQ(copies.taken, 2u);
    EXPECT_FALSE(copies.heldAside);

    const ReadRecord held = readRecord(folder.get(), records[1].name);
    ASSERT_EQ(held.state, ReadRecord::State::read);
    EXPECT_FALSE(held.copies);
    // A heldAside line alone does not count as taken: operation-a has an entry after its line,
    // operation-b has none.
    EXPECT_EQ(held.taken, 1u);
    ASSERT_TRUE(held.heldAside);
    // The item reported is operation-b, the one whose line no entry followed; operation-a's
    // earlier line is settled by its entry.
    EXPECT_EQ(held.heldAside->originalPath, "/data/Alt/b");
    EXPECT_EQ(held.heldAside->inode, 7002);

    const ReadRecord emptied = readRecord(folder.get(), records[2].name);
    ASSERT_EQ(emptied.state, ReadRecord::State::read);
    EXPECT_TRUE(emptied.emptiesTrash);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(emptied.files, (RecordedFolder{.device = 2049, .inode = 500}));
    EXPECT_EQ(emptied.entries.size(), 1u);
    // One entry and one skip line make two items taken, though only the entry appears in entries.
    // The third planned item was never reached.
    EXPECT_EQ(emptied.taken, 2u);
}

// These two files are not among recordCases(), so QV_WRITE_GOLDEN leaves them alone and they have
// to be kept by hand.
TEST(CleanupRecordFormat, ARecordWrittenBeforeVersionsIsReadAndALaterVersionIsRefused) {
    const UniqueFd folder(::open(kGolden.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    const ReadRecord before = readRecord(folder.get(), "cleanup-00000000-0000-4000-8000-000000000004");
    ASSERT_EQ(before.state, ReadRecord::State::read);
    EXPECT_EQ(before.plan.size(), 1u);
    EXPECT_EQ(before.entries.size(), 1u);
    EXPECT_EQ(readRecord(folder.get(), "cleanup-00000000-0000-4000-8000-000000000005").state,
              ReadRecord::State::refused);
}

// A record as the reader is to take it: read, or refused whole.
struct ReadingCase {
    const char* what;
    RecordHead head;
    std::vector<RecordedPlanItem> plan;
    // Raw text rather than a list of lines, so a case can end in the middle of a line or hold no
    // valid line at all.
    std::string facts;
    ReadRecord::State state;
};

// Shared by the cases and by the test that checks which trash the reader derived from the plan.
const std::string kCaseTrash = "/home/a/.local/share/Trash";

std::vector<ReadingCase> readingCases() {
    using Case = ReadingCase;
    const RecordedPlanItem first{"operation-1", "/home/a/Kopie", 2049, 1001};
    const RecordedPlanItem second{"operation-2", "/home/a/Kopie 2", 2049, 1002};
    // Takes id, path, device and inode from the plan item, so that a refusal cannot come from a
    // line that disagrees with its plan.
    const auto held = [](const RecordedPlanItem& item) {
        return heldAsideLine(HeldAsideItem{.id = item.id,
                                           .originalPath = item.path,
                                           .heldAsidePath = item.path + ".held",
                                           .device = item.device,
                                           .inode = item.inode,
                                           .type = "file"});
    };
    const RecordHead copies{.copies = true, .emptiesTrash = false};
    // The files/ folder has the same device as the items planned in it.
    const RecordHead emptying{
        .copies = false, .emptiesTrash = true, .files = RecordedFolder{.device = 2049, .inode = 5}};
    const std::string& trash = kCaseTrash;
    const RecordedPlanItem x{"operation-trash", trash + "/files/x", 2049, 501};
    // Leaves only the id and the path to vary, the two things the emptying cases are about.
    const auto trashItem = [&](std::string id, std::string path) {
        return RecordedPlanItem{std::move(id), std::move(path), 2049, 502};
    };
    // Most cases come as neighbours, one read and one refused. The first ends in 1000 bytes
    // without a line end, taken as a line cut short; the second has 200 << 10 = 204800 such bytes
    // for a single item, which is over the bound. Each refused emptying changes one thing in the
    // accepted plan, its trash, depth, name or operation, and has no facts, so the plan alone
    // causes the refusal.
    const std::vector<Case> cases{
        {"facts within the bound, and a last line cut short",
         copies,
         {first},
         entryLine(goldenEntry(first.id, first.path)) + std::string(1000, 'x'),
         ReadRecord::State::read},
        {"a last line larger than the plan's facts can be",
         copies,
         {first},
         std::string(std::size_t{200} << 10, 'x'),
         ReadRecord::State::refused},
        {"a heldAside line for each item",
         copies,
         {first, second},
         held(first) + entryLine(goldenEntry(first.id, first.path)) + held(second),
         ReadRecord::State::read},
        {"two heldAside lines for one item", copies, {first}, held(first) + held(first), ReadRecord::State::refused},
        {"an emptying of one trash's files/",
         emptying,
         {x, trashItem(x.id, trash + "/files/y")},
         "",
         ReadRecord::State::read},
        {"an emptying's item in another trash",
         emptying,
         {x, trashItem(x.id, "/home/a/Trash/files/y")},
         "",
         ReadRecord::State::refused},
        {"an emptying's item below a name in files/",
         emptying,
         {x, trashItem(x.id, trash + "/files/y/z")},
         "",
         ReadRecord::State::refused},
        {"an emptying's item named \"..\"",
         emptying,
         {x, trashItem(x.id, trash + "/files/..")},
         "",
         ReadRecord::State::refused},
        {"an emptying's item of another operation",
         emptying,
         {x, trashItem("operation-other", trash + "/files/y")},
         "",
         ReadRecord::State::refused},
    };
    return cases;
}

// A record is refused whole when its file is larger than its plan's items' facts can make it (known
// from its size once the plan is read, before the facts are), and when it holds more heldAside
// lines than items. An emptying's plan lies in one trash's files/: each item a single name there,
// all of the one operation.
TEST(CleanupRecordReading, ARecordBeyondWhatItsPlanAllowsIsRefused) {
    const std::vector<ReadingCase> cases = readingCases();
    test::TempTree tree;
    const UniqueFd folder(::open(tree.path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    int index = 0;
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A number for each case keeps the records apart in the one folder, where earlier ones
        // stay until the tree goes.
        const std::string id = "cleanup-case-" + std::to_string(index++);
        // The same id goes into the file name and the head. The stream closes with the statement,
        // before readRecord looks at the file's size.
        std::ofstream(tree.path(id + kRecordSuffix), std::ios::binary) << encodeHead(id, c.head, c.plan) << c.facts;
        const ReadRecord read = readRecord(folder.get(), id);
        EXPECT_EQ(read.state, c.state);
        // The trash is derived from the plan's paths: from "/home/a/.local/share/Trash/files/x" it
        // is the part before "/files". Copies have no such folder to check.
        if (read.state == ReadRecord::State::read && c.head.emptiesTrash) {
            EXPECT_EQ(read.trashFolder, kCaseTrash);
        }
    }
}

} // namespace
} // namespace quorvane
