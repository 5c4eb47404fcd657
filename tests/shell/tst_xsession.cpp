// The client as a user meets it on a real X server: it starts on Xvfb against the
// web-service stand-in, is signed in through its login window with synthetic key
// presses, opens the own room on a join request, leaves it with a click and quits on
// the "uninstall" request. The process must end with 0, load no OpenGL driver and,
// in the sanitizer build, leave no sanitizer report.
#include "support/connectionguard.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace {

const char kAccount[] = "demo@orvmeeting.local";
const char kPassword[] = "orvdemo123";
const char kOwnRoom[] = "800001";  // the demo account's own room in the demo data
const char kTitle[] = "^在线课堂$";    // login and home window
const char kRoomTitle[] = "^教室号";  // the room frame

// Waits up to ms for check to hold, running the event loop meanwhile.
bool wait_for(const std::function<bool()>& check, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!check()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// Waits for a line of the process's standard output that matches pattern; returns
// its first capture, empty after ms or when the process ended.
QString read_line(QProcess* process, const QRegularExpression& pattern, int ms)
{
    QString found;
    wait_for(
        [&] {
            while (process->canReadLine()) {
                const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(process->readLine()));
                if (m.hasMatch()) {
                    found = m.captured(1);
                    return true;
                }
            }
            return process->state() == QProcess::NotRunning;
        },
        ms);
    return found;
}

}  // namespace

