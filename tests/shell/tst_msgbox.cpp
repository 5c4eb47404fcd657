// Message boxes (answered from a timer) and the toast.
#include "shell/apputils.h"
#include "shell/ctipsmsg.h"
#include "shell/msgbox.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Checks the modal boxes and the toast on real widgets. A call that shows a modal box returns only
// once the box is answered, so each such test first gives answer_modal a lambda that copies the
// box's state into locals and clicks a button, then makes the blocking call and compares the
// locals afterwards. The toast tests need no such handler: they drive a local CTipsMsg and measure
// text with its own tipFont().
class TestMsgBox : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    // Runs once, before the tests that measure text, so they all see the same font substitutions.
    void initTestCase() { install_font_substitutes(); }

    void questionAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("ok") << "ok" << 1;
        QTest::newRow("cancel") << "cancel" << 0;
        // Closing the window without choosing a button must give the same result as cancel, 0.
        QTest::newRow("title bar close") << "close" << 0;
    }
    void questionAnswers()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        QString title, okText, cancelText, name;
        // Starts false, so the final check can pass only if the handler ran and saw the button on
        // screen.
        bool cancelVisible = false;
        // Registered before show_question_box, which blocks. Everything is read before the click,
        // while the box is still open.
        orvtest::answer_modal([&](QWidget* w) {
            auto* box = qobject_cast<MsgBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            name = box->objectName();
            okText = box->okButton()->text();
            cancelText = box->cancelButton()->text();
            cancelVisible = box->cancelButton()->isVisible();
            if (how == "ok")
                box->okButton()->click();
            else if (how == "cancel")
                box->cancelButton()->click();
            else
                box->close();
        });
        QCOMPARE(show_question_box("Leave?", nullptr), expected);
        QCOMPARE(title, QString::fromUtf8("提示"));
        QCOMPARE(name, QString("notify"));
        QCOMPARE(okText, QString::fromUtf8("确认"));
        QCOMPARE(cancelText, QString::fromUtf8("取消"));
        QVERIFY(cancelVisible);
    }

    void infoAndErrorBoxes_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("info") << false;
        QTest::newRow("error") << true;
    }
    void infoAndErrorBoxes()
    {
        QFETCH(bool, error);
        QWidget parent;
        parent.setGeometry(100, 100, 1000, 600);
        QPoint pos;
        QString name, text;
        // Both start at the value the test rejects, so a handler that never ran cannot pass.
        bool cancelVisible = true, hasIcon = false;
        Qt::TextFormat format = Qt::AutoText;
        Qt::WindowFlags flags;
        QSize size;
        orvtest::answer_modal([&](QWidget* w) {
            auto* box = qobject_cast<MsgBox*>(w);
            pos = box->pos();
            name = box->objectName();
            text = box->textLabel()->text();
            format = box->textLabel()->textFormat();
            cancelVisible = box->cancelButton()->isVisible();
            // Relies on the first QLabel child being the icon, not the text. Qt::ReturnByValue
            // picks the overload that returns a QPixmap instead of a pointer.
            hasIcon = !box->findChildren<QLabel*>().first()->pixmap(Qt::ReturnByValue).isNull();
            flags = box->windowFlags();
            size = box->size();
            box->okButton()->click();
        });
        // The tags must reach the label unchanged and, as the format is PlainText, show as typed
        // characters rather than bold text.
        const QString message = "<b>Tom</b> left";
        if (error)
            show_error_box(message, &parent);
        else
            show_info_box(message, &parent);
        // The box is centred on its parent: 100 + (1000 - 280) / 2 = 460 and 100 + (600 - 110) / 2
        // = 345. A change of the box size below moves this point too.
        QCOMPARE(pos, QPoint(460, 345));
        QCOMPARE(name, QString(error ? "error" : "info"));
        QCOMPARE(text, message);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(!cancelVisible);
        QVERIFY(hasIcon);
        QCOMPARE(size, QSize(280, 110));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    }

    void notifyBoxIsTheCallers()
    {
        // Without a box the answer is 0 at once. No handler is registered here, so nothing would
        // answer a box that did open.
        QCOMPARE(exec_notify_box(nullptr, "x", nullptr), 0);
        MsgBox box;
        // One box is run twice, accepted and then cancelled, so a result left over from the first
        // run would show in the second.
        for (int answer : {1, 0}) {
            orvtest::answer_modal([answer](QWidget* w) {
                auto* b = qobject_cast<MsgBox*>(w);
                (answer ? b->okButton() : b->cancelButton())->click();
            });
            QCOMPARE(exec_notify_box(&box, "again", nullptr), answer);
            QCOMPARE(box.textLabel()->text(), QString("again"));
            QCOMPARE(box.objectName(), QString("notify"));
        }
    }

    void warningBox()
    {
        QString title, button;
        orvtest::answer_modal([&](QWidget* w) {
            // The warning is a plain QMessageBox, not a MsgBox, so its button is found through
            // buttons().
            auto* box = qobject_cast<QMessageBox*>(w);
            title = box->windowTitle();
            button = box->buttons().first()->text();
            box->buttons().first()->click();
        });
        show_warning_messagebox("running", nullptr);
        QCOMPARE(title, QString::fromUtf8("警告"));
        QCOMPARE(button, get_string_var("orv3.confirm"));
    }

    void toastWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "ok";
        // Sixty wide characters pass the 370 pixel minimum once each is wider than about 6 pixels.
        QTest::newRow("long") << QString(60, QChar(0x4F1A));
    }
    void toastWidth()
    {
        QFETCH(QString, text);
        CTipsMsg tip(nullptr, 3000);
        tip.showTip(text, 0);
        const int w = QFontMetrics(CTipsMsg::tipFont()).horizontalAdvance(text);
        // The 40 pixels of padding are added only above 370: a text 370 wide gives a toast of 370,
        // one 371 wide gives 411.
        QCOMPARE(tip.width(), w > 370 ? w + 40 : 370);
        QCOMPARE(tip.label()->width(), tip.width());
        QVERIFY(tip.isVisible());
        QCOMPARE(tip.label()->text(), text);
    }

    // A toast with a width limit (its window's width) never grows past it: a longer
    // text goes on more lines, and a path too long for three keeps its file name.
    void toastKeepsInsideItsWindow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("kept");
        const QString saved = QString::fromUtf8("截图成功,已保存到当前目录下的文件名：");
        QTest::newRow("short, wide window") << QString::fromUtf8("开始屏幕录制") << 1000 << 1 << QString();
        // A limit below 370 overrides the usual minimum width, here and in the next row.
        QTest::newRow("short, narrow window") << QString::fromUtf8("开始屏幕录制") << 200 << 1 << QString();
        QTest::newRow("invite copied, small window")
            << QString::fromUtf8("复制成功，请粘贴到支持webrtc的浏览器地址栏！") << 320 << 2 << QString();
        QTest::newRow("saved path, wraps")
            << saved + "/home/demo/.local/share/orvmeeting/boards/board_2026-12-27_10.00.00.png" << 640 << 2
            << QString("board_2026-12-27_10.00.00.png");
        QTest::newRow("saved path, too long for three lines")
            << saved + "/home/demo/" + QString("very_long_folder_name/").repeated(12) + "board_1.png" << 500 << 3
            << QString("board_1.png");
    }
    void toastKeepsInsideItsWindow()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(int, lines);
        QFETCH(QString, kept);
        CTipsMsg tip(nullptr, 3000);
        tip.setWidthLimit(limit);
        tip.showTip(text, 0);
        QVERIFY2(tip.width() <= limit, qPrintable(QString::number(tip.width())));
        // text() keeps the full message, while the label holds the wrapped and perhaps shortened
        // one.
        QCOMPARE(tip.text(), text);
        const QStringList shown = tip.label()->text().split('\n');
        QCOMPARE(shown.size(), lines);
        // Each line must leave the same 40 pixels free as in toastWidth: a toast 500 wide has room
        // for 460.
        const QFontMetrics metrics(CTipsMsg::tipFont());
        for (const QString& line : shown)
            QVERIFY2(metrics.horizontalAdvance(line) <= tip.width() - 40, qPrintable(line));
        QVERIFY(tip.height() >= lines * metrics.height());
        QCOMPARE(tip.label()->size(), tip.size());
        // Joined without a separator, so a file name broken across two lines is still found. The
        // '|' only marks the breaks in the failure message.
        if (!kept.isEmpty())
            QVERIFY2(shown.join(QString()).endsWith(kept), qPrintable(shown.join('|')));
        if (lines == 1)
            QCOMPARE(tip.height(), 52);
    }

    void toastDurations()
    {
        CTipsMsg tip(nullptr, 3000);
        tip.showTip("a", 5000);
        QCOMPARE(tip.timer()->interval(), 5000);
        tip.showTip("b", 0);  // keeps the last positive duration
        QCOMPARE(tip.timer()->interval(), 5000);
        QCOMPARE(tip.text(), QString("b"));
        // The margin of 500 ms allows for a slow run.
        QVERIFY(tip.timer()->remainingTime() > 4500);  // restarted in full

        tip.showTip("c", 30);
        QTRY_VERIFY(!tip.isVisible());
        // Expiry clears text() but leaves the label as it was.
        QCOMPARE(tip.text(), QString());
        QCOMPARE(tip.label()->text(), QString("c"));
    }

    void pinnedToastIgnoresTips()
    {
        CTipsMsg tip(nullptr, 30);
        tip.showPinned("recording", true);
        tip.showTip("other", 0);
        QCOMPARE(tip.label()->text(), QString("recording"));
        // Longer than the 30 ms duration, so a pinned toast that still timed out would be hidden
        // by now.
        QTest::qWait(80);
        QVERIFY(tip.isVisible());
        // Unpinning hides the toast at once, and later tips are shown again.
        tip.showPinned("recording", false);
        QVERIFY(!tip.isVisible());
        tip.showTip("other", 0);
        QCOMPARE(tip.label()->text(), QString("other"));
    }
};

ORV_TEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
