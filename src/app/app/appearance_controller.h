#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "app/design/app_appearance.h"
#include "app/design/color_scheme.h"
#include "app/services/settings_store.h"

namespace quorvane::app {

// Marks a window with the scheme colorSchemeOf reads and gives it the scheme's palette.
void applyColorScheme(QWidget* window, ColorScheme scheme);

// Keeps every registered window in the scheme that "appearanceMode" asks for: a stored "light" or
// "dark" forces it; otherwise the desktop portal's colour scheme (read over the session bus and
// followed on change) decides, else the platform palette. A write of the key restyles all windows
// at once.
class AppearanceController final : public QObject {
    Q_OBJECT

public:
    explicit AppearanceController(std::shared_ptr<SettingsStore> settings, QObject* parent = nullptr);

    // Follows the desktop portal on the bus: reads its colour scheme now and again on every
    // SettingChanged. Without a portal nothing changes.
    void followDesktop(const QDBusConnection& bus);

    void addWindow(QWidget* window);
    ColorScheme scheme() const noexcept { return m_scheme; }

    // What the desktop prefers, as the portal's "color-scheme" value; absent for no answer.
    void setDesktopColorScheme(std::optional<std::uint32_t> value);

signals:
    void schemeChanged(quorvane::app::ColorScheme scheme);

private slots:
    void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply();
    void applyTo(QWidget* window) const;

    std::shared_ptr<SettingsStore> m_settings;
    QPalette m_platformPalette;
    std::optional<std::uint32_t> m_desktopColorScheme;
    ColorScheme m_scheme = ColorScheme::light;
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace quorvane::app
