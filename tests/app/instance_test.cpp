// tests/app/instance_test.cpp — one running copy per user, and the priority a copy runs at:
// real copies of a program that takes the start-up's steps (instance_probe) are started
// side by side, each test in a runtime folder of its own; and the running copy's side of
// the channel against questions that are not its own.
#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kProbeTitle = QStringLiteral("instance_probe");
// Long enough for a loaded machine; the copies themselves wait at most 3 s for an answer.
constexpr int kPatienceMs = 30000;

// A runtime folder and a machine store of the test's own, for its copies and for itself.
class Surroundings {
  public:
    Surroundings() : previousRuntime_(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VANTOR_REGISTRY_FILE"), storePath());
        // Each copy's log goes to a folder of the test's own.
        env.insert(QStringLiteral("INSTANCE_PROBE_DIR"),
                   runtime.filePath(QStringLiteral("program")));
    }
    ~Surroundings() { qputenv("XDG_RUNTIME_DIR", previousRuntime_); }

    QString storePath() const { return runtime.filePath(QStringLiteral("registry.reg")); }
    void writeStore(const QByteArray& bytes) const {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

  private:
    QByteArray previousRuntime_;  // the test program's own (tests/support/gui_main.cpp)
};

// One started copy of the probe and the lines it has written.
class Copy {
  public:
    explicit Copy(const Surroundings& s, const QStringList& arguments = {},
                  std::function<void()> childSetup = {}) {
        process_.setProcessEnvironment(s.env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (childSetup)
            process_.setChildProcessModifier(childSetup);
        process_.start(QStringLiteral(INSTANCE_PROBE), arguments);
    }
    ~Copy() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kPatienceMs);
        }
    }

    // Waits for a line that starts with `prefix`; false when the copy ended without one.
    bool waitFor(const QString& prefix) {
        const QDeadlineTimer deadline(kPatienceMs);
        for (;;) {
            read();
            if (!line(prefix).isNull())
                return true;
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
    }
    // The first line that starts with `prefix`, without it; null when there is none.
    QString line(const QString& prefix) const {
        for (const QString& l : lines_)
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        return {};
    }
    bool ended() {
        // waitForFinished is false for a copy that has already ended.
        const bool done =
            process_.state() == QProcess::NotRunning || process_.waitForFinished(kPatienceMs);
        read();
        return done;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    void kill() {
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }

    const QStringList& lines() const { return lines_; }
    QProcess& process() { return process_; }

  private:
    void read() {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            lines_ << QString::fromLocal8Bit(buffer_.left(end));
            buffer_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

// What a second copy leaves when it found the running one: no line of its start-up, no
// window, exit status 0.
void expectEndedWithoutWindow(Copy& copy) {
    ASSERT_TRUE(copy.ended());
    EXPECT_EQ(copy.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.process().exitCode(), 0);
    EXPECT_EQ(copy.lines(), QStringList{QStringLiteral("windows 0 0")});
}

TEST(SingleInstance, SecondCopyRaisesTheFirstAndEndsWithoutAWindow) {
    Surroundings s;
    Copy first(s, {QStringLiteral("--minimized")});
    ASSERT_TRUE(first.waitFor(QStringLiteral("ready")));
    EXPECT_EQ(first.line(QStringLiteral("title ")), kProbeTitle);
    EXPECT_TRUE(QFile::exists(app::instanceChannel(kProbeTitle)));

    Copy second(s);
    expectEndedWithoutWindow(second);
    ASSERT_TRUE(first.waitFor(QStringLiteral("raised ")));
    EXPECT_EQ(first.line(QStringLiteral("raised ")), QStringLiteral("1 0"));  // restored
    EXPECT_TRUE(first.running());

    // It answers every later copy too.
    Copy third(s);
    expectEndedWithoutWindow(third);
}

TEST(SingleInstance, SocketOfAKilledCopyDoesNotBlockTheNextStart) {
    Surroundings s;
    {
        Copy killed(s);
        ASSERT_TRUE(killed.waitFor(QStringLiteral("ready")));
        killed.kill();
    }
    ASSERT_TRUE(QFile::exists(app::instanceChannel(kProbeTitle)));  // left behind

    Copy next(s);
    ASSERT_TRUE(next.waitFor(QStringLiteral("ready")));
    EXPECT_EQ(next.line(QStringLiteral("title ")), kProbeTitle);
    // The new copy took over the channel: a later start finds it.
    Copy later(s);
    expectEndedWithoutWindow(later);
    EXPECT_TRUE(next.waitFor(QStringLiteral("raised ")));
}

TEST(SingleInstance, CopyThatDoesNotAnswerIsNotFound) {
    Surroundings s;
    // Something listens on the program's channel but never answers: this thread does not
    // run its event loop while the copy starts.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(app::instanceChannel(kProbeTitle)));

    Copy copy(s);
    ASSERT_TRUE(copy.waitFor(QStringLiteral("ready")));
    EXPECT_EQ(copy.line(QStringLiteral("title ")), QStringLiteral("unwanted instance"));
    // It listens under its new title, so a later start looking for the program's own
    // title does not find it.
    EXPECT_TRUE(QFile::exists(app::instanceChannel(QStringLiteral("unwanted instance"))));
}

// Copies started within a few milliseconds of each other, again and again: exactly one goes
// on, and every other one ends before any window and before any line of its start-up (it
// registers, or finds the running copy, first).
TEST(SingleInstance, CopiesStartedTogetherLeaveExactlyOneRunning) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Surroundings s;
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 3; ++i)
            copies.push_back(std::make_unique<Copy>(s));
        int running = 0;
        for (auto& copy : copies) {
            if (copy->waitFor(QStringLiteral("ready"))) {
                ++running;
                EXPECT_EQ(copy->line(QStringLiteral("title ")), kProbeTitle);
            } else {
                expectEndedWithoutWindow(*copy);
            }
        }
        EXPECT_EQ(running, 1);
    }
}

