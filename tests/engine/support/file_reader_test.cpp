#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/scan/native_scan_error.h"
#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {
std::string sha256sum(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("sha256sum '" + path + "'").c_str(), "r"), pclose);
    std::array<char, 65> buf{};
    if (!pipe || !fgets(buf.data(), buf.size(), pipe.get())) {
        return {};
    }
    return std::string(buf.data(), 64);
}
} // namespace

TEST(FileReader, FifoIsUnreadableAtOnce) {
    test::TempTree tree;
    const std::string fifo = tree.fifo("pipe");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RegularFileReader::open(fifo));
    std::vector<std::uint8_t> buffer;
    EXPECT_FALSE(sha256OfFile(fifo, buffer));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(RegularFileReader::open(tree.path("missing")));
    EXPECT_FALSE(RegularFileReader::open(tree.mkdir("dir")));
}

TEST(FileReader, HashesAcrossChunkBoundaryLikeSha256sum) {
    test::TempTree tree;
    std::string contents(RegularFileReader::chunkBytes + 1, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<char>((i * 131) % 251);
    }
    const std::string file = tree.write("big", contents);
    std::vector<std::uint8_t> buffer;
    std::vector<std::int64_t> chunks;
    const auto digest = sha256OfFile(file, buffer, nullptr, [&](std::int64_t n) { chunks.push_back(n); });
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->hexDigest, sha256sum(file));
    EXPECT_EQ(digest->bytesRead, static_cast<std::int64_t>(contents.size()));
    EXPECT_EQ(chunks, (std::vector<std::int64_t>{static_cast<std::int64_t>(RegularFileReader::chunkBytes), 1}));
}

TEST(FileReader, EmptyFileAndKnownVector) {
    test::TempTree tree;
    std::vector<std::uint8_t> buffer;
    const auto empty = sha256OfFile(tree.write("empty", ""), buffer);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->hexDigest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileReader, CancelledTokenStopsBetweenReads) {
    test::TempTree tree;
    const std::string file = tree.writeRepeated("big", 'x', static_cast<std::int64_t>(RegularFileReader::chunkBytes) * 2);
    NativeScanCancellation token;
    std::vector<std::uint8_t> buffer;
    EXPECT_THROW(sha256OfFile(file, buffer, &token, [&](std::int64_t) { token.cancel(); }), NativeScanError);
}

TEST(FileReader, OpensOnlyTheWalkedFileAndNeverAFinalLink) {
    test::TempTree tree;
    const std::string file = tree.write("dir/f", "0123456789");
    const std::string link = tree.symlink("link", file);
    tree.symlink("dirlink", tree.path("dir"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const WalkedFile::Identity same{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    const WalkedFile::Identity other{same.device, same.inode + 1};

    struct Case {
        const char* name;
        std::string path;
        std::optional<WalkedFile> walked;
        int error; // 0: opens
    };
    const Case cases[] = {
        {"no walk facts", file, std::nullopt, 0},
        {"same size and identity", file, WalkedFile{10, same}, 0},
        {"same size, identity unknown", file, WalkedFile{10, std::nullopt}, 0},
        {"another size", file, WalkedFile{11, same}, ESTALE},
        {"another size, identity unknown", file, WalkedFile{9, std::nullopt}, ESTALE},
        {"another inode", file, WalkedFile{10, other}, ESTALE},
        {"final link", link, std::nullopt, ELOOP},
        {"final link to the walked file", link, WalkedFile{10, same}, ELOOP},
        {"linked folder on the way", tree.path("dirlink/f"), WalkedFile{10, same}, 0},
    };
    for (const Case& c : cases) {
        errno = 0;
        const auto reader = RegularFileReader::open(c.path, c.walked);
        EXPECT_EQ(reader.has_value(), c.error == 0) << c.name;
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << c.name;
        } else if (reader) {
            EXPECT_EQ(reader->size(), 10) << c.name;
        }
    }

    const int fd = openNoFollow(link, O_RDONLY);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, ELOOP);
    const int dirFD = openNoFollow(tree.path("dir"), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(dirFD, 0);
    EXPECT_TRUE(::fcntl(dirFD, F_GETFD) & FD_CLOEXEC);
    ::close(dirFD);
}
