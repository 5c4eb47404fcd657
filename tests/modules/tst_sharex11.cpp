// Sharing a real window of an X display: a private Xvfb (started with -displayfd)
// with the openbox window manager, which keeps _NET_CLIENT_LIST; two windows of
// one title made here; the one chosen in the picker is the one published, its
// thumbnail is its picture, and the tile of a viewer in the same room shows it.
// Annotating a shared monitor with the pointer of the X server (xdotool): the
// drawing surface lies below the share's toolbar, whose buttons keep working, also
// after the bar has slid up and down again; the pen's stroke reaches the viewer.
#include "room/roomtestkit.h"

#include "desktop/desktopsources.h"
#include "modules/cscreenpage.h"
#include "modules/csharedpage.h"
#include "modules/mytoolbutton.h"
#include "room/screentoolbar.h"
#include "shell/startup.h"
#include "support/xvfb.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"
#include "ui_sharepage.h"

#include <QLibrary>
#include <QProcess>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>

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

// Runs xdotool with the arguments to its end.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start("xdotool", args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool clickAt(const QPoint& global)
{
    // One run: the server takes the move before the click.
    return xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

QPoint middleOf(QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

// The place of a window among the children of the root window, from the bottom:
// that of the frame the window manager put it in. -1 when it is not there.
int stackPlace(xcb_window_t window)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(xcb_connect(nullptr, nullptr), xcb_disconnect);
    if (xcb_connection_has_error(c.get()))
        return -1;
    xcb_window_t top = window;
    std::vector<xcb_window_t> rootChildren;
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, void (*)(void*)> tree(
            xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), top), nullptr), free);
        if (!tree)
            return -1;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        top = tree->parent;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, void (*)(void*)> tree(
        xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), root), nullptr), free);
    if (!tree)
        return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (children[i] == top)
            return i;
    return -1;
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

    void annotationLiesBelowTheShareToolbar()
    {
        QLibrary images(QStringLiteral(ORV_APP_OUTPUT_DIR "/libglyphpack.so"));
        QVERIFY2(images.load(), qPrintable(images.errorString()));
        RoomWindow* sharer = nullptr;
        RoomWindow* viewer = nullptr;
        QVERIFY(roomtest::join_host_and_guest(m_fixture, kRoom, &sharer, &viewer));

        // The monitor is shared.
        sharer->shareScreenMode(true);
        CSharedPage* picker = sharer->getSharePage();
        MyToolButton* monitor = nullptr;
        ScreenWindow chosen;
        for (MyToolButton* b : picker->items()) {
            const ScreenWindow s = sharer->getShareWindows().value(picker->keyOf(b));
            if (s.kind == 1) {
                monitor = b;
                chosen = s;
            }
        }
        QVERIFY(monitor);
        monitor->setChecked(true);
        picker->form()->pushButton_shared->click();
        QTRY_COMPARE(RoomControl::instance().sharedScreens(kRoomStd, "host-1"), std::vector<std::string>{chosen.id});
        ScreenToolbar* bar = sharer->getScreenToolbar();
        QTRY_VERIFY(bar->isVisible() && bar->annotationButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(stackPlace(std::uint32_t(bar->winId())) >= 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(roomtest::visible_tile(viewer, chosen.id) != nullptr, 5000);
        CVideoView_qt* renderer = roomtest::visible_tile(viewer, chosen.id)->renderer();
        QTRY_VERIFY_WITH_TIMEOUT(!renderer->currentFrame().isNull(), 5000);

        // The share toolbar's annotation button, clicked where it is on the screen.
        QVERIFY(clickAt(middleOf(bar->annotationButton())));
        QTRY_VERIFY_WITH_TIMEOUT(roomtest::top_level_window("annotationSurface") && roomtest::top_level_window("annotationSurface")->isExposed(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(roomtest::top_level_window("annotationToolbar") && roomtest::top_level_window("annotationToolbar")->isExposed(), 10000);
        QVERIFY(bar->annotationButton()->isChecked());
        QWindow* surface = roomtest::top_level_window("annotationSurface");
        QWindow* tools = roomtest::top_level_window("annotationToolbar");
        // Over the whole monitor, under both toolbars.
        QTRY_COMPARE_WITH_TIMEOUT(surface->geometry(), QGuiApplication::primaryScreen()->geometry(), 5000);
        const auto stackedBelow = [&] {
            const int under = stackPlace(std::uint32_t(surface->winId()));
            return under >= 0 && stackPlace(std::uint32_t(bar->winId())) > under &&
                   stackPlace(std::uint32_t(tools->winId())) > under;
        };
        QTRY_VERIFY_WITH_TIMEOUT(stackedBelow(), 5000);

        // A stroke with the pen across the lower fifth of the screen reaches the viewer.
        const QRect screen = surface->geometry();
        const int y = screen.top() + screen.height() * 4 / 5;
        QVERIFY(xdotool({"mousemove", QString::number(screen.left() + screen.width() / 5), QString::number(y)}));
        QVERIFY(xdotool({"mousedown", "1"}));
        for (int i = 1; i <= 6; ++i)
            QVERIFY(xdotool({"mousemove", QString::number(screen.left() + screen.width() / 5 + i * screen.width() / 10),
                             QString::number(y)}));
        QVERIFY(xdotool({"mouseup", "1"}));
        const auto strokeSeen = [renderer] {
            const QImage f = renderer->currentFrame();
            if (f.isNull())
                return false;
            const QColor c = f.pixelColor(f.width() / 2, f.height() * 4 / 5);
            return c.red() > 180 && c.green() < 110 && c.blue() < 110;
        };
        QTRY_VERIFY_WITH_TIMEOUT(strokeSeen(), 5000);
        // The sharer sees it on the screen, drawn by the surface.
        const auto strokeOnScreen = [&] {
            const QImage shot = orvdesktop::grab_monitor(0);
            if (shot.isNull())
                return false;
            const QColor c = shot.pixelColor(screen.width() / 2 - screen.left(), y - screen.top());
            return c.red() > 180 && c.green() < 110 && c.blue() < 110;
        };
        QTRY_VERIFY_WITH_TIMEOUT(strokeOnScreen(), 5000);
        // Clicking the surface to draw lifts it over no toolbar.
        QVERIFY(stackedBelow());

        // The share toolbar's buttons take the pointer over the surface: the
        // microphone's, then the same after the bar has slid up and down again.
        QToolButton* microphone = bar->microphoneButton();
        const bool wasOpen = microphone->isChecked();
        QVERIFY(clickAt(middleOf(microphone)));
        QTRY_COMPARE(microphone->isChecked(), !wasOpen);
        bar->moveAnimation(false);
        QTRY_COMPARE_WITH_TIMEOUT(bar->animation()->state(), QAbstractAnimation::Stopped, 5000);
        QTRY_COMPARE(bar->pos().y(), ScreenToolbar::kVisibleWhenUp - ScreenToolbar::kHeight);
        bar->moveAnimation(true);
        QTRY_COMPARE_WITH_TIMEOUT(bar->animation()->state(), QAbstractAnimation::Stopped, 5000);
        QTRY_COMPARE(bar->pos().y(), 0);
        QVERIFY(clickAt(middleOf(microphone)));
        QTRY_COMPARE(microphone->isChecked(), wasOpen);

        // The annotation toolbar's clear button, the third, takes the stroke away.
        QVERIFY(clickAt(tools->geometry().topLeft() + QPoint(100, 20)));
        QTRY_VERIFY_WITH_TIMEOUT(!strokeSeen(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!strokeOnScreen(), 5000);

        // Slid up, the stop button in the strip that stays in view ends the share
        // and the annotation with it.
        bar->moveAnimation(false);
        QTRY_COMPARE_WITH_TIMEOUT(bar->animation()->state(), QAbstractAnimation::Stopped, 5000);
        QVERIFY(clickAt(middleOf(bar->stopShareButton())));
        QTRY_VERIFY_WITH_TIMEOUT(RoomControl::instance().sharedScreens(kRoomStd, "host-1").empty(), 5000);
        QTRY_VERIFY(!roomtest::top_level_window("annotationSurface") && !roomtest::top_level_window("annotationToolbar"));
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
