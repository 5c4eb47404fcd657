// Sharing a real window of an X display: a private Xvfb (started with -displayfd)
// with the openbox window manager, which keeps _NET_CLIENT_LIST; two windows of
// one title made here; the one chosen in the picker is the one published, its
// thumbnail is its picture, and the tile of a viewer in the same room shows it.
#include "room/roomtestkit.h"

#include "desktop/desktopsources.h"
#include "modules/cscreenpage.h"
#include "modules/csharedpage.h"
#include "modules/mytoolbutton.h"
#include "shell/startup.h"
#include "support/xvfb.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"
#include "ui_sharepage.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;

namespace {

const QString kRoom = QStringLiteral("808");
const std::string kRoomStd = "808";

// A plain window of one colour.
class ColourWindow : public QWidget {
public:
    explicit ColourWindow(const QColor& colour)
    {
        setWindowTitle(QStringLiteral("Twin"));
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setAutoFillBackground(true);
        resize(320, 240);
    }
};

int listed(const std::string& title)
{
    int n = 0;
    for (const orvdesktop::DesktopWindow& w : orvdesktop::desktop_windows())
        n += w.title == title;
    return n;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qBlue(c) < 60 && qGreen(c) < 60;
}

QRgb centre(const QImage& img)
{
    return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2);
}

}  // namespace