// The running copy is still starting, its user-interface thread busy for longer than a new
// copy waits for an answer (an upgrade, its open dialog): the new copy is answered all the
// same, ends, and its database (a relative path, made absolute) reaches the running copy,
// which comes forward once its window is up.
TEST(SingleInstance, BusyStartingCopyTakesTheRequestAndTheDatabase) {
    Surroundings s;
    Copy first(s, {QStringLiteral("--busy"), QString::number(app::kActivationAnswerMs + 2000)});
    ASSERT_TRUE(first.waitFor(QStringLiteral("log ")));
    EXPECT_EQ(first.line(QStringLiteral("title ")), kProbeTitle);

    Copy second(s, {QStringLiteral("-db"), QStringLiteral("traces/t.mdb")});
    expectEndedWithoutWindow(second);
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(first.line(QStringLiteral("ready")).isNull());  // still busy
    ASSERT_TRUE(first.waitFor(QStringLiteral("handed ")));
    EXPECT_EQ(first.line(QStringLiteral("handed ")), QDir::current().filePath("traces/t.mdb"));
    EXPECT_FALSE(first.line(QStringLiteral("raised ")).isNull());
}

// The retention sweep of a later start meets the running copy's log dated past the cutoff:
// the log stays, the later start's log says why, and the running copy's later entries still
// land in it.
TEST(SingleInstance, SweepOfALaterStartLeavesTheRunningCopysOpenLog) {
    Surroundings s;
    Copy first(s);
    ASSERT_TRUE(first.waitFor(QStringLiteral("ready")));
    const QString open = first.line(QStringLiteral("log "));
    ASSERT_TRUE(QFile::exists(open));
    QFile file(open);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-60),
                                 QFileDevice::FileModificationTime));
    file.close();
    QThread::msleep(1100);  // the later start's log gets a name of its own

    Copy second(s);
    expectEndedWithoutWindow(second);
    ASSERT_TRUE(first.waitFor(QStringLiteral("raised ")));
    ASSERT_TRUE(QFile::exists(open));
    const auto text = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    // The entry is written before "raised" is said.
    EXPECT_TRUE(text(open).contains(QStringLiteral("[instance_probe]main) Asked forward")));
    QString sweepReport;
    for (const QFileInfo& log : QFileInfo(open).dir().entryInfoList({QStringLiteral("*.LOG")}))
        if (log.absoluteFilePath() != QFileInfo(open).absoluteFilePath())
            sweepReport += text(log.absoluteFilePath());
    EXPECT_TRUE(sweepReport.contains(QStringLiteral("Err.Number = 70 Err.Description = "
                                                    "Permission denied: ") +
                                     QFileInfo(open).absoluteFilePath() +
                                     QStringLiteral(" is open in a running copy of the program")))
        << sweepReport.toStdString();
}

