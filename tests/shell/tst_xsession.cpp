// The client as a user meets it on a real X server: it starts on Xvfb against the
// web-service stand-in, is signed in through its login window with synthetic key
// presses, opens the own room on a join request, leaves it with a click and quits on
// the "uninstall" request; it quits through the home window's account menu and
// through the menu of a system tray (trayer). Under a window manager (openbox) with
// that tray, closing the home window hides it to the tray, whose icon brings it back;
// without a tray, closing minimises it, and a second start brings it back and ends
// at once. Every run has glibc's heap checks on and must end with 0, with no heap
// message, no crash dump, no OpenGL driver loaded and, in the sanitizer build, no
// sanitizer report.
#include "support/connectionguard.h"
#include "support/testsupport.h"
#include "support/xvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const char kAccount[] = "demo@orvmeeting.local";
const char kPassword[] = "orvdemo123";
const char kOwnRoom[] = "800001";  // the demo account's own room in the demo data
const char kTitle[] = "^在线课堂$";    // login and home window
const char kRoomTitle[] = "^教室号";  // the room frame
// The account menu's button beside the demo account's name, in the home window.
const QPoint kAccountButton(149, 29);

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
    std::unique_ptr<orvtest::Xvfb> m_x;
    QProcess m_stub;
    QProcess m_client;
    QProcess m_wm;    // openbox, for the tests that want a window manager
    QProcess m_tray;  // trayer, for the one that wants a system tray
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

    // The client's environment: X11, glibc's heap checks (a freed block written to or
    // freed twice aborts with a "malloc()" message, which goes to the error output)
    // and, for a sanitizer build run outside the test script, what the system
    // libraries keep for the whole run and the reads they are known for.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = displayEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_XCB_GL_INTEGRATION");  // the program's own choice is under test
        env.insert("GLIBC_TUNABLES", "glibc.malloc.check=3:glibc.malloc.perturb=165");
        env.insert("LIBC_FATAL_STDERR_", "1");
        addOption(&env, "LSAN_OPTIONS", "suppressions=" ORV_SOURCE_DIR "/scripts/lsan.supp");
        addOption(&env, "ASAN_OPTIONS", "suppressions=" ORV_SOURCE_DIR "/scripts/asan.supp");
        return env;
    }

    void startClient()
    {
        QFile::remove(m_app.file("core.dmp"));
        m_errors.clear();
        m_client.setProcessEnvironment(clientEnvironment());
        m_client.setWorkingDirectory(m_app.path());
        m_client.start(orvtest::app_binary("orvmeeting"), QStringList());
        QVERIFY(m_client.waitForStarted(10000));
    }

    // Signs in through the login window; the home window, empty when it did not come.
    QString signIn()
    {
        // The front page's first button opens the sign-in form, whose account field
        // then has the focus.
        const QString login = waitWindow(kTitle);
        if (login.isEmpty()) {
            qWarning("no login window; %s", qPrintable(clientErrors()));
            return QString();
        }
        if (!logHas("login window shown"))
            return QString();
        xdotool({"windowfocus", "--sync", login});
        xdotool({"key", "--delay", "50", "space"});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "10", kAccount});
        xdotool({"key", "Tab", "ctrl+a"});
        xdotool({"type", "--delay", "10", kPassword});
        xdotool({"key", "Return"});
        const QString home = waitWindow(kTitle, login);
        if (home.isEmpty() || !logHas(QString("roomid= \"%1\"").arg(kOwnRoom)))
            return QString();
        return home;
    }

    // Opens a menu with the click and chooses its last entry with another; false when
    // no menu came. The click is given again when no menu came within a few seconds:
    // right after the window manager has given a window back, the first press can
    // reach it before it takes input.
    bool chooseLastEntry(const QStringList& clickThatOpens, int entries)
    {
        const QStringList before = visibleWindows("");
        QString menu;
        for (int attempt = 0; attempt < 3 && menu.isEmpty(); ++attempt) {
            xdotool(clickThatOpens);
            wait_for(
                [&] {
                    for (const QString& w : visibleWindows(""))
                        if (!before.contains(w))
                            menu = w;
                    return !menu.isEmpty();
                },
                3000);
        }
        if (menu.isEmpty())
            return false;
        const QSize size = windowSize(menu);
        const int entry = size.height() / entries;
        xdotool({"mousemove", "--window", menu, QString::number(size.width() / 2),
                 QString::number(size.height() - entry / 2), "click", "1"});
        return true;
    }

    // The client ends by itself with 0: no heap message, no dump, no sanitizer report.
    void expectCleanExit()
    {
        QVERIFY2(m_client.waitForFinished(30000), "the client did not quit");
        const QString err = clientErrors();
        const QRegularExpression report("ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined)");
        QVERIFY2(!report.match(err).hasMatch(), qPrintable(err));
        QVERIFY2(!err.contains("malloc()") && !err.contains("free()"), qPrintable(err));
        QVERIFY2(!QFile::exists(m_app.file("core.dmp")), qPrintable(m_app.readFile("core.dmp").left(3000)));
        QCOMPARE(m_client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client.exitCode(), 0);
    }

    void startHelper(QProcess* helper, const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment env = displayEnvironment();
        env.insert("XDG_CONFIG_HOME", m_app.file("config"));  // the programs' defaults
        helper->setProcessEnvironment(env);
        helper->setStandardErrorFile(QProcess::nullDevice());
        helper->start(program, arguments);
        QVERIFY2(helper->waitForStarted(10000), qPrintable(program + " cannot be started"));
    }

    QByteArray xprop(const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(displayEnvironment());
        p.start("xprop", args);
        return p.waitForFinished(10000) ? p.readAllStandardOutput() : QByteArray();
    }

    // openbox, once it has announced itself on the root window.
    void startWindowManager()
    {
        startHelper(&m_wm, "openbox", {"--sm-disable"});
        QVERIFY2(wait_for([&] { return xprop({"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); }, 10000),
                 "openbox does not run");
    }

    // Closes the window with the window manager's key, as its title bar's X does.
    void closeWithTheWindowManager(const QString& window)
    {
        xdotool({"windowactivate", "--sync", window});
        xdotool({"key", "alt+F4"});
    }

    static void stop(QProcess* p)
    {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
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
        return orvtest::send_join_request(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + "/orvmeeting", message);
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
        // The server takes the first free display; the programs on it get no session bus.
        m_x.reset(new orvtest::Xvfb("1280x800x24"));
        QVERIFY2(m_x->ok(), "Xvfb gave no display");
        m_display = m_x->display();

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

    void cleanup()
    {
        stop(&m_client);
        stop(&m_tray);
        stop(&m_wm);
    }

    void cleanupTestCase()
    {
        stop(&m_stub);
        m_x.reset();
    }

    void signInOpenTheOwnRoomLeaveAndQuit()
    {
        startClient();
        const QString home = signIn();
        QVERIFY2(!home.isEmpty(), "no home window after the sign-in");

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
        expectCleanExit();
    }

    // 退出 in the account menu deletes the window that owns the menu.
    void quitFromTheAccountMenu()
    {
        startClient();
        const QString home = signIn();
        QVERIFY2(!home.isEmpty(), "no home window after the sign-in");
        QVERIFY2(chooseLastEntry({"mousemove", "--window", home, QString::number(kAccountButton.x()),
                                  QString::number(kAccountButton.y()), "click", "1"},
                                 2),
                 "no account menu");
        expectCleanExit();
    }

    // With a tray the home window's close button hides it to the tray, whose icon
    // brings it back; 退出 in the tray icon's menu deletes the icon that owns the menu.
    void hideToTheTrayAndQuitFromItsMenu()
    {
        startWindowManager();
        startHelper(&m_tray, "trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
        QString tray;
        QVERIFY(wait_for(
            [&] {
                const QStringList found = xdotool({"search", "--onlyvisible", "--class", "trayer"});
                tray = found.isEmpty() ? QString() : found.first();
                return !tray.isEmpty();
            },
            10000));
        startClient();
        const QString home = signIn();
        QVERIFY2(!home.isEmpty(), "no home window after the sign-in");
        // The icon is the tray's only one: the tray is as wide as the icon.
        QVERIFY(wait_for([&] { return windowSize(tray).width() >= 16; }, 10000));
        const QSize size = windowSize(tray);
        const QStringList atTheIcon{"mousemove", "--window", tray, QString::number(size.width() / 2),
                                    QString::number(size.height() / 2)};

        closeWithTheWindowManager(home);
        QVERIFY2(wait_for([&] { return !visibleWindows(kTitle).contains(home); }, 10000), "the home window stayed");
        QVERIFY2(!xprop({"-id", home, "WM_STATE"}).contains("Iconic"), "minimised instead of hidden to the tray");
        xdotool(atTheIcon + QStringList{"click", "--repeat", "2", "--delay", "80", "1"});
        QVERIFY2(wait_for([&] { return visibleWindows(kTitle).contains(home); }, 10000), "the tray icon did not open it");

        // Signed in, the tray menu offers joining, opening, logging off and quitting.
        QVERIFY2(chooseLastEntry({"mousemove", "--window", tray, QString::number(size.width() / 2),
                                  QString::number(size.height() / 2), "click", "3"},
                                 4),
                 "no tray menu");
        expectCleanExit();
    }

    // Without a tray the home window's close button minimises it; a second start
    // asks the running client to show its window and ends with 0 without a box.
    void withoutATrayASecondStartShowsTheWindow()
    {
        startWindowManager();
        startClient();
        const QString home = signIn();
        QVERIFY2(!home.isEmpty(), "no home window after the sign-in");
        closeWithTheWindowManager(home);
        QVERIFY2(wait_for([&] { return !visibleWindows(kTitle).contains(home); }, 10000), "the home window stayed");
        QVERIFY2(xprop({"-id", home, "WM_STATE"}).contains("Iconic"), "the home window is not minimised");
        QVERIFY(m_client.state() == QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(clientEnvironment());
        second.setWorkingDirectory(m_app.path());
        second.start(orvtest::app_binary("orvmeeting"), QStringList());
        QVERIFY(second.waitForStarted(10000));
        QVERIFY2(second.waitForFinished(20000), "the second start waits (on a box?)");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!waitWindow(kTitle).isEmpty() && visibleWindows(kTitle).contains(home), "the home window is not shown");
        QVERIFY(logHas("show request"));
        QVERIFY(wait_for([&] { return xdotool({"getactivewindow"}).contains(home); }, 10000));

        QVERIFY2(chooseLastEntry({"mousemove", "--window", home, QString::number(kAccountButton.x()),
                                  QString::number(kAccountButton.y()), "click", "1"},
                                 2),
                 "no account menu");
        expectCleanExit();
    }
};

ORV_TEST_GUILESS_MAIN(TestXSession)
#include "tst_xsession.moc"
