#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QCache>
#include <QImage>
#include <QString>

#include "app/core/worker_bridge.h"
#include "app/services/desktop_thumbnailer.h"
#include "app/services/thumbnail_generation.h"
#include "app/services/thumbnail_source.h"

class QThreadPool;

namespace quorvane::app {

// The thumbnails of media files, shared by every view: answered from a cost-limited cache, else made
// once per path on a private pool (the shared thumbnail cache first, then the file's own picture)
// and handed back on the main thread. A video, audio or document file without a cache entry is
// handed to the desktop's thumbnail service, when there is one, and its entry read once made.
// Only files below the scope (the scanned folder) are read. Main thread only, apart from the generations.
class MediaThumbnailProvider final : public ThumbnailSource {
    Q_OBJECT

public:
    static constexpr qsizetype kCostLimit = 134217728;
    static constexpr std::size_t kMaxPending = 512;
    static constexpr std::chrono::milliseconds kGenerationTimeout{10000};

    // What one generation gets; runs on a pool thread.
    struct Job {
        std::shared_ptr<const ThumbnailScope> scope; // never null
        std::string path;
        std::string cacheFolder;
        // Whether a file the desktop could make a thumbnail of may be described for it; false once
        // it has, so its entry is read and nothing asked again.
        bool mayAskDesktop = false;
    };
    using Generator = std::function<GeneratedThumbnail(const Job&)>;
    using Callback = std::function<void(std::optional<QImage>)>;

    // The one provider of the application, made on first use, gone with the application object.
    static std::shared_ptr<MediaThumbnailProvider> shared();

    // Without a generator, generateThumbnailOrRequest.
    explicit MediaThumbnailProvider(Generator generator = {}, QObject* parent = nullptr);
    ~MediaThumbnailProvider() override;

    // The cached image, else none; a miss that is neither failed nor in flight starts a generation.
    std::optional<QImage> thumbnail(const std::string& path) override;
    // The image or none through `callback`: at once from the cache or for a remembered failure,
    // else when the generation (joined when one runs for the path) ends.
    void thumbnail(const std::string& path, Callback callback);
    // A look into the cache only.
    std::optional<QImage> cached(const std::string& path) const;
    // Waiting for a thread, being generated or at the desktop's service.
    bool isMaking(const std::string& path) const override { return m_inFlight.count(path) != 0; }

    // The folder whose files may be read; none reads nothing.
    void setScope(const std::optional<std::string>& root);
    // Paths that gave none are tried again on their next request.
    void forgetFailures();
    void setCostLimit(qsizetype cost);
    void setGenerationTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The desktop's thumbnail service, asked for what cannot be decoded here; none asks nobody.
    void setDesktopThumbnailer(std::shared_ptr<DesktopThumbnailer> thumbnailer);

    // Generations handed to the pool so far.
    std::size_t generationsStarted() const noexcept { return m_generationsStarted; }
    // Requests waiting for a free thread.
    std::size_t pendingCount() const noexcept { return m_waiting.size(); }
    // Requests the desktop's service is making.
    std::size_t atDesktopCount() const noexcept { return m_atDesktop.size(); }
    bool hasFailed(const std::string& path) const { return m_failed.count(path) != 0; }
    int threadCount() const noexcept { return m_threads; }
    // The cost of what the cache holds (4 bytes a pixel).
    qsizetype cacheCost() const { return m_cache.totalCost(); }

private:
    struct Flight {
        std::vector<Callback> callbacks;
        std::uint64_t id = 0;
        bool running = false;
        bool desktopAsked = false;
    };

    void request(const std::string& path, Callback callback);
    // Puts `path` at the newest end of the line, dropping the oldest beyond kMaxPending.
    void enqueue(const std::string& path);
    void startWaiting();
    void finished(const std::string& path, std::uint64_t id, GeneratedThumbnail generation);
    bool askDesktop(const std::string& path, Flight& flight, const DesktopThumbnailRequest& request);
    void desktopMade(const QString& uri);
    void desktopEnded(const QString& uri, bool failed);
    void timedOut(const std::string& path, std::uint64_t id);
    void answer(Flight& flight, const std::optional<QImage>& image);

    Generator m_generator;
    QCache<QString, QImage> m_cache;
    std::unordered_map<std::string, Flight> m_inFlight;
    std::deque<std::string> m_waiting; // oldest first
    std::set<std::string> m_failed;
    // Generations answered by the timeout whose thread still runs: never started again meanwhile.
    std::unordered_map<std::string, std::uint64_t> m_overdue;
    std::shared_ptr<const ThumbnailScope> m_scope;
    std::shared_ptr<DesktopThumbnailer> m_desktop;
    // The file URI each request at the desktop was sent under, to its path.
    std::unordered_map<std::string, std::string> m_atDesktop;
    std::chrono::milliseconds m_timeout = kGenerationTimeout;
    std::unique_ptr<QThreadPool> m_pool;
    int m_threads = 1;
    int m_running = 0;
    std::uint64_t m_nextID = 1;
    std::size_t m_generationsStarted = 0;
    WorkerBridge m_bridge;
};

} // namespace quorvane::app