// Talks to a channel from this thread, running its event loop meanwhile; the answer, or
// "<dropped>" when the channel closed the connection without one.
QByteArray talk(const QString& channel, const QByteArray& question) {
    QLocalSocket socket;
    socket.connectToServer(channel);
    QByteArray answer;
    const QDeadlineTimer deadline(kPatienceMs);
    bool sent = false;
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!sent && socket.state() == QLocalSocket::ConnectedState) {
            socket.write(question);
            sent = true;
        }
        answer += socket.readAll();
        if (sent && socket.state() == QLocalSocket::UnconnectedState)
            break;
    }
    return answer.isEmpty() ? QByteArrayLiteral("<dropped>") : answer;
}

TEST(SingleInstance, RunningCopyAnswersOnlyItsOwnQuestion) {
    Surroundings s;
    app::setApplicationTitle(QStringLiteral("channel test"));
    const QString channel = app::instanceChannel(app::applicationTitle());
    QStringList handed;
    ASSERT_TRUE(app::listenForActivation([&](const QString& db) { handed << db; }));

    const QByteArray path = QStringLiteral("/data/Trace ä b.mdb").toUtf8().toBase64();
    for (const QByteArray& foreign :
         {QByteArrayLiteral("hello\n"), QByteArray(9000, 'x'), QByteArrayLiteral("activatex\n"),
          "activate db=" + path + "%%\n", QByteArrayLiteral("activate a b\n"),
          "activate db=" + QByteArray(9000, 'A') + '\n'})
        EXPECT_EQ(talk(channel, foreign), "<dropped>") << foreign.left(40).toStdString();
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(talk(channel, "activate\n"), "raised\n");
    EXPECT_EQ(talk(channel, "activate some-token_TIME123\n"), "raised\n");
    EXPECT_EQ(talk(channel, "activate db=" + path + " token1\n"), "raised\n");
    QCoreApplication::processEvents();  // each request runs in this thread's event loop
    EXPECT_EQ(handed, (QStringList{QString(), QString(), QStringLiteral("/data/Trace ä b.mdb")}));

    app::stopListeningForActivation();
    EXPECT_FALSE(QFile::exists(channel));

    // The program's own immediate end removes the socket before it goes.
    ASSERT_TRUE(app::listenForActivation([](const QString&) {}));
    ASSERT_TRUE(QFile::exists(channel));
    app::removeInstanceSocket();
    EXPECT_FALSE(QFile::exists(channel));
    app::stopListeningForActivation();
}

