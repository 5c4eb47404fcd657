// The application log: line format, encoding, purge, concurrency, closing.
#include "shell/applog.h"
#include "support/testsupport.h"

#include "orvsim/enginecontrol.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace {

mode_t mode_of(const QString& path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

}  // namespace

class TestAppLog : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

    QByteArray logBytes() const
    {
        QDir dir(log_folder_path());
        QByteArray all;
        for (const QString& name : dir.entryList({"*.txt"}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(open_log_file());
        qInstallMessageHandler(log_message_handler);
    }

    void engineLogIsNamedBesideTheApplicationLog()
    {
        const std::string file = orvsim::EngineControl::instance().logFile();
        const QString name = QString::fromStdString(file);
        QVERIFY(name.startsWith(log_folder_path() + "orv_demo_"));
        QVERIFY(QRegularExpression("orv_demo_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.log$").match(name).hasMatch());
        QCOMPARE(orvsim::EngineControl::instance().logLevel(), std::string("info"));
        const QStringList logs = QDir(log_folder_path()).entryList({"*.txt"});
        QCOMPARE(logs.size(), 1);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.txt$").match(logs.first()).hasMatch());
    }

    void lineFormat()
    {
        qDebug("hello");
        qWarning("hello");
        qDebug().noquote() << QString::fromUtf8("中文消息");
        const QList<QByteArray> lines = logBytes().split('\n');
        const QRegularExpression line("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\\[\\]\\[\\]==\\[hello\\]\\r$");
        int hellos = 0;
        for (const QByteArray& l : lines)
            if (line.match(QString::fromUtf8(l)).hasMatch())
                ++hellos;
        QCOMPARE(hellos, 2);
        QVERIFY(logBytes().contains(QString::fromUtf8("==[中文消息]\r\n").toUtf8()));
        QVERIFY(logBytes().endsWith("\r\n"));
    }

    void concurrentWritersNeverTearLines()
    {
        const int threads = 8, perThread = 400;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t, perThread] {
                for (int i = 0; i < perThread; ++i)
                    qDebug("worker-%d-line-%d-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", t, i);
            });
            workers.last()->start();
        }
        for (QThread* w : workers) {
            QVERIFY(w->wait(20000));
            delete w;
        }
        const QRegularExpression whole("^\\[[^\\]]+\\]\\[\\]\\[\\]==\\[worker-\\d+-line-\\d+-x{32}\\]\\r$");
        int count = 0;
        for (const QByteArray& l : logBytes().split('\n')) {
            if (!l.contains("worker-"))
                continue;
            QVERIFY2(whole.match(QString::fromUtf8(l)).hasMatch(), l.constData());
            ++count;
        }
        QCOMPARE(count, threads * perThread);
    }

    void purgeRemovesFilesOlderThanSevenDays()
    {
        const QString folder = log_folder_path();
        auto make = [&](const QString& name, int daysOld) {
            QFile f(folder + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
        };
        make("old.txt", 8);
        make("orv_demo_old.log", 8);
        make("recent.txt", 6);
        QDir(folder).mkpath("sub");
        purge_old_logs();
        QVERIFY(!QFile::exists(folder + "old.txt"));
        QVERIFY(!QFile::exists(folder + "orv_demo_old.log"));
        QVERIFY(QFile::exists(folder + "recent.txt"));
        QVERIFY(QDir(folder + "sub").exists());
    }

    void folderAndFilesAreTheUsersAlone()
    {
        const QString folder = QDir::cleanPath(log_folder_path());
        QCOMPARE(mode_of(folder), mode_t(0700));
        const QStringList logs = QDir(folder).entryList({"????-??-??_??????.txt"}, QDir::Files);
        QVERIFY(!logs.isEmpty());
        for (const QString& name : logs)
            QCOMPARE(mode_of(folder + "/" + name), mode_t(0600));

        // A folder left readable by an older run is narrowed again.
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QVERIFY(open_log_file());
        QCOMPARE(mode_of(folder), mode_t(0700));
    }

    void aPlantedLinkIsNotFollowed()
    {
        // The name of the next log is known to the second: plant a link under every
        // name of the coming seconds, pointing at a file of someone else's.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + "/precious";
        {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("keep");
        }
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QStringList links;
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 5; ++s) {
            const QString link = log_folder_path() + now.addSecs(s).toString("yyyy-MM-dd_hhmmss") + ".txt";
            QFile::remove(link);
            QVERIFY(QFile::link(target, link));
            links << link;
        }
        QVERIFY(!open_log_file());
        qDebug("this line must not reach the target");
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("keep"));
        QCOMPARE(mode_of(target), mode_t(0604));

        for (const QString& link : links)
            QFile::remove(link);
        QVERIFY(open_log_file());  // the rest of the suite logs again
    }

    void nothingIsWrittenOrOpenedAfterClose()
    {
        const QStringList before = QDir(log_folder_path()).entryList(QDir::Files);
        const QByteArray content = logBytes();
        orvsim::EngineControl::instance().clearCalls();
        close_log_file();
        qDebug("after close");
        QThread::sleep(1);  // a new log would carry a new name
        qDebug("after close again");
        QCOMPARE(QDir(log_folder_path()).entryList(QDir::Files), before);
        QCOMPARE(logBytes(), content);
        QVERIFY(orvsim::EngineControl::instance().calls().empty());
        close_log_file();  // twice is harmless
    }

    // A secret given to a mask is never in a line that reaches the handler below it,
    // plain or percent-encoded; masks nest, and lines are whole again once they go.
    void secretMaskHidesTheSecret()
    {
        static QStringList seen;
        seen.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { seen << message; });
        {
            LogSecretMask outer("s3cr&t=1");
            qDebug() << "plain s3cr&t=1 and encoded s3cr%26t%3D1";
            {
                LogSecretMask inner("tok");
                qDebug() << "tok and s3cr&t=1";
            }
            qDebug() << "tok again";
            LogSecretMask none("");  // masks nothing
            qWarning("from Qt: 'http://h/?sso=s3cr%%26t%%3D1'");
        }
        qDebug() << "s3cr&t=1 after";
        qInstallMessageHandler(before);
        QCOMPARE(seen, (QStringList{"plain *** and encoded ***", "*** and ***", "tok again",
                                    "from Qt: 'http://h/?sso=***'", "s3cr&t=1 after"}));
    }
};

ORV_TEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
