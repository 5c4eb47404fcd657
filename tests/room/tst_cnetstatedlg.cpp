// The network-state popup: the loss levels, the popup rule over the sliding windows,
// its suppression (with an injected clock), the check box, the buttons and their tip,
// blinking, the images, and the room window feeding it from the engine's statistics.
#include "roomtestkit.h"

#include "room/cnetstatedlg.h"
#include "room/roominfotoolbar.h"
#include "shell/cappsettings.h"
#include "shell/ctipsdlg.h"
#include "support/connectionguard.h"
#include "support/testsupport.h"
#include "ui_netstatedlg.h"

#include "orvsim/roomcontrol.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using roomtest::joined_frame;

namespace {

const char* const kRoom = "8010077001";

// The room parameters the popup reads.
void set_params(int count, int scale, int poorLevel, int ratio)
{
    ParamInfo& p = CAppSettings::instance()->getRoomParams();
    p.sampling_count = count;
    p.loss_scale = scale;
    p.signal_level = poorLevel;
    p.packet_loss_ratio = ratio;
}

QVector<int> levels(const QString& text)  // "5 5 1 2": one level per sample
{
    QVector<int> out;
    for (const QString& l : text.split(' ', Qt::SkipEmptyParts))
        out << l.toInt();
    return out;
}

// Opaque coverage of an image: how much of it is drawn.
qint64 coverage(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

}  // namespace

class TestNetStateDlg : public QObject {
    Q_OBJECT
    roomtest::RoomFixture m_fixture;
    std::unique_ptr<CnetStateDlg> m_dlg;
    qint64 m_now = 1000000;

    // A popup on the test's clock, with the given room parameters.
    CnetStateDlg* make(int count, int scale, int poorLevel, int ratio)
    {
        set_params(count, scale, poorLevel, ratio);
        m_dlg.reset(new CnetStateDlg(nullptr));
        m_dlg->setClock([this] { return m_now; });
        return m_dlg.get();
    }

    void feed(CnetStateDlg* dlg, int n, int down, int up)
    {
        for (int i = 0; i < n; ++i)
            dlg->addNetSample(down, up);
    }

private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup()
    {
        m_dlg.reset();
        m_fixture.afterTest();
    }

    void levelTable_data()
    {
        QTest::addColumn<int>("ratio");
        QTest::addColumn<int>("loss");
        QTest::addColumn<int>("level");
        // ratio 20: steps of 4
        QTest::newRow("0") << 20 << 0 << 5;
        QTest::newRow("just under S") << 20 << 3 << 5;
        QTest::newRow("S") << 20 << 4 << 4;
        QTest::newRow("2S - 1") << 20 << 7 << 4;
        QTest::newRow("2S") << 20 << 8 << 3;
        QTest::newRow("3S") << 20 << 12 << 2;
        QTest::newRow("4S - 1") << 20 << 15 << 2;
        QTest::newRow("4S") << 20 << 16 << 1;
        QTest::newRow("100") << 20 << 100 << 1;
        QTest::newRow("step truncated: ratio 22, 4") << 22 << 4 << 4;
        QTest::newRow("ratio under 5: every figure is worst") << 4 << 0 << 1;
        QTest::newRow("ratio 0") << 0 << 0 << 1;
        // A negative figure is the worst level; one over 100 is held to 100 first.
        QTest::newRow("negative is worst") << 20 << -1 << 1;
        QTest::newRow("far negative") << 20 << -100000 << 1;
        QTest::newRow("over 100 counts as 100") << 500 << 250 << 4;
        QTest::newRow("100 against ratio 500") << 500 << 100 << 4;
    }
    void levelTable()
    {
        QFETCH(int, ratio);
        QFETCH(int, loss);
        QTEST(net_loss_level(loss, ratio), "level");
    }

    void popupRule_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("up");
        QTest::addColumn<bool>("due");
        // poor: level 2 or lower
        QTest::newRow("N 10, P 30: three poor") << 10 << 30 << "1 1 2 5 5 5 5 5 5 5" << "5 5 5 5 5 5 5 5 5 5" << false;
        QTest::newRow("N 10, P 30: four poor") << 10 << 30 << "1 1 2 2 5 5 5 5 5 5" << "5 5 5 5 5 5 5 5 5 5" << true;
        QTest::newRow("N 10, P 30: four poor upward") << 10 << 30 << "5 5 5 5 5 5 5 5 5 5" << "5 2 1 5 2 5 1 5 5 5"
                                                     << true;
        QTest::newRow("level 3 is not poor") << 10 << 30 << "3 3 3 3 3 3 3 3 3 3" << "3 3 3 3 3 3 3 3 3 3" << false;
        QTest::newRow("P 0: one poor") << 4 << 0 << "5 5 2 5" << "5 5 5 5" << true;
        QTest::newRow("P 0: none poor") << 4 << 0 << "5 4 3 5" << "5 5 5 5" << false;
        QTest::newRow("P 100: never") << 4 << 100 << "1 1 1 1" << "1 1 1 1" << false;
        QTest::newRow("N 0: never") << 0 << 0 << "1 1" << "1 1" << false;
        QTest::newRow("windows shorter than N") << 4 << 0 << "1 1 1" << "1 1 1 1" << false;
        QTest::newRow("longer windows: the last N count") << 2 << 0 << "1 1 5 5" << "5 5 5 5" << false;
    }
    void popupRule()
    {
        QFETCH(int, count);
        QFETCH(int, scale);
        QFETCH(QString, down);
        QFETCH(QString, up);
        QTEST(net_popup_due(levels(down), levels(up), count, scale, 2), "due");
    }