TEST(SingleInstance, ChannelIsPerUserAndPerProgram) {
    Surroundings s;
    const QString a = app::instanceChannel(QStringLiteral("VantorDiagnosticViewer"));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir(s.runtime.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(a).fileName().contains(QString::number(::getuid())));
    EXPECT_NE(a, app::instanceChannel(QStringLiteral("another program")));
    // A title with a path separator stays one name inside the folder.
    EXPECT_EQ(QFileInfo(app::instanceChannel(QStringLiteral("../x/y"))).absolutePath(),
              QDir(s.runtime.path()).absolutePath());

    // And per display and login session: the X display without its screen number, the
    // Wayland display, the session; a long one still makes a short enough socket path.
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                qgetenv("XDG_SESSION_ID")};
    const auto channelOn = [](const char* x, const char* wayland, const char* session) {
        qputenv("DISPLAY", x);
        qputenv("WAYLAND_DISPLAY", wayland);
        qputenv("XDG_SESSION_ID", session);
        return app::instanceChannel(QStringLiteral("VantorDiagnosticViewer"));
    };
    const QString base = channelOn(":0", "", "3");
    EXPECT_EQ(channelOn(":0.1", "", "3"), base);
    EXPECT_NE(channelOn(":1", "", "3"), base);
    EXPECT_NE(channelOn("localhost:10.0", "", "3"), base);
    EXPECT_NE(channelOn(":0", "", "4"), base);
    EXPECT_NE(channelOn(":0", "wayland-0", "3"), base);
    EXPECT_NE(channelOn(":0", "wayland-0", "3"), channelOn(":0", "wayland-1", "3"));
    const QString longOne = channelOn(
        "a-very-long-host-name.of.some.remote.machine.example.org:10.0", "wayland-0", "123456");
    EXPECT_LE(QFile::encodeName(longOne).size(), 100);
    EXPECT_NE(longOne, channelOn("another-very-long-host-name.of.some.machine.example.org:10.0",
                                 "wayland-0", "123456"));
    qputenv("DISPLAY", saved[0]);
    qputenv("WAYLAND_DISPLAY", saved[1]);
    qputenv("XDG_SESSION_ID", saved[2]);
}

// Two starts moments apart (0, 10 and 50 ms), with -db A and then -db B: one copy ends at
// once, the other runs on and ends up showing B, whichever of the two it is (the first
// copy, handed B; or the second, which reached the channel first and is handed A).
TEST(SingleInstance, TheLatestStartsDatabaseIsShownWhicheverCopyRunsOn) {
    const QString a = QStringLiteral("/data/A.mdb");
    const QString b = QStringLiteral("/data/B.mdb");
    for (int gapMs : {0, 10, 50}) {
        int showingB = 0;
        int secondRanOn = 0;
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(gapMs) + " ms apart, round " + std::to_string(round));
            Surroundings s;
            Copy first(s, {QStringLiteral("-db"), a});
            if (gapMs > 0)
                QThread::msleep(static_cast<unsigned long>(gapMs));  // the gap between starts
            Copy second(s, {QStringLiteral("-db"), b});
            ASSERT_TRUE(first.process().waitForStarted(kPatienceMs));
            ASSERT_TRUE(second.process().waitForStarted(kPatienceMs));
            const QDeadlineTimer deadline(kPatienceMs);
            while (first.running() && second.running() && !deadline.hasExpired()) {
                first.process().waitForFinished(10);
                second.process().waitForFinished(10);
            }
            const bool firstRunsOn = first.running();
            Copy& runner = firstRunsOn ? first : second;
            Copy& ended = firstRunsOn ? second : first;
            expectEndedWithoutWindow(ended);
            ASSERT_TRUE(runner.waitFor(QStringLiteral("raised ")));
            const QString handed = runner.line(QStringLiteral("handed "));
            const QString shown = !handed.isNull() ? handed : firstRunsOn ? a : b;
            EXPECT_EQ(shown, b);
            showingB += shown == b;
            secondRanOn += !firstRunsOn;
        }
        std::printf("%d ms apart: %d of 20 show the second start's file (%d times its copy ran "
                    "on)\n",
                    gapMs, showingB, secondRanOn);
    }
}

