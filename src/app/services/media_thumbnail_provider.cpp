#include "app/services/media_thumbnail_provider.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace quorvane::app {

namespace {

std::shared_ptr<MediaThumbnailProvider>& sharedThumbnailProviderSlot() {
    static std::shared_ptr<MediaThumbnailProvider> provider;
    return provider;
}

// How long the pool waits for its threads when the provider goes; a hung decode is left behind.
constexpr int kThumbnailPoolDrainMilliseconds = 2000;

} // namespace

std::shared_ptr<MediaThumbnailProvider> MediaThumbnailProvider::shared() {
    auto& provider = sharedThumbnailProviderSlot();
    if (!provider) {
        provider = std::make_shared<MediaThumbnailProvider>();
        // On the session bus, connected when the first video or document wants it.
        provider->setDesktopThumbnailer(std::make_shared<DesktopThumbnailer>());
        // Runs while the application object is being destroyed, before Qt's own teardown.
        qAddPostRoutine([] { sharedThumbnailProviderSlot().reset(); });
    }
    return provider;
}

MediaThumbnailProvider::MediaThumbnailProvider(Generator generator, QObject* parent)
    : ThumbnailSource(parent), m_generator(std::move(generator)), m_cache(kCostLimit),
      m_pool(std::make_unique<QThreadPool>()), m_bridge(this) {
    if (!m_generator) {
        m_generator = [](const Job& job) {
            if (job.mayAskDesktop) return generateThumbnailOrRequest(*job.scope, job.path, job.cacheFolder);
            return GeneratedThumbnail(generateThumbnail(*job.scope, job.path, job.cacheFolder));
        };
    }
    m_threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    m_pool->setMaxThreadCount(m_threads);
}

MediaThumbnailProvider::~MediaThumbnailProvider() {
    // No result reaches this object any more; jobs not started never start.
    m_bridge.close();
    m_pool->clear();
    // A generation that hangs keeps its thread: the pool is left to it rather than waited for.
    if (!m_pool->waitForDone(kThumbnailPoolDrainMilliseconds)) (void)m_pool.release();
}

std::optional<QImage> MediaThumbnailProvider::cached(const std::string& path) const {
    if (const QImage* image = m_cache.object(QString::fromStdString(path))) return *image;
    return std::nullopt;
}

std::optional<QImage> MediaThumbnailProvider::thumbnail(const std::string& path) {
    if (auto image = cached(path)) return image;
    request(path, {});
    return std::nullopt;
}

void MediaThumbnailProvider::thumbnail(const std::string& path, Callback callback) {
    if (auto image = cached(path)) {
        if (callback) callback(std::move(image));
        return;
    }
    request(path, std::move(callback));
}

void MediaThumbnailProvider::request(const std::string& path, Callback callback) {
    // Without a scope nothing may be read; nothing is remembered either, a scope may come.
    if (!m_scope || m_failed.count(path) != 0 || m_overdue.count(path) != 0) {
        if (callback) callback(std::nullopt);
        return;
    }
    if (const auto flight = m_inFlight.find(path); flight != m_inFlight.end()) {
        if (callback) flight->second.callbacks.push_back(std::move(callback));
        if (!flight->second.running) {
            // Asked again while waiting: it is wanted now, so it moves to the front of the line.
            const auto waiting = std::find(m_waiting.begin(), m_waiting.end(), path);
            if (waiting != m_waiting.end() && std::next(waiting) != m_waiting.end()) {
                m_waiting.erase(waiting);
                m_waiting.push_back(path);
            }
        }
        return;
    }
    Flight& flight = m_inFlight[path];
    if (callback) flight.callbacks.push_back(std::move(callback));
    enqueue(path);
    startWaiting();
}

void MediaThumbnailProvider::enqueue(const std::string& path) {
    m_waiting.push_back(path);
    if (m_waiting.size() > kMaxPending) {
        // The oldest request is dropped, not failed: a view that still shows it asks again.
        const std::string oldest = std::move(m_waiting.front());
        m_waiting.pop_front();
        auto dropped = m_inFlight.extract(oldest);
        answer(dropped.mapped(), std::nullopt);
    }
}

void MediaThumbnailProvider::startWaiting() {
    if (!m_scope) {
        // The scope went while these waited: nothing may be read, and nothing is remembered.
        while (!m_waiting.empty()) {
            auto dropped = m_inFlight.extract(m_waiting.front());
            m_waiting.pop_front();
            answer(dropped.mapped(), std::nullopt);
        }
        return;
    }
    while (m_running < m_threads && !m_waiting.empty()) {
        // Newest first: the latest request is what the user looks at now.
        const std::string path = std::move(m_waiting.back());
        m_waiting.pop_back();
        Flight& flight = m_inFlight.at(path);
        flight.running = true;
        // Each run has its own identity, so a late answer or timer of an earlier run is ignored.
        flight.id = m_nextID++;
        const std::uint64_t id = flight.id;
        ++m_running;
        ++m_generationsStarted;
        Job job{m_scope, path, sharedThumbnailCacheFolder(), m_desktop != nullptr && !flight.desktopAsked};
        m_pool->start([job = std::move(job), generator = m_generator, poster = m_bridge.poster(), this, id] {
            GeneratedThumbnail generation = generator(job);
            // Runs only while this provider is alive: the bridge drops it otherwise.
            poster.post([this, path = job.path, id, generation = std::move(generation)]() mutable {
                finished(path, id, std::move(generation));
            });
        });
        QTimer::singleShot(m_timeout, this, [this, path, id] { timedOut(path, id); });
    }
}

