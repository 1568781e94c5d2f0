// Media thumbnails over a folder of 2,000 pictures (1,800 JPEG 1920 × 1280, 200 PNG 1024 × 768, made
// once from a fixed seed and kept): thumbnails per second through the provider with warm files,
// next to the floor (bare QImageReader with setScaledSize on as many threads); the same from valid
// "x-large" entries of the shared thumbnail cache; cache hits; the peak memory the provider's run
// adds; the main thread's time per request.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include "app/services/freedesktop_thumbnail_cache.h"
#include "app/services/media_thumbnail_provider.h"
#include "bench_support.h"

using namespace quorvane;
using namespace quorvane::app;

namespace {

// Indexes 0 to 1799 are JPEGs and 1800 to 1999 PNGs; the fixture code tells them apart by this
// limit alone. The pictures are kept between runs, so a changed count takes effect only once the
// kept folder is gone.
constexpr int kThumbBenchJpegs = 1800;
constexpr int kThumbBenchPngs = 200;
constexpr std::size_t kThumbBenchOutstanding = 256;

// Processor time of the calling thread alone: time spent asleep or used by other threads does not
// count.
double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A picture from the seed: a gradient and a few shapes, so the encoders have something to do.
QImage thumbBenchPicture(int width, int height, std::uint32_t seed) {
    // Callers pass the picture's index as the seed, so the pictures differ from one another.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ground(0, 0, width, height);
    ground.setColorAt(0, QColor(channel(rng), channel(rng), channel(rng)));
    ground.setColorAt(1, QColor(channel(rng), channel(rng), channel(rng)));
    painter.fillRect(image.rect(), ground);
    painter.setPen(Qt::NoPen);
    for (int shape = 0; shape < 12; ++shape) {
        painter.setBrush(QColor(channel(rng), channel(rng), channel(rng)));
        // Positions reach 255/256 of the picture and sizes just under half of it. At a width of
        // 1920 that is x up to 1912.5 and a box up to 956.25 wide, so shapes may run over the
        // edge, where the painter clips them.
        const QRectF box(channel(rng) * width / 256.0, channel(rng) * height / 256.0, channel(rng) * width / 512.0,
                         channel(rng) * height / 512.0);
        if (shape % 2 == 0) {
            painter.drawEllipse(box);
        } else {
            painter.drawRect(box);
        }
    }
    return image;
}

// Runs `work(i)` for i in [0, count) on `threads` threads.
template <typename Work>
void thumbBenchParallel(int count, int threads, const Work& work) {
    // The shared counter hands each index to exactly one thread, and a thread that finishes early
    // simply takes the next one. Each thread stops at its first index past the end, so the counter
    // finishes at count plus threads. The work runs concurrently and must allow for that.
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++) work(i);
        });
    }
    // The threads hold references to the counter and to the work, so they must all end before this
    // returns.
    for (auto& thread : pool) thread.join();
}

// Returns the same list of paths whether the pictures are made now or were made by an earlier run.
std::vector<std::string> thumbBenchFixture(const std::string& folder) {
    std::vector<std::string> paths;
    for (int i = 0; i < kThumbBenchJpegs + kThumbBenchPngs; ++i) {
        char name[32];
        // Numbering runs on across both kinds, so the first PNG is scan-1800.png.
        std::snprintf(name, sizeof name, i < kThumbBenchJpegs ? "photo-%04d.jpg" : "scan-%04d.png", i);
        paths.push_back(folder + "/pictures/" + name);
    }
    // The marker is written after all the pictures, so a run broken off halfway leaves none and
    // the next run makes the whole set again.
    if (std::filesystem::exists(folder + "/pictures/complete")) return paths;
    std::filesystem::create_directories(folder + "/pictures");
    std::printf("making %zu pictures in %s (once)\n", paths.size(), folder.c_str());
    std::fflush(stdout);
    thumbBenchParallel(static_cast<int>(paths.size()), 4, [&](int i) {
        const bool jpeg = i < kThumbBenchJpegs;
        const QImage picture = jpeg ? thumbBenchPicture(1920, 1280, static_cast<std::uint32_t>(i))
                                    : thumbBenchPicture(1024, 768, static_cast<std::uint32_t>(i));
        // JPEG quality is fixed at 85; -1 leaves the PNG writer at Qt's default.
        picture.save(QString::fromStdString(paths[static_cast<std::size_t>(i)]), jpeg ? "JPEG" : "PNG", jpeg ? 85 : -1);
    });
    std::ofstream(folder + "/pictures/complete") << "ok\n";
    return paths;
}