class TestXSession : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app{false};
    QProcess m_xvfb;
    QProcess m_stub;
    QProcess m_client;
    QString m_display;
    QString m_site;
    QString m_errors;

    QProcessEnvironment displayEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        return env;
    }

    // Runs xdotool to its end; its output lines.
    QStringList xdotool(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(displayEnvironment());
        p.start("xdotool", args);
        if (!p.waitForFinished(10000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    static void addOption(QProcessEnvironment* env, const QString& name, const QString& option)
    {
        QStringList options = env->value(name).split(':', Qt::SkipEmptyParts);
        if (options.filter(option.section('=', 0, 0) + "=").isEmpty())
            options << option;
        env->insert(name, options.join(':'));
    }

    QStringList visibleWindows(const char* title) const
    {
        return xdotool({"search", "--onlyvisible", "--name", QString::fromUtf8(title)});
    }

    // A visible window with that title other than the one given; empty after ms.
    QString waitWindow(const char* title, const QString& other = QString(), int ms = 20000) const
    {
        QString found;
        wait_for(
            [&] {
                for (const QString& w : visibleWindows(title))
                    if (w != other)
                        found = w;
                return !found.isEmpty() || m_client.state() == QProcess::NotRunning;
            },
            ms);
        return found;
    }

    QSize windowSize(const QString& window) const
    {
        int width = 0, height = 0;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window})) {
            if (line.startsWith("WIDTH="))
                width = line.mid(6).toInt();
            else if (line.startsWith("HEIGHT="))
                height = line.mid(7).toInt();
        }
        return QSize(width, height);
    }

    // One join request on the client's local socket, as another program sends it.
    bool sendRequest(const QByteArray& message) const
    {
        QLocalSocket socket;
        socket.connectToServer(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + "/orvmeeting");
        if (!socket.waitForConnected(5000))
            return false;
        socket.write(message);
        const bool written = socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
        return written;
    }

    // What the client wrote on its error output so far (a sanitizer's report, for one).
    QString clientErrors()
    {
        m_errors += QString::fromLocal8Bit(m_client.readAllStandardError());
        return m_errors.right(4000);
    }

    QString clientLog() const
    {
        QString all;
        QDir dir(m_app.file("custom/logs"));
        for (const QString& name : dir.entryList({"*.txt"}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    bool logHas(const QString& line, int ms = 20000) const
    {
        return wait_for([&] { return clientLog().contains(line) || m_client.state() == QProcess::NotRunning; }, ms) &&
               clientLog().contains(line);
    }

    // The shared objects of the running client that belong to an OpenGL driver.
    QStringList glDriverMappings() const
    {
        QStringList found;
        QFile maps(QString("/proc/%1/maps").arg(m_client.processId()));
        if (!maps.open(QIODevice::ReadOnly))
            return {"maps unreadable"};
        for (const QString& line : QString::fromLocal8Bit(maps.readAll()).split('\n')) {
            if (line.contains("xcbglintegrations") || line.contains("libGLX_mesa") || line.contains("_dri.so") ||
                line.contains("libEGL_mesa"))
                found << line.section(' ', -1);
        }
        found.removeDuplicates();
        return found;
    }

private slots:
    void initTestCase()
    {
        // The server takes the first free display and writes its number once it is ready.
        m_xvfb.setStandardErrorFile(QProcess::nullDevice());
        m_xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb cannot be started");
        const QString number = read_line(&m_xvfb, QRegularExpression("^(\\d+)\\s*$"), 20000);
        QVERIFY2(!number.isEmpty(), "Xvfb gave no display");
        m_display = ":" + number;

        m_stub.start(orvtest::app_binary("orvwebstub"),
                     {"--data", QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), "--port", "0"});
        QVERIFY(m_stub.waitForStarted(10000));
        m_site = read_line(&m_stub, QRegularExpression(" on (http://127\\.0\\.0\\.1:\\d+)"), 20000);
        QVERIFY2(!m_site.isEmpty(), "the web-service stand-in did not start");

        // The application directory as the build makes it, pointed at this stand-in.
        QVERIFY(orvtest::copy_tree(orvtest::app_binary("custom"), m_app.file("custom")));
        QFile ini(m_app.file("custom/setting.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QString settings = QString::fromUtf8(ini.readAll());
        ini.close();
        settings.replace(QRegularExpression("init_site=[^\n]*"), "init_site=" + m_site);
        m_app.writeFile("custom/setting.ini", settings.toUtf8());
    }

    void cleanupTestCase()
    {
        for (QProcess* p : {&m_client, &m_stub, &m_xvfb}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void signInOpenTheOwnRoomLeaveAndQuit()
    {
        QProcessEnvironment env = displayEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_XCB_GL_INTEGRATION");  // the program's own choice is under test
        // A sanitizer build run outside the test script still knows what the system
        // libraries keep for the whole run and the reads they are known for.
        addOption(&env, "LSAN_OPTIONS", "suppressions=" ORV_SOURCE_DIR "/scripts/lsan.supp");
        addOption(&env, "ASAN_OPTIONS", "suppressions=" ORV_SOURCE_DIR "/scripts/asan.supp");
        m_client.setProcessEnvironment(env);
        m_client.setWorkingDirectory(m_app.path());
        m_client.start(orvtest::app_binary("orvmeeting"), QStringList());
        QVERIFY(m_client.waitForStarted(10000));

        // Sign in: the front page's first button opens the sign-in form, whose account
        // field then has the focus.
        const QString login = waitWindow(kTitle);
        QVERIFY2(!login.isEmpty(), qPrintable("no login window; " + clientErrors()));
        QVERIFY(logHas("login window shown"));
        xdotool({"windowfocus", "--sync", login});
        xdotool({"key", "--delay", "50", "space"});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "10", kAccount});
        xdotool({"key", "Tab", "ctrl+a"});
        xdotool({"type", "--delay", "10", kPassword});
        xdotool({"key", "Return"});
        const QString home = waitWindow(kTitle, login);
        QVERIFY2(!home.isEmpty(), "no home window after the sign-in");
        QVERIFY(logHas(QString("roomid= \"%1\"").arg(kOwnRoom)));

        // The own room, on a request that names it with a session.
        QVERIFY(sendRequest(QByteArray("sessionId=desk&id=") + kOwnRoom));
        const QString room = waitWindow(kRoomTitle);
        QVERIFY2(!room.isEmpty(), "the own room did not open");
        QVERIFY(logHas("onJoinResult,success"));
        const QStringList gl = glDriverMappings();
        QVERIFY2(gl.isEmpty(), qPrintable(gl.join(", ")));

        // Leave: the leave button ends the bottom bar on the right; the host's dialog
        // then offers closing, ending, leaving and cancelling, in this focus order.
        const QStringList before = visibleWindows("");
        const QSize size = windowSize(room);
        QVERIFY(size.isValid());
        xdotool({"mousemove", "--window", room, QString::number(size.width() - 20), QString::number(size.height() - 12),
                 "click", "1"});
        QString dialog;
        wait_for(
            [&] {
                for (const QString& w : visibleWindows(""))
                    if (!before.contains(w))
                        dialog = w;
                return !dialog.isEmpty();
            },
            10000);
        QVERIFY2(!dialog.isEmpty(), "no leave dialog");
        xdotool({"windowfocus", "--sync", dialog});
        xdotool({"key", "--delay", "100", "Tab", "Tab", "Return"});
        QVERIFY2(wait_for([&] { return visibleWindows(kRoomTitle).isEmpty(); }, 10000), "the room is still open");
        QVERIFY2(!waitWindow(kTitle).isEmpty(), "the home window did not come back");

        // Quit as the installer asks it to.
        QVERIFY(sendRequest("uninstall=true"));
        QVERIFY2(m_client.waitForFinished(30000), "the client did not quit");
        const QString err = clientErrors();
        const QRegularExpression report("ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined)");
        QVERIFY2(!report.match(err).hasMatch(), qPrintable(err));
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
    }
};

ORV_TEST_GUILESS_MAIN(TestXSession)
#include "tst_xsession.moc"
