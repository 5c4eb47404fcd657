// The login window against the web-service stand-in and the engine layer: sign-in,
// engine start, session refresh, log off, change of user, quit, tray menu and the
// dispatch of join requests.
#include "home/tolvaclient.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ckeepdata.h"
#include "shell/crecvparamthread.h"
#include "shell/loginframe.h"
#include "shell/loginjoin.h"
#include "support/testsupport.h"
#include "ui_joinpage.h"
#include "ui_loginframe.h"
#include "webstubserver.h"
#include "webstubservice.h"
#include "webtestkit.h"

#include "orvsim/enginecontrol.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* const kAccount = "demo@orvmeeting.local";
const char* const kPassword = "orvdemo123";
// The demo account's own room: the sign-in reply names it as room_id, and a session request for it
// from the home page opens it as the user's own.
const char* const kOwnRoom = "800001";

// Answers the next modal box: ok (true) or cancel; records its text.
std::unique_ptr<orvtest::ModalAnswerer> answer_box(bool ok, QString* text = nullptr)
{
    // The callback keeps the text pointer, so the string must outlive the returned object. The
    // object has to exist before the step that opens the box, since a modal box runs its own event
    // loop.
    return std::make_unique<orvtest::ModalAnswerer>([ok, text](QWidget* w) {
        // A QMessageBox gets a click on its first button whatever ok says; ok decides only for the
        // other dialogs below.
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text)
                *text = box->text();
            box->buttons().first()->click();
            return;
        }
        auto* box = qobject_cast<QDialog*>(w);
        // The message is taken from the second label among the dialog's children. A dialog with
        // fewer than two gives an empty text, which a test waiting for a non-empty one does not
        // count as an answer.
        if (text)
            *text = box->findChildren<QLabel*>().size() > 1 ? box->findChildren<QLabel*>().at(1)->text() : QString();
        if (ok)
            box->accept();
        else
            box->reject();
    });
}

// Returns a connected descriptor that the caller must close, or -1 when no socket could be made or
// the connection was refused. Nothing stays open in the failure case.
int connect_to(const QByteArray& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr;
    // The zeroed structure and the length limit of one byte less than the field keep the path
    // terminated.
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Clients of the join-request socket, one per message, all connected at once from a
// thread of their own: each writes the first half of its message, then, after pauseMs,
// the rest, and closes. A client the listener refuses just ends. start() lets them go;
// the thread is joined when the object goes.
class ConcurrentClients {
public:
    ConcurrentClients(const QString& socketPath, const QList<QByteArray>& messages, int pauseMs)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        std::shared_future<void> go = m_go.get_future().share();
        // Everything the thread needs is captured by value, so it touches no member and does not
        // depend on the arguments of the constructor. It waits on the future until start()
        // releases it.
        m_thread = std::thread([go, path, messages, pauseMs] {
            go.wait();
            std::vector<int> fds;
            // All connections are made before the first byte is sent, so the listener faces them
            // together. A refused one is stored as -1, which keeps fds[i] matched with
            // messages[i].
            for (const QByteArray& message : messages)
                fds.push_back(connect_to(path));
            // MSG_NOSIGNAL turns a write to a connection the listener has closed into an error
            // return. Without it SIGPIPE would end the whole test process.
            for (int i = 0; i < messages.size(); ++i)
                if (fds[i] >= 0)
                    (void)send(fds[i], messages[i].constData(), messages[i].size() / 2, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            for (int i = 0; i < messages.size(); ++i) {
                if (fds[i] < 0)
                    continue;
                // The half is rounded down and computed as in the first round, so no byte is lost
                // or sent twice: "id=8000" has 7 bytes, of which 3 ("id=") went first and 4
                // ("8000") follow.
                const int half = messages[i].size() / 2;
                (void)send(fds[i], messages[i].constData() + half, messages[i].size() - half, MSG_NOSIGNAL);
                close(fds[i]);
            }
        });
    }
    ~ConcurrentClients()
    {
        // The thread may still be waiting for its release; joining it without this would block for
        // good.
        start();
        m_thread.join();
    }
    void start()
    {
        // Only the first call sets the promise, as setting it twice throws. The burst test relies
        // on this and calls start() on each timer tick that finds a box open.
        if (!m_started.exchange(true))
            m_go.set_value();
    }
    bool started() const { return m_started; }

private:
    std::promise<void> m_go;
    std::atomic<bool> m_started{false};
    std::thread m_thread;
};

// One client that writes its message and closes.
void send_request(const QString& socketPath, const QByteArray& message)
{
    // A failed connection is dropped silently; the tests notice it through the log or state they
    // wait for.
    const int fd = connect_to(QFile::encodeName(socketPath));
    if (fd < 0)
        return;
    (void)send(fd, message.constData(), message.size(), MSG_NOSIGNAL);
    close(fd);
}

int open_modal_boxes()
{
    int n = 0;
    // Only visible windows count, because a dialog that was answered may still exist hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal())
            ++n;
    return n;
}

// Counts the lines that contain the text anywhere, each once. QStringList::count(), used elsewhere
// in these tests, needs the whole line to match.
int count_lines(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& line : lines)
        if (line.contains(text))
            ++n;
    return n;
}

// Recognises the session refresh timer by its interval, 3600000 ms or one hour. It asks the
// dispatcher of the calling thread, so it must run on the thread the object lives on.
int refresh_timers(QObject* object)
{
    int n = 0;
    for (const QAbstractEventDispatcher::TimerInfo& t : QAbstractEventDispatcher::instance()->registeredTimers(object))
        if (t.interval == 3600000)
            ++n;
    return n;
}

}  // namespace

class TestLoginFrame : public QObject {
    Q_OBJECT
public:
    TestLoginFrame()
    {
        QString error;
        m_service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), &error);
        m_server.reset(new WebStubServer(&m_service));
        // Port 0 lets the system pick a free one, so the address is known only after the start.
        // The settings file that holds it is therefore written afterwards.
        m_server->start(QHostAddress::LocalHost, 0, &error);
        QByteArray ini = "[setting]\ninit_site=" + m_server->baseUrl().toUtf8() + "\nloglevel=info\n";
        m_app.writeFile("custom/setting.ini", ini);
        // Keeps the requested paths and restarts the clock at each request, so m_servedAt measures
        // the time since the latest one.
        connect(m_server.get(), &WebStubServer::requestServed, this, [this](QByteArray target, int) {
            m_served << QString::fromUtf8(target);
            m_servedAt.start();
        });
    }