// Valid "x-large" entries for every picture, made once.
void thumbBenchCacheEntries(const std::string& folder, const std::vector<std::string>& paths) {
    // The thumbnails/x-large path lies below the folder that main later sets as XDG_CACHE_HOME,
    // which is how the provider comes to find the entries.
    const std::string entries = folder + "/cache/thumbnails/x-large";
    if (std::filesystem::exists(entries + "/complete")) return;
    std::filesystem::create_directories(entries);
    std::printf("making %zu x-large cache entries (once)\n", paths.size());
    std::fflush(stdout);
    thumbBenchParallel(static_cast<int>(paths.size()), 4, [&](int i) {
        const std::string& path = paths[static_cast<std::size_t>(i)];
        struct stat st {};
        // Without the picture's time and size no matching entry can be written, so that picture
        // gets none.
        if (::stat(path.c_str(), &st) != 0) return;
        // The size of a 1920 × 1280 picture scaled to 512 wide: 1280 × 512 / 1920 is 341 after
        // rounding down.
        QImage entry = thumbBenchPicture(512, 341, static_cast<std::uint32_t>(i));
        const std::string uri = freedesktop_thumbnails::glibFileURI(path);
        // These texts tie the entry to one state of its picture: a thumbnail whose recorded time
        // differs from the file's counts as outdated. The same URI must also give the entry's file
        // name, and the time is in whole seconds.
        entry.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(uri));
        entry.setText(QStringLiteral("Thumb::MTime"), QString::number(static_cast<qlonglong>(st.st_mtime)));
        entry.setText(QStringLiteral("Thumb::Size"), QString::number(static_cast<qlonglong>(st.st_size)));
        entry.save(QString::fromStdString(entries + "/" + freedesktop_thumbnails::entryName(uri)), "PNG");
    });
    std::ofstream(entries + "/complete") << "ok\n";
}

