// app/singleinstance.cpp — the instance channel over QLocalServer / QLocalSocket, served on
// a thread of its own.
#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QCryptographicHash>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

#include <unistd.h>

namespace app {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kRaised = QByteArrayLiteral("raised\n");
const QByteArray kDatabaseWord = QByteArrayLiteral("db=");
const QByteArray kStartWord = QByteArrayLiteral("start=");

// A question longer than this is not ours; the connection is dropped. It holds a path of
// the longest the system takes (4,096 bytes, base64) and a token.
constexpr qsizetype kMaxQuestion = 8192;
constexpr qsizetype kMaxToken = 512;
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

// When a copy was started, comparable between copies: the kernel's start time of the
// process (clock ticks since boot) and, for two started within one tick, its process id
// (given out in rising order). Of two starts, the later one's database is the one shown.
struct StartKey {
    quint64 ticks = 0;
    quint64 pid = 0;
    bool operator<(const StartKey& other) const {
        return std::tie(ticks, pid) < std::tie(other.ticks, other.pid);
    }
};

StartKey startOfThisCopy() {
    static const StartKey key = [] {
        StartKey k;
        k.pid = static_cast<quint64>(::getpid());
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            // "pid (name) state ppid ..." — the name may hold blanks and parentheses; the
            // start time is the 20th field after its closing parenthesis.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 19)
                k.ticks = fields[19].toULongLong();
        }
        return k;
    }();
    return key;
}

QByteArray startWord(const StartKey& key) {
    return kStartWord + QByteArray::number(key.ticks) + '-' + QByteArray::number(key.pid);
}

std::optional<StartKey> readStartWord(const QByteArray& value) {
    const QList<QByteArray> parts = value.split('-');
    if (parts.size() != 2)
        return std::nullopt;
    bool okTicks = false;
    bool okPid = false;
    StartKey key{parts[0].toULongLong(&okTicks), parts[1].toULongLong(&okPid)};
    if (!okTicks || !okPid)
        return std::nullopt;
    return key;
}

// The display this copy shows its windows on, and the login session it runs in: a copy on
// another display or in another session (ssh -X, a second seat, a nested X server) has a
// channel of its own. An X display names its screen after a dot, which does not make it
// another display (":0.1" is ":0").
QString displayKey() {
    QString key;
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        key += QStringLiteral("w") + wayland;
    QString x = qEnvironmentVariable("DISPLAY");
    if (const qsizetype colon = x.lastIndexOf(u':'), dot = x.lastIndexOf(u'.'); dot > colon && colon >= 0)
        x.truncate(dot);
    if (!x.isEmpty())
        key += QStringLiteral("x") + x;
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (!session.isEmpty())
        key += QStringLiteral("s") + session;
    if (key.isEmpty())
        return QStringLiteral("none");
    // Socket paths are short: a long key goes as a digest.
    constexpr qsizetype kLongestKey = 32;
    if (key.size() > kLongestKey)
        return QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return key;
}

// The activation token the desktop gave this copy at its start; the running copy needs it
// to be allowed to take the focus (Wayland's xdg-activation; X11 startup notification).
QByteArray startupToken() {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(variable);
        bool printable = !token.isEmpty() && token.size() < kMaxToken;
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

// A request as the running copy takes it from a question line; none when the line is not
// our question.
struct Request {
    QByteArray token;
    QString database;
    std::optional<StartKey> start;  // none from a copy that did not say
};

std::optional<Request> readQuestion(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    if (words.value(0) != kActivate)
        return std::nullopt;
    Request request;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words[i];
        if (word.isEmpty())
            continue;
        if (word.startsWith(kDatabaseWord)) {
            const auto decoded = QByteArray::fromBase64Encoding(
                word.mid(kDatabaseWord.size()), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.contains('\0'))
                return std::nullopt;
            request.database = QString::fromUtf8(*decoded);
        } else if (word.startsWith(kStartWord)) {
            request.start = readStartWord(word.mid(kStartWord.size()));
            if (!request.start)
                return std::nullopt;
        } else if (request.token.isEmpty()) {
            request.token = word;
        } else {
            return std::nullopt;
        }
    }
    return request;
}

