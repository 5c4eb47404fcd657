// Start-up pieces: registered cross-thread types, single instance, crash dump, arguments.
#include "shell/crecvparamthread.h"
#include "shell/enginetypes.h"
#include "shell/joinparams.h"
#include "shell/startup.h"
#include "support/testsupport.h"
#include "webclient/replyrecords.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using kovi::orv::Microphone;
using kovi::orv::Speaker;

// One signal per registered name, written as the client's signals write them.
class Emitter : public QObject {
    Q_OBJECT
signals:
    // The spelling of each parameter type matters, not just the type: moc stores it in the
    // signature, and a queued connection made through QMetaMethod looks the type up by that name.
    // Writing a type another way here would test a different registered name.
    void s1(LoginRespond);
    void s2(RoomToken);
    void s3(ParamInfo);
    void s4(PassValidate);
    void s5(RoomLock);
    void s6(RefreshSession);
    void s7(EnumBitData);
    void s8(OutgoingDevs);
    void s9(InviteDevRespond);
    void s10(UpdateInfo);
    void s11(CreateLiveRespond);
    void s12(DestroyLiveRespond);
    void s13(GetRoomLiveRespond);
    void s14(GetInviteListRespond);
    void s15(uint32);
    void s16(kovi::orv::MicrophoneStatus);
    void s17(kovi::orv::AudioInfo);
    // s18 and s19 carry the same C++ type under two spellings, and so need two registered names.
    // Merging them would leave one of the names untested.
    void s18(kovi::orv::Microphone);
    void s19(Microphone);
    void s20(Speaker);
    void s21(Result);
    void s22(kovi::orv::CameraStatus);
    void s23(kovi::String);
    void s24(kovi::orv::Camera);
    void s25(kovi::DeviceId);
    void s26(kovi::orv::User);
    void s27(kovi::orv::UserStatus);
    void s28(kovi::UserId);
    void s29(kovi::orv::ScreenWindow);
    void s30(kovi::orv::ConnectionStatus);
    void s31(kovi::orv::Message);
    // moc stores this parameter as "QMap<QString,QString>", without the space, so that is the
    // spelling the registration has to answer to.
    void s32(QMap<QString, QString>);
};

// Records which signals arrived. Slot rN passes N to hit(), or -N when the payload it checks did
// not survive the trip: a Result other than 1014 gives -21. A negative number still counts as an
// arrival, so the test also looks for each positive number.
class Receiver : public QObject {
    Q_OBJECT
public:
    // A set, so a signal delivered twice does not raise the count and hide one that is absent.
    QSet<int> got;
    QThread* thread = nullptr;
    // Starts true and is only ever cleared, so a single delivery on a wrong thread is enough to
    // fail the test.
    bool allOnGuiThread = true;
    void hit(int n)
    {
        got.insert(n);
        // The receiver's thread field has to be set before the first delivery; left null, it would
        // make each hit look like one on the wrong thread.
        if (QThread::currentThread() != thread)
            allOnGuiThread = false;
    }
public slots:
    // Each slot spells its parameter as its signal does, because connecting by QMetaMethod
    // compares the two normalized signatures and refuses a pair that differs.
    void r1(LoginRespond v) { hit(v.session_id == "s" ? 1 : -1); }
    void r2(RoomToken) { hit(2); }
    // The signal is sent with a default-constructed ParamInfo, so this check relies on
    // is_meeting_code_on being true by default.
    void r3(ParamInfo v) { hit(v.is_meeting_code_on ? 3 : -3); }
    void r4(PassValidate) { hit(4); }
    void r5(RoomLock) { hit(5); }
    void r6(RefreshSession) { hit(6); }
    void r7(EnumBitData) { hit(7); }
    void r8(OutgoingDevs) { hit(8); }
    void r9(InviteDevRespond) { hit(9); }
    void r10(UpdateInfo) { hit(10); }
    void r11(CreateLiveRespond) { hit(11); }
    void r12(DestroyLiveRespond) { hit(12); }
    void r13(GetRoomLiveRespond) { hit(13); }
    void r14(GetInviteListRespond v) { hit(v.room_list.size() == 1 ? 14 : -14); }
    void r15(uint32 v) { hit(v == 7u ? 15 : -15); }
    void r16(kovi::orv::MicrophoneStatus) { hit(16); }
    void r17(kovi::orv::AudioInfo v) { hit(v.users.size() == 1 ? 17 : -17); }
    void r18(kovi::orv::Microphone) { hit(18); }
    void r19(Microphone v) { hit(v.name == "mic" ? 19 : -19); }
    void r20(Speaker) { hit(20); }
    void r21(Result v) { hit(v == 1014 ? 21 : -21); }
    void r22(kovi::orv::CameraStatus) { hit(22); }
    void r23(kovi::String v) { hit(v == "txt" ? 23 : -23); }
    void r24(kovi::orv::Camera) { hit(24); }
    void r25(kovi::DeviceId) { hit(25); }
    void r26(kovi::orv::User v) { hit(v.userName == "Tom" ? 26 : -26); }
    void r27(kovi::orv::UserStatus) { hit(27); }
    void r28(kovi::UserId) { hit(28); }
    void r29(kovi::orv::ScreenWindow) { hit(29); }
    void r30(kovi::orv::ConnectionStatus) { hit(30); }
    void r31(kovi::orv::Message) { hit(31); }
    void r32(QMap<QString, QString> v) { hit(v.value("id") == "1" ? 32 : -32); }
};

