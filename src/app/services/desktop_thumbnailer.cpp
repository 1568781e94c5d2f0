#include "app/services/desktop_thumbnailer.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quorvane::app {

namespace {

// libdbus falls back to starting a bus of its own ("autolaunch") when neither is there; a disk
// tool asking for thumbnails must not do that.
bool thumbnailerSessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && address[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st {};
    return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Errors after which the service is not asked again (until forgotten): nobody owns the name, or
// what does cannot take the call in time.
bool thumbnailerGivesUpAfter(QDBusError::ErrorType type) {
    switch (type) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return true;
    default:
        return false;
    }
}

} // namespace

DesktopThumbnailer::DesktopThumbnailer(QObject* parent) : QObject(parent), m_useSessionBus(true) {
    m_flush.setSingleShot(true);
    m_flush.setInterval(kBatchDelay);
    connect(&m_flush, &QTimer::timeout, this, &DesktopThumbnailer::flush);
}

DesktopThumbnailer::DesktopThumbnailer(const QDBusConnection& bus, QObject* parent) : DesktopThumbnailer(parent) {
    m_useSessionBus = false;
    m_bus = bus;
    subscribe();
}

DesktopThumbnailer::~DesktopThumbnailer() = default;

bool DesktopThumbnailer::connectBus() {
    if (!m_bus && m_useSessionBus) {
        m_useSessionBus = false;
        if (!thumbnailerSessionBusNamed()) return false;
        m_bus = QDBusConnection::sessionBus();
        subscribe();
    }
    return m_bus && m_bus->isConnected();
}

void DesktopThumbnailer::subscribe() {
    // Before anything is queued, so no answer can pass unseen. Naming the service makes the bus
    // library take these signals only from the name's owner.
    if (!m_bus->isConnected()) return;
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    m_bus->connect(service, path, interface, QStringLiteral("Ready"), this, SLOT(onReady(uint, QStringList)));
    m_bus->connect(service, path, interface, QStringLiteral("Error"), this,
                   SLOT(onError(uint, QStringList, int, QString)));
    m_bus->connect(service, path, interface, QStringLiteral("Finished"), this, SLOT(onFinished(uint)));
}

bool DesktopThumbnailer::request(const QString& uri, const QString& mimeType) {
    if (m_absent || !connectBus()) return false;
    if (m_asked.contains(uri)) return true;
    m_asked.insert(uri);
    m_waiting.push_back({uri, mimeType});
    if (m_waiting.size() > kMaxWaiting) {
        const QString oldest = m_waiting.front().uri;
        m_waiting.pop_front();
        m_asked.remove(oldest);
        emit requestDropped(oldest);
    }
    if (!m_flush.isActive()) m_flush.start();
    return true;
}

void DesktopThumbnailer::flush() {
    while (!m_waiting.empty() && m_calls + m_batches.size() < kMaxBatchesSent) {
        QStringList uris;
        QStringList mimeTypes;
        // Newest first: the latest request is what the user looks at now.
        while (!m_waiting.empty() && static_cast<std::size_t>(uris.size()) < kBatchSize) {
            uris.push_back(m_waiting.back().uri);
            mimeTypes.push_back(m_waiting.back().mimeType);
            m_waiting.pop_back();
        }
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface), QStringLiteral("Queue"));
        call << uris << mimeTypes << QString::fromLatin1(kFlavor) << QString::fromLatin1(kScheduler) << 0u;
        auto* watcher =
            new QDBusPendingCallWatcher(m_bus->asyncCall(call, static_cast<int>(kCallTimeout.count())), this);
        ++m_calls;
        ++m_batchesSent;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, uris] { queued(watcher, uris); });
    }
}

void DesktopThumbnailer::queued(QDBusPendingCallWatcher* watcher, const QStringList& uris) {
    watcher->deleteLater();
    --m_calls;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError()) {
        if (thumbnailerGivesUpAfter(reply.error().type())) {
            // Nobody to ask: what still waits fails too, and later requests are refused at once.
            m_absent = true;
            QStringList waiting;
            for (const Waiting& entry : m_waiting) waiting.push_back(entry.uri);
            m_waiting.clear();
            failAll(uris);
            failAll(waiting);
            return;
        }
        failAll(uris);
        flush();
        return;
    }
    const std::uint32_t handle = reply.value();
    Batch& batch = m_batches[handle];
    for (const QString& uri : uris) batch.uris.insert(uri);
    batch.silence = new QTimer(this);
    batch.silence->setSingleShot(true);
    batch.silence->setInterval(kSilenceLimit);
    connect(batch.silence, &QTimer::timeout, this, [this, handle] { endBatch(handle); });
    batch.silence->start();
}

void DesktopThumbnailer::onReady(uint handle, const QStringList& uris) { answered(handle, uris, true); }

void DesktopThumbnailer::onError(uint handle, const QStringList& uris, int code, const QString& message) {
    // The service's reason changes nothing here: the file shows no thumbnail.
    (void)code;
    (void)message;
    answered(handle, uris, false);
}

void DesktopThumbnailer::onFinished(uint handle) { endBatch(handle); }

void DesktopThumbnailer::answered(std::uint32_t handle, const QStringList& uris, bool made) {
    // Handles of other programs' requests are not ours to read.
    const auto batch = m_batches.find(handle);
    if (batch == m_batches.end()) return;
    batch->second.silence->start();
    for (const QString& uri : uris) {
        if (!batch->second.uris.remove(uri)) continue;
        m_asked.remove(uri);
        if (made) {
            emit thumbnailMade(uri);
        } else {
            emit thumbnailFailed(uri);
        }
    }
}

void DesktopThumbnailer::endBatch(std::uint32_t handle) {
    const auto batch = m_batches.find(handle);
    if (batch == m_batches.end()) return;
    const QStringList left(batch->second.uris.begin(), batch->second.uris.end());
    batch->second.silence->deleteLater();
    m_batches.erase(batch);
    // Whatever the service finished without a word about was not made.
    failAll(left);
    flush();
}

void DesktopThumbnailer::failAll(const QStringList& uris) {
    for (const QString& uri : uris) {
        m_asked.remove(uri);
        emit thumbnailFailed(uri);
    }
}

} // namespace quorvane::app
