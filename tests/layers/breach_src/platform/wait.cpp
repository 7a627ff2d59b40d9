// Turns the event loop by hand, and runs a modal loop without being listed as a file that may.
#include "platform/shell.h"

void waitForTheWork(QDialog& dialog) {
    QCoreApplication::processEvents();
    QEventLoop loop;
    loop.exec();
    dialog.exec();
}
