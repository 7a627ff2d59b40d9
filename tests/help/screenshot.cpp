// Takes a picture of the help window showing the user guide: opens the guide as the Help
// command does, lets the window draw, and has ImageMagick's import capture the X display
// into the file named on the command line. Run on a display of its own
// (tests/support/with_display.py); fails when the guide cannot be shown or the picture is
// not written.
#include "help/helpwindow.h"
#include "help/mdlhtmlhelp.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: help_screenshot OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QFile::remove(output);
    help::setHelpHooks({QString(), [](int) {}});
    help::showCHMHelp(QStringLiteral(VDV_HELP_GUIDE), nullptr, 30);  // the grid's page
    help::HelpWindow* window = help::currentHelpWindow();
    if (!window || help::hwndHelp() == 0 || !window->errorText().isEmpty()) {
        std::fprintf(stderr, "the help window did not open on %s\n", VDV_HELP_GUIDE);
        return 1;
    }
    window->move(0, 0);
    window->resize(1000, 720);
    int result = 1;
    // The wait lets the window map and paint on the virtual display before the capture.
    QTimer::singleShot(1500, [&] {
        const int status =
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"),
                               QStringLiteral("-crop"), QStringLiteral("1000x720+0+0"), output});
        result = status == 0 && QFileInfo(output).size() > 0 ? 0 : 1;
        if (result != 0)
            std::fprintf(stderr, "import did not write %s\n", qPrintable(output));
        app.quit();
    });
    app.exec();
    return result;
}
