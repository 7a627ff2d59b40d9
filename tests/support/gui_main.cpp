// tests/support/gui_main.cpp — the entry of every test program whose tests need widgets or
// an event loop: one application object for all its tests, on the offscreen platform unless
// the caller chose another (test discovery runs the program without ctest's settings), and
// a runtime folder of the process's own, where the program's single-instance channel lives:
// test programs that run the start-up at the same time are not each other's running copy.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;  // mode 0700, as a runtime folder must be
    if (runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
