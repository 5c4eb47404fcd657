// The converter window and its worker over a double of the converter library: the
// run over the command line's recordings, its boxes, counter, folder and
// "trans.txt", the calls into the library on every path, the file page, closing,
// and the folder lock.
#include "converter/convertrules.h"
#include "converter/ctrans.h"
#include "converter/qsfrecorder.h"
#include "fakemediaglue.h"
#include "shell/qsfconverter.h"
#include "support/connectionguard.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Answers every message box that comes up with the given button, noting its texts.
class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    // Polls every 10 ms. A modal box runs its own event loop while the test waits in the call that
    // raised it, so the timer still fires there and can press the button.
    explicit BoxAnswerer(QMessageBox::StandardButton button) : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::look);
        m_timer.start(10);
    }
    QStringList texts;
    QStringList titles;

private:
    // Handles one box per tick. A box stays modal until its click is delivered, so m_last keeps a
    // later tick from noting the same texts twice.
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_last)
            return;
        m_last = box;
        texts << box->text();
        titles << box->windowTitle();
        // The click comes from the event loop, with the box as context object, so it is dropped if
        // the box goes away first. The button is captured by value and the answerer itself is not
        // touched. A box without that button is noted but stays open.
        QTimer::singleShot(0, box, [box, b = m_button] {
            if (QAbstractButton* button = box->button(b))
                button->click();
        });
    }
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    // A QPointer turns null when its box is destroyed, so a new box that happens to get the same
    // address is still seen as new.
    QPointer<QMessageBox> m_last;
};

// Creates the parent folders first, so a test may name a path in a folder that does not exist yet.
// The three bytes are only a filler; the tests pick a case by the file's name.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("qsf");
}

// Gives an empty array for a missing file as well as for an empty one, so a test that needs
// "trans.txt" to be absent asks QFile::exists instead.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Passes the list through the launcher's argument builder and straight into the converter's
// argument parser, so the tests using it fail if the two disagree on the format. The leading
// "QsfRecorder" stands in the program name's place.
QMap<QString, QString> launcherArguments(const QStringList& files, const QString& folder)
{
    return qsf_argument_map(QStringList{"QsfRecorder"} + qsf_converter_arguments(files, folder, false));
}

// Prefixes are passed with their trailing space, so "create " matches "create /tmp/x/a.qsf false"
// by its whole first word.
int countStarting(const QStringList& calls, const QString& prefix)
{
    int n = 0;
    for (const QString& c : calls)
        n += c.startsWith(prefix) ? 1 : 0;
    return n;
}

// The folder lock as a converter on another computer leaves it in a shared folder,
// last changed ageMs ago.
void plantForeignLock(const QString& path, qint64 ageMs)
{
    // WriteOnly truncates, so planting over an existing lock replaces it and gives it a new age.
    // The three lines are QLockFile's own layout: process id, application name, host name.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("4242\nQsfRecorder\nanother-host\n");
    // The bytes must reach the file before its time is set, because a buffered write at close
    // would move the modification time back to now. With ageMs 5000 the lock then looks five
    // seconds old.
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
    f.close();
}

// A run over the command line's recordings that made a video ends on the page that
// says where it went; the window stays until that page's close button quits it.
bool doneThenClosed(QsfRecorder& w)
{
    // Waits up to ten seconds while events keep running, since the page comes up only after the
    // worker has reported back. A false result covers both a run that hung and one that ended
    // without a video.
    if (!QTest::qWaitFor([&] { return w.form().stackedWidget->currentWidget() == w.donePage(); }, 10000))
        return false;
    // Gives a window that would wrongly quit by itself after the last recording 50 ms to do so
    // before the state is checked.
    QTest::qWait(50);
    if (w.quitRequested() || !w.isVisible())
        return false;
    w.doneCloseButton()->click();
    return w.quitRequested() && !w.isVisible();
}

}  // namespace

