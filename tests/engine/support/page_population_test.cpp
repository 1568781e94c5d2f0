#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "engine/support/byte_arena.h"
#include "engine/support/page_population.h"

using namespace quorvane;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A fresh private mapping, given back at the end of the test.
struct Mapping {
    explicit Mapping(std::size_t bytes)
        : size(bytes),
          data(static_cast<char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
    }
    ~Mapping() {
        if (data != MAP_FAILED) {
            ::munmap(data, size);
        }
    }
    bool resident(std::size_t offset) const {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        unsigned char state = 0;
        return ::mincore(data + offset / page * page, page, &state) == 0 && (state & 1) != 0;
    }
    std::size_t size;
    char* data;
};

// Kernels before 5.14 cannot populate ahead: the calls then do nothing, which is all they promise.
bool kernelPopulates() {
    const Mapping probe(kMiB);
    constexpr int kPopulateWrite = 23;
    return ::madvise(probe.data, 4096, kPopulateWrite) == 0;
}

} // namespace

TEST(PagePopulation, MakesPagesPresentAndChangesNoByte) {
    if (!kernelPopulates()) {
        GTEST_SKIP() << "this kernel cannot populate pages ahead";
    }
    const Mapping mapping(4 * kMiB);
    ASSERT_NE(mapping.data, MAP_FAILED);
    std::memcpy(mapping.data + 10, "kept", 4);
    EXPECT_FALSE(mapping.resident(3 * kMiB));

    // An unaligned range: every page it touches, none beyond.
    populateForWriting(mapping.data + 100, 2 * kMiB);
    EXPECT_TRUE(mapping.resident(0));
    EXPECT_TRUE(mapping.resident(2 * kMiB + 99));
    EXPECT_FALSE(mapping.resident(3 * kMiB));
    EXPECT_EQ(std::string(mapping.data + 10, 4), "kept");
    EXPECT_EQ(mapping.data[kMiB], 0);
}

TEST(PagePopulation, FrontierStaysAStepAheadOfTheEnd) {
    if (!kernelPopulates()) {
        GTEST_SKIP() << "this kernel cannot populate pages ahead";
    }
    const Mapping mapping(8 * kMiB);
    ASSERT_NE(mapping.data, MAP_FAILED);
    PopulatedFrontier frontier;

    frontier.cover(mapping.data, mapping.size, 100);
    EXPECT_FALSE(mapping.resident(0)); // storage met first: only what is in use counts as done

    frontier.cover(mapping.data, mapping.size, 200);
    EXPECT_TRUE(mapping.resident(kMiB / 2));
    EXPECT_FALSE(mapping.resident(2 * kMiB));

    frontier.cover(mapping.data, mapping.size, kMiB + 300 * 1024);
    EXPECT_TRUE(mapping.resident(kMiB + 600 * 1024));
    EXPECT_FALSE(mapping.resident(3 * kMiB));

    // Never past the storage's end, and storage that moved starts again from its end.
    const Mapping moved(kMiB + 4096);
    frontier.cover(moved.data, moved.size, 5 * 4096);
    frontier.cover(moved.data, moved.size, 6 * 4096);
    EXPECT_TRUE(moved.resident(moved.size - 1));
    EXPECT_FALSE(moved.resident(0)); // before the end it was met at: left as it was
}

TEST(PagePopulation, ArenaKeepsItsTextsAcrossGrowthAndCompaction) {
    ByteArena arena;
    std::vector<std::pair<std::size_t, std::string>> texts;
    // Past several doublings of the mapping and several populated steps.
    for (int i = 0; arena.size() < 5 * kMiB; ++i) {
        std::string text = "text-" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'x');
        texts.emplace_back(arena.append(text), std::move(text));
    }
    for (const auto& [offset, text] : texts) {
        ASSERT_EQ(arena.view(offset, text.size()), text);
    }
    arena.truncate(texts[10].first);
    const std::size_t offset = arena.append("after");
    EXPECT_EQ(offset, texts[10].first);
    EXPECT_EQ(arena.view(offset, 5), "after");
    EXPECT_EQ(arena.view(texts[3].first, texts[3].second.size()), texts[3].second);
}
