#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QDBusPendingCallWatcher;

namespace quorvane::app {

// The desktop's thumbnail service (Thumbnailer1 on the session bus), which writes what it makes
// into the shared thumbnail cache. Files are queued to it in batches with asynchronous calls only,
// so nothing here waits for the service. Without a bus or a service every request is refused at
// once. Main thread only.
class DesktopThumbnailer final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.thumbnails.Thumbnailer1";
    static constexpr const char* kPath = "/org/freedesktop/thumbnails/Thumbnailer1";
    static constexpr const char* kInterface = "org.freedesktop.thumbnails.Thumbnailer1";
    // 256 × 256: the largest size every implementation makes; the cache is read at any size.
    static constexpr const char* kFlavor = "large";
    // Someone is looking at these tiles now.
    static constexpr const char* kScheduler = "foreground";
    // Requests not yet sent; the oldest beyond this is dropped.
    static constexpr std::size_t kMaxWaiting = 256;
    static constexpr std::size_t kBatchSize = 32;
    static constexpr std::size_t kMaxBatchesSent = 2;
    // Requests that arrive within this time go out together.
    static constexpr std::chrono::milliseconds kBatchDelay{40};
    // The first call starts the service, which loads all its plugins first: seconds when cold. Nothing
    // waits on the call, so a slow start costs only the wait for those first thumbnails.
    static constexpr std::chrono::milliseconds kCallTimeout{30000};
    // A queued batch the service says nothing about for this long is given up.
    static constexpr std::chrono::milliseconds kSilenceLimit{30000};

    // The session bus, connected on the first request; none when the environment names no bus
    // (so no bus is ever started on the application's behalf).
    explicit DesktopThumbnailer(QObject* parent = nullptr);
    // The given bus (tests: a private one).
    explicit DesktopThumbnailer(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopThumbnailer() override;

    // Asks for the thumbnail of the file at `uri` of type `mimeType`. False when it cannot be asked
    // (no bus, no service); else the answer comes later through one of the signals below. A URI
    // already asked for is not sent again.
    bool request(const QString& uri, const QString& mimeType);
    // After the service was found missing, the next request tries it again.
    void forgetAbsence() { m_absent = false; }

    bool serviceAbsent() const noexcept { return m_absent; }
    std::size_t waitingCount() const noexcept { return m_waiting.size(); }
    // Queue calls made so far.
    std::size_t batchesSent() const noexcept { return m_batchesSent; }

signals:
    // The service wrote the cache entry of `uri`.
    void thumbnailMade(const QString& uri);
    // The service could not make it, or was not there.
    void thumbnailFailed(const QString& uri);
    // Pushed out of a full line before it was sent; it may be asked for again.
    void requestDropped(const QString& uri);

private slots:
    void onReady(uint handle, const QStringList& uris);
    void onError(uint handle, const QStringList& uris, int code, const QString& message);
    void onFinished(uint handle);

private:
    struct Waiting {
        QString uri;
        QString mimeType;
    };
    struct Batch {
        QSet<QString> uris;
        QTimer* silence = nullptr;
    };

    bool connectBus();
    void subscribe();
    void flush();
    void queued(QDBusPendingCallWatcher* watcher, const QStringList& uris);
    void answered(std::uint32_t handle, const QStringList& uris, bool made);
    void endBatch(std::uint32_t handle);
    void failAll(const QStringList& uris);

    std::optional<QDBusConnection> m_bus;
    bool m_useSessionBus = false;
    bool m_absent = false;
    std::deque<Waiting> m_waiting; // oldest first
    QSet<QString> m_asked;         // waiting, being queued or queued
    std::size_t m_calls = 0;       // Queue calls not answered yet
    std::map<std::uint32_t, Batch> m_batches;
    std::size_t m_batchesSent = 0;
    QTimer m_flush;
};

} // namespace quorvane::app