private:
    orvtest::TestAppDir m_app;
    // Declared before the server, which holds a pointer to it: members are destroyed in reverse
    // order, so the server goes first.
    WebStubService m_service;
    std::unique_ptr<WebStubServer> m_server;
    QThread m_webThread;
    std::unique_ptr<loginframe> m_frame;
    QStringList m_served;
    QElapsedTimer m_servedAt;

    // Compares the beginning only, so a query string after the path does not matter. The sign-in
    // by password and the one by session stay apart, since "/auth/login" is no prefix of
    // "/auth/single_login".
    bool servedPath(const QString& path) const
    {
        for (const QString& t : m_served)
            if (t.startsWith(path))
                return true;
        return false;
    }

    // Signs in through the form as a user would. The password needs at least 6 characters, or the
    // button is disabled and the check fails; a failed check here leaves only this helper, and the
    // calling test goes on.
    void signIn(const QString& account = kAccount, const QString& password = kPassword)
    {
        Ui::loginframeClass* ui = m_frame->form();
        m_frame->slot_enter_loginpage();
        ui->lineEdit_user->setText(account);
        ui->lineEdit_pwd->setText(password);
        QVERIFY(ui->pushButton_login->isEnabled());
        QTest::mouseClick(ui->pushButton_login, Qt::LeftButton);
    }

    // Whether an event loop started now is ended within a second by a quit (queued
    // before, or already done).
    static bool loopEndsSoon()
    {
        QEventLoop loop;
        // A fallback that ends the loop with code 1, so a quit that never comes fails the test and
        // does not hang it. A quit ends exec() with another code.
        QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
        QElapsedTimer t;
        t.start();
        return loop.exec() != 1 && t.elapsed() < 1000;
    }

    // The home window appears only after the service's reply and the engine start, so its
    // visibility marks the end of the whole chain. If it is already visible the wait ends at once
    // and proves nothing, so a caller that signs in again must hide it first.
    void signInAndWait()
    {
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->homeWindow()->isVisible(), 10000);
    }

