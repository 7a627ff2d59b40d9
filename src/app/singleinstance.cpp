// app/singleinstance.cpp — the instance channel over QLocalServer / QLocalSocket.
#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace app {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

// A question longer than this is not ours; the connection is dropped.
constexpr qsizetype kMaxQuestion = 512;
// A connection that asks nothing is dropped after this long.
constexpr int kIdleConnectionMs = 10000;
// Unix socket paths hold at most 107 bytes.
constexpr qsizetype kMaxSocketPath = 100;

// Only characters that are safe in a file name go into the channel's name.
QString fileNameOf(const QString& title) {
    QString name;
    for (const QChar c : title) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_';
        name += safe ? c : QChar(u'_');
    }
    return name.isEmpty() ? QStringLiteral("_") : name;
}

// The activation token the desktop gave this copy at its start; the running copy needs it
// to be allowed to take the focus (Wayland's xdg-activation; X11 startup notification).
QByteArray startupToken() {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(variable);
        bool printable = !token.isEmpty() && token.size() < kMaxQuestion - kActivate.size() - 2;
        for (const char c : token)
            printable = printable && c > ' ' && c < 127;
        if (printable)
            return token;
    }
    return {};
}

// Serialises the steps that look at or create the socket file, between copies starting at
// the same moment: the removal of a stale socket must not remove a socket that another
// copy has just created.
class ChannelLock {
  public:
    explicit ChannelLock(const QString& channel) : lock_(channel + QStringLiteral(".lock")) {
        lock_.setStaleLockTime(kActivationAnswerMs * 4);
        locked_ = lock_.tryLock(kActivationAnswerMs);
    }
    // Without the lock the steps run all the same: a lock that cannot be taken must not
    // keep the program from starting.
    bool locked() const { return locked_; }

  private:
    QLockFile lock_;
    bool locked_ = false;
};

enum class Probe { Listening, Refused, Other };

Probe probe(const QString& channel) {
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (socket.waitForConnected(kActivationAnswerMs)) {
        socket.abort();
        return Probe::Listening;
    }
    // Refused: the socket file is there but nobody listens on it.
    return socket.error() == QLocalSocket::ConnectionRefusedError ? Probe::Refused : Probe::Other;
}

// Under the channel lock: true when a copy listens; a stale socket is removed.
bool listeningOrCleaned(const QString& channel) {
    const ChannelLock lock(channel);
    switch (probe(channel)) {
        case Probe::Listening:
            return true;
        case Probe::Refused:
            QLocalServer::removeServer(channel);
            return false;
        case Probe::Other:
            return false;
    }
    return false;
}

// Asks the copy on `channel` to come forward; true when it answered within the time.
bool askToActivate(const QString& channel) {
    const QDeadlineTimer deadline(kActivationAnswerMs);
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray question = kActivate;
    const QByteArray token = startupToken();
    if (!token.isEmpty())
        question += ' ' + token;
    socket.write(question + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kMaxQuestion) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kRaised);
}

[[noreturn]] void endProgram() {
    std::fflush(stdout);
    std::exit(0);
}

// The running copy's side of the channel.
class Channel {
  public:
    explicit Channel(std::function<void()> restore) : restore_(std::move(restore)) {
        // No socket options: with any of them Qt binds elsewhere and renames the socket into
        // place, which silently replaces the socket of a copy that listened first instead
        // of failing. The user's runtime folder (mode 0700) keeps other users out.
        QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection())
                serve(socket);
        });
    }
    ~Channel() { delete server_.data(); }  // closing removes the socket

    bool listen(const QString& channel) { return server_ && server_->listen(channel); }
    QAbstractSocket::SocketError error() const {
        return server_ ? server_->serverError() : QAbstractSocket::UnknownSocketError;
    }

  private:
    void serve(QLocalSocket* socket) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxQuestion)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxQuestion).trimmed();
            const bool asked = line == kActivate || line.startsWith(kActivate + ' ');
            if (!asked) {
                socket->abort();
                return;
            }
            const QByteArray token = line.mid(kActivate.size()).trimmed();
            // Under Wayland the window's activation request takes the token from here.
            if (!token.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland"))
                qputenv("XDG_ACTIVATION_TOKEN", token);
            if (restore_)
                restore_();
            socket->write(kRaised);
            socket->flush();
            socket->disconnectFromServer();
        });
    }

    std::function<void()> restore_;
    // Owned by the application object, so that it goes (and its socket with it) while the
    // event dispatcher it relies on still exists, also when this object outlives it.
    QPointer<QLocalServer> server_ = new QLocalServer(QCoreApplication::instance());
};

std::unique_ptr<Channel>& channelOfThisCopy() {
    static std::unique_ptr<Channel> channel;
    return channel;
}

}  // namespace

QString applicationTitle() {
    return QCoreApplication::applicationName();
}

void setApplicationTitle(const QString& title) {
    QCoreApplication::setApplicationName(title);
}

QString instanceChannel(const QString& title) {
    const QString name =
        fileNameOf(title) + u'-' + QString::number(::getuid()) + QStringLiteral(".instance");
    // The runtime folder is the user's own (mode 0700), so no other user can reach the
    // channel or plant a socket in its place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString path = QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(name);
    if (QFile::encodeName(path).size() > kMaxSocketPath)
        path = QDir(QDir::tempPath()).filePath(name);
    return path;
}

bool previousInstanceRunning() {
    return listeningOrCleaned(instanceChannel(applicationTitle()));
}

void activatePrevInstance() {
    const QString oldTitle = applicationTitle();
    setApplicationTitle(QString::fromLatin1(kUnwantedInstanceTitle));
    if (askToActivate(instanceChannel(oldTitle)))
        endProgram();
}

bool listenForActivation(std::function<void()> restoreMainWindow) {
    auto& channel = channelOfThisCopy();
    channel = std::make_unique<Channel>(std::move(restoreMainWindow));
    // A second round only after the running copy that took the name did not answer: this
    // copy then listens under its new title.
    for (int round = 0; round < 2; ++round) {
        const QString name = instanceChannel(applicationTitle());
        bool otherCopy = false;
        {
            const ChannelLock lock(name);
            if (channel->listen(name))
                return true;
            if (channel->error() != QAbstractSocket::AddressInUseError)
                break;
            // The socket is there: a copy that started at the same moment as this one and
            // listened first, or one that ended without closing it.
            if (probe(name) == Probe::Refused) {
                QLocalServer::removeServer(name);
                if (channel->listen(name))
                    return true;
                break;
            }
            otherCopy = true;
        }
        if (otherCopy && applicationTitle() != QLatin1String(kUnwantedInstanceTitle))
            activatePrevInstance();  // ends this copy when the other one answers
        else
            break;
    }
    channel.reset();
    return false;
}

void stopListeningForActivation() {
    channelOfThisCopy().reset();
}

void bringToFront(QWidget& window) {
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    // Under X11 this sends the window manager the activation request (_NET_ACTIVE_WINDOW);
    // a window manager that prevents focus stealing may mark the window instead.
    window.activateWindow();
}

}  // namespace app
