// platform/debugoutput.cpp — the debugger echo on standard error.
#include "platform/debugoutput.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void debugOutput(const QString& text) {
    QByteArray line = text.toUtf8();
    line.append('\n');
    const char* data = line.constData();
    auto left = static_cast<size_t>(line.size());
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;  // a closed or broken standard error loses the echo, nothing more
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace platform