// Qt Test runs the private slots in the order they are declared and takes the rows for a test from
// the slot of the same name ending in _data. m_app lives as long as the test object, so the tests
// share its directory.
class TestStartup : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    // Has to come before the tests that look types up by name: both everyNameResolves() and the
    // queued connections depend on this registration.
    void initTestCase() { register_meta_types(); }

    void everyNameResolves()
    {
        const QStringList names = registered_meta_type_names();
        // A newly registered name needs more than this number changed: it also needs a signal, a
        // slot and an emit, and the count and the loop bound in queuedEmitFromAnotherThread().
        QCOMPARE(names.size(), 32);
        for (const QString& name : names) {
            // Lookup goes by the normalized form, so a listed "QMap<QString, QString>" is looked
            // up as "QMap<QString,QString>".
            const QByteArray normalized = QMetaObject::normalizedType(name.toLatin1().constData());
            QVERIFY2(QMetaType::type(normalized) != QMetaType::UnknownType, normalized.constData());
        }
        // A name that resolves is not enough: it must give the id of the right C++ type. The short
        // "Microphone" has to share the id of kovi::orv::Microphone, and the alias kovi::UserId
        // that of std::string.
        QCOMPARE(QMetaType::type("GetInviteListRespond"), qMetaTypeId<GetInviteListRespond>());
        QCOMPARE(QMetaType::type("Microphone"), qMetaTypeId<kovi::orv::Microphone>());
        QCOMPARE(QMetaType::type("kovi::UserId"), qMetaTypeId<std::string>());
        const int mapId = qMetaTypeId<QMap<QString, QString>>();
        QCOMPARE(QMetaType::type("QMap<QString,QString>"), mapId);
    }

    // Connects each signal to its slot by name, emits them all on a worker thread and lets the
    // test's own event loop deliver them. This covers both halves of a queued call: finding the
    // type by name when connecting, and carrying a copy of the value across threads.
    void queuedEmitFromAnotherThread()
    {
        Emitter emitter;
        Receiver receiver;
        receiver.thread = QThread::currentThread();
        const QMetaObject* em = emitter.metaObject();
        const QMetaObject* rm = receiver.metaObject();
        // Starting at methodOffset() skips the methods inherited from QObject, such as
        // destroyed(), which have no matching slot in Receiver.
        for (int i = em->methodOffset(); i < em->methodCount(); ++i) {
            const QMetaMethod signal = em->method(i);
            // Dropping the first letter leaves the number, so "s17" gives "17" and then "r17".
            const QByteArray slotName = "r" + signal.name().mid(1);
            int slotIndex = -1;
            for (int j = rm->methodOffset(); j < rm->methodCount(); ++j)
                if (rm->method(j).name() == slotName)
                    slotIndex = j;
            QVERIFY(slotIndex >= 0);
            // With a queued connection Qt resolves the parameter type names here, so an
            // unregistered name makes connect() return a false connection and the test stops at
            // once.
            QVERIFY(QObject::connect(&emitter, signal, &receiver, rm->method(slotIndex), Qt::QueuedConnection));
        }
        // The objects are captured by reference, so the worker has to finish before this function
        // returns. Both belong to the test thread, yet the signals are emitted on the worker.
        QThread* worker = QThread::create([&emitter] {
            LoginRespond login;
            login.session_id = "s";
            GetInviteListRespond invites;
            // One entry, because r14 accepts only a list of size 1; the single user added to the
            // audio info below serves r17 in the same way.
            invites.room_list.append(InviteMeetingInfo());
            kovi::orv::AudioInfo audio;
            audio.users.push_back({"u", 3});
            kovi::orv::User user;
            user.userName = "Tom";
            emit emitter.s1(login);
            emit emitter.s2(RoomToken());
            emit emitter.s3(ParamInfo());
            emit emitter.s4(PassValidate());
            emit emitter.s5(RoomLock());
            emit emitter.s6(RefreshSession());
            emit emitter.s7(EnumBitData());
            emit emitter.s8(OutgoingDevs());
            emit emitter.s9(InviteDevRespond());
            emit emitter.s10(UpdateInfo());
            emit emitter.s11(CreateLiveRespond());
            emit emitter.s12(DestroyLiveRespond());
            emit emitter.s13(GetRoomLiveRespond());
            emit emitter.s14(invites);
            emit emitter.s15(7u);
            emit emitter.s16(kovi::orv::MicrophoneStatusOpened);
            emit emitter.s17(audio);
            emit emitter.s18(kovi::orv::Microphone());
            emit emitter.s19(kovi::orv::Microphone{"d", "mic"});
            emit emitter.s20(kovi::orv::Speaker());
            emit emitter.s21(1014);
            emit emitter.s22(kovi::orv::CameraStatusRunning);
            emit emitter.s23(std::string("txt"));
            emit emitter.s24(kovi::orv::Camera());
            emit emitter.s25(std::string("dev"));
            emit emitter.s26(user);
            emit emitter.s27(kovi::orv::UserStatusHost);
            emit emitter.s28(std::string("uid"));
            emit emitter.s29(kovi::orv::ScreenWindow());
            emit emitter.s30(kovi::orv::ConnectionStatusFailed);
            emit emitter.s31(kovi::orv::Message());
            emit emitter.s32(QMap<QString, QString>{{"id", "1"}});
        });
        worker->start();
        // While this blocks, the test thread handles no events, so the deliveries stay queued
        // until the next wait runs the event loop.
        QVERIFY(worker->wait(5000));
        delete worker;
        // Reaching 32 shows only that 32 different numbers came in. A damaged value arrives as,
        // say, -14 and still counts, so the loop below asks for 1 to 32 by name.
        QTRY_COMPARE(receiver.got.size(), 32);
        for (int i = 1; i <= 32; ++i)
            QVERIFY2(receiver.got.contains(i), qPrintable(QString::number(i)));
        QVERIFY(receiver.allOnGuiThread);
    }

    void lockFallsBackToAPrivateFolderOfTheUser_data()
    {
        QTest::addColumn<bool>("foreignFolder");
        QTest::newRow("another account made the shared fallback folder") << true;
        QTest::newRow("a file in the way of the shared fallback folder") << false;
    }
    void lockFallsBackToAPrivateFolderOfTheUser()
    {
        // Without XDG_RUNTIME_DIR Qt falls back to runtime-<user> in the temporary
        // folder, and gives no runtime location when someone else got there first.
        QFETCH(bool, foreignFolder);
        QTemporaryDir scratch;
        // The name Qt builds for its fallback runtime folder, from the account's name in the
        // password database. It must match exactly, or the obstacle would lie where nobody looks.
        const QString taken = scratch.path() + "/runtime-" + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
        if (foreignFolder) {
            QVERIFY(QDir(scratch.path()).mkdir(QFileInfo(taken).fileName()));
            // Only root may give a folder to another account, so an ordinary run skips this row
            // and still checks the row with a plain file.
            if (chown(QFile::encodeName(taken).constData(), 65534, 65534) != 0)
                QSKIP("a folder of another account needs root to make");
        } else {
            QFile f(taken);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), data = qgetenv("XDG_DATA_HOME"), tmp = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        // Qt takes its temporary folder from TMPDIR, which puts the fallback runtime folder
        // exactly where the obstacle was made.
        qputenv("TMPDIR", QFile::encodeName(scratch.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + "/data"));
        // The path is worked out while the changed environment is in force, and the variables are
        // put back before the first check, because a failing QCOMPARE leaves the function at once.
        const QString path = single_instance_lock_path();
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("XDG_DATA_HOME", data);
        // A null value means TMPDIR was not set. Writing it back would leave it set but empty,
        // which is a different state.
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);

        const QString folder = scratch.path() + "/data/orvmeeting/run";
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        // On Unix Qt reports the owner's rights and the current user's rights as separate flags. A
        // folder of mode 0700 owned by this user therefore shows both groups, and any group or
        // other right would break the equality.
        QCOMPARE(QFile::permissions(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                                 | QFile::WriteUser | QFile::ExeUser);
    }

    void aLockThatIsNotTheUsersOwnIsSaidPlainly()
    {
        const QString path = single_instance_lock_path();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + "/theirs";
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The lock's name is now a symbolic link to a file in another folder, which is the case
        // check_single_instance() has to report instead of taking it for a running program.
        QVERIFY(QFile::link(target, path));
        QString text;
        // Set up before the call, because check_single_instance() does not return until its box is
        // closed.
        orvtest::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            text = box ? box->text() : QString();
            if (box && !box->buttons().isEmpty())
                box->buttons().first()->click();
        });
        const int result = check_single_instance();
        // Removes the link itself, not its target, and does so before the checks: if one fails and
        // returns early, the later tests still find the lock path free.
        QVERIFY(QFile::remove(path));
        QCOMPARE(result, 0);  // not taken for a running instance: the program runs on
        QVERIFY(answer.answered());
        QVERIFY2(text.contains(path), qPrintable(text));
        QVERIFY(!text.contains(QString::fromUtf8("程序正在运行")));
    }

    // A running instance with its join socket is asked to show its window: one show
    // request reaches the socket, and no box is shown.
    void secondInstanceAsksTheRunningOneToShow()
    {
        QProcess holder;
        holder.start(orvtest::test_binary("lockholder"), {single_instance_lock_path()});
        // The helper is a separate process that gets the lock path as its argument. Waiting for
        // its first output keeps check_single_instance() from running ahead of it.
        QVERIFY(holder.waitForReadyRead(5000));
        CRecvParamThread listener;
        QSignalSpy requests(&listener, SIGNAL(sig_joinMeetingParams(QMap<QString, QString>)));
        listener.start();
        // The socket has to exist before the second start is tried; otherwise there would be
        // nothing to ask, and the user would be told by a box instead.
        QTRY_VERIFY(QFile::exists(CRecvParamThread::serverName()));
        int boxes = 0;
        orvtest::ModalAnswerer answer([&](QWidget* w) {
            ++boxes;
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->buttons().first()->click();
        });
        QCOMPARE(check_single_instance(), 1);
        QTRY_COMPARE(requests.count(), 1);
        const QMap<QString, QString> request = requests.first().first().value<QMap<QString, QString>>();
        QVERIFY(is_show_request(request));
        QVERIFY(!is_actionable_join_request(request));  // nothing else is asked
        // Leaves time for a box that opens late, so that a count of zero means something.
        QTest::qWait(100);
        QCOMPARE(boxes, 0);
        // The thread must have ended before listener goes out of scope, since destroying a running
        // QThread aborts the program.
        listener.stop();
        listener.wait();
        holder.kill();
        QVERIFY(holder.waitForFinished(5000));
    }

    void secondInstanceWarnsAndAFreedLockIsTaken()
    {
        QProcess holder;
        holder.start(orvtest::test_binary("lockholder"), {single_instance_lock_path()});
        QVERIFY(holder.waitForReadyRead(5000));

        QString title, text, button;
        // The handler only stores what it sees and closes the box. The comparisons wait until the
        // call has returned, because a failing check inside the lambda would leave only the
        // lambda.
        orvtest::answer_modal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            title = w->windowTitle();
            text = box ? box->text() : QString();
            if (box && !box->buttons().isEmpty()) {
                button = box->buttons().first()->text();
                box->buttons().first()->click();
            }
        });
        // The holder listens on no join socket: the user is told instead.
        QCOMPARE(check_single_instance(), 1);
        QCOMPARE(title, QString::fromUtf8("警告"));
        QCOMPARE(text, QString::fromUtf8("orvmeeting 程序正在运行..."));  // the program's name here
        QCOMPARE(running_instance_text(), text);
        QVERIFY(!button.isEmpty());

        holder.kill();  // the first instance crashes
        // Waits until the process is really gone; until then the lock may still be held and the
        // next call could return 1 again.
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(check_single_instance(), 0);
    }

    void crashLeavesAnOwnerOnlyDump_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("planted");  // what lies under the dump's name before the crash
        QTest::addColumn<bool>("dump");
        // "dump" says whether core.dmp gets new content, "crash" whether the probe dies by a
        // signal. They differ for the folder row, where the probe crashes but has nowhere to
        // write.
        QTest::addColumn<bool>("crash");
        QTest::newRow("handler put back after a library replaced it") << "reassert" << "file" << true << true;
        // Here the replacing handler wins: the probe ends normally with code 42 and the older file
        // keeps its text "old".
        QTest::newRow("replacement left in force") << "plain" << "file" << false << false;
        QTest::newRow("planted link: its target stays untouched") << "reassert" << "link" << true << true;
        QTest::newRow("a folder in the way: no dump elsewhere") << "reassert" << "folder" << false << true;
    }
    void crashLeavesAnOwnerOnlyDump()
    {
        QFETCH(QString, mode);
        QFETCH(QString, planted);
        QFETCH(bool, dump);
        QFETCH(bool, crash);
        QTemporaryDir work, elsewhere;
        const QString dumpFile = work.path() + "/core.dmp";
        const QString target = elsewhere.path() + "/precious";
        const QFile::Permissions readable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadOther | QFile::ReadGroup;
        if (planted != "folder") {
            QFile old(planted == "link" ? target : dumpFile);  // an older, readable dump, or a link's target
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            // Opened up to group and others on purpose: the last check then proves that the new
            // dump did not keep the rights of the file it replaced.
            QVERIFY(old.setPermissions(readable));
        }
        if (planted == "link")
            QVERIFY(QFile::link(target, dumpFile));
        if (planted == "folder")
            QVERIFY(QDir(work.path()).mkdir("core.dmp"));

        QProcess probe;
        // The dump is looked for in the probe's working directory, so this folder has to be set
        // before the start.
        probe.setWorkingDirectory(work.path());
        probe.start(orvtest::test_binary("crashprobe"), {mode});
        QVERIFY(probe.waitForFinished(10000));
        // A probe that wrote its dump must still end by the signal, so that its parent sees a
        // crash and not a normal exit.
        QCOMPARE(probe.exitStatus(), crash ? QProcess::CrashExit : QProcess::NormalExit);
        if (!crash)
            QCOMPARE(probe.exitCode(), 42);
        if (planted == "link") {
            QFile t(target);
            QVERIFY(t.open(QIODevice::ReadOnly));
            QCOMPARE(t.readAll(), QByteArray("old"));
            QCOMPARE(t.permissions(), readable);
            // The dump has to take the place of the link, not be written through it: the target
            // keeps its text and rights, and core.dmp is no longer a link.
            QVERIFY(!QFileInfo(dumpFile).isSymLink());
        }
        if (planted == "folder") {
            QVERIFY(QFileInfo(dumpFile).isDir());
            QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
            return;
        }
        QFile f(dumpFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        if (!dump) {
            QCOMPARE(content, QByteArray("old"));
            return;
        }
        QVERIFY(content.contains("signal: 11\n"));
        QVERIFY(content.contains("fault address: 0x"));
        QVERIFY(content.contains("backtrace:\n"));
        QVERIFY(content.contains("modules:\n"));
        QVERIFY(content.contains("crashprobe"));
        // Masks out the owner's bits and requires the rest to be empty, so any right for group or
        // others fails.
        QCOMPARE(f.permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther | QFile::WriteGroup),
                 QFile::Permissions());
    }

    // An integration the user names is kept; otherwise none is loaded.
    void glIntegrationIsOffUnlessNamed_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("not set") << false << QByteArray() << QByteArray("none");
        // Set but empty counts as not named, so it ends as "none" just like the unset row.
        QTest::newRow("set empty") << true << QByteArray() << QByteArray("none");
        QTest::newRow("GLX named") << true << QByteArray("xcb_glx") << QByteArray("xcb_glx");
        QTest::newRow("EGL named") << true << QByteArray("xcb_egl") << QByteArray("xcb_egl");
    }
    void glIntegrationIsOffUnlessNamed()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        const QByteArray saved = qgetenv("QT_XCB_GL_INTEGRATION");
        const bool wasSet = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
        if (set)
            qputenv("QT_XCB_GL_INTEGRATION", value);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        turn_off_gl_integration();
        // Read before the variable is restored, and compared only after that, so a failing row
        // does not leak its value into the next one.
        const QByteArray result = qgetenv("QT_XCB_GL_INTEGRATION");
        if (wasSet)
            qputenv("QT_XCB_GL_INTEGRATION", saved);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        QTEST(result, "result");
    }

    void programLogsArgumentsWithoutSecrets()
    {
        orvtest::TestAppDir app;  // a second, private application directory
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kAppDirEnvName(), app.path());
        env.insert("XDG_RUNTIME_DIR", app.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        client.setProcessEnvironment(env);
        // The two harmless arguments must be logged in full and the password and session values
        // must not. The last argument, with two equals signs, is not a plain key and value pair.
        client.start(orvtest::app_binary("orvmeeting"),
                     {"id=123", "name=Tom", "pwd=Pa55word", "sessionId=SESSION42", "a=b=c"});
        QVERIFY(client.waitForStarted());
        QString log;
        // The log is read again on each try, and the last reading stays in the variable for the
        // checks below. The session argument comes fourth, so once its key shows up the first
        // three have been handled.
        QTRY_VERIFY_WITH_TIMEOUT((log = readLogs(app.path())).contains("key: sessionId"), 10000);
        client.kill();
        client.waitForFinished();
        QVERIFY(log.contains("args 1 : id=123 key: id value: 123"));
        QVERIFY(log.contains("args 2 : name=Tom key: name value: Tom"));
        QVERIFY(!log.contains("Pa55word"));
        QVERIFY(!log.contains("SESSION42"));
        QVERIFY(!log.contains("a=b=c"));
    }

private:
    static QString kAppDirEnvName() { return QStringLiteral("ORVMEETING_APP_DIR"); }
    // The folder name is appended directly, so appDir has to end with a slash. A log folder that
    // does not exist yet gives an empty string, which lets the caller poll.
    static QString readLogs(const QString& appDir)
    {
        QString all;
        QDir dir(appDir + "custom/logs");
        for (const QString& name : dir.entryList({"*.txt"}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
};

ORV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
