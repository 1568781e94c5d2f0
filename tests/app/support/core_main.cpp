#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/core/background_run.h"

// Signals and queued calls need an application object on the main thread.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Workers of runs whose owners are gone end here, before the application object.
    quorvane::app::BackgroundRun::shutDown();
    return result;
}
