/*
 * Runs the appearance controller against a fake settings portal on a private D-Bus. The fixture
 * owns the bus, one connection for the portal's side and one for the controller's, and a thread on
 * which the portal object answers. publish() puts the portal on the bus, and change() alters its
 * value and announces it. The test goes from a bus without a portal, through a published one and a
 * live change, to a stored choice that overrides it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QSignalSpy>
#include <QThread>

#include "app/app/appearance_controller.h"

#include "private_bus.h"

namespace quorvane::app {
namespace {

using test::PrivateBus;

// The desktop's settings portal as far as the appearance goes: Read answers the colour scheme
// wrapped twice, as the portal's Read does.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Atomic because change() writes it on the test's thread while Read loads it on the portal's
    // thread. The test expects 1 to give the dark scheme and 2 the light one.
    std::atomic<uint> colorScheme{1};

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        const uint value =
            group == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme")
                ? colorScheme.load()
                : 0u;
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(value))));
    }

signals:
    // The value is wrapped once here, whereas Read's answer holds a variant inside a variant.
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// The portal object answers on a thread of its own, so the controller's blocking read on the main
// thread is served.
struct PortalFixture {
    // Declared first because both connections take its address in their initialisers; members are
    // destroyed in reverse order, so the bus also goes last.
    PrivateBus bus;
    QThread thread;
    FakePortalSettings* portal = new FakePortalSettings;
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-portal"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-client"));

    PortalFixture() {
        portal->moveToThread(&thread);
        // The portal has no parent, so this connection is what frees it: deferred deletions are
        // still handled when the thread finishes.
        QObject::connect(&thread, &QThread::finished, portal, &QObject::deleteLater);
        thread.start();
    }
    ~PortalFixture() {
        service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        thread.quit();
        // A QThread must not be destroyed while it runs, so the destructor waits for the loop to
        // end after quit().
        thread.wait();
    }
    // Registered from the portal's own thread, where the object lives.
    bool publish() {
        qRegisterMetaType<QDBusVariant>();
        bool registered = false;
        // The blocking call makes it sound to capture the local `registered` by reference, as the
        // lambda has finished before the function goes on. It would deadlock if called from the
        // portal's own thread.
        QMetaObject::invokeMethod(
            portal,
            [this, &registered] {
                registered =
                    service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
            },
            Qt::BlockingQueuedConnection);
        // The name is claimed only after the object is registered, so a client that sees the name
        // finds the object behind it.
        return registered && service.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void change(const QString& group, const QString& key, uint value) {
        // Stored before the signal is queued, so a read prompted by the signal already gets the
        // new value.
        portal->colorScheme = value;
        QMetaObject::invokeMethod(
            portal,
            [this, group, key, value] { emit portal->SettingChanged(group, key, QDBusVariant(QVariant(value))); },
            Qt::QueuedConnection);
    }
};

TEST(DesktopPortal, SystemAppearanceFollowsThePortalAndItsChanges) {
    PortalFixture f;
    ASSERT_TRUE(f.service.isConnected()) << "no private bus";
    const auto settings = std::make_shared<MemorySettingsStore>();
    settings->setText(kAppearanceModeKey, "system");
    AppearanceController controller(settings);
    QWidget window;
    controller.addWindow(&window);
    const ColorScheme platform = controller.scheme();

    // No portal on the bus: the platform palette still decides.
    controller.followDesktop(f.client);
    EXPECT_EQ(controller.scheme(), platform);

    ASSERT_TRUE(f.publish());
    AppearanceController following(settings);
    following.addWindow(&window);
    following.followDesktop(f.client);
    EXPECT_EQ(following.scheme(), ColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(&window), ColorScheme::dark);

    // The spy starts after the first dark result, so it records only later changes. Its wait()
    // runs the event loop that delivers the D-Bus signal.
    QSignalSpy changed(&following, &AppearanceController::schemeChanged);
    f.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    ASSERT_TRUE(changed.wait(20000));
    EXPECT_EQ(following.scheme(), ColorScheme::light);
    EXPECT_EQ(colorSchemeOf(&window), ColorScheme::light);

    // Another setting of the portal is no colour scheme; a stored choice outranks the desktop.
    f.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
    settings->setText(kAppearanceModeKey, "dark");
    EXPECT_EQ(following.scheme(), ColorScheme::dark);
    f.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    // wait() counts only emissions made after it begins, so a change caused by setText() above
    // cannot satisfy it.
    EXPECT_FALSE(changed.wait(300));
    EXPECT_EQ(following.scheme(), ColorScheme::dark);
}

} // namespace
} // namespace quorvane::app

#include "desktop_portal_test.moc"
