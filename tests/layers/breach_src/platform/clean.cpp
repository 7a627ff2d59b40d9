// Includes only what platform links, and names the engine in a comment only (jet::Page).
// It names processEvents and QEventLoop in comments and texts only, and runs the modal loop
// it is listed for.
#include "base/value.h"
#include "platform/shell.h"

int askTheUser(QMessageBox& box) {
    box.setText("no QEventLoop, no processEvents");
    return box.exec();
}