void MediaThumbnailProvider::finished(const std::string& path, std::uint64_t id, GeneratedThumbnail generation) {
    if (const auto overdue = m_overdue.find(path); overdue != m_overdue.end() && overdue->second == id) {
        // Already answered with none; its thread is free again.
        m_overdue.erase(overdue);
        m_pool->setMaxThreadCount(m_pool->maxThreadCount() - 1);
        return;
    }
    const auto flight = m_inFlight.find(path);
    if (flight == m_inFlight.end() || flight->second.id != id || !flight->second.running) return;
    --m_running;
    flight->second.running = false;
    std::optional<QImage>& image = generation.image;
    if ((!image || image->isNull()) && generation.desktopRequest && !flight->second.desktopAsked &&
        askDesktop(path, flight->second, *generation.desktopRequest)) {
        startWaiting();
        return;
    }
    auto done = m_inFlight.extract(flight);
    if (image && !image->isNull()) {
        const qsizetype cost = qsizetype(image->width()) * image->height() * 4;
        m_cache.insert(QString::fromStdString(path), new QImage(*image), cost);
    } else {
        image.reset();
        m_failed.insert(path);
    }
    answer(done.mapped(), image);
    if (image) emit thumbnailArrived(QString::fromStdString(path));
    startWaiting();
}

void MediaThumbnailProvider::timedOut(const std::string& path, std::uint64_t id) {
    const auto flight = m_inFlight.find(path);
    if (flight == m_inFlight.end() || flight->second.id != id || !flight->second.running) return;
    auto done = m_inFlight.extract(flight);
    --m_running;
    // The stuck thread keeps its place; another takes over the line meanwhile.
    m_overdue[path] = id;
    m_failed.insert(path);
    m_pool->setMaxThreadCount(m_pool->maxThreadCount() + 1);
    answer(done.mapped(), std::nullopt);
    startWaiting();
}

bool MediaThumbnailProvider::askDesktop(const std::string& path, Flight& flight,
                                        const DesktopThumbnailRequest& request) {
    if (!m_desktop) return false;
    flight.desktopAsked = true;
    if (!m_desktop->request(QString::fromStdString(request.uri), QString::fromStdString(request.mimeType))) {
        return false;
    }
    m_atDesktop[request.uri] = path;
    return true;
}

void MediaThumbnailProvider::desktopMade(const QString& uri) {
    const auto atDesktop = m_atDesktop.find(uri.toStdString());
    if (atDesktop == m_atDesktop.end()) return;
    const std::string path = std::move(atDesktop->second);
    m_atDesktop.erase(atDesktop);
    if (m_inFlight.count(path) == 0) return;
    // The entry is read and checked like any other, on the pool; wanted now, so it goes first.
    enqueue(path);
    startWaiting();
}

void MediaThumbnailProvider::desktopEnded(const QString& uri, bool failed) {
    const auto atDesktop = m_atDesktop.find(uri.toStdString());
    if (atDesktop == m_atDesktop.end()) return;
    const std::string path = std::move(atDesktop->second);
    m_atDesktop.erase(atDesktop);
    const auto flight = m_inFlight.find(path);
    if (flight == m_inFlight.end()) return;
    auto done = m_inFlight.extract(flight);
    // A dropped request is not a failure: a view that still shows the file asks again.
    if (failed) m_failed.insert(path);
    answer(done.mapped(), std::nullopt);
}

void MediaThumbnailProvider::setDesktopThumbnailer(std::shared_ptr<DesktopThumbnailer> thumbnailer) {
    if (m_desktop) disconnect(m_desktop.get(), nullptr, this, nullptr);
    m_desktop = std::move(thumbnailer);
    if (!m_desktop) return;
    connect(m_desktop.get(), &DesktopThumbnailer::thumbnailMade, this, &MediaThumbnailProvider::desktopMade);
    connect(m_desktop.get(), &DesktopThumbnailer::thumbnailFailed, this,
            [this](const QString& uri) { desktopEnded(uri, true); });
    connect(m_desktop.get(), &DesktopThumbnailer::requestDropped, this,
            [this](const QString& uri) { desktopEnded(uri, false); });
}

void MediaThumbnailProvider::answer(Flight& flight, const std::optional<QImage>& image) {
    const auto callbacks = std::move(flight.callbacks);
    for (const auto& callback : callbacks) callback(image);
}

void MediaThumbnailProvider::setScope(const std::optional<std::string>& root) {
    if (!root) {
        m_scope.reset();
        return;
    }
    if (m_scope && m_scope->root() == *root) return;
    m_scope = ThumbnailScope::open(*root);
}

void MediaThumbnailProvider::forgetFailures() {
    m_failed.clear();
    // A service that was missing may have started since.
    if (m_desktop) m_desktop->forgetAbsence();
}

void MediaThumbnailProvider::setCostLimit(qsizetype cost) { m_cache.setMaxCost(cost); }

} // namespace quorvane::app
