// The client's launcher starts the real converter on a real recording folder: the
// recording becomes an MP4, "trans.txt" ends holding its name, the folder is opened
// once, the launcher offers the recording no more, and the converter's window stays
// until its close button is clicked.
#include "enginerecording.h"
#include "orvmedia/media.h"
#include "shell/qsfconverter.h"
#include "shell/standin.h"
#include "support/connectionguard.h"
#include "support/testsupport.h"
#include "support/xvfb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestConverterLaunch : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;
    // The converter shows its window on an X screen of its own (this suite itself
    // stays on the offscreen platform); there the folder opens through xdg-open.
    std::unique_ptr<orvtest::Xvfb> m_x;

private slots:
    void initTestCase()
    {
        const QString program = qsf_converter_program();
        QCOMPARE(program, m_app.file("QsfRecorder"));
        QVERIFY(QFile::copy(orvtest::app_binary("QsfRecorder"), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_x.reset(new orvtest::Xvfb("800x600x24"));
        QVERIFY(m_x->ok());
        // The converter draws no OpenGL: the graphics stack stays unloaded.
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }

    void convertsTheFolderOfAMeeting()
    {
        QTemporaryDir recordings;
        const QString folder = recordings.filePath("MIX_801_2021-03-04_09.05.07");
        QVERIFY(QDir().mkpath(folder));
        const std::int64_t frames = convtest::engine_recording(folder + "/09_05_30_.qsf", 1000, 320, 240);
        QVERIFY(frames > 0);
        QCOMPARE(list_qsf_files(folder), QStringList{folder + "/09_05_30_.qsf"});

        // The file manager that the converter opens the folder with: a stand-in
        // first on the search path.
        QTemporaryDir bin;
        standin::install(bin.filePath("xdg-open"), standin::Arguments);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
        start_qsf_converter(folder);
        qputenv("PATH", path);

        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QFile trans(folder + "/trans.txt");
                return trans.open(QIODevice::ReadOnly) ? trans.readAll() : QByteArray();
            }(),
            QByteArray("09_05_30_.qsf\n"), 60000);
        orvmedia::MediaReader reader;
        QVERIFY(reader.open((folder + "/09_05_30_.mp4").toStdString()));
        QCOMPARE(reader.info().width, 320);
        int pictures = 0;
        for (orvmedia::MediaReader::Item i; (i = reader.next()) != orvmedia::MediaReader::End;)
            pictures += i == orvmedia::MediaReader::Video ? 1 : 0;
        QCOMPARE(std::int64_t(pictures), frames);
        QVERIFY(list_qsf_files(folder).isEmpty());

        const QList<QStringList> opened = standin::callsUpTo(bin.filePath("calls"), [&](const QStringList& call) {
            return call.join(' ').contains(QFileInfo(folder).fileName());
        });
        QCOMPARE(opened.size(), 1);

        // The window stays and says where the video went; its close button ends it.
        const QString window = waitConverterWindow(true);
        QVERIFY2(!window.isEmpty(), "the converter's window is gone");
        xdotool({"mousemove", "--window", window, "360", "118", "click", "1"});
        QVERIFY2(waitConverterWindow(false).isEmpty(), "the converter did not end");
    }

private:
    QStringList xdotool(const QStringList& args) const
    {
        QProcess p;
        p.start("xdotool", args);
        if (!p.waitForFinished(10000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // The converter's visible window once shown (or, with shown false, empty once gone).
    QString waitConverterWindow(bool shown) const
    {
        QString found;
        QTest::qWaitFor(
            [&] {
                const QStringList w = xdotool({"search", "--onlyvisible", "--name", QString::fromUtf8("^转换录制文件$")});
                found = w.isEmpty() ? QString() : w.first();
                return found.isEmpty() != shown;
            },
            20000);
        return found;
    }
};

ORV_TEST_MAIN(TestConverterLaunch)
#include "tst_converterlaunch.moc"
