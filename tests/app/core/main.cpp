#include <gtest/gtest.h>

#include <QCoreApplication>

// Signals and queued calls need an application object on the main thread.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