// Asks the copy on `channel` to come forward and open DATABASE; true when it answered
// within the time.
bool askToActivate(const QString& channel, const QString& database) {
    const QDeadlineTimer deadline(kActivationAnswerMs);
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray question = kActivate + ' ' + startWord(startOfThisCopy());
    if (!database.isEmpty())
        question += ' ' + kDatabaseWord + database.toUtf8().toBase64();
    const QByteArray token = startupToken();
    if (!token.isEmpty())
        question += ' ' + token;
    if (question.size() >= kMaxQuestion)
        return false;  // a path longer than any the system takes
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

void dropChannel();

[[noreturn]] void endProgram() {
    dropChannel();  // its thread ends before the process does
    std::fflush(stdout);
    std::exit(0);
}

// The running copy's side of the channel. The server and its connections live on a thread
// of their own, so that a question is answered however busy the user-interface thread is;
// each request is handed to that thread's event loop.
class Channel {
  public:
    explicit Channel(std::function<void(const QString&)> onRequest)
        : onRequest_(std::move(onRequest)) {
        thread_.setObjectName(QStringLiteral("instance channel"));
        context_->moveToThread(&thread_);
        thread_.start();
    }
    ~Channel() {
        // Closing the server in its own thread removes the socket.
        QMetaObject::invokeMethod(
            context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    // No socket options: with any of them Qt binds elsewhere and renames the socket into
    // place, which silently replaces the socket of a copy that listened first instead of
    // failing. The user's runtime folder (mode 0700) keeps other users out.
    bool listen(const QString& channel) {
        bool listening = false;
        QMetaObject::invokeMethod(
            context_,
            [&] {
                if (!server_) {
                    server_ = new QLocalServer(context_);
                    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
                        while (QLocalSocket* socket = server_->nextPendingConnection())
                            serve(socket);
                    });
                }
                listening = server_->listen(channel);
                error_ = server_->serverError();
            },
            Qt::BlockingQueuedConnection);
        return listening;
    }
    QAbstractSocket::SocketError error() const { return error_; }

  private:
    // On the channel's thread.
    void serve(QLocalSocket* socket) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxQuestion)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxQuestion + 1);
            std::optional<Request> request =
                line.endsWith('\n') ? readQuestion(line.trimmed()) : std::nullopt;
            if (!request) {
                socket->abort();
                return;
            }
            // Of the databases this copy was started with and handed, the one of the latest
            // start is shown: a copy that started earlier but asked later (it was slower to
            // reach the channel) only brings this one forward.
            if (!request->database.isEmpty() && request->start) {
                if (*request->start < newest_)
                    request->database.clear();
                else
                    newest_ = *request->start;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [onRequest = onRequest_, request = *request] {
                    // Under Wayland the window's activation request takes the token from
                    // here.
                    if (!request.token.isEmpty() &&
                        QGuiApplication::platformName().startsWith(u"wayland"))
                        qputenv("XDG_ACTIVATION_TOKEN", request.token);
                    if (onRequest)
                        onRequest(request.database);
                },
                Qt::QueuedConnection);
            socket->write(kRaised);
            socket->flush();
            socket->disconnectFromServer();
        });
    }

    std::function<void(const QString&)> onRequest_;
    StartKey newest_ = startOfThisCopy();  // on the channel's thread
    QThread thread_;
    QObject* context_ = new QObject;  // lives on thread_, parent of the server
    QLocalServer* server_ = nullptr;
    QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
};

std::unique_ptr<Channel>& channelOfThisCopy() {
    static std::unique_ptr<Channel> channel;
    return channel;
}

// The socket this copy listens on, for removal where no destructor runs: the program's
// own immediate end (endApplication) and SIGTERM, whose handler may only unlink.
char gSocketPath[4096] = {};

void onTerminate(int sig) {
    if (gSocketPath[0] != '\0')
        ::unlink(gSocketPath);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void rememberSocket(const QString& channel) {
    const QByteArray native = QFile::encodeName(channel);
    if (native.size() >= static_cast<qsizetype>(sizeof gSocketPath))
        return;
    std::memcpy(gSocketPath, native.constData(), static_cast<size_t>(native.size()) + 1);
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        struct sigaction previous {};
        // Only where nobody else handles SIGTERM (a debugger's or a test harness's stays).
        if (::sigaction(SIGTERM, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
            ::sigaction(SIGTERM, &action, nullptr);
        return true;
    }();
    (void)installed;
}

void dropChannel() {
    gSocketPath[0] = '\0';
    channelOfThisCopy().reset();
}

}  // namespace

QString applicationTitle() {
    return QCoreApplication::applicationName();
}

void setApplicationTitle(const QString& title) {
    QCoreApplication::setApplicationName(title);
}

QString instanceChannel(const QString& title) {
    const QString name = fileNameOf(title) + u'-' + QString::number(::getuid()) + u'-' +
                         fileNameOf(displayKey()) + QStringLiteral(".instance");
    // The runtime folder is the user's own (mode 0700), so no other user can reach the
    // channel or plant a socket in its place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString path = QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(name);
    if (QFile::encodeName(path).size() > kMaxSocketPath)
        path = QDir(QDir::tempPath()).filePath(name);
    return path;
}

void activatePrevInstance(const QString& database) {
    const QString oldTitle = applicationTitle();
    setApplicationTitle(QString::fromLatin1(kUnwantedInstanceTitle));
    // The running copy has another working folder: a relative path goes as this copy
    // means it.
    const QString path = database.isEmpty() ? database : QFileInfo(database).absoluteFilePath();
    if (askToActivate(instanceChannel(oldTitle), path))
        endProgram();
}

bool listenForActivation(std::function<void(const QString& database)> onRequest,
                         const QString& database) {
    auto& channel = channelOfThisCopy();
    // The channel goes with the application object, while the event loops that close its
    // server still run (and not after it, among the process's last destructors).
    static const bool dropsWithTheApplication = [] {
        qAddPostRoutine(dropChannel);
        return true;
    }();
    (void)dropsWithTheApplication;
    channel = std::make_unique<Channel>(std::move(onRequest));
    // A second round only after the running copy that took the name did not answer: this
    // copy then listens under its new title.
    for (int round = 0; round < 2; ++round) {
        const QString name = instanceChannel(applicationTitle());
        bool otherCopy = false;
        {
            const ChannelLock lock(name);
            if (channel->listen(name)) {
                rememberSocket(name);
                return true;
            }
            if (channel->error() != QAbstractSocket::AddressInUseError)
                break;
            // The socket is there: a copy that started at the same moment as this one and
            // listened first, or one that ended without closing it.
            if (probe(name) == Probe::Refused) {
                QLocalServer::removeServer(name);
                if (channel->listen(name)) {
                    rememberSocket(name);
                    return true;
                }
                break;
            }
            otherCopy = true;
        }
        if (otherCopy && applicationTitle() != QLatin1String(kUnwantedInstanceTitle))
            activatePrevInstance(database);  // ends this copy when the other one answers
        else
            break;
    }
    channel.reset();
    return false;
}

void stopListeningForActivation() {
    dropChannel();
}

void removeInstanceSocket() {
    if (gSocketPath[0] != '\0')
        ::unlink(gSocketPath);
    gSocketPath[0] = '\0';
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
