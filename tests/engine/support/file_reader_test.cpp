/*
 * Checks that RegularFileReader opens nothing but regular files, and only the one the walk saw,
 * and that sha256OfWholeFile digests such a file chunk by chunk or reports an errno value. Digests
 * are compared with those of the sha256sum command, so the expected value does not come from the
 * code under test. The callback passed to the hash function sees the size of each read; the tests
 * use it to record reads and to cancel or pause from within a running hash.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/support/cancellation.h"
#include "engine/support/file_reader.h"
#include "engine/support/sha256.h"
#include "support/temp_tree.h"

using namespace quorvane;

namespace {
// The output line starts with 64 hex digits, and the 65-byte buffer makes fgets stop right after
// them, before the file name. When the command prints nothing the result is empty, which equals no
// digest. The path goes to the shell in single quotes, so it must not contain one.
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
    // A reader that waited for a writer would never return here: no writer ever comes.
    EXPECT_FALSE(RegularFileReader::open(fifo));
    EXPECT_FALSE(RegularFileReader::open(tree.path("missing")));
    EXPECT_FALSE(RegularFileReader::open(tree.mkdir("dir")));
}

TEST(WholeFileHash, ReadsWholeFilesAndSaysWhyNot) {
    test::TempTree tree;
    const auto chunk = static_cast<std::int64_t>(RegularFileReader::chunkBytes);
    // One byte over a chunk is the smallest file that needs a second read, here of a single byte.
    std::string patterned(RegularFileReader::chunkBytes + 1, '\0');
    for (std::size_t i = 0; i < patterned.size(); ++i) {
        // Gives 0, 131, 11 (262 - 251), and so on. As 251 is prime, the bytes repeat only every
        // 251 places, so a shifted or misplaced piece would normally change the digest.
        patterned[i] = static_cast<char>((i * 131) % 251);
    }
    struct Case {
        const char* name;
        std::string path;
        std::optional<WalkedFile> walked;
        std::vector<std::int64_t> chunks; // reads reported; empty when none
        int error;                        // 0: a digest like sha256sum's
    };
    const std::string big = tree.write("chunk-plus-one", patterned);
    const Case cases[] = {
        {"empty", tree.write("empty", ""), std::nullopt, {}, 0},
        {"one chunk",
         tree.write("chunk", patterned.substr(0, RegularFileReader::chunkBytes)),
         std::nullopt,
         {chunk},
         0},
        {"a chunk and a byte", big, WalkedFile{chunk + 1, std::nullopt}, {chunk, 1}, 0},
        {"grown since the walk", big, WalkedFile{chunk, std::nullopt}, {}, ESTALE},
        {"missing", tree.path("missing"), std::nullopt, {}, ENOENT},
        {"a FIFO never hangs", tree.fifo("pipe"), std::nullopt, {}, EINVAL},
        {"a folder", tree.mkdir("folder"), std::nullopt, {}, EISDIR},
    };
    // Hasher and buffer are shared by all cases on purpose: state left over from one file would
    // spoil the digest of the next.
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    for (const Case& c : cases) {
        std::vector<std::int64_t> chunks;
        const WholeFileDigest d =
            sha256OfWholeFile(c.path, c.walked, hasher, buffer, nullptr, [&](std::int64_t n) { chunks.push_back(n); });
        EXPECT_FALSE(d.cancelled) << c.name;
        if (c.error == 0) {
            ASSERT_TRUE(d.hexDigest) << c.name << ": errno " << d.error;
            EXPECT_EQ(*d.hexDigest, sha256sum(c.path)) << c.name;
            EXPECT_EQ(chunks, c.chunks) << c.name;
        } else {
            EXPECT_FALSE(d.hexDigest) << c.name;
            EXPECT_NE(d.error, 0) << c.name;
            // For the FIFO and the folder any nonzero error will do; the values in the table only
            // mark these cases as failing.
            if (c.error != EINVAL && c.error != EISDIR) {
                EXPECT_EQ(d.error, c.error) << c.name;
            }
        }
    }
    EXPECT_EQ(Sha256::hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WholeFileHash, CancelStopsBetweenChunksAndPauseHoldsUntilResumed) {
    test::TempTree tree;
    const std::string file =
        tree.writeRepeated("big", 'x', static_cast<std::int64_t>(RegularFileReader::chunkBytes) * 3);
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;

    NativeScanCancellation cancelled;
    std::int64_t reads = 0;
    // The callback cancels during the first of three chunks, so a second read would raise the
    // count to 2.
    const WholeFileDigest stopped =
        sha256OfWholeFile(file, std::nullopt, hasher, buffer, &cancelled, [&](std::int64_t) {
            ++reads;
            cancelled.cancel();
        });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.hexDigest);
    EXPECT_EQ(reads, 1);

    // Paused after the first chunk: no further read until another thread resumes.
    NativeScanCancellation paused;
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> resumed{false};
    std::thread resumer([&] {
        while (done.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Gives a read that wrongly ignores the pause time to show up as a second count.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(done.load(), 1); // held while paused
        // Set before resume(), so that the callback for the second chunk is sure to find it true.
        resumed = true;
        paused.resume();
    });
    // Uses the hasher and buffer that the cancelled run left after one chunk, so a correct digest
    // also shows that a new run starts afresh.
    const WholeFileDigest whole = sha256OfWholeFile(file, std::nullopt, hasher, buffer, &paused, [&](std::int64_t) {
        if (done.fetch_add(1) == 0) {
            paused.pause();
        } else {
            EXPECT_TRUE(resumed.load());
        }
    });
    // Joined before the ASSERT, since leaving the test with a joinable std::thread would end the
    // process.
    resumer.join();
    ASSERT_TRUE(whole.hexDigest);
    EXPECT_EQ(*whole.hexDigest, sha256sum(file));
    EXPECT_EQ(done.load(), 3);
}

TEST(FileReader, OpensOnlyTheWalkedFileAndNeverAFinalLink) {
    test::TempTree tree;
    const std::string file = tree.write("dir/f", "0123456789");
    const std::string link = tree.symlink("link", file);
    tree.symlink("dirlink", tree.path("dir"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const WalkedFile::Identity same{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    // Same device but the next inode number, so it differs from the file in one field only.
    const WalkedFile::Identity other{same.device, same.inode + 1};

    struct Case {
        const char* name;
        std::string path;
        std::optional<WalkedFile> walked;
        int error; // 0: opens
    };
    // The file holds 10 bytes, so a walked size of 11 or 9 is stale whether or not the identity is
    // known. A link as the last path component is refused even when its target is the walked file,
    // while a linked folder earlier in the path is followed.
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
        // Cleared so that the value left by an earlier case cannot pass for this one's.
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
    // O_CLOEXEC is not passed here, yet the descriptor must carry the close-on-exec flag:
    // openNoFollow adds it itself.
    const int dirFD = openNoFollow(tree.path("dir"), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(dirFD, 0);
    EXPECT_TRUE(::fcntl(dirFD, F_GETFD) & FD_CLOEXEC);
    ::close(dirFD);
}