private slots:
    void initTestCase()
    {
        // The constructor cannot fail a test, so whether the server came up is checked here.
        QVERIFY(m_server->isListening());
        webtest::start_web_thread(&m_webThread);
    }
    void cleanupTestCase() { webtest::stop_web_thread(&m_webThread); }

    void init()
    {
        orvsim::EngineControl::instance().reset();
        m_service.clearOverrides();
        m_service.clearRequests();
        m_served.clear();
        // A global that a failed or unfinished test could leave set; the next sign-in would then
        // open a room.
        g_openMeetingAfterLogin = false;
        m_frame.reset(new loginframe(nullptr));
        m_frame->showStart();
    }
    void cleanup()
    {
        // The meeting window belongs to no test, so it is deleted here, before the login window.
        // The pointer is cleared because the next test shares it.
        delete g_joinMeetingWnd;
        g_joinMeetingWnd = nullptr;
        m_frame.reset();
    }

    void passwordLengthEnablesSignIn()
    {
        Ui::loginframeClass* ui = m_frame->form();
        m_frame->slot_enter_loginpage();
        ui->lineEdit_pwd->setFocus();
        // Real key presses, one below and one at the limit of 6 characters. The backspace shows
        // that the button follows the length in both directions.
        QTest::keyClicks(ui->lineEdit_pwd, "12345");
        QVERIFY(!ui->pushButton_login->isEnabled());
        QTest::keyClick(ui->lineEdit_pwd, Qt::Key_6);
        QVERIFY(ui->pushButton_login->isEnabled());
        QTest::keyClick(ui->lineEdit_pwd, Qt::Key_Backspace);
        QVERIFY(!ui->pushButton_login->isEnabled());
    }

    // The error stays until the user types into either field; focus alone, or the
    // program emptying the password, leaves it.
    void errorStaysUntilTheUserTypes()
    {
        Ui::loginframeClass* ui = m_frame->form();
        m_frame->slot_enter_loginpage();
        for (QLineEdit* field : {ui->lineEdit_user, ui->lineEdit_pwd}) {
            ui->label_err_tips->setText("error");
            // The event is sent straight to the field, so the test depends on no real keyboard
            // focus.
            QFocusEvent in(QEvent::FocusIn);
            QCoreApplication::sendEvent(field, &in);
            // clear() changes the text without being an edit by the user, which is the difference
            // this test is about. In the second round it also empties the "x" typed before.
            ui->lineEdit_pwd->clear();
            QCOMPARE(ui->label_err_tips->text(), QString("error"));
            QTest::keyClick(field, Qt::Key_X);
            QVERIFY(ui->label_err_tips->text().isEmpty());
        }
    }

    // Enter in either field does what the button does: nothing while the button is
    // disabled (a password under 6 characters), else the sign-in, whose error stays on
    // the form that comes back with its focus.
    void enterDoesWhatTheButtonDoes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("inAccountField");
        // Also the expected state of the sign-in button, since Enter may send something only when
        // the button could.
        QTest::addColumn<bool>("sent");
        QTest::newRow("wrong password, Enter in the password") << "wrongpass" << false << true;
        QTest::newRow("wrong password, Enter in the account") << "wrongpass" << true << true;
        QTest::newRow("5 characters") << "12345" << false << false;
        QTest::newRow("5 characters, Enter in the account") << "12345" << true << false;
        QTest::newRow("no password") << "" << false << false;
    }
    void enterDoesWhatTheButtonDoes()
    {
        QFETCH(QString, password);
        QFETCH(bool, inAccountField);
        QFETCH(bool, sent);
        Ui::loginframeClass* ui = m_frame->form();
        m_frame->slot_enter_loginpage();
        // Without an active window QApplication::focusWidget() gives null and the focus checks
        // below would fail.
        QApplication::setActiveWindow(m_frame.get());
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        ui->lineEdit_user->setText(kAccount);
        ui->lineEdit_pwd->setFocus();
        QTest::keyClicks(ui->lineEdit_pwd, password);
        QCOMPARE(ui->pushButton_login->isEnabled(), sent);
        QLineEdit* field = inAccountField ? ui->lineEdit_user : ui->lineEdit_pwd;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        if (!sent) {
            // Something that must not happen cannot be awaited, so a request gets 100 ms to show
            // up before its absence is checked.
            QTest::qWait(100);
            QVERIFY(!servedPath("/orv2api/v1/auth/login"));
            // Page 1 of the stack is the sign-in form.
            QCOMPARE(ui->stackedWidget->currentIndex(), 1);
            QCOMPARE(ui->lineEdit_pwd->text(), password);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(servedPath("/orv2api/v1/auth/login"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->loginStatus(), int(loginframe::LoginSignedOut), 10000);
        QCOMPARE(ui->stackedWidget->currentIndex(), 1);
        // Gives the focus change that follows the form's return time to be delivered. Either field
        // may have the focus, as typing into either must clear the error.
        QTest::qWait(50);
        QVERIFY(QApplication::focusWidget() == ui->lineEdit_user || QApplication::focusWidget() == ui->lineEdit_pwd);
        QCOMPARE(ui->label_err_tips->text(), get_string_var("orv3.login.fail.pwd_account"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QVERIFY(ui->label_err_tips->text().isEmpty());
    }

    void emptyFieldsAreReportedAndNothingIsSent_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key");
        // With both fields empty only one message fits, and the account is checked before the
        // password.
        QTest::newRow("both empty: account first") << "" << "" << "orv3.login.fail.mail_account";
        QTest::newRow("empty account") << "" << "secret1" << "orv3.login.fail.mail_account";
        QTest::newRow("empty password") << "a@b" << "" << "orv3.login.fail.pwd_is_empty";
    }
    void emptyFieldsAreReportedAndNothingIsSent()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, key);
        Ui::loginframeClass* ui = m_frame->form();
        m_frame->slot_enter_loginpage();
        ui->lineEdit_user->setText(account);
        ui->lineEdit_pwd->setText(password);
        // Called directly: the button is disabled while the password is empty, so a click could
        // not reach these checks.
        m_frame->slot_login_tolva();
        QCOMPARE(ui->label_err_tips->text(), get_string_var(key));
        // A key without a text would give an empty string, and the comparison above would then
        // pass against an empty label.
        QVERIFY(!get_string_var(key).isEmpty());
        QCOMPARE(m_frame->loginStatus(), int(loginframe::LoginSigningIn));
        QTest::qWait(100);
        QVERIFY(!servedPath("/orv2api/v1/auth/login"));
    }

    void signInStartsTheEngineAndShowsTheHomeWindow()
    {
        signIn();
        // Waits for the first request so that the clock is running before it is read below.
        QTRY_VERIFY_WITH_TIMEOUT(m_servedAt.isValid(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(orvsim::EngineControl::instance().isInitialised(), 10000);
        // Read after the engine is up, so it covers the span from the latest request to the engine
        // start.
        const qint64 afterReply = m_servedAt.elapsed();
        QVERIFY2(afterReply >= 500, qPrintable(QString::number(afterReply)));  // the reply waited 500 ms

        const std::vector<orvsim::Call> calls = orvsim::EngineControl::instance().calls();
        QCOMPARE(calls.front().name, std::string("uninit"));  // every start uninitialises first
        QCOMPARE(calls.at(1).name, std::string("init"));
        // The init call gets the configured site first and the room token of the sign-in reply
        // second; the same token must also be in the settings.
        QCOMPARE(QString::fromStdString(calls.at(1).args.at(0)), CAppSettings::instance()->getInitSite());
        QTRY_VERIFY(m_frame->homeWindow()->isVisible());
        QCOMPARE(QString::fromStdString(calls.at(1).args.at(1)), m_frame->loginReply().room_token);
        QCOMPARE(CAppSettings::instance()->getToken(), m_frame->loginReply().room_token);
        QVERIFY(!m_frame->isVisible());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
        QCOMPARE(m_frame->loginStatus(), int(loginframe::LoginOther));
        QCOMPARE(m_frame->homeWindow()->loginInfo().room_id, QString(kOwnRoom));
        QCOMPARE(refresh_timers(m_frame.get()), 1);

        // A second object loaded from the disk shows what was really stored, not what the window
        // holds in memory.
        CKeepData saved;
        saved.load();
        QCOMPARE(saved.account(), QString(kAccount));
        QCOMPARE(saved.password(), QString(kPassword));
    }

    void signInFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("password");
        // Tells where the error appears: in a modal box, or in the label of the form.
        QTest::addColumn<bool>("box");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password") << 0 << QByteArray() << "wrongpass" << false
                                        << get_string_var("orv3.login.fail.pwd_account");
        // For ret -1 the user sees the message of the service itself, not one of the program's
        // texts.
        QTest::newRow("service text for -1") << 200 << QString::fromUtf8("{\"ret\":-1,\"msg\":\"系统维护中\"}").toUtf8()
                                             << kPassword << true << QString::fromUtf8("系统维护中");
        QTest::newRow("transport failure") << 500 << QByteArray("down") << kPassword << true
                                           << get_string_var("orv3.login.fail.connect_net");
    }
    void signInFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, password);
        QFETCH(bool, box);
        QFETCH(QString, expected);
        if (status)
            m_service.setOverride("/orv2api/v1/auth/login", status, body);
        QString boxText;
        std::unique_ptr<orvtest::ModalAnswerer> answerer;
        if (box)
            answerer = answer_box(true, &boxText);
        // The answerer has to exist by now, as the box opens while the next line is still waiting.
        // Rows without a box run with none.
        signIn(kAccount, password);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->loginStatus(), int(loginframe::LoginSignedOut), 10000);
        QCOMPARE(box ? boxText : m_frame->form()->label_err_tips->text(), expected);
        // The password is emptied by the program after a failure, which leaves the error in place.
        QVERIFY(m_frame->form()->lineEdit_pwd->text().isEmpty());
        QCOMPARE(m_frame->form()->stackedWidget->currentIndex(), 1);
        QVERIFY(!m_frame->homeWindow()->isVisible());
        // A refused sign-in never gets as far as the engine; not even the uninit that begins each
        // start is called.
        QCOMPARE(orvsim::EngineControl::instance().callNames().size(), size_t(0));
    }

    void engineStartFailures_data()
    {
        QTest::addColumn<int>("immediate");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<QString>("expected");
        // Codes 1014 and 1016 give the same connection text, whether init returns the code or
        // reports it later. Other codes go through the settings' error text, which receives the
        // code.
        QTest::newRow("1014 at once") << 1014 << 0 << get_string_var("orv3.join.fail.connect_net");
        QTest::newRow("1016 later") << 0 << 1016 << get_string_var("orv3.join.fail.connect_net");
        QTest::newRow("other code") << 0 << 1020
                                    << CAppSettings::instance()->engineErrorText(
                                           get_string_var("orv3.login.fail.init_engine"), 1020);
    }
    void engineStartFailures()
    {
        QFETCH(int, immediate);
        QFETCH(int, deferred);
        QFETCH(QString, expected);
        // The direct-join flag is set by hand next, so that the check at the end shows the failure
        // clearing it.
        orvsim::EngineControl::instance().scriptInit({immediate, deferred, 5});
        *m_frame->directJoinFlag() = true;
        QString boxText;
        auto answerer = answer_box(true, &boxText);
        signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), 10000);
        QCOMPARE(boxText, expected);
        QTRY_COMPARE(m_frame->form()->stackedWidget->currentIndex(), 1);
        // After a failed start no mark may survive, or the next sign-in would act on a join or a
        // new sign-in that nobody asked for.
        QVERIFY(!m_frame->isEngineReady());
        QVERIFY(!m_frame->joinMark());
        QVERIFY(!m_frame->reloginMark());
        QVERIFY(!*m_frame->directJoinFlag());
        QVERIFY(!m_frame->homeWindow()->isVisible());
    }

    // A sign-in by session that fails, at the service or at the engine start, leaves
    // no wish to open a room behind: the next sign-in by hand shows the home window and
    // opens no room.
    void failedSessionSignInOpensNoRoomLater_data()
    {
        QTest::addColumn<bool>("engineFails");
        QTest::newRow("session refused") << false;
        QTest::newRow("engine start fails") << true;
    }
    void failedSessionSignInOpensNoRoomLater()
    {
        QFETCH(bool, engineFails);
        // The service does not know this session, so the first row fails at the sign-in itself.
        QString session = "no-such-session";
        // The other row needs a session that the service accepts. It is taken from a real sign-in
        // and read before the log-off, which resets the reply.
        if (engineFails) {
            signInAndWait();
            session = m_frame->loginReply().session_id;
            m_frame->slot_action_log_off();
            // Scripted only now, because the sign-in above needs a working engine.
            orvsim::EngineControl::instance().scriptInit({1020, 0, 5});
        }
        QString boxText;
        auto answerer = answer_box(true, &boxText);  // the failure's box, where it has one
        // Forgets the earlier requests, so that the path awaited below can only come from this
        // join request.
        m_served.clear();
        m_frame->directJoinMeeting(parse_join_message("sessionId=" + session + "&id=" + kOwnRoom));
        QTRY_VERIFY(servedPath("/orv2api/v1/auth/single_login"));
        if (engineFails)
            QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), 10000);
        // Both failures end on the sign-in form, though only the engine's is waited for through
        // its box.
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->form()->stackedWidget->currentIndex(), 1, 10000);
        QVERIFY(!m_frame->homeWindow()->isVisible());
        answerer.reset();

        m_served.clear();
        signInAndWait();
        // Leaves time for a forgotten wish to act: opening a room would ask for its parameters,
        // which the next line would find.
        QTest::qWait(300);
        QVERIFY(!servedPath("/orv2api/v1/room/get_room_params"));
        QVERIFY(m_frame->homeWindow()->meetingWindow() == nullptr);
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
        QVERIFY(m_frame->homeWindow()->isVisible());
    }

    void secondSignInKeepsOneRefreshTimer()
    {
        signInAndWait();
        QCOMPARE(refresh_timers(m_frame.get()), 1);
        // signInAndWait() waits for this window to become visible, so it must be hidden or the
        // second wait would end before the sign-in did.
        m_frame->homeWindow()->hide();
        signInAndWait();
        QCOMPARE(refresh_timers(m_frame.get()), 1);
        QVERIFY(m_frame->refreshTimerId() != 0);
    }

    void refreshAnswered10004LogsOff()
    {
        signInAndWait();
        m_service.setOverride("/orv2api/v1/auth/refresh", 200, "{\"ret\":10004,\"msg\":\"expired\"}");
        QString text;
        auto answerer = answer_box(true, &text);
        // The timer runs once an hour, so its event is made by hand. It must carry the id of the
        // running timer, which exists only after a sign-in.
        QTimerEvent tick(m_frame->refreshTimerId());
        QCoreApplication::sendEvent(m_frame.get(), &tick);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->pageStatus(), int(loginframe::PageSignedOut), 5000);
        QCOMPARE(text, QString::fromUtf8("请重新登录！"));
        QCOMPARE(m_frame->loginStatus(), int(loginframe::LoginSignedOut));
        QVERIFY(!m_frame->homeWindow()->isVisible());
        // The timer has to go with the session, or it would go on refreshing for a user who is
        // signed out.
        QCOMPARE(refresh_timers(m_frame.get()), 0);
        CKeepData saved;
        saved.load();
        QVERIFY(saved.password().isEmpty());  // gone from the disk at once
    }

    void forcedLogOffLeavesTheMeetingFirst()
    {
        signInAndWait();
        m_frame->homeWindow()->slot_open_videometting();
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->pageStatus(), int(loginframe::PageMeetingFromHome), 5000);
        CWndManger* meeting = m_frame->homeWindow()->meetingWindow();
        QVERIFY(meeting);
        // Connected before the tick, so that the close is counted however early it comes.
        QSignalSpy closed(meeting, SIGNAL(sig_close_hide(int)));
        m_service.setOverride("/orv2api/v1/auth/refresh", 200, "{\"ret\":10004,\"msg\":\"expired\"}");
        webtest::LogCapture log;
        // Stays -1 if no box ever opens, which sets that case apart from 0, a box that opened
        // before the meeting was closed.
        int closedBeforeBox = -1;
        orvtest::ModalAnswerer answerer([&](QWidget* w) {
            // Runs while the box is open, so it records how often the meeting window had reported
            // its close by then.
            closedBeforeBox = closed.count();
            qobject_cast<QDialog*>(w)->accept();
        });
        QTimerEvent tick(m_frame->refreshTimerId());
        QCoreApplication::sendEvent(m_frame.get(), &tick);
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->loginStatus(), int(loginframe::LoginSignedOut), 5000);
        QCOMPARE(closedBeforeBox, 1);
        QVERIFY(log.lines().contains("stop record"));
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageSignedOut));
        QVERIFY(!m_frame->homeWindow()->isVisible());
    }

    void sessionSignInReloginsTheSameWay()
    {
        signInAndWait();
        // Read before the log-off, which resets the reply.
        const QString session = m_frame->loginReply().session_id;
        QVERIFY(!session.isEmpty());
        m_frame->slot_action_log_off();
        {
            CKeepData saved;
            saved.load();
            QVERIFY(saved.password().isEmpty());
        }
        // A join request with the session signs in with it and opens the own room.
        m_frame->directJoinMeeting(parse_join_message("sessionId=" + session + "&id=800001"));
        // The request passes through the sign-in by session and the engine start before the room
        // opens, hence the long limit. The wish to open a meeting must be used up by then.
        QTRY_COMPARE_WITH_TIMEOUT(m_frame->pageStatus(), int(loginframe::PageMeetingFromHome), 10000);
        QVERIFY(!g_openMeetingAfterLogin);
        QVERIFY(servedPath("/orv2api/v1/auth/single_login"));
        CKeepData saved;
        saved.load();
        QCOMPARE(saved.account(), QString(kAccount));  // not overwritten by the session sign-in
        QVERIFY(saved.password().isEmpty());

        // Cleared so that the next check sees the new sign-in alone. It must go by session again,
        // because no password was ever entered for this one.
        m_served.clear();
        m_frame->relogin();
        QTRY_VERIFY(servedPath("/orv2api/v1/auth/single_login"));
        QVERIFY(!servedPath("/orv2api/v1/auth/login"));
        // Seeing the request is not enough: the mark falls and the engine is ready only once the
        // whole repeated start is through.
        QTRY_VERIFY(!m_frame->reloginMark() && m_frame->isEngineReady());
    }

    void refreshAnsweredOtherwiseChangesNothing()
    {
        signInAndWait();
        // Any answer other than 10004 belongs to this case; 10103 is one example.
        m_service.setOverride("/orv2api/v1/auth/refresh", 200, "{\"ret\":10103,\"msg\":\"x\"}");
        QTimerEvent tick(m_frame->refreshTimerId());
        QCoreApplication::sendEvent(m_frame.get(), &tick);
        QTRY_VERIFY(servedPath("/orv2api/v1/auth/refresh"));
        // The request being served does not mean that its answer was handled, so the answer gets
        // time to do harm before the checks.
        QTest::qWait(100);
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageHome));
        QVERIFY(m_frame->homeWindow()->isVisible());
    }

    void engineAge_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<bool>("older");
        QTest::newRow("never started") << qint64(0) << qint64(480) << false;
        // Only whole minutes count: 480 * 60000 = 28800000 ms is 480 minutes, and one millisecond
        // less counts as 479.
        QTest::newRow("479 whole minutes") << qint64(480 * 60000 - 1) << qint64(480) << false;
        QTest::newRow("480 minutes") << qint64(480 * 60000) << qint64(480) << true;
        QTest::newRow("a day") << qint64(24 * 3600000LL) << qint64(480) << true;
        // A limit of 0 switches the check off, however old the engine is. An elapsed time of 0
        // likewise means never started and is not old.
        QTest::newRow("limit 0") << qint64(24 * 3600000LL) << qint64(0) << false;
    }
    void engineAge()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, minutes);
        QFETCH(bool, older);
        QCOMPARE(engine_age_reached(elapsedMs, minutes), older);
    }

    void freshEngineIsNotOld()
    {
        // Before the first sign-in there is no start time, which must not be taken for a very old
        // one.
        QVERIFY(!m_frame->isEngineInitOlderThan(480));
        signInAndWait();
        QVERIFY(!m_frame->isEngineInitOlderThan(480));
        QVERIFY(m_frame->isEngineInitOlderThan(0) == false);
    }

    void logOffAgainstChangeOfUser()
    {
        Ui::loginframeClass* ui = m_frame->form();
        signInAndWait();
        // Keeps the account in the form but empties the password and unticks the box. The empty
        // password in turn disables the button.
        m_frame->slot_action_log_off();
        QCOMPARE(ui->lineEdit_user->text(), QString(kAccount));
        QVERIFY(ui->lineEdit_pwd->text().isEmpty());
        QVERIFY(!ui->checkBox->isChecked());
        QVERIFY(!ui->pushButton_login->isEnabled());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageSignedOut));
        QCOMPARE(m_frame->loginReply().ret, -1);
        QVERIFY(!CAppSettings::instance()->isAutoLogin());
        // Checked without waiting: the uninit has to be in the call list when the log-off returns.
        // The engine's state may follow later, so the next line polls for it.
        QVERIFY(orvsim::EngineControl::instance().callNames().back() == "uninit");
        QTRY_VERIFY(!orvsim::EngineControl::instance().isInitialised());

        // 切换账号 from the home window's account menu: the account stays for the
        // form, the password does not.
        signInAndWait();
        // Goes through the real menu of the home window, so the connection from its entry to the
        // login window is tested too.
        QToolButton* account = m_frame->homeWindow()->findChild<QToolButton*>("toolButton_user");
        QVERIFY(account && account->menu());
        // value(0) gives null for an empty menu, which the next check reports; at(0) would stop
        // the program.
        QAction* change = account->menu()->actions().value(0);
        QVERIFY(change);
        QCOMPARE(change->text(), get_string_var("orv3.switch_account"));
        change->trigger();
        QVERIFY(m_frame->isVisible());
        QCOMPARE(ui->stackedWidget->currentIndex(), 1);
        QCOMPARE(ui->lineEdit_user->text(), QString(kAccount));
        QVERIFY(ui->lineEdit_pwd->text().isEmpty());
        QVERIFY(!ui->pushButton_login->isEnabled());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageSignedOut));
        // Changing the user ends the session, so its refresh timer must be gone as well.
        QCOMPARE(refresh_timers(m_frame.get()), 0);
    }

    void trayMenuFollowsThePage_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QStringList>("entries");  // key, "-" suffix when disabled
        QTest::newRow("at start") << QList<int>{} << QStringList{"orv3.join", "orv3.login", "orv3.logout"};
        QTest::newRow("home") << QList<int>{513} << QStringList{"orv3.join", "orv3.open", "orv3.logoff", "orv3.logout"};
        // Page 516 disables the sign-in entry, and 514 after it must enable it again.
        QTest::newRow("signed out after 516") << QList<int>{516, 514}
                                              << QStringList{"orv3.join", "orv3.login", "orv3.logout"};
        QTest::newRow("join page from home") << QList<int>{516}
                                             << QStringList{"orv3.join", "orv3.login-", "orv3.logout"};
        QTest::newRow("meeting from home") << QList<int>{517}
                                           << QStringList{"orv3.join-", "orv3.open", "orv3.logoff-", "orv3.logout"};
        QTest::newRow("meeting joined from home") << QList<int>{519} << QStringList{"orv3.join-", "orv3.open", "orv3.logout"};
        QTest::newRow("meeting signed out") << QList<int>{520} << QStringList{"orv3.join-", "orv3.open", "orv3.logout"};
        // 515 has no menu of its own, so the one that 513 built must remain.
        QTest::newRow("unknown page keeps the menu") << QList<int>{513, 515}
                                                     << QStringList{"orv3.join", "orv3.open", "orv3.logoff", "orv3.logout"};
    }
    void trayMenuFollowsThePage()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QStringList, entries);
        // Applied in order, because some rows test what an earlier page leaves behind.
        for (int page : pages)
            m_frame->updateStatus(258, page);
        QStringList got;
        for (QAction* a : m_frame->trayMenu()->actions()) {
            // The visible text is turned back into its key, so that the rows do not depend on the
            // wording. An entry with an unknown text gives an empty key and fails the comparison.
            QString key;
            for (const char* k : {"orv3.join", "orv3.open", "orv3.logoff", "orv3.logout", "orv3.login"})
                if (a->text() == get_string_var(k))
                    key = k;
            got << key + (a->isEnabled() ? "" : "-");
        }
        QCOMPARE(got, entries);
    }

    // Join requests by page status: the calls made and whether the request stays.
    void dispatch_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("message");  // pairs joined by "&"
        // With -1 no answerer is installed, since no box may open in that row.
        QTest::addColumn<int>("answer");        // -1: no question expected, 1 yes, 0 no
        QTest::addColumn<QString>("expected");  // what happened
        // Whether the request must still be pending at the end. It is kept while a meeting is
        // being left for it, and where no branch deals with the page.
        QTest::addColumn<bool>("kept");
        // 800002 asks for its password: the join stops at the prompt, the direct-join flag unread.
        QTest::newRow("signed out, join") << 514 << "id=800002&name=Tom&isOpenVideo=TRUE" << -1 << "join:800002" << false;
        QTest::newRow("signed out, session") << 514 << "sessionId=S1&id=800001" << -1 << "session" << false;
        QTest::newRow("home, join") << 513 << "id=800002&name=Tom" << -1 << "join:800002" << false;
        QTest::newRow("home, own room with session") << 513 << "sessionId=S1&id=800001" << -1 << "ownroom" << false;
        QTest::newRow("home, other user, yes") << 513 << "sessionId=S1&id=800003" << 1 << "session" << false;
        QTest::newRow("home, other user, no") << 513 << "sessionId=S1&id=800003" << 0 << "none" << false;
        // Agreeing closes the current meeting first, and the request waits for that. Declining
        // drops it.
        QTest::newRow("meeting, other room, yes") << 517 << "id=800003" << 1 << "leave" << true;
        QTest::newRow("meeting, other room, no") << 517 << "id=800003" << 0 << "none" << false;
        // 800009 is the room of the meeting window that the test creates, so such a request asks
        // no question; 800003 is another room and does.
        QTest::newRow("meeting, same room") << 519 << "id=800009" << -1 << "none" << false;
        QTest::newRow("meeting, same room with session") << 517 << "sessionId=S1&id=800009" << -1 << "activate" << false;
        QTest::newRow("meeting, other user, yes") << 519 << "sessionId=S1&id=800003" << 1 << "leave" << true;
        QTest::newRow("guest meeting, other room, yes") << 520 << "id=800003" << 1 << "leave" << true;
        QTest::newRow("guest meeting, same room") << 520 << "id=800009" << -1 << "none" << false;
        QTest::newRow("guest meeting, session, no") << 520 << "sessionId=S1&id=800009" << 0 << "none" << false;
        QTest::newRow("no branch") << 515 << "id=800003" << -1 << "none" << true;
        QTest::newRow("uninstall in capitals") << 514 << "uninstall=True&id=800002&name=Tom" << -1 << "join:800002"
                                               << false;
    }
    void dispatch()
    {
        QFETCH(int, page);
        QFETCH(QString, message);
        QFETCH(int, answer);
        QFETCH(QString, expected);
        QFETCH(bool, kept);
        // The home page needs a real signed-in user, because the request is compared with the
        // user's own room. For the other pages the status alone is set.
        if (page == 513)
            signInAndWait();
        CWndManger* frame = nullptr;
        if (page == 517 || page == 519 || page == 520) {
            // The meeting pages need a real window: the request is compared with its room, and it
            // is the one that reports the close.
            frame = g_joinMeetingWnd = new CWndManger("800009", nullptr);
            frame->show();
        }
        m_frame->updateStatus(258, page);
        m_served.clear();
        std::unique_ptr<orvtest::ModalAnswerer> answerer;
        if (answer >= 0)
            answerer = std::make_unique<orvtest::ModalAnswerer>([answer](QWidget* w) {
                auto* d = qobject_cast<QDialog*>(w);
                answer ? d->accept() : d->reject();
            });
        // A spy needs some signal to watch. Without a meeting window it takes destroyed() of the
        // test object, which does not fire during a test, so the count stays 0.
        QSignalSpy closed(frame ? frame : static_cast<QObject*>(this), frame ? SIGNAL(sig_close_hide(int)) : SIGNAL(destroyed()));
        m_frame->directJoinMeeting(parse_join_message(message));
        QTest::qWait(100);
        // Shows that the question was really asked; without this a row would pass even if the
        // request had been handled unasked.
        if (answerer)
            QTRY_VERIFY(answerer->answered());

        if (expected.startsWith("join:")) {
            // mid(5) cuts off "join:" and leaves the room number.
            QCOMPARE(m_frame->joinPage()->roomId(), expected.mid(5));
            QVERIFY(m_frame->joinPage()->isDirectJoin());  // the join under way took it
            QVERIFY(!*m_frame->directJoinFlag());
        } else if (expected == "session") {
            // S1 is unknown to the service, so the request is all that can be seen of this
            // sign-in. Its failure must then clear the wish to open a meeting.
            QTRY_VERIFY(servedPath("/orv2api/v1/auth/single_login"));
            // The stand-in knows no session S1: the failed sign-in leaves no wish behind.
            QTRY_VERIFY_WITH_TIMEOUT(!g_openMeetingAfterLogin, 5000);
        } else if (expected == "ownroom") {
            QTRY_VERIFY(servedPath("/orv2api/v1/room/get_room_params"));
            QTRY_COMPARE(m_frame->pageStatus(), int(loginframe::PageMeetingFromHome));
            QCOMPARE(m_frame->homeWindow()->meetingWindow()->GetRoomId(), QString(kOwnRoom));
        } else if (expected == "leave") {
            QTRY_COMPARE(closed.count(), 1);
            QCOMPARE(closed.first().first().toInt(), 457);
        } else {
            // Covers "activate" as well as "none": neither signs in, fills the join page or closes
            // the meeting.
            QVERIFY(!servedPath("/orv2api/v1/auth/single_login"));
            QCOMPARE(m_frame->joinPage()->roomId(), QString());
            if (frame)
                QCOMPARE(closed.count(), 0);
        }
        QCOMPARE(!m_frame->pendingJoinParams().isEmpty(), kept);
        if (!kept && expected == "none")
            QVERIFY(!*m_frame->directJoinFlag());  // a dropped request steers nothing later
    }

    // Requests that arrive while a box about an earlier one is open replace the
    // pending request; no second box opens, and the open box decides about the
    // newest request.
    void requestsArrivingWhileAQuestionIsOpen_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed: leave, newest request kept") << true;
        QTest::newRow("declined: nothing kept") << false;
    }
    void requestsArrivingWhileAQuestionIsOpen()
    {
        QFETCH(bool, confirm);
        // The meeting is in room 800009, so the request for 800003 opens the question that the
        // later ones run into.
        frameForMeeting();
        m_frame->updateStatus(258, 517);
        QSignalSpy closed(g_joinMeetingWnd, SIGNAL(sig_close_hide(int)));
        // Remembers the boxes already met, so the 10 ms timer handles each only once although it
        // sees the same box many times.
        QSet<QWidget*> boxes;
        QTimer answerer;  // answers every box, so that stacked boxes cannot hang the test
        connect(&answerer, &QTimer::timeout, this, [&] {
            QWidget* w = QApplication::activeModalWidget();
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || boxes.contains(w))
                return;
            boxes.insert(w);
            // The newer requests are started from a timer, so they run in the event loop of the
            // open box and not inside this handler. The answer follows after 100 ms, when all of
            // them have been taken in.
            if (boxes.size() == 1) {
                // A burst of newer requests for other rooms while the first box is open.
                QTimer::singleShot(0, this, [this] {
                    // Gives the rooms 800010 to 800029, so 800029 is the newest and the one that
                    // has to be kept.
                    for (int i = 10; i < 30; ++i)
                        m_frame->directJoinMeeting(parse_join_message("id=8000" + QString::number(i)));
                });
                QTimer::singleShot(100, d, confirm ? SLOT(accept()) : SLOT(reject()));
            } else {
                // A second box is already a failure; it is closed so that the test reaches the
                // check that reports it.
                d->reject();
            }
        });
        answerer.start(10);
        m_frame->directJoinMeeting(parse_join_message("id=800003"));
        // directJoinMeeting() may return while its question is still open, so the timers get time
        // to finish before the boxes are counted.
        QTest::qWait(300);
        QCOMPARE(boxes.size(), 1);
        if (confirm) {
            QTRY_COMPARE(closed.count(), 1);
            QCOMPARE(closed.first().first().toInt(), 457);
            QCOMPARE(m_frame->pendingJoinParams().value("id"), QString("800029"));
        } else {
            QCOMPARE(closed.count(), 0);
            QVERIFY(m_frame->pendingJoinParams().isEmpty());
        }
    }

    // Requests through the local socket that ask for nothing are dropped with one
    // log line each; they open no page and no box.
    void emptySocketRequestsAreDropped()
    {
        // The listener runs on its own, so its socket may appear only some time after the window
        // was made.
        QTRY_VERIFY(QFileInfo::exists(CRecvParamThread::serverName()));
        int boxes = 0;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, this, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++boxes;
                d->reject();
            }
        });
        answerer.start(10);
        webtest::LogCapture log;
        // Each message fails in another way: no pair, unknown key, no id, letters in the id, empty
        // id, empty keys.
        const QList<QByteArray> garbage{"x", "a=b", "name=Tom&isOpenVideo=true", "id=abc", "id=", "=&=&="};
        for (const QByteArray& message : garbage) {
            QLocalSocket socket;
            socket.connectToServer(CRecvParamThread::serverName());
            QVERIFY(socket.waitForConnected(2000));
            socket.write(message);
            QVERIFY(socket.waitForBytesWritten(2000));
            socket.disconnectFromServer();
        }
        const QString dropped = "join request dropped: no quit, session or room id in it";
        // Waits for exactly one line per message. QStringList::count() compares whole lines, so
        // the wording must match in full.
        QTRY_COMPARE(log.lines().count(dropped), garbage.size());
        QTest::qWait(100);
        QCOMPARE(boxes, 0);
        QVERIFY(m_frame->pendingJoinParams().isEmpty());
        QCOMPARE(m_frame->pageStatus(), int(loginframe::PageSignedOut));
        QVERIFY(!m_frame->joinPage()->isVisible());
    }

    // A hundred well-formed requests at once over the socket, written slowly: at most one
    // box about them is open at any moment, requests that come while it is open wait
    // (the newest replacing the one before), the newest is handled once the box has
    // closed, and the event loop keeps turning (a 5 ms timer never waits 50 ms). The
    // first box stays open until every request is in, so that all of them meet it.
    void burstOfSocketRequests_data()
    {
        QTest::addColumn<bool>("withValid");
        QTest::newRow("all without a name") << false;
        QTest::newRow("valid ones among them, a valid one last") << true;
    }
    void burstOfSocketRequests()
    {
        QFETCH(bool, withValid);
        const int kClients = 100;
        QTRY_VERIFY(QFileInfo::exists(CRecvParamThread::serverName()));
        const QString socketPath = CRecvParamThread::serverName();
        loginjoin* page = m_frame->joinPage();
        Ui::joinpage* form = page->form();
        // Compared at the end, to show that the refused requests left the join page as it was.
        const QString roomBefore = form->comboBox_roomId->currentText();
        webtest::LogCapture log;
        log.clear();
        m_served.clear();

        QList<QByteArray> messages;
        // With valid ones, every tenth has a name: i = 5, 15, up to 95, so V5 to V95. The rest
        // lack a name and lead only to a tip.
        for (int i = 0; i < kClients; ++i)
            messages << (withValid && i % 10 == 5 ? "id=800001&name=V" + QByteArray::number(i) : QByteArray("id=8000"));
        const QByteArray last = "id=800001&name=Last";

        // Watches and answers the boxes from a 5 ms timer, which runs inside every box's
        // own event loop as well. The burst starts once the first request's box is up.
        ConcurrentClients clients(socketPath, messages, 10);
        int most = 0;
        QSet<QWidget*> seen;
        qint64 longestGap = 0;
        // allIn is set once and stays set. lastSent raises the number of expected requests by one,
        // and release allows the boxes to be closed.
        bool allIn = false, lastSent = false, release = false;
        int scanned = 0, delivered = 0, refused = 0, waited = 0, lastIn = 0;  // lines of the log read so far
        QElapsedTimer beat, since;
        beat.start();
        since.start();
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // Measured from the start of the burst while its requests come in and are
            // handled; the join that the last valid one starts builds the meeting
            // window, a cost of joining of its own.
            const qint64 gap = beat.restart();
            // Once the valid request has been released, the building of the meeting window is left
            // out of the measurement.
            if (clients.started() && !(withValid && release))
                longestGap = qMax(longestGap, gap);
            most = qMax(most, open_modal_boxes());
            const QStringList lines = log.lines();
            // The position is kept between ticks, so each log line is counted once.
            for (; scanned < lines.size(); ++scanned) {
                const QString& line = lines.at(scanned);
                // The comparison adds 1 when the line matches and 0 otherwise.
                delivered += line.contains("args 0 : id=");
                refused += line.contains("too many join requests waiting");
                waited += line.contains("join request waits") || line.contains("join request replaces");
                lastIn += line.contains("value: Last");
            }
            // Every request is in: delivered or refused by the listener, and each delivered
            // one after the first waits for the box.
            const bool in = waited == delivered - 1 && delivered + refused == 1 + kClients + (lastSent ? 1 : 0);
            // Without refusals 1 + 100 = 101 are delivered and 100 of them wait; with 3 refused it
            // is 98 and 97. Sending the last request raises the sum to 102, so "in" turns false
            // again until that one has arrived.
            if (clients.started() && in && !allIn) {
                allIn = true;
                if (withValid) {
                    lastSent = true;
                    send_request(socketPath, last);
                }
            }
            // With valid requests the box must stay open until the last one is waiting too, or an
            // earlier one could be handled in its place.
            if (allIn && (!withValid || (in && lastIn == 1)))
                release = true;
            if (since.elapsed() > 15000)
                release = true;  // stacked boxes (the fault) must not hang the test
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen.insert(box);
                // Called on every tick that finds a box, but only the first call has an effect.
                clients.start();
                if (release)
                    box->accept();
            }
        });
        watch.start(5);
        // A lone request without a name opens the first box, which starts the burst.
        send_request(socketPath, "id=8000");
        QTRY_VERIFY_WITH_TIMEOUT(release && open_modal_boxes() == 0, 20000);
        // Between the closing of the first box and the opening of the second, none is open, and
        // the wait above may end there. This one makes sure that the second box of the plain case
        // has also come and gone.
        QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= (withValid ? 1 : 2) && open_modal_boxes() == 0, 5000);
        // The timer keeps watching for a further 200 ms, so that an unexpected box is still
        // counted and closed.
        QTest::qWait(200);
        watch.stop();
        QCOMPARE(most, 1);
        QVERIFY2(allIn, qPrintable(QString("not every request came in: %1 delivered, %2 refused, %3 waited")
                                       .arg(delivered)
                                       .arg(refused)
                                       .arg(waited)));
        QVERIFY2(longestGap < 50, qPrintable(QString::number(longestGap)));
        // Joining begins by asking for the room's parameters, so the number of these requests is
        // the number of joins tried.
        const int paramsAsked = count_lines(m_served, "/orv2api/v1/room/get_room_params");
        if (withValid) {
            // The last request is the one handled: one join, with its name; the valid
            // ones it replaced asked for nothing.
            QCOMPARE(seen.size(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(page->stage(), loginjoin::InMeeting, 10000);
            // Taken from the count made above, before the wait for the meeting: one join had been
            // started by then.
            QCOMPARE(paramsAsked, 1);
            QCOMPARE(page->joinName(), QString("Last"));
            QCOMPARE(page->roomId(), QString(kOwnRoom));
        } else {
            // The first request's tip, then the newest waiting one's; both leave the page
            // as it was.
            QCOMPARE(seen.size(), 2);
            QCOMPARE(paramsAsked, 0);
            QCOMPARE(page->stage(), loginjoin::Idle);
            QCOMPARE(form->comboBox_roomId->currentText(), roomBefore);
            QVERIFY(!*m_frame->directJoinFlag());
        }
        QVERIFY(m_frame->pendingJoinParams().isEmpty());
    }

    // A show request, as a second start of the program sends it, brings the window of
    // the current page to the front: the login window, or the home window hidden or
    // minimised; it is no join request.
    void showRequestBringsTheWindowBack_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("signed out, hidden") << false << false;
        QTest::newRow("signed out, minimised") << false << true;
        QTest::newRow("home window hidden") << true << false;
        QTest::newRow("home window minimised") << true << true;
    }
    void showRequestBringsTheWindowBack()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, minimised);
        if (signedIn)
            signInAndWait();
        // Both branches need the common type QWidget*, hence the cast of one of them.
        QWidget* window = signedIn ? static_cast<QWidget*>(m_frame->homeWindow()) : m_frame.get();
        if (minimised)
            window->showMinimized();
        else
            window->hide();
        // The window must really be gone before the request is sent, or the later check would pass
        // on its earlier state.
        QTRY_VERIFY(minimised ? window->isMinimized() : !window->isVisible());
        const int page = m_frame->pageStatus();
        // The listener may still be starting right after the window was made.
        const auto send = [] {
            // A new socket for each try, with false as the result while the listener is not ready,
            // which makes QTRY_VERIFY try again. That macro can evaluate its argument more than
            // once, so the request may be sent repeatedly; the checks have to hold for that as
            // well.
            QLocalSocket socket;
            socket.connectToServer(CRecvParamThread::serverName());
            if (!socket.waitForConnected(2000))
                return false;
            socket.write(kShowRequestMessage);
            const bool written = socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
            return written;
        };
        QTRY_VERIFY(send());
        QTRY_VERIFY(window->isVisible() && !window->isMinimized());
        QCOMPARE(m_frame->pageStatus(), page);
        QVERIFY(m_frame->pendingJoinParams().isEmpty());
        QVERIFY(!m_frame->joinPage()->isVisible());
    }

    // Quitting ends every later modal loop of the process (QCoreApplication::exit), so
    // these run last.
    void quitStopsInOrder()
    {
        signInAndWait();
        g_joinMeetingWnd = new CWndManger("800009", nullptr);
        webtest::LogCapture log;
        // The calls so far belong to the sign-in; only those after this position are examined.
        const size_t before = orvsim::EngineControl::instance().calls().size();
        m_frame->slot_action_quit();
        QVERIFY(log.lines().contains("stop record"));
        // Chosen in a menu of the home window or the tray: nothing is deleted before
        // the event loop is back, and then the loop ends.
        QVERIFY(m_frame->homeWindow() != nullptr);
        QVERIFY(m_frame->trayIcon() != nullptr);
        // The quit has to be seen before the window is deleted, because the order tested is the
        // one main uses.
        QVERIFY(loopEndsSoon());
        m_frame.reset();  // as main does once the loop has ended: the stop sequence
        std::vector<std::string> after;
        const std::vector<orvsim::Call> calls = orvsim::EngineControl::instance().calls();
        for (size_t i = before; i < calls.size(); ++i)
            after.push_back(calls[i].name);
        QVERIFY(!after.empty());
        // The stop begins with the uninit and ends with a single release, which comes only when
        // the worker is destroyed with its thread.
        QCOMPARE(after.front(), std::string("uninit"));
        // std::count returns a signed type of pointer width, and QCOMPARE needs both sides to have
        // the same type, hence 1L.
        QCOMPARE(std::count(after.begin(), after.end(), std::string("release")), 1L);
        QCOMPARE(after.back(), std::string("release"));  // the worker thread ended
        CKeepData saved;
        saved.load();
        // Quitting is no log-off, so the account must still be stored for the next start.
        QCOMPARE(saved.account(), QString(kAccount));
    }

    void uninstallTrueQuits()
    {
        // The quit takes precedence over the room id in the same message, and nothing stays
        // pending.
        m_frame->directJoinMeeting(parse_join_message("uninstall=true&id=1"));
        QVERIFY(m_frame->pendingJoinParams().isEmpty());
        QVERIFY(loopEndsSoon());
    }

private:
    void frameForMeeting()
    {
        // Room 800009 differs from the rooms requested in the test that uses this, so its requests
        // are for another room. cleanup() deletes the window.
        g_joinMeetingWnd = new CWndManger("800009", nullptr);
        g_joinMeetingWnd->show();
    }
};

ORV_TEST_MAIN(TestLoginFrame)
#include "tst_loginframe.moc"
