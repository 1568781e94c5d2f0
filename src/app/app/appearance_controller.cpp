/*
 * Works out one colour scheme from the stored mode, the desktop portal's value and the platform
 * palette, and puts it on the application and the registered windows. Setting writes, portal
 * signals and direct calls all end in apply(), which computes the scheme afresh from the three
 * sources.
 */
#include "app/app/appearance_controller.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariant>

#include "app/design/app_theme.h"

namespace quorvane::app {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceGroup = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// Lightness runs from 0 to 255, so a window colour of #202020 (32) counts as dark and #efefef
// (239) as light.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

// The portal wraps values in variants, the older Read call once more than ReadOne.
std::optional<std::uint32_t> portalNumber(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    // A value that does not convert to a number becomes nullopt, which is kept apart from a real
    // 0.
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}

std::optional<std::uint32_t> readPortalColorScheme(const QDBusConnection& bus) {
    if (!bus.isConnected()) return std::nullopt;
    QDBusInterface portal(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                          QString::fromLatin1(kPortalSettings), bus);
    if (!portal.isValid()) return std::nullopt;
    // A desktop without a portal answers at once with an error; a slow one must not hold the start.
    portal.setTimeout(500);
    // Blocks until the portal answers or the timeout ends; a timeout gives an invalid reply and so
    // counts as no answer.
    const QDBusReply<QVariant> reply = portal.call(QStringLiteral("Read"), QString::fromLatin1(kAppearanceGroup),
                                                   QString::fromLatin1(kColorSchemeKey));
    if (!reply.isValid()) return std::nullopt;
    return portalNumber(reply.value());
}

} // namespace

// The platform palette is copied before the first apply() replaces the application's palette; read
// later, it would only reflect the scheme chosen here. A change signalled during construction
// reaches no listener, so a new user reads scheme() first.
AppearanceController::AppearanceController(std::shared_ptr<SettingsStore> settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_platformPalette(QApplication::palette()) {
    connect(m_settings.get(), &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kAppearanceModeKey)) apply();
    });
    apply();
}

void AppearanceController::followDesktop(const QDBusConnection& bus) {
    if (!bus.isConnected()) return;
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection connection = bus;
    // Subscribed before the first read, so a change between the two is not lost. The slot is
    // matched by its text at run time, so its name and argument types must be kept in step with
    // the declaration.
    connection.connect(QString(), QString::fromLatin1(kPortalPath), QString::fromLatin1(kPortalSettings),
                       QStringLiteral("SettingChanged"), this,
                       SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    setDesktopColorScheme(readPortalColorScheme(bus));
}

void AppearanceController::addWindow(QWidget* window) {
    // Held as QPointer without ownership: a destroyed window turns null and apply() skips it. The
    // window passed in must not be null, as it is styled at once.
    m_windows.emplace_back(window);
    applyTo(window);
}

void AppearanceController::setDesktopColorScheme(std::optional<std::uint32_t> value) {
    m_desktopColorScheme = value;
    apply();
}

void AppearanceController::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The portal sends this signal for other settings too.
    if (group != QLatin1String(kAppearanceGroup) || key != QLatin1String(kColorSchemeKey)) return;
    setDesktopColorScheme(portalNumber(value.variant()));
}

void AppearanceController::apply() {
    const ColorScheme scheme =
        effectiveColorScheme(m_settings->text(kAppearanceModeKey), m_desktopColorScheme, isDark(m_platformPalette));
    const bool changed = scheme != m_scheme;
    m_scheme = scheme;
    QApplication::setPalette(AppTheme::applicationPalette(scheme));
    for (const QPointer<QWidget>& window : m_windows) {
        if (window) applyTo(window);
    }
    // Emitted last, so listeners find scheme(), the application palette and the windows already
    // changed. Reapplying the same scheme restyles but stays silent.
    if (changed) emit schemeChanged(scheme);
}

void applyColorScheme(QWidget* window, ColorScheme scheme) {
    // Set before the palette, because setPalette notifies the widget at once and a handler may ask
    // for the scheme.
    window->setProperty(kColorSchemeProperty,
                        scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    window->setPalette(AppTheme::applicationPalette(scheme));
    window->update();
}

void AppearanceController::applyTo(QWidget* window) const { applyColorScheme(window, m_scheme); }

} // namespace quorvane::app
