/*
 * Tests the guard that turns Qt's warnings about broken connections into test failures. It first
 * checks the classification of single messages, then runs a helper program whose functions make
 * broken or sound connections and reads its report. Last, it searches the test sources for suites
 * that use the test library's own main macros.
 */
#include "support/testsupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestConnectGuard : public QObject {
    Q_OBJECT

private slots:
    void verdict_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("broken");
        QTest::newRow("no such signal") << int(QtWarningMsg)
                                        << "QObject::connect: No such signal CUsersPage::sig_gone(QString)" << true;
        QTest::newRow("no such slot") << int(QtWarningMsg) << "QObject::connect: No such slot RoomWindow::slot_x()"
                                      << true;
        QTest::newRow("misspelled disconnect")
            << int(QtWarningMsg) << "QObject::disconnect: No such signal CUserItem::sig_menu(QString&)" << true;
        QTest::newRow("unregistered queued type")
            << int(QtWarningMsg)
            << "QObject::connect: Cannot queue arguments of type 'kovi::orv::Message'\n"
               "(Make sure 'kovi::orv::Message' is registered using qRegisterMetaType().)"
            << true;
        // Worded like a broken connection, yet expected to pass: the message type and the opening
        // words alone do not decide.
        QTest::newRow("Qt's tray icon on the offscreen platform")
            << int(QtWarningMsg)
            << "QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)" << false;
        QTest::newRow("other warning") << int(QtWarningMsg) << "QWidget::setMinimumSize: negative size" << false;
        // The text matches, but a debug message is not a warning.
        QTest::newRow("debug line quoting it") << int(QtDebugMsg)
                                               << "QObject::connect: No such signal in a log line" << false;
    }

    void verdict()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(bool, broken);
        // The type travels through the table as int, which needs no metatype registration, and is
        // cast back here.
        QCOMPARE(orvtest::is_broken_connection_warning(QtMsgType(type), message), broken);
    }

    // A suite with a broken connection fails the function that made it, and only it.
    void probeFunction_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<bool>("fails");
        QTest::newRow("misspelled signal") << "misspelledSignal" << true;
        QTest::newRow("misspelled slot") << "misspelledSlot" << true;
        QTest::newRow("queued unregistered argument") << "queuedUnregisteredArgument" << true;
        QTest::newRow("from another thread") << "unregisteredArgumentFromAnotherThread" << true;
        QTest::newRow("sound connections") << "soundConnections" << false;
    }

    // The probe runs as a process of its own because its failures are wanted: in this process they
    // would fail this suite.
    void probeFunction()
    {
        QFETCH(QString, function);
        QFETCH(bool, fails);
        QProcess probe;
        // Merged, so that out holds the report and anything written to standard error, and a
        // failed check can show both.
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // A function name as argument makes QtTest run that test function alone, so the exit code
        // speaks for it.
        probe.start(orvtest::test_binary("connectguardprobe"), {function});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(probe.readAll());
        const QString line = QString("ConnectGuardProbe::%1()").arg(function);
        if (fails) {
            // A crash would also give a non-zero exit code, so the report must name the function
            // as failed and give the broken connection as the reason.
            QVERIFY2(probe.exitCode() != 0, qPrintable(out));
            QVERIFY2(out.contains("FAIL!  : " + line), qPrintable(out));
            QVERIFY2(out.contains("Broken connection"), qPrintable(out));
        } else {
            QVERIFY2(probe.exitCode() == 0, qPrintable(out));
            QVERIFY2(out.contains("PASS   : " + line), qPrintable(out));
        }
    }

    // Every suite runs under the guard: none uses the test library's own main.
    void everySuiteIsGuarded()
    {
        // This is a search of plain text, so a use in a comment or a string counts as well. This
        // file is searched too; the pattern does not match its own source line.
        const QRegularExpression plainMain("\\bQTEST_(GUILESS_|APPLESS_)?MAIN\\s*\\(");
        // Names are collected first, so one failure lists every suite concerned.
        QStringList unguarded;
        QDirIterator it(QStringLiteral(ORV_SOURCE_DIR "/tests"), {"*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            if (plainMain.match(QString::fromUtf8(f.readAll())).hasMatch())
                unguarded << f.fileName();
        }
        QVERIFY2(unguarded.isEmpty(),
                 qPrintable("use ORV_TEST_MAIN / ORV_TEST_GUILESS_MAIN (support/connectionguard.h) in: " +
                            unguarded.join(", ")));
    }
};

ORV_TEST_GUILESS_MAIN(TestConnectGuard)
#include "tst_connectguard.moc"
