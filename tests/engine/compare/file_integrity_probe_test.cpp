#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compare/file_integrity_probe.h"
#include "engine/compare/file_integrity_verdict.h"
#include "engine/support/json.h"
#include "support/temp_tree.h"
#include "support/unprivileged_child.h"

using namespace quorvane;

namespace {

using Verdict = FileIntegrityVerdict;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

std::string zeros(std::size_t count) { return std::string(count, '\0'); }

const std::string jpegHead = bytes({0xFF, 0xD8, 0xFF, 0xE0});
const std::string jpegTail = bytes({0xFF, 0xD9});
const std::string pngHead = bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
const std::string pngTail = bytes({0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82});
const std::string zipEnd = bytes({0x50, 0x4B, 0x05, 0x06});
const std::string validJPEG = jpegHead + zeros(100) + jpegTail;

// A ZIP whose only end record begins `fromEnd` bytes before the end of the file.
std::string zipWithEndRecordAt(std::size_t fromEnd) {
    return "PK" + bytes({0x03, 0x04}) + zeros(200) + zipEnd + zeros(fromEnd - zipEnd.size());
}

} // namespace

TEST(FileIntegrityProbe, SignatureTable) {
    test::TempTree tree;
    struct Case {
        const char* name;
        std::string content;
        Verdict expected;
    };
    const std::string audioFrame = bytes({0xFF, 0xFB, 0x90, 0x64}) + zeros(400);
    const std::string brand = bytes({0x00, 0x00, 0x00, 0x18}) + "ftypisom";
    const std::vector<Case> cases = {
        // Empty is damaged whatever the extension, known or not.
        {"empty.jpg", "", Verdict::damaged},
        {"empty.mp4", "", Verdict::damaged},
        {"empty.txt", "", Verdict::damaged},
        {"empty", "", Verdict::damaged},
        // The extension is compared in lower case.
        {"PHOTO.JPG", validJPEG, Verdict::intact},
        {"photo.Jpeg", validJPEG, Verdict::intact},
        {"wrong-head.jpg", bytes({0xFF, 0xD8, 0x00}) + zeros(10) + jpegTail, Verdict::damaged},
        {"shorter-than-head.jpg", bytes({0xFF, 0xD8}), Verdict::damaged},
        // 64 bytes may follow the JPEG end marker, 65 may not.
        {"tail-64.jpg", jpegHead + zeros(50) + jpegTail + zeros(64), Verdict::intact},
        {"tail-65.jpg", jpegHead + zeros(50) + jpegTail + zeros(65), Verdict::damaged},
        // The end record may begin 65,561 bytes before the end, not 65,562; the office formats share the row.
        {"at-65561.zip", zipWithEndRecordAt(65561), Verdict::intact},
        {"at-65562.zip", zipWithEndRecordAt(65562), Verdict::damaged},
        {"at-65561.docx", zipWithEndRecordAt(65561), Verdict::intact},
        {"at-65562.XLSX", zipWithEndRecordAt(65562), Verdict::damaged},
        {"small.pptx", "PK" + zipEnd + zeros(18), Verdict::intact},
        // Eight signature bytes alone: the end marker cannot be in an 8-byte tail.
        {"signature-only.png", pngHead, Verdict::damaged},
        {"whole.png", pngHead + zeros(30) + pngTail + zeros(16), Verdict::intact},
        {"late-end.png", pngHead + zeros(30) + pngTail + zeros(17), Verdict::damaged},
        {"image.gif", "GIF89a" + zeros(20) + ";" + zeros(8), Verdict::intact},
        {"cut.gif", "GIF89a" + zeros(20), Verdict::damaged},
        {"paper.pdf", "%PDF-1.7\n" + std::string(300, 'x') + "%%EOF" + std::string(1024, '\n'), Verdict::intact},
        {"late-eof.pdf", "%PDF-1.7\n" + std::string(300, 'x') + "%%EOF" + std::string(1025, '\n'), Verdict::damaged},
        {"not-a.pdf", "%PDX" + std::string(10, 'x') + "%%EOF", Verdict::damaged},
        // An MP3 without an ID3 tag, starting with an audio frame, is damaged.
        {"tagged.mp3", "ID3" + bytes({0x04, 0x00}) + zeros(40), Verdict::intact},
        {"frame-first.mp3", audioFrame, Verdict::damaged},
        // gz has no end marker: the head decides.
        {"archive.gz", bytes({0x1F, 0x8B, 0x08}) + std::string(100, 'q'), Verdict::intact},
        {"head-only.gz", bytes({0x1F, 0x8B}), Verdict::intact},
        {"wrong.gz", bytes({0x1F, 0x8C, 0x08}) + zeros(10), Verdict::damaged},
        // Media: 12 bytes at least, "ftyp" at offset 4.
        {"short.mp4", brand.substr(0, 11), Verdict::damaged},
        {"exact.mp4", brand, Verdict::intact},
        {"movie.MOV", brand + zeros(100), Verdict::intact},
        {"song.m4a", brand, Verdict::intact},
        {"clip.m4v", bytes({0x00, 0x00, 0x00, 0x18}) + "free" + zeros(20), Verdict::damaged},
        // Unlisted or no extension: unknown, whatever the content.
        {"notes.txt", "hello", Verdict::unknown},
        {"bundle.tar", zeros(600), Verdict::unknown},
        {"README", "text", Verdict::unknown},
        {"trailing-dot.", "text", Verdict::unknown},
    };
    for (const Case& c : cases) {
        const std::string path = tree.write(c.name, c.content);
        EXPECT_EQ(FileIntegrityProbe::probe(path), c.expected) << c.name;
    }
    EXPECT_EQ(FileIntegrityProbe::probe(tree.path("missing.jpg")), Verdict::damaged);
    EXPECT_EQ(FileIntegrityProbe::probe(tree.path("missing.txt")), Verdict::damaged);
}