class TestShareX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_data.path()));
        m_wm.setProgram("openbox");
        m_wm.setArguments({"--sm-disable"});
        m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm.start();
        QVERIFY2(m_wm.waitForStarted(5000), "openbox (scripts/packages.txt) must be installed");
        QTRY_VERIFY_WITH_TIMEOUT(orvdesktop::window_manager_running(), 10000);
        // The manager announces itself before it manages new windows: a probe window
        // is shown (again) until the manager lists it.
        QWidget probe;
        probe.setWindowTitle(QStringLiteral("Probe"));
        bool managed = false;
        for (int attempt = 0; attempt < 10 && !managed; ++attempt) {
            probe.show();
            managed = QTest::qWaitFor([] { return listed("Probe") == 1; }, 1000);
            probe.hide();
        }
        QVERIFY2(managed, "the window manager does not manage windows");
        QTRY_COMPARE(listed("Probe"), 0);
    }
    void cleanupTestCase()
    {
        m_wm.terminate();
        m_wm.waitForFinished(3000);
    }
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    void theChosenOfTwoSameTitledWindowsIsSharedAndSeen()
    {
        ColourWindow red(Qt::red), blue(Qt::blue);
        red.move(20, 20);
        blue.move(400, 300);
        red.show();
        blue.show();
        QTRY_COMPARE_WITH_TIMEOUT(listed("Twin"), 2, 10000);
        // Both are on the screen with their colour.
        QTRY_VERIFY_WITH_TIMEOUT(isBlue(centre(orvdesktop::grab_window(std::uint32_t(blue.winId())))), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(centre(orvdesktop::grab_window(std::uint32_t(red.winId())))), 5000);

        CWndManger* sharerFrame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        CWndManger* viewerFrame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-2", false, false));
        QVERIFY(sharerFrame && viewerFrame);
        RoomWindow* sharer = sharerFrame->roomWindow();
        RoomWindow* viewer = viewerFrame->roomWindow();

        sharer->shareScreenMode(true);
        CSharedPage* picker = sharer->getSharePage();
        const std::string blueId = "window-" + std::to_string(blue.winId()) + "#";
        const std::string redId = "window-" + std::to_string(red.winId()) + "#";
        MyToolButton* blueButton = nullptr;
        int twins = 0, monitors = 0;
        ScreenWindow chosen;
        for (MyToolButton* b : picker->items()) {
            const ScreenWindow s = sharer->getShareWindows().value(picker->keyOf(b));
            monitors += s.kind == 1;
            if (s.name != "Twin")
                continue;
            ++twins;
            QCOMPARE(b->text(), QString("Twin"));
            if (s.id.compare(0, blueId.size(), blueId) == 0) {
                blueButton = b;
                chosen = s;
            } else {
                QCOMPARE(s.id.compare(0, redId.size(), redId), 0);
            }
        }
        QCOMPARE(monitors, 1);
        QCOMPARE(twins, 2);
        QVERIFY(blueButton);
        // The window's handle is its X id; its thumbnail is its own picture.
        CScreenPage* page = sharer->getScreenPage();
        QCOMPARE(page->module()->getWindowHandle(chosen), std::to_string(blue.winId()));
        const QImage thumb(picker->keyOf(blueButton));
        QCOMPARE(thumb.size(), QSize(190, 140));
        QVERIFY(isBlue(thumb.pixel(20, 100)));

        blueButton->setChecked(true);
        picker->form()->pushButton_shared->click();
        QTRY_COMPARE(RoomControl::instance().sharedScreens(kRoomStd, "u-1"), std::vector<std::string>{chosen.id});

        // The viewer subscribes and its tile shows the blue window.
        QTRY_VERIFY_WITH_TIMEOUT(roomtest::visible_tile(viewer, chosen.id) != nullptr, 5000);
        CVideoView_qt* renderer = roomtest::visible_tile(viewer, chosen.id)->renderer();
        QVERIFY(renderer);
        QTRY_VERIFY_WITH_TIMEOUT(!renderer->currentFrame().isNull(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(isBlue(renderer->currentFrame().pixel(renderer->currentFrame().width() / 2,
                                                                        renderer->currentFrame().height() / 2)),
                                 5000);

        sharer->shareScreenMode(false);
        QTRY_VERIFY(RoomControl::instance().sharedScreens(kRoomStd, "u-1").empty());
    }

    void aMinimisedWindowIsOfferedGreyAndRestoredWhenShared()
    {
        ColourWindow red(Qt::red);
        red.show();
        const std::uint32_t id = std::uint32_t(red.winId());
        QTRY_COMPARE_WITH_TIMEOUT(listed("Twin"), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(isRed(centre(orvdesktop::grab_window(id))), 5000);
        red.showMinimized();
        bool viewable = true;
        QTRY_VERIFY_WITH_TIMEOUT(orvdesktop::window_rect(id, nullptr, &viewable) && !viewable, 5000);

        CWndManger* frame = m_fixture.keep(roomtest::joined_frame(kRoom, "u-1", true, false));
        QVERIFY(frame);
        RoomWindow* room = frame->roomWindow();
        room->shareScreenMode(true);
        CSharedPage* picker = room->getSharePage();
        const std::string prefix = "window-" + std::to_string(id) + "#";
        MyToolButton* button = nullptr;
        for (MyToolButton* b : picker->items())
            if (room->getShareWindows().value(picker->keyOf(b)).id.compare(0, prefix.size(), prefix) == 0)
                button = b;
        QVERIFY(button);
        // Still listed, with the grey placeholder under the program's icon.
        const QImage thumb(picker->keyOf(button));
        QCOMPARE(thumb.size(), QSize(190, 125));
        QCOMPARE(thumb.pixel(10, 100), qRgb(0x78, 0x78, 0x78));

        QTest::mouseDClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(orvdesktop::window_rect(id, nullptr, &viewable) && viewable, 5000);
        QTRY_COMPARE(RoomControl::instance().sharedScreens(kRoomStd, "u-1").size(), std::size_t(1));
        room->shareScreenMode(false);
    }

private:
    QTemporaryDir m_data;
    QProcess m_wm;
    roomtest::RoomFixture m_fixture;
};

int main(int argc, char* argv[])
{
    // The X server is the test's own; it lives as long as the application.
    orvtest::Xvfb xvfb(QStringLiteral("1024x768x24"));
    if (!xvfb.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    turn_off_gl_integration();  // as the program does
    ORV_TEST_MAIN_IMPL(QApplication, TestShareX11)
}

#include "tst_sharex11.moc"
