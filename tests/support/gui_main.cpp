// tests/support/gui_main.cpp — the entry of every test program whose tests need widgets or
// an event loop: one application object for all its tests, on the offscreen platform unless
// the caller chose another (test discovery runs the program without ctest's settings).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