TEST(FileIntegrityProbe, UnlistedTypeIsNeverOpened) {
    test::TempTree tree;
    tree.write("secret.tar", "tar contents");
    tree.write("secret", "no extension");
    tree.write("secret.jpg", validJPEG);
    tree.chmod("secret.tar", 0);
    tree.chmod("secret", 0);
    tree.chmod("secret.jpg", 0);
    tree.chmod("", 0755); // the unprivileged user must reach the files
    const std::string tar = tree.path("secret.tar");
    const std::string bare = tree.path("secret");
    const std::string jpg = tree.path("secret.jpg");
    test::runAsUnprivilegedUser([&] {
        EXPECT_EQ(FileIntegrityProbe::probe(tar), Verdict::unknown);
        EXPECT_EQ(FileIntegrityProbe::probe(bare), Verdict::unknown);
        // A listed type must be read: the refused open makes it damaged.
        EXPECT_EQ(FileIntegrityProbe::probe(jpg), Verdict::damaged);
    });
}

// A FIFO with no writer would block an ordinary open forever; a hang here ends in the test timeout.
TEST(FileIntegrityProbe, WhatIsNoRegularFileIsUnknownAndNeverWaitedOn) {
    test::TempTree tree;
    tree.write("real.jpg", validJPEG);
    const std::vector<std::string> paths = {
        tree.fifo("pipe.jpg"),
        tree.fifo("pipe.mp4"),
        tree.fifo("pipe.txt"),
        tree.fifo("pipe"),
        tree.mkdir("folder.zip"),
        // Links are never followed, not even to an intact file.
        tree.symlink("link.jpg", "real.jpg"),
        std::string("/dev/null"),
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(FileIntegrityProbe::probe(path), Verdict::unknown) << path;
    }
    EXPECT_EQ(FileIntegrityProbe::probe(tree.path("real.jpg")), Verdict::intact);
}

TEST(FileIntegrityVerdict, WireValuesAndTitles) {
    struct Case {
        Verdict verdict;
        const char* wire;
        const char* title;
    };
    const Case cases[] = {
        {Verdict::intact, "intact", "unversehrt"},
        {Verdict::damaged, "damaged", "beschädigt"},
        {Verdict::unknown, "unknown", "nicht prüfbar"},
    };
    ASSERT_EQ(allFileIntegrityVerdicts().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allFileIntegrityVerdicts()[i], c.verdict);
        EXPECT_EQ(toWire(c.verdict), c.wire);
        EXPECT_EQ(title(c.verdict), c.title);
        Verdict decoded = Verdict::intact;
        EXPECT_TRUE(fromWire(c.wire, decoded));
        EXPECT_EQ(decoded, c.verdict);
        EXPECT_EQ(JsonCodec<Verdict>::encode(c.verdict), Json(c.wire));
        EXPECT_EQ(JsonCodec<Verdict>::decode(Json(c.wire)), c.verdict);
    }
    Verdict untouched = Verdict::damaged;
    EXPECT_FALSE(fromWire("Intact", untouched));
    EXPECT_EQ(untouched, Verdict::damaged);
}