void thumbBenchWarm(const std::vector<std::string>& paths) {
    std::vector<char> buffer(1 << 20);
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        // The bytes are thrown away; reading them brings the file into the page cache. The last,
        // short read ends the loop, but only after its bytes were read.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

// Holds wall time, the asking thread's processor time, and the number of answers that brought a
// picture, so an images count below the number of paths shows failures.
struct ProviderRun {
    double seconds = 0;
    double mainCpuSeconds = 0;
    int images = 0;
};

// Every path through one provider, at most kThumbBenchOutstanding asked at a time (below its
// pending cap, so none is dropped).
ProviderRun thumbBenchProvider(MediaThumbnailProvider& provider, const std::vector<std::string>& paths) {
    // The callbacks change these locals by reference, and the counters are not atomic, so answers
    // have to arrive on this thread, through processEvents. The loop leaves only when every path
    // is answered, so no callback outlives the locals.
    ProviderRun run;
    std::size_t asked = 0;
    std::size_t answered = 0;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    while (answered < paths.size()) {
        // Tops the window up after each batch of answers: with 300 asked and 44 answered, 256 are
        // open and nothing more is asked until another answer comes.
        while (asked < paths.size() && asked - answered < kThumbBenchOutstanding) {
            provider.thumbnail(paths[asked++], [&](std::optional<QImage> image) {
                ++answered;
                if (image) ++run.images;
            });
        }
        // Sleeps until a result is posted: the main thread's time is then the requests' own.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    run.seconds = bench::secondsSince(start);
    run.mainCpuSeconds = threadCpuSeconds() - cpuStart;
    return run;
}

double thumbBenchFloor(const std::vector<std::string>& paths, int threads) {
    const auto start = std::chrono::steady_clock::now();
    // Atomic because all the worker threads add to it.
    std::atomic<int> decoded{0};
    thumbBenchParallel(static_cast<int>(paths.size()), threads, [&](int i) {
        QImageReader reader(QString::fromStdString(paths[static_cast<std::size_t>(i)]));
        // The size comes from the file's header, before any decoding. The scaled size must be set
        // before read, which lets the JPEG decoder shrink the picture while decoding.
        const QSize size = reader.size();
        reader.setScaledSize(size.scaled(kThumbnailEdge, kThumbnailEdge, Qt::KeepAspectRatio));
        QImage image;
        if (reader.read(&image)) ++decoded;
    });
    const double seconds = bench::secondsSince(start);
    // A picture that fails to decode costs little time and would make the floor look faster than
    // it is, so a shortfall is printed.
    if (decoded.load() != static_cast<int>(paths.size())) std::printf("floor: only %d decoded\n", decoded.load());
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    // The event loop that delivers the provider's answers needs the application object first.
    QCoreApplication application(argc, argv);
    const std::string folder = bench::envText("QV_BENCH_THUMBNAILS_DIR", "/tmp/qv-bench-thumbnails-v1");
    const std::vector<std::string> paths = thumbBenchFixture(folder);
    thumbBenchCacheEntries(folder, paths);
    const std::string emptyCache = folder + "/empty-cache";
    std::filesystem::create_directories(emptyCache);
    // Done before any timing, so the provider, which runs first, does not pay for disk reads that
    // the floor would then be spared.
    thumbBenchWarm(paths);
    const double count = static_cast<double>(paths.size());

    // The provider decoding every file: no cache entries.
    ::setenv("XDG_CACHE_HOME", emptyCache.c_str(), 1);
    // The peak mark only rises, so the growth taken later is what goes beyond everything this
    // process has used so far, the making of pictures included.
    const std::int64_t peakBefore = bench::peakRSSOfSelf();
    ProviderRun decoded;
    int threads = 1;
    {
        MediaThumbnailProvider provider;
        // Kept past the provider's life so that the floor runs on the same number of threads.
        threads = provider.threadCount();
        provider.setScope(folder + "/pictures");
        decoded = thumbBenchProvider(provider, paths);

        // Cache hits: the paths the cache still holds, asked again and again.
        std::vector<std::string> held;
        // Asks for what is still held after the full run, so the rounds below time hits and not
        // new decoding.
        for (const auto& path : paths) {
            if (provider.cached(path)) held.push_back(path);
        }
        // One hit is too short to time alone; if all 2,000 paths were held, 200 rounds would
        // average 400,000 lookups.
        constexpr int kHitRounds = 200;
        std::size_t hits = 0;
        const auto hitStart = std::chrono::steady_clock::now();
        for (int round = 0; round < kHitRounds; ++round) {
            for (const auto& path : held) {
                if (provider.thumbnail(path)) ++hits;
            }
        }
        const double hitSeconds = bench::secondsSince(hitStart);
        // With nothing held there are no hits, and the check prints 0 instead of dividing by zero.
        std::printf("cache hits: %.2f us each (%zu paths held, %.1f MiB)\n",
                    hits ? hitSeconds * 1e6 / static_cast<double>(hits) : 0.0, held.size(),
                    static_cast<double>(provider.cacheCost()) / 1048576.0);
    }
    // Taken before the floor runs, so their decoding does not count towards the provider's growth.
    const std::int64_t peakGrowth = bench::peakRSSOfSelf() - peakBefore;

    // The floor twice, the better of the two: other work on the machine slows either run.
    const double floorSeconds = std::min(thumbBenchFloor(paths, threads), thumbBenchFloor(paths, threads));
    std::printf("threads: %d\n", threads);
    std::printf("provider, decoded:  %.1f thumbnails/s (%.2f s, %d images)\n", count / decoded.seconds, decoded.seconds,
                decoded.images);
    // The ratio compares times, so above 1 means the provider is slower: 12 s against a floor of
    // 10 s gives 1.20, just within the aim.
    std::printf("floor, QImageReader: %.1f thumbnails/s (%.2f s); provider/floor %.2f (aim <= 1.20)\n",
                count / floorSeconds, floorSeconds, decoded.seconds / floorSeconds);
    // Processor seconds spread over all requests: 0.1 s for 2,000 paths is 0.05 ms each.
    std::printf("main thread: %.4f ms per request (aim < 0.1)\n", decoded.mainCpuSeconds * 1000 / count);
    std::printf("peak memory growth: %.1f MiB (bound 128 MiB cache + %d x 128 MB decode)\n",
                static_cast<double>(peakGrowth) / 1048576.0, threads);

    // The same from valid x-large entries.
    const std::string entryCache = folder + "/cache";
    ::setenv("XDG_CACHE_HOME", entryCache.c_str(), 1);
    {
        // A second provider, built after the cache folder has been switched; the first one is
        // already destroyed, along with the pictures it held.
        MediaThumbnailProvider provider;
        provider.setScope(folder + "/pictures");
        const ProviderRun fromEntries = thumbBenchProvider(provider, paths);
        std::printf(
            "provider, x-large entries: %.1f thumbnails/s (%.2f s, %d images); main thread %.4f ms per request\n",
            count / fromEntries.seconds, fromEntries.seconds, fromEntries.images,
            fromEntries.mainCpuSeconds * 1000 / count);
    }
    return 0;
}