// The running copy is per display and login session: copies on two displays keep a window
// each, as does one in another session on the same display; a later start on a display
// (its screen number aside) is turned away by that display's copy.
TEST(SingleInstance, EachDisplayAndSessionKeepsItsOwnWindow) {
    Surroundings s;
    s.env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const auto on = [&s](const QString& display, const QString& session) {
        s.env.insert(QStringLiteral("DISPLAY"), display);
        s.env.insert(QStringLiteral("XDG_SESSION_ID"), session);
        return std::make_unique<Copy>(s);
    };
    auto one = on(QStringLiteral(":91"), QStringLiteral("7"));
    ASSERT_TRUE(one->waitFor(QStringLiteral("ready")));
    auto two = on(QStringLiteral(":92"), QStringLiteral("7"));
    ASSERT_TRUE(two->waitFor(QStringLiteral("ready")));
    auto otherSession = on(QStringLiteral(":91"), QStringLiteral("8"));
    ASSERT_TRUE(otherSession->waitFor(QStringLiteral("ready")));
    for (Copy* copy : {one.get(), two.get(), otherSession.get()}) {
        EXPECT_TRUE(copy->running());
        EXPECT_EQ(copy->line(QStringLiteral("title ")), kProbeTitle);
    }

    auto later = on(QStringLiteral(":91.0"), QStringLiteral("7"));
    expectEndedWithoutWindow(*later);
    ASSERT_TRUE(one->waitFor(QStringLiteral("raised ")));
    EXPECT_TRUE(two->line(QStringLiteral("raised ")).isNull());
    EXPECT_TRUE(otherSession->line(QStringLiteral("raised ")).isNull());
}

// A copy ended by SIGTERM takes its channel's socket with it.
TEST(SingleInstance, SocketGoesWithACopyEndedBySigterm) {
    Surroundings s;
    Copy copy(s);
    ASSERT_TRUE(copy.waitFor(QStringLiteral("ready")));
    ASSERT_TRUE(QFile::exists(app::instanceChannel(kProbeTitle)));
    copy.process().terminate();
    ASSERT_TRUE(copy.ended());
    EXPECT_EQ(copy.process().exitStatus(), QProcess::CrashExit);  // by the signal, as before
    EXPECT_FALSE(QFile::exists(app::instanceChannel(kProbeTitle)));
}

// The priority a copy runs at after its start-up, read from outside while it runs.
TEST(StartupPriority, BelowNormalOnlyWhereTheProductIsInstalled) {
    const int own = getpriority(PRIO_PROCESS, 0);
    if (own > 5)
        GTEST_SKIP() << "the test runs below the below-normal priority already";
    // Starts at nice 10, without the right to raise its priority again.
    const auto startLow = [] {
        (void)prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        (void)setpriority(PRIO_PROCESS, 0, 10);
    };
    const QByteArray installed =
        "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor]\r\n"
        "\"MajorVersion\"=dword:00000009\r\n";
    struct Case {
        const char* name;
        QByteArray store;  // empty: no store file
        bool low;          // started at nice 10
        int nice;
        bool changed;  // ChangePriority ran
        bool warned;
    } cases[] = {
        {"product installed", installed, false, 5, true, false},
        {"no product", {}, false, own, false, false},
        {"product key without MajorVersion",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor]\r\n", false,
         own, false, false},
        {"former maker installed",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n\"Version "
         "Number\"=dword:00040002\r\n",
         false, 5, true, false},
        {"installed, but the change is refused", installed, true, 10, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surroundings s;
        if (!c.store.isEmpty())
            s.writeStore(c.store);
        Copy copy(s, {}, c.low ? std::function<void()>(startLow) : std::function<void()>());
        ASSERT_TRUE(copy.waitFor(QStringLiteral("ready")));
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(copy.process().processId())), c.nice);
        copy.kill();

        QFile log(copy.line(QStringLiteral("log ")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
        const QString text = QString::fromLatin1(log.readAll());
        EXPECT_EQ(text.contains(QStringLiteral("Entering [mdlPriority]ChangePriority_0")),
                  c.changed);
        EXPECT_EQ(text.contains(QStringLiteral("Exiting [mdlPriority]ChangePriority_0")),
                  c.changed);
        EXPECT_EQ(
            text.contains(QStringLiteral("Warning:(") + QString(45 - 13, u' ') +
                          QStringLiteral("[modMain]Main) Unable to change process priority.")),
            c.warned);
    }
}

}  // namespace
