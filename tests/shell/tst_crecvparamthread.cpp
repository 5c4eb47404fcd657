// The join-request listener, through real local-socket clients.
#include "shell/crecvparamthread.h"
#include "shell/startup.h"
#include "support/testsupport.h"

#include <QLocalSocket>
#include <QMutex>
#include <QtTest>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the listener on its own thread and sends it messages from real clients, most of them on the
// test's thread. A message goes from send_message through the socket to the listener, which splits
// it into a map and emits it, and a queued connection carries the map to the Receiver. Maps
// therefore arrive only while the test's event loop runs, which is why the cases wait with
// QTRY_COMPARE. The listener serves its clients in order, so a later message that has arrived
// shows that the earlier ones are dealt with. After each case cleanup stops and joins the thread
// and checks that the socket file is gone.
typedef QMap<QString, QString> Map;

// Receives the requests where the login window does (queued, on this thread).
class Receiver : public QObject {
    Q_OBJECT
public:
    QList<Map> maps;
    bool offGuiThread = false;
public slots:
    // The parameter type is spelled out because the SIGNAL and SLOT macros match by text, and the
    // typedef Map would not match the signal's signature.
    void directJoinMeeting(QMap<QString, QString> params)
    {
        // thread() is the thread the receiver lives in. A direct connection would run this slot on
        // the listener's thread, which the flag then records.
        if (QThread::currentThread() != thread())
            offGuiThread = true;
        maps << params;
    }
};

namespace {

// The message handler can run on the listener's thread while the test reads the log, so the list
// is touched only under this mutex.
QMutex g_logMutex;
QStringList g_log;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    QMutexLocker lock(&g_logMutex);
    g_log << msg;
}

// One client: connects, writes, and (unless asked not to) closes.
bool send_message(const QByteArray& bytes)
{
    // Returns true once the connection was made, whether or not the message was accepted, so a
    // refusal can be seen only by the map that stays away. False means that nobody was listening.
    QLocalSocket socket;
    socket.connectToServer(CRecvParamThread::serverName());
    if (!socket.waitForConnected(2000))
        return false;
    if (!bytes.isEmpty()) {
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
    }
    socket.disconnectFromServer();
    // disconnectFromServer may already have finished, and there is nothing left to wait for on an
    // unconnected socket.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(2000);
    return true;
}

// Uses lstat and keeps the type bits, so the caller can check that the path itself is a socket and
// not a link to one. A failure gives 0, which is no socket.
mode_t mode_of(const QString& path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

}  // namespace

class TestRecvParamThread : public QObject {
    Q_OBJECT
public:
    TestRecvParamThread() : m_app(true) {}

private slots:
    // A queued connection can carry the map to another thread only if its type is registered with
    // Qt.
    void initTestCase() { register_meta_types(); }

    void cleanup()
    {
        // A skipped case may never have started a listener. Where there is one, the thread must
        // have ended before reset, because destroying a running QThread aborts the program.
        if (m_listener) {
            m_listener->stop();
            QVERIFY(m_listener->wait(5000));
            m_listener.reset();
        }
        // The file must be gone after a stop, since startListener takes its appearance as the sign
        // that the new listener is ready.
        QVERIFY(!QFileInfo::exists(CRecvParamThread::serverName()));
    }