    void noCountGradesNothing()
    {
        CnetStateDlg* dlg = make(0, 0, 2, 20);
        feed(dlg, 5, 100, 100);
        QVERIFY(dlg->downLevels().isEmpty());
        QCOMPARE(dlg->worstLevel(), 5);
        QVERIFY(dlg->form()->label_in->pixmap() == nullptr || dlg->form()->label_in->pixmap()->isNull());
        QVERIFY(!dlg->isVisible());
    }

    // The rule first runs on the sample after N and judges the N before it.
    void popsUpOnTheSampleAfterTheWindow()
    {
        CnetStateDlg* dlg = make(3, 0, 2, 20);
        feed(dlg, 3, 50, 0);
        QCOMPARE(dlg->downLevels(), levels("1 1 1"));
        QCOMPARE(dlg->worstLevel(), 1);
        QCOMPARE(dlg->downLevel(), 1);
        QCOMPARE(dlg->upLevel(), 5);
        QVERIFY(!dlg->isVisible());
        dlg->addNetSample(0, 0);
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isAutoPopped());
        QVERIFY(dlg->isAutoHidePending());
        QCOMPARE(dlg->downLevels(), levels("1 1 5"));
        QCOMPARE(dlg->worstLevel(), 5);
        QCOMPARE(dlg->levelIconPath(), CnetStateDlg::levelImages().at(4));
    }

    // After an automatic popup, further ones wait 60 s from it (or from the last
    // restart of its timers).
    void suppressedForAMinute()
    {
        CnetStateDlg* dlg = make(2, 0, 2, 20);
        feed(dlg, 3, 90, 90);
        QVERIFY(dlg->isVisible());
        dlg->hide();
        m_now += CnetStateDlg::kSuppressMs - 1;
        feed(dlg, 4, 90, 90);
        QVERIFY(dlg->isPopupSuppressed());
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->worstLevel(), 1);  // the images still follow
        m_now += 1;
        QVERIFY(!dlg->isPopupSuppressed());
        dlg->addNetSample(90, 90);
        QVERIFY(dlg->isVisible());
        // A click on the box restarts the minute.
        dlg->hide();
        m_now += 30000;
        dlg->form()->checkBox_autoPopup->setChecked(true);
        dlg->form()->checkBox_autoPopup->setChecked(false);
        m_now += CnetStateDlg::kSuppressMs - 1;
        dlg->addNetSample(90, 90);
        QVERIFY(!dlg->isVisible());
    }

    void checkBoxStopsAutomaticPopups()
    {
        CnetStateDlg* dlg = make(2, 0, 2, 20);
        dlg->form()->checkBox_autoPopup->setChecked(true);
        feed(dlg, 6, 90, 90);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(dlg->worstLevel(), 1);
    }

    // The windows follow a count that changes during the meeting.
    void windowsFollowAShorterCount()
    {
        CnetStateDlg* dlg = make(5, 100, 2, 20);
        feed(dlg, 5, 0, 0);
        QCOMPARE(dlg->downLevels().size(), 5);
        set_params(2, 0, 2, 20);
        feed(dlg, 3, 90, 0);
        QCOMPARE(dlg->downLevels().size(), 2);
        QCOMPARE(dlg->upLevels().size(), 2);
        QVERIFY(dlg->isVisible());
    }

    void hoverOpensWithoutTheAutomaticTimers()
    {
        CnetStateDlg* dlg = make(2, 0, 2, 20);
        dlg->popup(true, false);
        QVERIFY(dlg->isVisible());
        QVERIFY(!dlg->isAutoPopped());
        QVERIFY(!dlg->isAutoHidePending());
        QVERIFY(!dlg->isPopupSuppressed());
        // The pointer left the icon and is not over the window: it goes.
        dlg->move(QCursor::pos() + QPoint(500, 500));
        dlg->startLeaveCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 3000);
        dlg->popup(true, false);
        dlg->popup(false, false);
        QVERIFY(!dlg->isVisible());
    }

    void autoPoppedHidesItself()
    {
        CnetStateDlg* dlg = make(1, 0, 2, 20);
        feed(dlg, 2, 90, 90);
        QVERIFY(dlg->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), CnetStateDlg::kAutoHideMs + 3000);
        QVERIFY(!dlg->isAutoHidePending());
    }

    void buttons()
    {
        CnetStateDlg* dlg = make(2, 0, 2, 20);
        Ui::netStateDlg* ui = dlg->form();
        QCOMPARE(ui->btn_operate_local->text(), QString::fromUtf8("关闭本地视频"));
        QCOMPARE(ui->btn_operate_remote->text(), QString::fromUtf8("关闭远端视频"));
        QVERIFY(ui->btn_operate_remote->isChecked());
        QSignalSpy local(dlg, SIGNAL(sig_operate_local(bool)));
        QSignalSpy remote(dlg, SIGNAL(sig_operate_remote(bool)));
        dlg->popup(true, false);

        dlg->setLocalVideoState(true);
        QTest::mouseClick(ui->btn_operate_local, Qt::LeftButton);
        QCOMPARE(local.size(), 1);
        QCOMPARE(local.at(0).at(0).toBool(), false);
        QCOMPARE(ui->btn_operate_local->text(), QString::fromUtf8("关闭本地视频"));  // until the camera reports
        dlg->setLocalVideoState(false);
        QCOMPARE(ui->btn_operate_local->text(), QString::fromUtf8("打开本地视频"));

        QTest::mouseClick(ui->btn_operate_remote, Qt::LeftButton);
        QCOMPARE(remote.size(), 1);
        QCOMPARE(remote.at(0).at(0).toBool(), false);
        QCOMPARE(ui->btn_operate_remote->text(), QString::fromUtf8("恢复远端视频"));
        CTipsDlg* tip = dlg->tipWindow();
        QVERIFY(tip->isVisible());
        QVERIFY(!tip->timer()->isActive());  // stays until the videos come back
        QTest::mouseClick(ui->btn_operate_remote, Qt::LeftButton);
        QCOMPARE(remote.at(1).at(0).toBool(), true);
        QCOMPARE(ui->btn_operate_remote->text(), QString::fromUtf8("关闭远端视频"));
        QVERIFY(!tip->isVisible());
    }

    // A poor direction whose video is on blinks its button; a good one stays.
    void poorDirectionBlinks()
    {
        CnetStateDlg* dlg = make(5, 0, 2, 20);
        dlg->setLocalVideoState(true);
        dlg->addNetSample(90, 0);  // download poor, upload good
        dlg->popup(true, false);
        QToolButton* remote = dlg->form()->btn_operate_remote;
        QToolButton* local = dlg->form()->btn_operate_local;
        QTRY_VERIFY_WITH_TIMEOUT(!remote->isVisible(), 3000);
        QVERIFY(local->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(remote->isVisible(), 3000);
        QVERIFY(local->isVisible());
    }

    // The images go from the worst level to the best.
    void levelImagesRunFromPoorToGood()
    {
        QStringList images;
        for (int level = 1; level <= 5; ++level)
            images << orvtest::app_binary(QString("custom/images/network/n0%1.png").arg(level));
        for (int i = 0; i < images.size(); ++i)
            QVERIFY2(!QImage(images.at(i)).isNull(), qPrintable(images.at(i)));
        for (int i = 1; i < images.size(); ++i)
            QVERIFY2(coverage(images.at(i - 1)) < coverage(images.at(i)), qPrintable(images.at(i)));
    }

    // The room window samples the engine's statistics on its timer, shows the level on
    // the network icon and opens the popup while the pointer is over the icon.
    void roomWindowFeedsThePopup()
    {
        set_params(1, 0, 2, 20);
        CAppSettings::instance()->getRoomParams().network_status = true;
        CAppSettings::instance()->getRoomParams().sampling_time = 1;
        kovi::orv::RoomStats stats;
        stats.downloadLoss = 3;
        stats.uploadLoss = 8;
        orvsim::RoomControl::instance().setRoomStats(kRoom, stats);
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "u-1", false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        CnetStateDlg* dlg = room->getNetStateDlg();
        QLabel* icon = room->getRoomInfoBar()->netStateLabel();
        QVERIFY(icon->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(dlg->downLevels().size(), 1, 5000);
        QCOMPARE(dlg->downLevel(), 5);
        QCOMPARE(dlg->upLevel(), 3);
        QCOMPARE(dlg->levelIconPath(), CnetStateDlg::levelImages().at(2));
        QVERIFY(!icon->isHidden());

        // A poor network: the popup comes by itself.
        stats.downloadLoss = 60;
        orvsim::RoomControl::instance().setRoomStats(kRoom, stats);
        QTRY_VERIFY_WITH_TIMEOUT(dlg->isVisible(), 5000);
        QVERIFY(dlg->isAutoPopped());
        QCOMPARE(dlg->levelIconPath(), CnetStateDlg::levelImages().at(0));
        dlg->hide();

        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(icon, &enter);
        QVERIFY(dlg->isVisible());
        QVERIFY(!dlg->isAutoPopped());

        // The popup's buttons reach the video page's slots.
        dlg->form()->btn_operate_remote->click();
        QVERIFY(!dlg->form()->btn_operate_remote->isChecked());
    }
};

ORV_TEST_MAIN(TestNetStateDlg)
#include "tst_cnetstatedlg.moc"
