// The one-line tip window: showing, closing itself, closing by the button.
#include "shell/apputils.h"
#include "shell/ctipsdlg.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Short so that the self-closing rows finish quickly. The rows that expect the tip to stay wait 4
// * 40 = 160 ms, four whole intervals, before they conclude that nothing closed it.
constexpr int kShortMs = 40;
// Stands for a close_tips() call within a list of texts. The flag at the same index of the
// autoHide list is not read; it only keeps the two lists aligned.
const QString kClose = QStringLiteral("<close>");
}

class TestCTipsDlg : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    void initTestCase() { install_font_substitutes(); }

    void construction()
    {
        CTipsDlg tip(nullptr);
        QVERIFY(tip.isHidden());
        QVERIFY(tip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(tip.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(tip.objectName(), QString("TipsDialog"));
        QCOMPARE(tip.size(), QSize(264, 52));
        auto* msg = tip.findChild<QLabel*>("label_msg");
        QVERIFY(msg);
        QCOMPARE(msg->textFormat(), Qt::PlainText);
        QVERIFY(tip.findChild<QLabel*>("label_warn"));
        QVERIFY(tip.findChild<QPushButton*>("btn_clos_dlg"));
        QCOMPARE(tip.autoHideInterval(), 3000);
    }

    void defaultAutoHideIsThreeSeconds()
    {
        CTipsDlg tip(nullptr);
        tip.showTips("hello");
        QVERIFY(tip.isVisible());
        QVERIFY(tip.timer()->isActive());
        QCOMPARE(tip.timer()->interval(), 3000);
        QCOMPARE(tip.findChild<QLabel*>("label_msg")->text(), QString("hello"));
    }

    // A sequence of showTips calls (text, auto-hide) or a close, then whether
    // the tip closes itself and the text it shows until then.
    void autoHide_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("autoHide");
        QTest::addColumn<bool>("closesItself");
        QTest::newRow("auto-hiding tip") << QStringList{"a"} << QList<bool>{true} << true;
        QTest::newRow("tip without auto-hide stays") << QStringList{"b"} << QList<bool>{false} << false;
        // showTips("b", false) starts no timer of its own but leaves the one that "a" started
        // running, so "b" is closed by it.
        QTest::newRow("earlier auto-hide timer still runs")
            << QStringList{"a", "b"} << QList<bool>{true, false} << true;
        QTest::newRow("auto-hide after a staying tip")
            << QStringList{"b", "a"} << QList<bool>{false, true} << true;
        QTest::newRow("close stops the timer of the earlier tip")
            << QStringList{"a", kClose, "b"} << QList<bool>{true, false, false} << false;
    }
    void autoHide()
    {
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, autoHide);
        QFETCH(bool, closesItself);
        CTipsDlg tip(nullptr);
        tip.setAutoHideInterval(kShortMs);
        auto* label = tip.findChild<QLabel*>("label_msg");
        // Both lists are read with the same index, so a row needs as many flags as texts.
        for (int i = 0; i < texts.size(); ++i) {
            if (texts.at(i) == kClose)
                tip.close_tips();
            else
                tip.showTips(texts.at(i), autoHide.at(i));
        }
        // A timer fires only when events are processed, so the last text is still expected here,
        // even in the rows that close themselves.
        QVERIFY(tip.isVisible());
        QCOMPARE(label->text(), texts.last());
        if (closesItself) {
            QTRY_VERIFY_WITH_TIMEOUT(tip.isHidden(), 2000);
            QVERIFY(label->text().isEmpty());
            QVERIFY(!tip.timer()->isActive());
        } else {
            QTest::qWait(kShortMs * 4);
            QVERIFY(tip.isVisible());
            QCOMPARE(label->text(), texts.last());
        }
    }

    void newAutoHideRestartsTheTime()
    {
        CTipsDlg tip(nullptr);
        // After the 300 ms wait the first timer has at most 700 ms left, so a remaining time above
        // 800 ms can only come from a restart. The 200 ms below the full interval allow for a slow
        // machine.
        tip.setAutoHideInterval(1000);
        tip.showTips("a", true);
        QTest::qWait(300);
        tip.showTips("b", true);
        QVERIFY(tip.timer()->remainingTime() > 800);
        QCOMPARE(tip.findChild<QLabel*>("label_msg")->text(), QString("b"));
    }

    void closeButton()
    {
        CTipsDlg tip(nullptr);
        // Auto-hide is on so that the timer runs, which gives the later check that the click
        // stopped it something to prove.
        tip.showTips("bye", true);
        auto* button = tip.findChild<QPushButton*>("btn_clos_dlg");
        QVERIFY(button->isVisible());
        button->click();
        QVERIFY(tip.isHidden());
        QVERIFY(!tip.timer()->isActive());
        QVERIFY(tip.findChild<QLabel*>("label_msg")->text().isEmpty());

        tip.setCloseBtnVisible(false);
        tip.showTips("again", false);
        // isHidden() tells that the button itself was hidden, while isVisible() also needs its
        // window to be shown. The button can therefore be checked as visible below only because
        // the tip is still open.
        QVERIFY(button->isHidden());
        tip.setCloseBtnVisible(true);
        QVERIFY(button->isVisible());
    }
};

ORV_TEST_MAIN(TestCTipsDlg)
#include "tst_ctipsdlg.moc"