    void pairTable_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<Map>("expected");
        QTest::newRow("one pair") << QByteArray("id=1") << Map{{"id", "1"}};
        // A piece with more than one equals sign is dropped whole, but the message still produces
        // a map, here an empty one.
        QTest::newRow("two equals signs") << QByteArray("a=b=c") << Map{};
        QTest::newRow("empty value") << QByteArray("x=") << Map{{"x", ""}};
        QTest::newRow("empty key") << QByteArray("=y") << Map{{"", "y"}};
        QTest::newRow("empty piece between pairs") << QByteArray("id=1&&name=Tom") << Map{{"id", "1"}, {"name", "Tom"}};
        // The last value wins for a repeated key.
        QTest::newRow("repeated key") << QByteArray("id=1&id=2") << Map{{"id", "2"}};
        QTest::newRow("key only") << QByteArray("isOpenVideo&isOpenAudio=TRUE") << Map{{"isOpenAudio", "TRUE"}};
        QTest::newRow("chinese name") << QString::fromUtf8("name=张三&id=9").toLocal8Bit()
                                      << Map{{"name", QString::fromUtf8("张三")}, {"id", "9"}};
    }
    void pairTable()
    {
        QFETCH(QByteArray, message);
        QFETCH(Map, expected);
        startListener();
        QVERIFY(send_message(message));
        QTRY_COMPARE(m_receiver.maps.size(), 1);
        QCOMPARE(m_receiver.maps.first(), expected);
        QVERIFY(!m_receiver.offGuiThread);
    }

    void sizeLimitAndNextClient()
    {
        startListener();
        // Three bytes of "id=" and 253 more make 256, the largest message accepted. One more byte
        // has the whole message refused, not cut to 256.
        const QByteArray full = "id=" + QByteArray(253, 'a');
        QCOMPARE(full.size(), 256);
        QVERIFY(send_message(full));
        QTRY_COMPARE(m_receiver.maps.size(), 1);
        QCOMPARE(m_receiver.maps.at(0), (Map{{"id", QString(253, 'a')}}));

        const QByteArray over = "id=" + QByteArray(254, 'b');
        QCOMPARE(over.size(), 257);
        QVERIFY(send_message(over));
        QVERIFY(send_message(QByteArray(4096, 'c')));
        QVERIFY(send_message("id=after"));  // served after the refused ones, nothing of them left
        QTRY_COMPARE(m_receiver.maps.size(), 2);
        QCOMPARE(m_receiver.maps.at(1), (Map{{"id", "after"}}));
        // Gives a late map from one of the refused messages the time to show up before the count
        // is checked again.
        QTest::qWait(50);
        QCOMPARE(m_receiver.maps.size(), 2);
    }

    void badClientsAreDroppedOneByOne()
    {
        startListener(300);
        QVERIFY(send_message(QByteArray()));  // closes without writing

        QLocalSocket stalled;
        stalled.connectToServer(CRecvParamThread::serverName());
        QVERIFY(stalled.waitForConnected(2000));
        // This client stays connected after writing, so its message never ends and the listener
        // has to give up on it.
        stalled.write("id=stall");
        QVERIFY(stalled.waitForBytesWritten(2000));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(send_message("id=2"));
        QTRY_COMPARE(m_receiver.maps.size(), 1);
        // The time-out is 300 ms, and part of it has passed before the clock starts, so the check
        // asks for 250.
        QVERIFY(clock.elapsed() >= 250);  // waited for the stalled client's time-out
        QCOMPARE(m_receiver.maps.first(), (Map{{"id", "2"}}));
        QTRY_COMPARE(stalled.state(), QLocalSocket::UnconnectedState);
        QVERIFY(send_message("id=3"));
        QTRY_COMPARE(m_receiver.maps.size(), 2);
    }

    void secretsStayOutOfTheLog()
    {
        startListener();
        {
            // The lock is released at the end of this block. Were it still held, the first message
            // logged would block in capture.
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        QtMessageHandler old = qInstallMessageHandler(capture);
        QVERIFY(send_message("id=5&pwd=hunter22&sessionId=S3CR3T"));
        // With 13 bytes before the filler this message has 313, over the limit of 256, so two of
        // the three messages give a map. The third one also makes sure that the refusal has been
        // logged before the old handler returns.
        QVERIFY(send_message("pwd=hunter22&" + QByteArray(300, 'x')));
        QVERIFY(send_message("id=6"));
        QTRY_COMPARE(m_receiver.maps.size(), 2);
        qInstallMessageHandler(old);
        QCOMPARE(m_receiver.maps.first().value("pwd"), QString("hunter22"));
        QCOMPARE(m_receiver.maps.first().value("sessionId"), QString("S3CR3T"));
        QMutexLocker lock(&g_logMutex);
        const QString all = g_log.join('\n');
        // These two checks prove that the listener's output was captured; without them, the
        // absence of the secrets below would mean little.
        QVERIFY(all.contains("key: pwd"));
        QVERIFY(all.contains("Read Data From Pipe Failed!"));
        QVERIFY(!all.contains("hunter22"));
        QVERIFY(!all.contains("S3CR3T"));
    }

    void socketIsOwnerOnly()
    {
        startListener();
        const mode_t mode = mode_of(CRecvParamThread::serverName());
        QVERIFY(S_ISSOCK(mode));
        QCOMPARE(mode & 077, mode_t(0));
    }

    void anotherUserIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("needs root to run a client as another user");
        startListener();
        const QString name = CRecvParamThread::serverName();
        const QString runtime = QFileInfo(name).absolutePath();
        // Open the way past the file modes, so that only the peer check stands.
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner | QFileDevice::ExeOther));
        QVERIFY(chmod(QFile::encodeName(name).constData(), 0777) == 0);

        // Encoded before the fork, so that the child needs only plain system calls. Other threads,
        // and any locks they hold, do not carry on in a forked child, so Qt calls there could
        // hang.
        const QByteArray path = QFile::encodeName(name);
        pid_t child = fork();
        if (child == 0) {
            // The group has to change first, since the right to change it is lost with the user
            // id. Exit code 2 stands for a failed switch and 3 for a failed connect.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un addr;
            memset(&addr, 0, sizeof addr);
            addr.sun_family = AF_UNIX;
            strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                _exit(3);
            // The listener may refuse before the write lands; the connect is what counts.
            const char message[] = "id=666";
            // Leaves out the terminating zero. Without MSG_NOSIGNAL a connection already closed by
            // the listener would kill the child with SIGPIPE, and the exit check would fail.
            ssize_t written = send(fd, message, sizeof message - 1, MSG_NOSIGNAL);
            (void)written;
            close(fd);
            // _exit ends the child without running the test program's destructors and exit
            // handlers a second time.
            _exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);  // it did reach the listener

        // The listener's own user is still served, and as the clients are handled in order, this
        // map being the first shows that "id=666" was not passed on.
        QVERIFY(send_message("id=mine"));
        QTRY_COMPARE(m_receiver.maps.size(), 1);
        QCOMPARE(m_receiver.maps.first(), (Map{{"id", "mine"}}));
    }

    void startsOverALeftoverSocketFile()
    {
        // A socket file left behind by an instance that died.
        const QByteArray path = QFile::encodeName(CRecvParamThread::serverName());
        // Binding creates the file and closing the descriptor leaves it behind. Nothing listens on
        // it, so a client that connects to it is refused.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr;
        memset(&addr, 0, sizeof addr);
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        QVERIFY(fd >= 0);
        QVERIFY(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        close(fd);
        QVERIFY(QFileInfo::exists(CRecvParamThread::serverName()));

        startListener();  // the leftover file is there at once: retry until served
        bool sent = false;
        // Tries up to 100 times with a pause of 20 ms, about two seconds of pauses, because the
        // file's existence does not yet show that the new listener has taken over.
        for (int i = 0; i < 100 && !sent; ++i) {
            sent = send_message("id=7");
            if (!sent)
                QTest::qWait(20);
        }
        QVERIFY(sent);
        QTRY_COMPARE(m_receiver.maps.size(), 1);
    }

    void stopIsPrompt_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no client") << "idle";
        QTest::newRow("stalled client connected") << "stalled";
        QTest::newRow("stopped right after start") << "at once";
    }
    void stopIsPrompt()
    {
        QFETCH(QString, situation);
        m_listener.reset(new CRecvParamThread);
        // Ten seconds is far above the limit of one second checked below, so a stop that waited
        // for the stalled client's time-out would fail.
        m_listener->setClientTimeout(10000);
        m_listener->start(QThread::InheritPriority);
        QLocalSocket stalled;
        // In the "at once" row the wait is skipped, so stop can come before the thread has begun
        // to listen.
        if (situation != "at once")
            QTRY_VERIFY(QFileInfo::exists(CRecvParamThread::serverName()));
        if (situation == "stalled") {
            stalled.connectToServer(CRecvParamThread::serverName());
            QVERIFY(stalled.waitForConnected(2000));
            stalled.write("id=");
            QVERIFY(stalled.waitForBytesWritten(2000));
            // Gives the listener time to accept the client and start reading, so that stop has to
            // interrupt a read and not just the wait for a client.
            QTest::qWait(50);
        }
        QElapsedTimer clock;
        clock.start();
        m_listener->stop();
        QVERIFY(m_listener->wait(5000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

private:
    // Starts each case with an empty receiver and returns once the socket file exists, so that a
    // client finds something to connect to. The signal is connected before the thread starts, so
    // no map can be missed.
    void startListener(int timeoutMs = CRecvParamThread::kDefaultClientTimeoutMs)
    {
        m_receiver.maps.clear();
        m_receiver.offGuiThread = false;
        m_listener.reset(new CRecvParamThread);
        m_listener->setClientTimeout(timeoutMs);
        QObject::connect(m_listener.get(), SIGNAL(sig_joinMeetingParams(QMap<QString, QString>)), &m_receiver,
                         SLOT(directJoinMeeting(QMap<QString, QString>)));
        m_listener->start(QThread::InheritPriority);
        QTRY_VERIFY(QFileInfo::exists(CRecvParamThread::serverName()));
    }

    orvtest::TestAppDir m_app;
    Receiver m_receiver;
    // Declared after the receiver and so destroyed before it, which means the listener never
    // outlives the object it delivers to.
    std::unique_ptr<CRecvParamThread> m_listener;
};

ORV_TEST_GUILESS_MAIN(TestRecvParamThread)
#include "tst_crecvparamthread.moc"
