#pragma once

// Deterministic corpus for the duplicate-file benchmark: a folder tree of `files` files holding about
// `totalBytes`, with 30 % redundant copies of other files, same-size files that differ only in the
// middle or the last byte, and a few files above 100 MB. The same parameters always give the same
// bytes, so a corpus is generated once and reused while its marker file matches.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::bench {

struct CorpusShape {
    std::int64_t files = 20000;
    std::int64_t totalBytes = 4'000'000'000;
    std::string folder;
};

struct CorpusStats {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t copies = 0;
    std::int64_t nearMisses = 0;
    std::int64_t largeFiles = 0;
};

class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

namespace corpus_detail {

// One file's recipe: its bytes come from `seed`; `flipAt` (if ≥ 0) changes one byte.
struct Recipe {
    std::int64_t size = 0;
    std::uint64_t seed = 0;
    std::int64_t flipAt = -1;
};

inline void writeRecipe(const std::string& path, const Recipe& r, std::vector<std::uint64_t>& buffer) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    SplitMix rng(r.seed);
    constexpr std::size_t words = 1 << 17; // 1 MiB per piece
    buffer.resize(words);
    std::int64_t written = 0;
    while (written < r.size) {
        for (auto& w : buffer) {
            w = rng.next();
        }
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        const std::int64_t piece = std::min<std::int64_t>(r.size - written, static_cast<std::int64_t>(words * 8));
        if (r.flipAt >= written && r.flipAt < written + piece) {
            bytes[r.flipAt - written] ^= 0x5a;
        }
        std::fwrite(bytes, 1, static_cast<std::size_t>(piece), out);
        written += piece;
    }
    std::fclose(out);
}

inline std::string fileName(std::int64_t index) {
    char name[64];
    std::snprintf(name, sizeof name, "d%03lld/s%02lld/f%06lld.bin", static_cast<long long>(index / 1000),
                  static_cast<long long>((index / 50) % 20), static_cast<long long>(index));
    return name;
}

} // namespace corpus_detail

// Generates the corpus unless a matching one is already there. Returns what it holds.
inline CorpusStats ensureCorpus(const CorpusShape& shape) {
    using corpus_detail::Recipe;
    SplitMix rng(0x51a7e5eedULL ^ static_cast<std::uint64_t>(shape.files) ^
                 (static_cast<std::uint64_t>(shape.totalBytes) << 1));
    const std::int64_t n = std::max<std::int64_t>(shape.files, 10);
    // About 0.05 % of the files (at least 2) are large, 100-200 MB, scaled down with small corpora.
    const std::int64_t largeCount = std::max<std::int64_t>(2, n / 2000);
    const std::int64_t largeSize =
        std::min<std::int64_t>(150'000'000, std::max<std::int64_t>(shape.totalBytes / 10 / largeCount, 1 << 20));
    const std::int64_t copies = n * 30 / 100;
    const std::int64_t originals = n - copies;
    const std::int64_t nearMisses = std::max<std::int64_t>(2, n / 100);

    std::vector<Recipe> recipes;
    recipes.reserve(static_cast<std::size_t>(n));
    // Originals: log-uniform sizes, scaled below so that the whole corpus comes near totalBytes.
    std::vector<double> raw;
    for (std::int64_t i = 0; i < originals - largeCount - nearMisses; ++i) {
        raw.push_back(std::exp(std::log(1024.0) + rng.unit() * (std::log(4.0 * 1048576.0) - std::log(1024.0))));
    }
    double rawSum = 0;
    for (double r : raw) {
        rawSum += r;
    }
    const double copyShare = static_cast<double>(copies) / static_cast<double>(originals);
    const double budget =
        static_cast<double>(shape.totalBytes) / (1.0 + copyShare) - static_cast<double>(largeCount * largeSize);
    const double scale = rawSum > 0 && budget > 0 ? budget / rawSum : 1.0;
    for (double r : raw) {
        recipes.push_back({std::max<std::int64_t>(1, static_cast<std::int64_t>(r * scale)), rng.next(), -1});
    }
    for (std::int64_t i = 0; i < largeCount; ++i) {
        recipes.push_back({largeSize + i * 4096, rng.next(), -1});
    }
    // Same size and bytes as an earlier original except one byte in the middle or at the end.
    for (std::int64_t i = 0; i < nearMisses; ++i) {
        const Recipe& base = recipes[static_cast<std::size_t>(rng.next() % raw.size())];
        recipes.push_back({base.size, base.seed, i % 2 == 0 ? base.size / 2 : base.size - 1});
    }
    for (std::int64_t i = 0; i < copies; ++i) {
        recipes.push_back(recipes[static_cast<std::size_t>(rng.next() % static_cast<std::uint64_t>(originals))]);
    }
    // Copies land in other folders than their originals.
    for (std::size_t i = recipes.size() - 1; i > 0; --i) {
        std::swap(recipes[i], recipes[static_cast<std::size_t>(rng.next() % (i + 1))]);
    }

    CorpusStats stats;
    stats.files = static_cast<std::int64_t>(recipes.size());
    stats.copies = copies;
    stats.nearMisses = nearMisses;
    stats.largeFiles = largeCount;
    for (const auto& r : recipes) {
        stats.bytes += r.size;
    }

    // The marker sits beside the corpus, so the tools under test never see it.
    const std::filesystem::path marker = shape.folder + ".corpus-marker";
    const std::string signature = std::to_string(shape.files) + " " + std::to_string(shape.totalBytes) + " v1";
    {
        std::ifstream in(marker);
        std::string existing;
        if (in && std::getline(in, existing) && existing == signature) {
            return stats;
        }
    }
    std::filesystem::remove_all(shape.folder);
    std::filesystem::create_directories(shape.folder);
    std::vector<std::uint64_t> buffer;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        corpus_detail::writeRecipe(shape.folder + "/" + corpus_detail::fileName(static_cast<std::int64_t>(i)),
                                   recipes[i], buffer);
    }
    std::ofstream(marker) << signature << "\n";
    return stats;
}

} // namespace quorvane::bench