// Each test builds its own QsfRecorder, and those that use files get their own temporary folder,
// so counters, lists and locks of one case do not reach the next.
class TestQsfRecorder : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row. The double's call record
    // outlives a single window, so without clearing it the exact comparisons of calls would see
    // those of earlier rows.
    void init() { fakeglue::clear(); }

    void window()
    {
        QsfRecorder w;
        QCOMPARE(w.windowTitle(), QString::fromUtf8("转换录制文件"));
        QCOMPARE(w.size(), QSize(420, 110));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        const QIcon icon(":/QsfRecorder/icon.ico");
        QCOMPARE(QImage(":/QsfRecorder/icon.ico").size(), QSize(63, 64));
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.form().stackedWidget->currentIndex(), 0);
        QVERIFY(w.form().checkBox_openFolder->isChecked());
        QCOMPARE(w.form().progressBar_3->maximum(), 100);
        QVERIFY(!w.form().progressBar_3->isTextVisible());
    }

    // The launcher's three recordings, the second missing: its box, the counter
    // at 1/3 then 2/3, the folder opened once, "trans.txt" with a line feed after
    // each name, and the program quits.
    void threeRecordingsTheSecondMissing()
    {
        QTemporaryDir dir;
        touch(dir.filePath("a.qsf"));
        touch(dir.filePath("c.qsf"));
        // Takes the "file" URLs the window hands to the desktop, so the test can count the folder
        // openings and no file manager comes up.
        orvtest::UrlCatcher urls("file");
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        QStringList counters;
        // Queued, so the label is read in the window's thread from its event loop and not inside
        // the emission.
        QObject::connect(w.worker(), &CTrans::sig_convert_finished, &w,
                         [&] { counters << w.form().label_sucTip->text(); }, Qt::QueuedConnection);
        w.parseArgs(launcherArguments({dir.filePath("a.qsf"), dir.filePath("b.qsf"), dir.filePath("c.qsf")},
                                      dir.path()));
        QVERIFY(w.isProgressOnly());
        QCOMPARE(w.pendingList().size(), 3);
        w.start();
        QCOMPARE(w.form().stackedWidget->currentIndex(), 1);
        QVERIFY(doneThenClosed(w));
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("指定文件不存在，请检查后重试")});
        QCOMPARE(boxes.titles, QStringList{"error"});
        // The counter follows finished recordings and not the position in the list: the missing
        // b.qsf sends no finished signal, so three entries give two readings and c.qsf shows 2/3.
        QCOMPARE(counters, (QStringList{"1/3", "2/3"}));
        QCOMPARE(w.doneCount(), 2);
        QCOMPARE(w.failedCount(), 1);
        QCOMPARE(urls.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(dir.path()).absoluteFilePath())});
        QCOMPARE(readFile(dir.filePath("trans.txt")), QByteArray("a.qsf\nc.qsf\n"));
        const QStringList calls = fakeglue::calls();
        QCOMPARE(countStarting(calls, "create "), 2);  // the missing one never reaches the library
        QCOMPARE(countStarting(calls, "destroy "), 2);
    }

    // The calls into the library on every path, with exactly one release of each
    // object made.
    void callsIntoTheLibrary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("timestamp");
        QTest::addColumn<QStringList>("tail");  // the calls after the configuration
        QTest::addColumn<int>("error");         // 0: finished
        QTest::newRow("a normal run") << "a.qsf" << true << QStringList{"start 100", "stop", "result", "destroy"}
                                      << 0;
        // Without an object there is nothing to configure, start or release, so "create" is the
        // whole record.
        QTest::newRow("create gives null") << "refused.qsf" << false << QStringList{} << 3;
        // A failed start skips "stop" and "result", but the object exists by then and still has to
        // be released.
        QTest::newRow("start fails") << "nostart.qsf" << false << QStringList{"start 100", "destroy"} << 3;
        QTest::newRow("the run fails") << "fails.qsf" << false << QStringList{"start 100", "stop", "result", "destroy"}
                                       << 3;
        // The same calls as a normal run, and still error 3: the library's success does not count
        // unless the video file is there.
        QTest::newRow("success without a file") << "nooutput.qsf" << false
                                                << QStringList{"start 100", "stop", "result", "destroy"} << 3;
    }
    void callsIntoTheLibrary()
    {
        // The file's name selects how the double behaves. The expected record is put together from
        // "create", the fixed configuration calls and the row's tail, and compared whole, so an
        // extra, missing or reordered call fails the row.
        QFETCH(QString, name);
        QFETCH(bool, timestamp);
        QFETCH(QStringList, tail);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        touch(path);
        QsfRecorder w;
        CTrans* t = w.worker();
        // Drops the window as a receiver, so it raises no box and starts nothing of its own in
        // answer to the worker's signals. The spies are attached afterwards and are not affected.
        QObject::disconnect(t, nullptr, &w, nullptr);  // the worker alone
        QSignalSpy errors(t, &CTrans::sig_error_occured);
        QSignalSpy finished(t, &CTrans::sig_convert_finished);
        QSignalSpy progress(t, &CTrans::sig_progress_value);
        t->setTimestamp(timestamp);
        t->setOutputFolder(QString());
        t->transRecordFile(path);
        // Exactly one of the two signals ends a recording. The sum is awaited because which one
        // comes depends on the row.
        QTRY_COMPARE(errors.size() + finished.size(), 1);
        // The worker may still be releasing its object when the signal arrives. The record is
        // compared only after it has gone, so that "destroy" is in it.
        QTRY_COMPARE(t->runningWorkers(), 0);
        QCOMPARE(errors.size(), error ? 1 : 0);
        if (error)
            QCOMPARE(errors.first().first().toInt(), error);
        QStringList expected{QString("create %1 false").arg(path)};
        if (!name.startsWith("refused")) {
            // The output path lies beside the source and has no suffix: "a.qsf" in the folder
            // gives the folder's path followed by "/a".
            expected << "setOutputPath " + dir.filePath(QFileInfo(name).completeBaseName())
                     << "setConvertOption1 0" << QString("setTimestampEnabled %1").arg(timestamp ? 1 : 0)
                     << "setConvertOption3 1"
                     << "setConvertOption4 1";
            // The table cannot know the temporary folder, so a bare "destroy" gets the recording's
            // path added here.
            for (const QString& c : tail)
                expected << (c == "destroy" ? "destroy " + path : c);
        }
        QCOMPARE(fakeglue::calls(), expected);
        if (!error) {
            // The library's 150 is no more than 100 on the bar.
            QCOMPARE(progress.size(), 3);
            QCOMPARE(progress.at(0).first().toInt(), 50);
            QCOMPARE(progress.at(1).first().toInt(), 100);
            QCOMPARE(progress.at(2).first().toInt(), 100);
        }
    }

    void progressShown_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("42") << 42 << 42;
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("150") << 150 << 100;
        QTest::newRow("-5") << -5 << 0;
    }
    void progressShown()
    {
        QFETCH(int, value);
        QFETCH(int, shown);
        QsfRecorder w;
        // Calls the slot directly, without a run. The value is clamped to 0..100 before both the
        // bar and the label take it, so 150 gives "100%" and -5 gives "0%", and the progress page
        // comes up even though start was never called.
        w.slot_set_convert_progress(value);
        QCOMPARE(w.form().progressBar_3->value(), shown);
        QCOMPARE(w.form().label_percent->text(), QString("%1%").arg(shown));
        QCOMPARE(w.form().stackedWidget->currentIndex(), 1);
    }

    void aDoubleAmpersandIsAFailedEntry()
    {
        QTemporaryDir dir;
        touch(dir.filePath("a.qsf"));
        touch(dir.filePath("b.qsf"));
        orvtest::UrlCatcher urls("file");
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        // Splitting "a.qsf&&b.qsf" at each "&" leaves an empty entry in the middle. It is kept in
        // the list, so the total is 3, and it fails with one box while its neighbours convert,
        // which ends the counter at 2/3.
        w.parseArgs({{"--multiQsf", dir.filePath("a.qsf") + "&&" + dir.filePath("b.qsf")},
                     {"--progress-only", "true"}});
        QCOMPARE(w.pendingList().size(), 3);
        w.start();
        QVERIFY(doneThenClosed(w));
        QCOMPARE(w.form().label_sucTip->text(), QString("2/3"));
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(urls.urls.size(), 1);
    }

    void allFailedOpensNoFolder()
    {
        QTemporaryDir dir;
        touch(dir.filePath("refused.qsf"));
        orvtest::UrlCatcher urls("file");
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        // The first entry exists and fails in the library, the second fails before it gets there.
        // Their two different boxes come in list order.
        w.parseArgs(launcherArguments({dir.filePath("refused.qsf"), dir.filePath("missing.qsf")}, dir.path()));
        w.start();
        // With no video made there is no done page to wait on, so the program quits by itself once
        // the last box is answered. That is why doneThenClosed is not used here.
        QTRY_VERIFY(w.quitRequested());
        QCOMPARE(boxes.texts, (QStringList{QString::fromUtf8("转码失败"), QString::fromUtf8("指定文件不存在，请检查后重试")}));
        QVERIFY(urls.urls.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("trans.txt")));
    }

    // The end of a run says where the videos are, whether or not the desktop has a
    // program that opens folders; the folder button opens it again.
    void theEndSaysWhereTheVideosAre_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("opener");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");  // below the folder: "" for the folder itself
        QTest::newRow("one video") << QStringList{"a.qsf"} << true << QString::fromUtf8("转码完成，视频文件：")
                                   << "a.mp4";
        QTest::newRow("one video, no folder opener")
            << QStringList{"a.qsf"} << false << QString::fromUtf8("转码完成，视频文件：") << "a.mp4";
        QTest::newRow("two videos") << QStringList{"a.qsf", "b.qsf"} << true
                                    << QString::fromUtf8("转码完成，2 个视频文件在：") << "";
        // One video out of two entries: the title counts the failure, and the path names the
        // single file and not the folder.
        QTest::newRow("one failed") << QStringList{"a.qsf", "missing.qsf"} << false
                                    << QString::fromUtf8("转码完成（1 个失败），视频文件：") << "a.mp4";
    }
    void theEndSaysWhereTheVideosAre()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, opener);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QStringList files;
        for (const QString& name : names) {
            if (name != "missing.qsf")
                touch(dir.filePath(name));
            files << dir.filePath(name);
        }
        const QString folder = QFileInfo(dir.path()).absoluteFilePath();
        // No handler and no xdg-open on the path: nothing opens a folder.
        QTemporaryDir emptyPath;
        // Kept so the real search path can be put back after the run without an opener.
        const QByteArray path = qgetenv("PATH");
        std::unique_ptr<orvtest::UrlCatcher> urls(opener ? new orvtest::UrlCatcher("file") : nullptr);
        if (!opener)
            qputenv("PATH", QFile::encodeName(emptyPath.path()));
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        w.parseArgs(launcherArguments(files, dir.path()));
        w.start();
        QTRY_VERIFY(w.form().stackedWidget->currentWidget() == w.donePage());
        // Restored before the comparisons, because a failing QCOMPARE returns from the test at
        // once.
        qputenv("PATH", path);
        QCOMPARE(w.doneTitle()->text(), title);
        const QString text = w.donePath()->toPlainText();
        // The first line is the place itself: folder plus "/a.mp4" for a single video, the bare
        // folder for two. The hint about the missing opener, if present, comes in the same text
        // and is checked separately.
        QCOMPARE(text.section('\n', 0, 0), shown.isEmpty() ? folder : folder + "/" + shown);
        const QString noOpener = QString::fromUtf8("（没有能打开文件夹的程序，请按上面的路径查找）");
        QCOMPARE(text.contains(noOpener), !opener);
        if (opener) {
            QCOMPARE(urls->urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
            w.openFolderButton()->click();
            // One opening came from the end of the run and the second from the button, so the
            // button repeats the request even though the folder was opened before.
            QCOMPARE(urls->urls.size(), 2);
            QCOMPARE(urls->urls.last(), QUrl::fromLocalFile(folder));
        } else {
            w.openFolderButton()->click();  // still nothing: said once
            QCOMPARE(w.donePath()->toPlainText().count(noOpener), 1);
        }
        for (const QString& name : names)
            if (name != "missing.qsf")
                QVERIFY(QFile::exists(dir.filePath(QFileInfo(name).completeBaseName() + ".mp4")));
        QVERIFY(!w.quitRequested());
        // Closing the window from its frame is accepted on the done page and quits, just as the
        // page's own button does.
        QVERIFY(w.close());
        QVERIFY(w.quitRequested());
    }

    void progressOnlyWithNothingQuitsAtOnce()
    {
        QsfRecorder w;
        w.parseArgs({{"--progress-only", "true"}, {"--multiQsf", ""}});
        // The decision falls inside start itself, so the checks follow without waiting for events,
        // and the window is not left on screen.
        w.start();
        QVERIFY(w.quitRequested());
        QVERIFY(!w.isVisible());
    }

    void aListWithoutProgressOnlyWaits()
    {
        QTemporaryDir dir;
        touch(dir.filePath("a.qsf"));
        QsfRecorder w;
        // "1" does not switch the progress-only mode on, unlike the "true" of the other tests. The
        // window therefore stays on the file page with its list and converts nothing by itself.
        w.parseArgs({{"--multiQsf", dir.filePath("a.qsf")}, {"--progress-only", "1"}});
        w.start();
        QVERIFY(w.isVisible());
        QCOMPARE(w.form().stackedWidget->currentIndex(), 0);
        QTest::qWait(50);
        QVERIFY(fakeglue::calls().isEmpty());
        QVERIFY(!w.quitRequested());
    }

    void fileInTheLineEdit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("box");  // empty: the run starts
        QTest::newRow("not a recording") << "movie.mp4" << true << QString::fromUtf8("不是有效的源文件，请检查后重试");
        QTest::newRow("missing") << "nothing.qsf" << false << QString::fromUtf8("指定文件不存在，请检查后重试");
        QTest::newRow("a folder") << "folder.qsf" << false << QString::fromUtf8("不是有效的源文件，请检查后重试");
        // The check looks at the complete suffix, here "qsf.bak", which contains "qsf"; "mp4" of
        // the first row does not.
        QTest::newRow("qsf inside the complete suffix") << "a.qsf.bak" << true << QString();
    }
    void fileInTheLineEdit()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(QString, box);
        QTemporaryDir dir;
        if (create)
            touch(dir.filePath(name));
        // The row has create set to false because the path must be a folder. Its suffix is right,
        // so it is refused for not being a file.
        if (name == "folder.qsf")
            QDir().mkpath(dir.filePath(name));
        orvtest::UrlCatcher urls("file");
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        // Started without any arguments, so the file page is shown and the run begins with the
        // button.
        w.start();
        w.form().lineEdit_sourceFile->setText(dir.filePath(name));
        w.form().btn_convert->click();
        if (box.isEmpty()) {
            QTRY_COMPARE(w.doneCount(), 1);
            QCOMPARE(w.form().stackedWidget->currentIndex(), 0);  // back on the file page
            QVERIFY(w.outputFolder().isEmpty());
            QCOMPARE(w.form().lineEdit_sourceFile->text(), dir.filePath(name));
            QVERIFY(!w.quitRequested());
            QCOMPARE(urls.urls.size(), 1);
        } else {
            QTRY_COMPARE(boxes.texts, QStringList{box});
            QVERIFY(fakeglue::calls().isEmpty());
        }
    }

    void aFolderWithChineseCharacters()
    {
        QTemporaryDir dir;
        // Only the folder has Chinese characters and the file name is plain, so this shows that
        // the whole path is examined. The recording exists, which rules out the box for a missing
        // file.
        const QString path = dir.filePath(QString::fromUtf8("录制/a.qsf"));
        touch(path);
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        w.parseArgs({{"--multiQsf", path}, {"--progress-only", "true"}});
        w.start();
        QTRY_VERIFY(w.quitRequested());
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("文件名或路径不能包含中文字符")});
        QVERIFY(fakeglue::calls().isEmpty());
    }

    void theOutputDropsOnlyTheLastSuffix()
    {
        QTemporaryDir dir;
        touch(dir.filePath("x.y.qsf"));
        QsfRecorder w;
        QObject::disconnect(w.worker(), nullptr, &w, nullptr);  // the worker alone
        w.worker()->transRecordFile(dir.filePath("x.y.qsf"));
        QTRY_COMPARE(w.worker()->runningWorkers(), 0);
        // For "x.y.qsf" the path handed over ends in "x.y". Cutting at the first dot would give
        // "x", and recordings that differ only after that dot would share one output.
        QVERIFY(fakeglue::calls().contains("setOutputPath " + dir.filePath("x.y")));
        QVERIFY(QFile::exists(dir.filePath("x.y.mp4")));
    }

    // While another converter holds the folder, nothing of it is converted; closing
    // then asks, Cancel goes on, OK gives the run up and quits.
    void theFolderLockAndClosing()
    {
        QTemporaryDir dir;
        touch(dir.filePath("a.qsf"));
        // The name has to match the lock file the worker takes in the recording's folder;
        // otherwise the two would not exclude each other.
        QLockFile other(dir.filePath(".qsfrecorder.lock"));
        QVERIFY(other.tryLock());
        orvtest::UrlCatcher urls("file");
        QsfRecorder w;
        w.parseArgs({{"--multiQsf", dir.filePath("a.qsf")}, {"--progress-only", "true"}});
        w.start();
        // Long enough for a worker that ignored the lock to have reached the library.
        QTest::qWait(300);
        QVERIFY(fakeglue::calls().isEmpty());
        {
            // The answerer lives in its own scope. Left alive, it would also see the box of the
            // second window below and could press Cancel where OK is wanted.
            BoxAnswerer cancel(QMessageBox::Cancel);
            // close returns false because the window refuses the close event after Cancel, and the
            // run goes on waiting for the lock.
            QVERIFY(!w.close());
            QCOMPARE(cancel.texts, QStringList{QString::fromUtf8("是否终止此次转换")});
            QCOMPARE(cancel.titles, QStringList{"warning"});
            QVERIFY(w.isVisible());
            QVERIFY(!w.quitRequested());
        }
        other.unlock();
        QTRY_COMPARE(w.doneCount(), 1);  // converted once the folder was free
        QVERIFY(doneThenClosed(w));
        // The first worker must be gone before the record is cleared and the lock taken again, or
        // a late call of it could land in the second run's record.
        QTRY_COMPARE(w.worker()->runningWorkers(), 0);

        // A second run held up by the lock, given up on close.
        fakeglue::clear();
        QVERIFY(other.tryLock());
        QsfRecorder w2;
        w2.parseArgs({{"--multiQsf", dir.filePath("a.qsf")}, {"--progress-only", "true"}});
        w2.start();
        BoxAnswerer ok(QMessageBox::Ok);
        QVERIFY(w2.close());
        QVERIFY(w2.quitRequested());
        // Compared without waiting: close itself has to end the waiting worker before it returns.
        QCOMPARE(w2.worker()->runningWorkers(), 0);
        other.unlock();
        // The folder is free now, so a worker that had survived the close would take the lock and
        // convert within this time.
        QTest::qWait(300);
        QVERIFY(fakeglue::calls().isEmpty());
        QCOMPARE(w2.doneCount(), 0);
    }

    // A recording its recorder still writes is left for later (not converted, not
    // listed as done); one its recorder never completed converts, and the user is
    // told it is incomplete.
    void recordingsNotCompletedByTheirRecorder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("converted");
        QTest::newRow("still being written") << "writing.qsf"
                                             << QString::fromUtf8("录制文件仍在写入，请在录制结束后再转码") << false;
        // Here the box is a notice and not a failure: the recording counts as done and is listed
        // in "trans.txt".
        QTest::newRow("cut short") << "cutshort.qsf"
                                   << QString::fromUtf8("cutshort.qsf 的录制未正常结束，文件不完整，已转换其中保存下来的部分")
                                   << true;
    }
    void recordingsNotCompletedByTheirRecorder()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        QFETCH(bool, converted);
        QTemporaryDir dir;
        touch(dir.filePath(name));
        // A sound recording follows in the list, to show that the run goes on after the box. With
        // "writing.qsf" first the result is one done and one failed; with "cutshort.qsf" it is two
        // done.
        touch(dir.filePath("later.qsf"));
        orvtest::UrlCatcher urls("file");
        BoxAnswerer boxes(QMessageBox::Ok);
        QsfRecorder w;
        w.parseArgs(launcherArguments({dir.filePath(name), dir.filePath("later.qsf")}, dir.path()));
        w.start();
        QVERIFY(doneThenClosed(w));
        QCOMPARE(boxes.texts, QStringList{box});
        QCOMPARE(w.doneCount(), converted ? 2 : 1);
        QCOMPARE(w.failedCount(), converted ? 0 : 1);
        QCOMPARE(readFile(dir.filePath("trans.txt")), converted ? (name + "\nlater.qsf\n").toUtf8() : QByteArray("later.qsf\n"));
        QCOMPARE(QFile::exists(dir.filePath(QFileInfo(name).completeBaseName() + ".mp4")), converted);
        // The recording still being written is held back before the library: of the two entries
        // only "later.qsf" makes an object.
        QCOMPARE(countStarting(fakeglue::calls(), "create "), converted ? 2 : 1);
    }

    // A lock of another computer's converter: left behind once it has not changed
    // for a while; while it is fresh the user is told and may wait or skip.
    void aLockOfAnotherComputer_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<int>("answer");
        QTest::newRow("stale") << false << int(QMessageBox::NoButton);
        QTest::newRow("fresh, skipped") << true << int(QMessageBox::Ignore);
        QTest::newRow("fresh, waited for until stale") << true << int(QMessageBox::Retry);
    }
    void aLockOfAnotherComputer()
    {
        QFETCH(bool, fresh);
        QFETCH(int, answer);
        QTemporaryDir dir;
        touch(dir.filePath("a.qsf"));
        const QString lock = dir.filePath(".qsfrecorder.lock");
        // Five seconds counts as fresh. The stale age lies a full minute past the limit, so the
        // time the test takes does not matter. Age decides because a process id from another host
        // cannot be looked up on this one.
        plantForeignLock(lock, fresh ? 5000 : CTrans::kForeignLockStaleMs + 60000);
        orvtest::UrlCatcher urls("file");
        // No box is expected for a stale lock. Should one appear, Ok closes it so the test does
        // not hang, and the empty list of texts below then fails.
        BoxAnswerer boxes(answer == QMessageBox::NoButton ? QMessageBox::Ok : QMessageBox::StandardButton(answer));
        QsfRecorder w;
        w.parseArgs({{"--multiQsf", dir.filePath("a.qsf")}, {"--progress-only", "true"}});
        w.start();
        if (!fresh) {
            QVERIFY(doneThenClosed(w));
            QCOMPARE(w.doneCount(), 1);
            QCOMPARE(boxes.texts, QStringList());
            QVERIFY(QFile::exists(dir.filePath("a.mp4")));
            return;
        }
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains("another-host") && boxes.texts.first().contains("a.qsf"),
                 qPrintable(boxes.texts.first()));
        if (answer == QMessageBox::Ignore) {
            // The skipped recording was the only one, so no video was made and the program quits
            // without a done page, counting it as failed.
            QTRY_VERIFY(w.quitRequested());
            QCOMPARE(w.doneCount(), 0);
            QCOMPARE(w.failedCount(), 1);
            QCOMPARE(boxes.texts.size(), 1);  // no failure box for a file the user skipped
            QVERIFY(fakeglue::calls().isEmpty());
            QCOMPARE(readFile(lock), QByteArray("4242\nQsfRecorder\nanother-host\n"));  // not ours to remove
            QTRY_COMPARE(w.worker()->runningWorkers(), 0);
            return;
        }
        // After Retry the worker keeps waiting: it neither converts nor quits while the lock is
        // fresh. The single box checked at the end also shows that the user is not asked again.
        QTest::qWait(500);
        QVERIFY(!w.quitRequested());
        QVERIFY(fakeglue::calls().isEmpty());
        // The other computer's converter went away without removing its lock.
        plantForeignLock(lock, CTrans::kForeignLockStaleMs + 60000);
        // The waiting worker notices the new age by itself, takes the lock over and converts.
        QVERIFY(doneThenClosed(w));
        QCOMPARE(w.doneCount(), 1);
        QCOMPARE(boxes.texts.size(), 1);
        QTRY_COMPARE(w.worker()->runningWorkers(), 0);
    }
};

ORV_TEST_MAIN(TestQsfRecorder)
#include "tst_qsfrecorder.moc"
