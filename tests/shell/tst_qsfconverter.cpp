// Which recordings go to the converter, and its command line (a stand-in
// converter in the application directory records its arguments).
#include "orvmedia/media.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/qsfconverter.h"
#include "standin.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// What the converter does with its arguments: those that split at "=" into two
// parts, the file list split at "&", each part decoded.
QMap<QString, QString> converterView(const QStringList& args)
{
    // A raw "=" inside a value makes three parts, as in "--mp4=/x=y/", and the argument is
    // dropped. A caller can therefore detect missing encoding by counting the entries.
    QMap<QString, QString> map;
    for (const QString& a : args) {
        const QStringList parts = a.split('=');
        if (parts.size() == 2)
            map.insert(parts.at(0), parts.at(1));
    }
    return map;
}

QString decoded(const QString& s)
{
    // Decoding works on UTF-8 bytes, so characters that were never encoded, such as Chinese ones,
    // come through unchanged.
    return QUrl::fromPercentEncoding(s.toUtf8());
}

}  // namespace

class TestQsfConverter : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

    QString callsDir() const { return m_app.file("calls"); }

    // One entry for each recorded start, holding its arguments in order.
    QList<QStringList> calls() const { return standin::calls(callsDir()); }

    void clearCalls() { QDir(callsDir()).removeRecursively(); }

    // A recording folder with the given files; trans.txt written when trans is not null.
    static void makeFolder(const QString& dir, const QStringList& files, const QByteArray& trans)
    {
        // Also creates missing parents, and succeeds when the folder already exists, as with a
        // QTemporaryDir.
        QDir().mkpath(dir);
        for (const QString& f : files) {
            QFile file(dir + "/" + f);
            // QVERIFY leaves the function with a bare return, so this helper has to return void.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("qsf");
        }
        // Null and empty differ: QByteArray() writes no trans.txt, QByteArray("") writes one of
        // zero length.
        if (!trans.isNull()) {
            QFile file(dir + "/trans.txt");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(trans);
        }
    }

    // Starts the converter on a folder that surely has a recording, waits for the
    // stand-in, then returns every start recorded since clearCalls().
    QList<QStringList> callsAfterSentinel()
    {
        // That nothing was started cannot be waited for directly. A later start that must be
        // recorded gives the wait a definite end.
        QTemporaryDir sentinel;
        makeFolder(sentinel.path(), {"sentinel.qsf"}, QByteArray());
        start_qsf_converter(sentinel.path());
        // Argument 3 is the --multiQsf list, which ends in this name because the folder holds one
        // recording. value() gives an empty string for a call with fewer arguments, where at()
        // would be out of range.
        return standin::callsUpTo(callsDir(),
                                  [](const QStringList& call) { return call.value(3).endsWith("/sentinel.qsf"); });
    }

