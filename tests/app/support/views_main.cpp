#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QFont>
#include <QLocale>

#include "app/app/still_style.h"
#include "app/core/background_run.h"

// The widgets' tests: offscreen unless a platform is set (the smoke test runs under Xvfb with xcb),
// German locale, and data and settings folders of their own, all set before the QApplication.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::setlocale(LC_ALL, "");

    char pattern[] = "/tmp/quorvane-views-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return 2;
    const std::string root = made;
    for (const auto& [name, folder] : {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                       std::pair{"XDG_CACHE_HOME", "/cache"}}) {
        std::filesystem::create_directories(root + folder);
        ::setenv(name, (root + folder).c_str(), 1);
    }

    int result = 0;
    {
        QApplication application(argc, argv);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QApplication::setStyle(new quorvane::app::StillStyle);
        QApplication::setEffectEnabled(Qt::UI_General, false);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        quorvane::app::BackgroundRun::shutDown();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