private slots:
    void initTestCase()
    {
        const QString program = qsf_converter_program();
        QCOMPARE(program, m_app.file("QsfRecorder"));
        standin::install(program, standin::Arguments);
    }

    // Qt Test calls this before each test function and each data row, so no row sees the starts of
    // an earlier one.
    void init() { clearCalls(); }

    void listing_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("trans");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{"a.qsf", "b.qsf", "c.txt"};
        // trans.txt names the recordings already converted, one to a line. The rest of the .qsf
        // files are expected, and c.txt drops out by its suffix.
        QTest::newRow("trans.txt lists a") << abc << QByteArray("a.qsf\n") << QStringList{"b.qsf"};
        QTest::newRow("no trans.txt") << abc << QByteArray() << QStringList{"a.qsf", "b.qsf"};
        QTest::newRow("empty trans.txt") << abc << QByteArray("") << QStringList{"a.qsf", "b.qsf"};
        QTest::newRow("all converted") << abc << QByteArray("b.qsf\na.qsf\n") << QStringList{};
        QTest::newRow("last line without line feed") << abc << QByteArray("a.qsf\nb.qsf") << QStringList{};
        QTest::newRow("CRLF line ends") << abc << QByteArray("a.qsf\r\nb.qsf\r\n") << QStringList{};
        // Only the line end is stripped, CR included as the row above shows. Other white space
        // stays part of the name, so "a.qsf " is not a.qsf.
        QTest::newRow("trailing blank does not match") << abc << QByteArray("a.qsf \n") << QStringList{"a.qsf", "b.qsf"};
        QTest::newRow("folder in the line does not match") << abc << QByteArray("x/a.qsf\n") << QStringList{"a.qsf", "b.qsf"};
        QTest::newRow("upper-case suffix") << QStringList{"x.QSF", "y.qsf"} << QByteArray() << QStringList{"y.qsf"};
        // Only the part after the last dot counts: n.qsf.bak ends in bak, and a file named just
        // qsf has no suffix at all.
        QTest::newRow("suffix after the last dot")
            << QStringList{"m.b.qsf", "n.qsf.bak", "qsf", "o.qsfx"} << QByteArray() << QStringList{"m.b.qsf"};
        QTest::newRow("no recordings") << QStringList{"c.txt"} << QByteArray("c.txt\n") << QStringList{};
        QTest::newRow("Chinese name listed") << QStringList{"会议.qsf", "课堂.qsf"} << QByteArray("会议.qsf\n")
                                             << QStringList{"课堂.qsf"};
    }
    void listing()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, trans);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        makeFolder(dir.path(), files, trans);
        // The listing returns full paths. Both sides are sorted because the order is not what this
        // test is about.
        QStringList want;
        for (const QString& name : expected)
            want << dir.path() + "/" + name;
        QStringList got = list_qsf_files(dir.path());
        got.sort();
        want.sort();
        QCOMPARE(got, want);
    }

    // A recording that its recorder still writes is not offered until it is complete.
    void listingLeavesOutARecordingBeingWritten()
    {
        QTemporaryDir dir;
        makeFolder(dir.path(), {"a.qsf"}, QByteArray());
        orvmedia::MediaWriter writer;
        QVERIFY(writer.open(orvmedia::mixRecordingSettings(dir.filePath("b.qsf").toStdString(), 64, 48, 15)));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        // One frame is written and the writer stays open, so b.qsf is unfinished when the folder
        // is listed next.
        QVERIFY(writer.writeVideo(orvmedia::Picture::bgra(picture.constBits(), 64, 48, picture.bytesPerLine()), 0));
        QCOMPARE(list_qsf_files(dir.path()), QStringList{dir.filePath("a.qsf")});
        QVERIFY(writer.close());
        // Closing the writer is what makes b.qsf appear. Nothing is sorted here, so a before b is
        // expected as well. The extra parentheses keep the commas in the braces from splitting the
        // macro's arguments.
        QCOMPARE(list_qsf_files(dir.path()), (QStringList{dir.filePath("a.qsf"), dir.filePath("b.qsf")}));
    }

    void listingOfMissingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(list_qsf_files(dir.path() + "/absent").isEmpty());
        makeFolder(dir.path(), {"a.qsf"}, QByteArray());
        QVERIFY(list_qsf_files(dir.path() + "/a.qsf").isEmpty());  // a file, not a folder
    }

    void encoding_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("encoded");
        // Spaces, slashes and Chinese characters stay as they are; only "&", "=" and "%" are
        // replaced.
        QTest::newRow("plain") << "/rec/2024 会议/a.qsf" << "/rec/2024 会议/a.qsf";
        QTest::newRow("ampersand") << "/rec/a&b.qsf" << "/rec/a%26b.qsf";
        QTest::newRow("equals") << "/rec/x=y/a.qsf" << "/rec/x%3Dy/a.qsf";
        // "%" has to be replaced before the other two, or the "%" of a fresh "%26" would be
        // encoded again. A name that really contains "%26" becomes "%2526", which decodes back to
        // "%26".
        QTest::newRow("percent first") << "/rec/100%/a%26.qsf" << "/rec/100%25/a%2526.qsf";
        QTest::newRow("all three") << "&=%" << "%26%3D%25";
    }
    void encoding()
    {
        QFETCH(QString, path);
        QFETCH(QString, encoded);
        QCOMPARE(encode_qsf_path(path), encoded);
        QCOMPARE(decoded(encoded), path);
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("timestamp");
        QTest::newRow("one file") << "/rec/m1" << QStringList{"a.qsf"} << false;
        QTest::newRow("two files, timestamp") << "/rec/m1" << QStringList{"a.qsf", "b.qsf"} << true;
        // The folder and the names contain each of the characters that separate or escape parts of
        // the command line.
        QTest::newRow("awkward names") << "/rec/a=b&c%d" << QStringList{"x&y.qsf", "p=q.qsf", "50%.qsf"} << false;
    }
    void arguments()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        QFETCH(bool, timestamp);
        QStringList files;
        for (const QString& n : names)
            files << folder + "/" + n;
        const QStringList args = qsf_converter_arguments(files, folder, timestamp);
        // The positions matter too: callsAfterSentinel() looks for the file list at index 3.
        QCOMPARE(args.size(), 5);
        QCOMPARE(args.at(0), QString("--cmd=t2m"));
        QCOMPARE(args.at(1), QString("--progress-only=true"));
        QCOMPARE(args.at(2), QString("--addTimeStamp=") + (timestamp ? "true" : "false"));
        QVERIFY(args.at(3).startsWith("--multiQsf="));
        QVERIFY(args.at(4).startsWith("--mp4="));

        // The converter keeps every argument and reads back the exact paths.
        const QMap<QString, QString> view = converterView(args);
        // Fewer than five entries means an argument held a raw "=" and was dropped by
        // converterView().
        QCOMPARE(view.size(), 5);
        QStringList parsed;
        // Split first, decode second. The other way round, x%26y.qsf would turn into x&y.qsf and
        // fall into two parts.
        for (const QString& part : view.value("--multiQsf").split('&'))
            parsed << decoded(part);
        QCOMPARE(parsed, files);
        // The output folder is passed with a slash at its end.
        QCOMPARE(decoded(view.value("--mp4")), folder + "/");
    }

    void startsConverter_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QByteArray>("trans");
        QTest::addColumn<bool>("timestamp");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc{"a.qsf", "b.qsf", "c.txt"};
        QTest::newRow("unconverted file") << abc << QByteArray("a.qsf\n") << false << QStringList{"b.qsf"};
        QTest::newRow("timestamp on") << abc << QByteArray("a.qsf\n") << true << QStringList{"b.qsf"};
        QTest::newRow("two files") << abc << QByteArray() << false << QStringList{"a.qsf", "b.qsf"};
        QTest::newRow("ampersand in a name") << QStringList{"x&y.qsf"} << QByteArray() << false
                                             << QStringList{"x&y.qsf"};
    }
    void startsConverter()
    {
        QFETCH(QStringList, files);
        QFETCH(QByteArray, trans);
        QFETCH(bool, timestamp);
        QFETCH(QStringList, expected);
        // The setting lives in a shared instance, so it would carry over into later rows.
        CAppSettings::instance()->setAttachTimestampToRecord(timestamp);
        QTemporaryDir dir;
        makeFolder(dir.path(), files, trans);

        start_qsf_converter(dir.path());
        // The converter runs as its own process, so its record turns up some time after the call
        // returns.
        QTRY_VERIFY_WITH_TIMEOUT(!calls().isEmpty(), 10000);
        // Leaves time for an unwanted second start to be recorded before the starts are counted.
        QTest::qWait(100);
        const QList<QStringList> recorded = calls();
        // Reset before the first compare, since a failing one returns and would leave the setting
        // on.
        CAppSettings::instance()->setAttachTimestampToRecord(false);
        QCOMPARE(recorded.size(), 1);
        const QStringList& args = recorded.first();

        QStringList paths;
        for (const QString& name : expected)
            paths << encode_qsf_path(dir.path() + "/" + name);
        // The "&" between files stays raw while one inside a name is encoded: x&y.qsf is passed as
        // x%26y.qsf. The slash after the output folder is added after encoding.
        QCOMPARE(args, (QStringList{"--cmd=t2m", "--progress-only=true",
                                    QString("--addTimeStamp=") + (timestamp ? "true" : "false"),
                                    "--multiQsf=" + paths.join('&'), "--mp4=" + encode_qsf_path(dir.path()) + "/"}));
    }

    void startsNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("empty folder name") << "empty";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("no recordings") << "none";
        QTest::newRow("only upper-case suffix") << "upper";
        QTest::newRow("everything converted") << "converted";
    }
    void startsNothing()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        // The temporary folder exists but is empty until a branch below fills it or changes the
        // name.
        QString folder = dir.path();
        if (what == "empty")
            folder.clear();
        else if (what == "missing")
            folder += "/absent";
        else if (what == "upper")
            makeFolder(folder, {"x.QSF"}, QByteArray());
        else if (what == "converted")
            makeFolder(folder, {"a.qsf", "b.qsf"}, QByteArray("a.qsf\nb.qsf\n"));
        else
            makeFolder(folder, {"c.txt"}, QByteArray());

        // Nothing is to be started here, so the sentinel's start must be the only one recorded.
        start_qsf_converter(folder);
        const QList<QStringList> recorded = callsAfterSentinel();
        QCOMPARE(recorded.size(), 1);
        QVERIFY(recorded.first().at(3).endsWith("/sentinel.qsf"));
    }
};

ORV_TEST_MAIN(TestQsfConverter)
#include "tst_qsfconverter.moc"
