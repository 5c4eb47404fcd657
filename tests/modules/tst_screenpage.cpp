// The screen-share page in a joined room window: remote shares subscribed and shown,
// the own share's notices left alone, the own share started, refused and stopped,
// annotation over the own and a remote share, and the share mode of the room window
// with its picker.
#include "room/roomtestkit.h"

#include "modules/cscreenpage.h"
#include "modules/csharedpage.h"
#include "modules/cshareselector.h"
#include "modules/mytoolbutton.h"
#include "modules/cwhiteboard.h"
#include "room/frametoolbar.h"
#include "room/screentoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsdlg.h"
#include "shell/ctipsmsg.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"
#include "ui_sharepage.h"
#include "video/cvideoonecenterlayout.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QToolButton>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::call_args;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

// The same room number in two types: the windows take a QString, RoomControl and the call records
// a std::string.
const QString kRoom = QStringLiteral("806");
const std::string kRoomStd = "806";

// The pen's colour in a picture of the share.
bool isStrokeRed(const QColor& c)
{
    // A range instead of one exact colour, since the share's picture may be scaled or converted on
    // its way. Pure red (255, 0, 0) passes; white fails because its green and blue are 255.
    return c.red() > 180 && c.green() < 110 && c.blue() < 110;
}

// True as soon as one pixel is within 29 of the wanted value in all three channels. For the active
// blue (18, 150, 219) a pixel of (40, 130, 200) counts, white does not. An empty picture has no
// pixels and gives false.
bool hasColour(const QImage& img, const QColor& wanted)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - wanted.red()) < 30 && std::abs(c.green() - wanted.green()) < 30 &&
                std::abs(c.blue() - wanted.blue()) < 30)
                return true;
        }
    return false;
}

// A stroke across the lower fifth of a picture shows at its middle.
bool strokeShown(CVideoView* tile)
{
    // A missing tile, renderer or picture counts as "not shown", so the function can be polled
    // before the first frame has come.
    const QImage f = tile && tile->renderer() ? tile->renderer()->currentFrame() : QImage();
    // The point is a fraction of the picture's size, not a fixed pixel, because the picture need
    // not be as large as the screen. In a 1280 by 720 picture it is (640, 576), on the line the
    // test draws at four fifths of the surface's height.
    return !f.isNull() && isStrokeRed(f.pixelColor(f.width() / 2, f.height() * 4 / 5));
}

}  // namespace

class TestScreenPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }
    void init()
    {
        // The simulated sources are set anew before each test, one screen and two windows with the
        // same title. The picker's items follow this order: 0 is the screen, 1 and 2 are the
        // windows.
        m_fixture.beforeTest();
        RoomControl::instance().setScreens({ScreenWindow{"screen-0", "Desktop", 0, 1}});
        RoomControl::instance().setWindows({ScreenWindow{"win-a", "Editor", 0, 2}, ScreenWindow{"win-b", "Editor", 0, 2}});
    }
    void cleanup() { m_fixture.afterTest(); }

    void aRemoteShareIsSubscribedAndShown()
    {
        RoomWindow* room = joinedRoom("u-1");
        auto& control = RoomControl::instance();
        CScreenPage* page = room->getScreenPage();
        QVERIFY(remoteShares(page));
        // The id of a remote share is the user's id with "/screen" behind it; later checks use the
        // same form for other users.
        QCOMPARE(call_args(kRoomStd, "IMScreen::subscribe"), std::vector<std::string>{"r-1/screen"});
        QCOMPARE(page->currentDeviceId(), std::string("r-1/screen"));
        QVERIFY(page->isSharing() && !page->isLocalSharing());
        QVERIFY(roomtest::visible_tile(room, "r-1/screen"));
        QCOMPARE(count_calls(kRoomStd, "IMScreen::attachRender"), 1);

        // The share ends: unsubscribed at once, the tile goes, the marks clear.
        QCOMPARE(control.shareScreen(kRoomStd, "r-1", false), Result(kOk));
        // The notice of the share's end reaches the page through the event loop, so the first two
        // checks poll. Once the page has dropped the share, the tile and the id must be gone
        // without further waiting.
        QTRY_COMPARE(count_calls(kRoomStd, "IMScreen::unsubscribe"), 1);
        QTRY_VERIFY(!page->isSharing());
        QVERIFY(!roomtest::visible_tile(room, "r-1/screen"));
        QVERIFY(page->currentDeviceId().empty());
    }

    // Two participants share at once. The later share takes the view from the earlier
    // one; the earlier one ending, and the late answer to its unsubscribe, leave the
    // shown share alone; the shown one ending brings back the one still running; in
    // the gallery the last share's end still frees the view.
    void twoSharesAtOnce()
    {
        RoomWindow* room = joinedRoom("u-1");
        auto& control = RoomControl::instance();
        CScreenPage* page = room->getScreenPage();
        CVideoView* view = room->getVideoPage()->centerArea()->screenView();
        QVERIFY(remoteShares(page));
        QCOMPARE(control.addRemoteUser(kRoomStd, roomtest::remote_user("r-2", "Rolf")), Result(kOk));
        QCOMPARE(control.shareScreen(kRoomStd, "r-2", true), Result(kOk));
        // The page follows the latest share. The view is checked by device and by user, because
        // both must change together when another participant takes it over.
        QTRY_COMPARE(page->currentDeviceId(), std::string("r-2/screen"));
        QCOMPARE(view->deviceId(), QString("r-2/screen"));
        QCOMPARE(view->userId(), QString("r-2"));
        QCOMPARE(count_calls(kRoomStd, "IMScreen::detachRender"), 1);  // the earlier share left the view

        QCOMPARE(control.shareScreen(kRoomStd, "r-1", false), Result(kOk));
        QTRY_COMPARE(count_calls(kRoomStd, "IMScreen::unsubscribe"), 1);
        // The answer to the unsubscribe arrives later than the call. Settling the engine and then
        // running this thread's events lets it come in before the checks; otherwise they could
        // pass simply because nothing had happened yet.
        control.settle(100);
        QCoreApplication::processEvents();
        QVERIFY(page->isRemoteSharing());
        QCOMPARE(page->currentDeviceId(), std::string("r-2/screen"));
        QCOMPARE(view->deviceId(), QString("r-2/screen"));
        QVERIFY(roomtest::visible_tile(room, "r-2/screen"));
        // Still one: the end of a share that is not in the view must not detach the renderer of
        // the one that is.
        QCOMPARE(count_calls(kRoomStd, "IMScreen::detachRender"), 1);

        // r-1 shares again and is shown; its end gives the view back to r-2.
        QCOMPARE(control.shareScreen(kRoomStd, "r-1", true), Result(kOk));
        QTRY_COMPARE(view->deviceId(), QString("r-1/screen"));
        QCOMPARE(control.shareScreen(kRoomStd, "r-1", false), Result(kOk));
        QTRY_COMPARE(view->deviceId(), QString("r-2/screen"));
        // The second unsubscribe is r-1's again. r-2 has stayed subscribed throughout, so its
        // picture can return to the view.
        QTRY_COMPARE(count_calls(kRoomStd, "IMScreen::unsubscribe"), 2);
        control.settle(100);
        QCoreApplication::processEvents();
        QCOMPARE(view->deviceId(), QString("r-2/screen"));
        QCOMPARE(page->currentDeviceId(), std::string("r-2/screen"));
        QVERIFY(roomtest::visible_tile(room, "r-2/screen"));

        room->showVideoLayout();
        QVERIFY(!room->getVideoPage()->isCenterLayout());
        // Read after the change of layout, so that whatever the change itself detaches does not
        // count; only the share's end may add one.
        const int detached = count_calls(kRoomStd, "IMScreen::detachRender");
        QCOMPARE(control.shareScreen(kRoomStd, "r-2", false), Result(kOk));
        QTRY_VERIFY(!page->isRemoteSharing());
        QCOMPARE(count_calls(kRoomStd, "IMScreen::detachRender"), detached + 1);
        QVERIFY(view->deviceId().isEmpty());
        QVERIFY(page->currentDeviceId().empty());
    }

    void aRefusedSubscribeShowsNothing()
    {
        RoomWindow* room = joinedRoom("u-1");
        auto& control = RoomControl::instance();
        // The first value is what the call returns at once, the second is the later answer. Here
        // the subscribe is accepted and then refused, so the page has to deal with the error when
        // the answer comes.
        control.scriptResult("IMScreen::subscribe", orvsim::ResultScript{0, kErrNoStream, 5});
        QCOMPARE(control.addRemoteUser(kRoomStd, roomtest::remote_user("r-1", "Rita")), Result(kOk));
        QCOMPARE(control.shareScreen(kRoomStd, "r-1", true), Result(kOk));
        QTRY_COMPARE(count_calls(kRoomStd, "IMScreen::subscribe"), 1);
        // Gives the refusal time to arrive; the checks below are for things that must not be there
        // and would prove nothing before it.
        control.settle(100);
        CScreenPage* page = room->getScreenPage();
        QVERIFY(!page->isSharing());
        QVERIFY(page->currentDeviceId().empty());
        QVERIFY(!roomtest::visible_tile(room, "r-1/screen"));
    }

    void theOwnShareIsNotSubscribed()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        const ScreenWindow source = firstSource(page, 1);
        page->openLocaScreen(true, source);
        // The mark is set inside the call, before the engine has answered, so this is not polled.
        QVERIFY(page->isLocalSharing());
        // The own publish notice reaches the page too; nothing is subscribed.
        QTRY_COMPARE(page->currentDeviceId(), source.id);
        // A subscribe made by mistake would follow the notice with some delay; settling lets it
        // show up in the call count.
        RoomControl::instance().settle(100);
        QCOMPARE(count_calls(kRoomStd, "IMScreen::subscribe"), 0);
        QVERIFY(room->getFrameToolbar()->shareButton()->isChecked());

        // Stopping closes the annotation first and clears the mark before the answer.
        page->openLocaScreen(false, source);
        QVERIFY(!page->isLocalSharing());
        // The record keeps the calls in order. Both positions must exist before they are compared,
        // as a name that is missing would give end() and the comparison would say nothing.
        const std::vector<std::string> names = roomtest::call_names(kRoomStd);
        const auto close = std::find(names.begin(), names.end(), "IMScreen::closeAnnotation");
        const auto unpublish = std::find(names.begin(), names.end(), "IMScreen::unpublishLocalScreen");
        QVERIFY(close != names.end() && unpublish != names.end() && close < unpublish);
        // Unlike the page's mark, the button is polled: it may change only when the answer to the
        // unpublish has come.
        QTRY_VERIFY(!room->getFrameToolbar()->shareButton()->isChecked());
        QVERIFY(page->currentDeviceId().empty());
    }

    void aShareRefusedLaterClearsTheMark()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        // Accepted by the call and refused by the later answer. The page therefore counts as
        // sharing for a moment and has to take that back, which the next two checks follow.
        RoomControl::instance().scriptResult("IMScreen::publishLocalScreen", orvsim::ResultScript{0, kErrWrongState, 5});
        page->openLocaScreen(true, firstSource(page, 1));
        QVERIFY(page->isSharing());
        QTRY_VERIFY(!page->isSharing());
        QVERIFY(!room->getFrameToolbar()->shareButton()->isChecked());
        // A whiteboard is allowed again.
        QVERIFY(!room->CheckIsShareWhiteBoard());
    }

    void aShareRefusedAtOnceIsNoShare()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        // The other case: the call itself returns the error, so the mark must not be standing when
        // openLocaScreen() returns, and nothing has to be awaited.
        RoomControl::instance().scriptResult("IMScreen::publishLocalScreen", orvsim::ResultScript{kErrWrongState, 0, 5});
        page->openLocaScreen(true, firstSource(page, 1));
        QVERIFY(!page->isSharing());
    }

    void aWindowWithoutHandleIsNotShared()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        // The capture has to exist before the call, since the refusal is reported in the log and
        // not by a return value.
        roomtest::LogCapture log;
        page->openLocaScreen(true, ScreenWindow{"gone", "Gone", 0, 2});
        QVERIFY(!page->isSharing());
        // The page refuses by itself; the engine is not asked at all.
        QCOMPARE(count_calls(kRoomStd, "IMScreen::publishLocalScreen"), 0);
        QCOMPARE(log.matching("open screen failed. id= \"gone\"").size(), 1);
    }

    void theOwnAndARemoteShareAreTrackedApart()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        const ScreenWindow source = firstSource(page, 1);
        page->openLocaScreen(true, source);
        // The own share's id must have arrived before Rita shares, or its late notice could mix
        // with hers and blur which share is current.
        QTRY_COMPARE(page->currentDeviceId(), source.id);
        QVERIFY(remoteShares(page));
        // There is one current id for two shares. The remote share takes it while it runs; when
        // that ends, the own share's id comes back.
        QCOMPARE(page->currentDeviceId(), std::string("r-1/screen"));
        auto& control = RoomControl::instance();
        // The remote owner leaves: its share goes, the own share still runs.
        QCOMPARE(control.shareScreen(kRoomStd, "r-1", false), Result(kOk));
        QTRY_VERIFY(!page->isRemoteSharing());
        QVERIFY(page->isLocalSharing() && page->isSharing());
        QCOMPARE(page->currentDeviceId(), source.id);
        // Clearing the room's screen sharing is for remote shares; the own one must survive it.
        room->clearScreenSharing();
        QVERIFY(page->isLocalSharing());
    }

    void annotationOverTheOwnShare()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        roomtest::LogCapture log;
        // Without a current id neither the local nor the remote annotation may be opened, and the
        // log tells why.
        page->showAnnotation(true);  // no share yet
        QCOMPARE(log.matching("showAnnotation curDeviceId empty").size(), 1);
        QCOMPARE(count_calls(kRoomStd, "IMScreen::openLocalAnnotation"), 0);
        QCOMPARE(count_calls(kRoomStd, "IMScreen::openRemoteAnnotation"), 0);

        const ScreenWindow source = firstSource(page, 1);
        page->openLocaScreen(true, source);
        QTRY_COMPARE(page->currentDeviceId(), source.id);
        room->getScreenToolbar()->move(900, 0);
        // The position is read back instead of taking 900 for granted, since the window may end up
        // elsewhere. The annotation toolbar is asked for 570 pixels further left at height 5: an x
        // of 900 gives the arguments "330" and "5".
        const int x = room->screenToolbarGeometry().x();
        room->slots_open_Annotation(true);
        QCOMPARE(call_args(kRoomStd, "IMScreen::moveAnnotationToolbar"),
                 (std::vector<std::string>{std::to_string(x - 570), "5"}));
        QCOMPARE(RoomControl::instance().annotatedScreen(kRoomStd, "u-1"), source.id);
        room->slots_open_Annotation(false);
        QVERIFY(RoomControl::instance().annotatedScreen(kRoomStd, "u-1").empty());
    }

    // Annotating the own share as a viewer sees it: the toolbar with the image
    // library's pictures and the drawing surface come up over the shared screen once
    // the engine call has returned; a stroke drawn there shows in the viewer's picture
    // of the share; the toolbar's clear button takes it away, the pointer puts the
    // surface away; closing takes both windows down and the strokes with them.
    void annotationStrokesReachTheViewers()
    {
        // The toolbar's pictures come from this library, so it is loaded before the toolbar is
        // made. The QLibrary going out of scope does not unload it.
        QLibrary images(QStringLiteral(ORV_APP_OUTPUT_DIR "/libglyphpack.so"));
        QVERIFY2(images.load(), qPrintable(images.errorString()));
        // Two joined windows in one process: what s-1 shares and draws travels through the engine
        // and is judged by the picture v-1 receives.
        CWndManger* s = m_fixture.keep(joined_frame(kRoom, "s-1", true, false));
        CWndManger* v = m_fixture.keep(joined_frame(kRoom, "v-1", false, false));
        QVERIFY(s && v);
        RoomWindow* sharer = s->roomWindow();
        RoomWindow* viewer = v->roomWindow();
        CScreenPage* page = sharer->getScreenPage();
        const ScreenWindow source = firstSource(page, 1);
        page->openLocaScreen(true, source);
        QTRY_VERIFY(roomtest::visible_tile(viewer, source.id));
        CVideoView* tile = roomtest::visible_tile(viewer, source.id);
        // Drawing starts only once the viewer has a picture, so the later checks look at real
        // frames of the share.
        QTRY_VERIFY(!tile->renderer()->currentFrame().isNull());

        sharer->slots_open_Annotation(true);
        // The windows are looked up by name at each poll and may not exist yet, hence the null
        // check before isVisible(). The pointers are kept only after that.
        QTRY_VERIFY(roomtest::top_level_window("annotationToolbar") && roomtest::top_level_window("annotationToolbar")->isVisible());
        QWindow* toolbar = roomtest::top_level_window("annotationToolbar");
        QTRY_VERIFY(roomtest::top_level_window("annotationSurface") && roomtest::top_level_window("annotationSurface")->isVisible());
        QWindow* surface = roomtest::top_level_window("annotationSurface");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The surface covers the whole primary screen, so a fraction of its width and height is
        // the same fraction of the shared picture.
        QCOMPARE(surface->geometry(), screen);
        // The surface is no window that stays on top: the share's toolbar and this one do.
        QVERIFY(!(surface->flags() & Qt::WindowStaysOnTopHint));
        QVERIFY(toolbar->flags() & Qt::WindowStaysOnTopHint);
        const QPoint asked(sharer->screenToolbarGeometry().x() - 570, 5);
        // The wanted place is held at the screen's left edge: with the share toolbar at x 400 the
        // asked x is -170, and on a screen that begins at 0 the toolbar stands at 0.
        QCOMPARE(toolbar->position(), QPoint(std::max(screen.left(), asked.x()), asked.y()));
        // The pen's picture (active, blue) stands in its button, the pointer's is white.
        QTRY_VERIFY(hasColour(toolbar->screen()->grabWindow(toolbar->winId()).toImage().copy(40, 0, 40, 40),
                              QColor(0x12, 0x96, 0xdb)));
        // The buttons are 40 pixels wide: the pointer from 0, the pen from 40, the clear button
        // from 80. The cut-outs here and the clicks at x 20, 60 and 100 rely on that.
        const QImage bar = toolbar->screen()->grabWindow(toolbar->winId()).toImage();
        QVERIFY(!hasColour(bar.copy(0, 0, 40, 40), QColor(0x12, 0x96, 0xdb)));
        QVERIFY(hasColour(bar.copy(0, 0, 40, 40), Qt::white));

        const int w = surface->width(), h = surface->height();
        // The stroke runs from one fifth to four fifths of the width in six steps of a tenth. On a
        // surface 1000 wide that is 200 to 800, passing 500, the middle where strokeShown() looks.
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(w / 5, h * 4 / 5));
        for (int i = 1; i <= 6; ++i)
            QTest::mouseMove(surface, QPoint(w / 5 + i * w / 10, h * 4 / 5));
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(w * 4 / 5, h * 4 / 5));
        QTRY_VERIFY(strokeShown(tile));
        // The surface shows it too, over its still picture of the share.
        QTRY_VERIFY(isStrokeRed(surface->screen()->grabWindow(surface->winId()).toImage().pixelColor(w / 2, h * 4 / 5)));

        // The clear button, the third.
        QTest::mouseClick(toolbar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
        QTRY_VERIFY(!strokeShown(tile));
        // The pointer, the first: the surface steps aside for the shared screen; the
        // pen brings it back.
        QTest::mouseClick(toolbar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTRY_VERIFY(!surface->isVisible());
        QTest::mouseClick(toolbar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
        QTRY_VERIFY(surface->isVisible());
        // This time a single move goes straight to the end point, so the middle is red only if the
        // two points are joined by a line.
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(w / 5, h * 4 / 5));
        QTest::mouseMove(surface, QPoint(w * 4 / 5, h * 4 / 5));
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(w * 4 / 5, h * 4 / 5));
        QTRY_VERIFY(strokeShown(tile));

        // Closing: both windows go, and the strokes with them.
        sharer->slots_open_Annotation(false);
        // Here the windows must no longer be found at all, whereas the pointer button only hid the
        // surface.
        QTRY_VERIFY(!roomtest::top_level_window("annotationToolbar") && !roomtest::top_level_window("annotationSurface"));
        QTRY_VERIFY(!strokeShown(tile));
    }

    // The windows go with the share however it ends without the annotation button:
    // the sharer removed by the host, the room left, the meeting ended.
    void annotationWindowsGoWithTheShare_data()
    {
        QTest::addColumn<int>("end");
        QTest::newRow("removed") << 0;
        QTest::newRow("room left") << 1;
        QTest::newRow("meeting ended") << 2;
    }
    void annotationWindowsGoWithTheShare()
    {
        QFETCH(int, end);
        CWndManger* s = m_fixture.keep(joined_frame(kRoom, "s-1", true, false));
        QVERIFY(s);
        RoomWindow* sharer = s->roomWindow();
        CScreenPage* page = sharer->getScreenPage();
        const ScreenWindow source = firstSource(page, 1);
        page->openLocaScreen(true, source);
        // The share must be current before the annotation is opened, since showAnnotation() does
        // nothing without an id.
        QTRY_COMPARE(page->currentDeviceId(), source.id);
        sharer->slots_open_Annotation(true);
        QTRY_VERIFY(roomtest::top_level_window("annotationSurface") && roomtest::top_level_window("annotationSurface")->isVisible());
        // The box that names the reason of a removal or an end is accepted.
        orvtest::ModalAnswerer answer([](QWidget* w) {
            // Widgets that are not dialogs are left alone. The answerer is set up before the share
            // is ended, because a modal box would otherwise hold up the test in its own event
            // loop.
            if (auto* box = qobject_cast<QDialog*>(w))
                box->accept();
        });
        if (end == 0)
            QCOMPARE(RoomControl::instance().removeUser(kRoomStd, "s-1"), Result(kOk));
        else if (end == 1)
            QCOMPARE(sharer->getRoom()->leave(0), Result(kOk));
        else
            QCOMPARE(RoomControl::instance().endMeeting(kRoomStd), Result(kOk));
        QTRY_VERIFY(!roomtest::top_level_window("annotationToolbar") && !roomtest::top_level_window("annotationSurface"));
    }

    void annotationOverARemoteShare()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        QVERIFY(remoteShares(page));
        page->showAnnotation(true);
        // A remote share is annotated in the tile that shows it, so the call takes a render target
        // besides the id. The toolbar is placed only for the own share.
        QCOMPARE(call_args(kRoomStd, "IMScreen::openRemoteAnnotation"), (std::vector<std::string>{"r-1/screen", "render"}));
        QCOMPARE(count_calls(kRoomStd, "IMScreen::moveAnnotationToolbar"), 0);
    }

    void slotsDropEventsWhileLeaving()
    {
        RoomWindow* room = joinedRoom("u-1");
        CScreenPage* page = room->getScreenPage();
        // From here on the window counts as leaving. The slots are called directly, as late
        // notices would call them.
        room->stopWorking();
        roomtest::LogCapture log;
        page->slot_onPublishScreenNotify(ScreenWindow{"r-1/screen", "Desktop", 2, 1});
        QCOMPARE(count_calls(kRoomStd, "IMScreen::subscribe"), 0);
        QCOMPARE(log.matching("CScreenPage::slot_onPublishScreenNotify  return; _room_wnd.is_working()  false").size(), 1);
        // The own share's id is still kept from its result.
        page->slot_onPublishScreenResult(0, "mine");
        // The result slot has no such guard: it keeps the id even while the room is leaving.
        QCOMPARE(page->currentDeviceId(), std::string("mine"));
    }

    // ---- share mode of the room window ----

    void theShareButtonOpensThePickerWithFreshSources()
    {
        RoomWindow* room = joinedRoom("u-1");
        CSharedPage* picker = room->getSharePage();
        room->getFrameToolbar()->shareButton()->click();
        QVERIFY(room->isShareScreenMode());
        QVERIFY(picker->isVisible());
        // One screen and two windows, the sources set in init(). The screen comes first and is
        // chosen beforehand.
        QCOMPARE(picker->items().size(), 3);
        QVERIFY(picker->items().first()->isChecked());
        QCOMPARE(room->getShareWindows().size(), 3);
        // Cancelling leaves share mode and the grid empty.
        picker->form()->pushButton_share_cancel->click();
        QVERIFY(!picker->isVisible());
        QVERIFY(!room->isShareScreenMode());
        // The list, the buttons in the grid and the room's own map of sources are checked one by
        // one, as each could keep entries from the last opening.
        QVERIFY(picker->items().isEmpty());
        QVERIFY(picker->gridWidget()->findChildren<MyToolButton*>().isEmpty());
        QVERIFY(room->getShareWindows().isEmpty());
    }

    void theChosenOfTwoSameTitledWindowsIsShared_data()
    {
        // The number is the item's place in the picker; 0 is the screen, so the two windows are 1
        // and 2.
        QTest::addColumn<int>("pick");
        QTest::newRow("first") << 1;
        QTest::newRow("second") << 2;
    }

    void theChosenOfTwoSameTitledWindowsIsShared()
    {
        QFETCH(int, pick);
        RoomWindow* room = joinedRoom("u-1");
        CSharedPage* picker = room->getSharePage();
        room->shareScreenMode(true);
        MyToolButton* button = picker->items().at(pick);
        // Both windows are called "Editor", so the title cannot tell them apart. The button's key
        // leads to the entry in the room's map, and the id found there is what must be published.
        const ScreenWindow chosen = room->getShareWindows().value(picker->keyOf(button));
        QCOMPARE(chosen.name, std::string("Editor"));
        picker->form()->checkBox_usePlayMode->setChecked(true);
        button->setChecked(true);
        picker->form()->pushButton_shared->click();
        QVERIFY(!picker->isVisible());
        QVERIFY(room->isShareStarted() && room->isShareScreenMode());
        QCOMPARE(call_args(kRoomStd, "IMScreen::publishLocalScreen"), (std::vector<std::string>{chosen.id, "Editor"}));
        // With the play mode box ticked, sharing also sets option 12 to 30 and option 13 to false.
        // hasCall() looks through all calls, since setOption is called more than once.
        QVERIFY(hasCall(kRoomStd, "IRoom::setOption", {"12", "30"}));
        QVERIFY(hasCall(kRoomStd, "IRoom::setOption", {"13", "false"}));
        // The publish call is on record at once, but the engine lists the share only after it has
        // answered.
        QTRY_COMPARE(RoomControl::instance().sharedScreens(kRoomStd, "u-1"), std::vector<std::string>{chosen.id});
        QVERIFY(room->getScreenToolbar()->isVisible());
        QVERIFY(!room->GetSelfMgr()->isVisible());

        // The bar's stop button ends the share and brings the room back.
        room->getScreenToolbar()->stopShareButton()->click();
        QVERIFY(!room->isShareScreenMode());
        QVERIFY(!room->getScreenToolbar()->isVisible());
        QTRY_VERIFY(RoomControl::instance().sharedScreens(kRoomStd, "u-1").empty());
    }

    // While the own share runs the room window is out of sight with its frame: the
    // room's notices come on the share toolbar's tip window instead.
    void noticesReachTheShareToolbar_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<QString>("notice");
        QTest::newRow("hand-over") << false << QString::fromUtf8("Tester（您）成为了主持人");
        QTest::newRow("focus") << true << QString::fromUtf8("Hanna的视频已被设为焦点视频");
    }
    void noticesReachTheShareToolbar()
    {
        QFETCH(bool, focus);
        QFETCH(QString, notice);
        auto& control = RoomControl::instance();
        // Hanna is in the room before u-2 joins and is its host, so making u-2 the host later is a
        // real change that brings a notice.
        QCOMPARE(control.addRemoteUser(kRoomStd, roomtest::remote_user("h", "Hanna", true, true)), Result(kOk));
        RoomWindow* room = joinedRoom("u-2");
        // The window must know its first host before anything changes, or the hand-over could not
        // be told from the state at joining.
        QTRY_COMPARE(room->getHostId(), QString("h"));
        room->shareScreenMode(true);
        room->getSharePage()->form()->pushButton_shared->click();
        QVERIFY(room->isShareStarted());
        QVERIFY(room->getScreenToolbar()->isVisible());
        // With the room window hidden, a notice shown there would not be seen; this is the
        // condition the test is about.
        QVERIFY(!room->isVisible());
        if (focus)
            QCOMPARE(control.updateAppData(kRoomStd, "h", "meeting_focusVideo", "h"), Result(kOk));
        else
            QCOMPARE(control.setHost(kRoomStd, "u-2"), Result(kOk));
        // The tip window may not exist before the first notice, so the pointer is checked at each
        // poll before its visibility.
        QTRY_VERIFY(room->getScreenToolbar()->tipWindow() && room->getScreenToolbar()->tipWindow()->isVisible());
        QCOMPARE(room->getScreenToolbar()->tipWindow()->findChild<QLabel*>("label_msg")->text(), notice);
        room->getScreenToolbar()->stopShareButton()->click();
    }

    void aDoubleClickSharesAtOnce()
    {
        RoomWindow* room = joinedRoom("u-1");
        CSharedPage* picker = room->getSharePage();
        room->shareScreenMode(true);
        MyToolButton* button = picker->items().at(2);
        const ScreenWindow chosen = room->getShareWindows().value(picker->keyOf(button));
        // The double click both chooses the item and starts the share; neither the item is checked
        // nor the share button pressed beforehand.
        QTest::mouseDClick(button, Qt::LeftButton);
        QVERIFY(!picker->isVisible());
        QCOMPARE(call_args(kRoomStd, "IMScreen::publishLocalScreen").at(0), chosen.id);
        QVERIFY(room->isShareStarted());
        room->shareScreenMode(false);
    }

    void shareModeIsRefused_data()
    {
        QTest::addColumn<bool>("hostOnly");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("tip");
        QTest::newRow("host only") << true << false << "orv3.meeting.tip.only_host_desktop_share";
        QTest::newRow("board open") << false << true << "orv3.meeting.tip.share_screen_limit";
    }

    void shareModeIsRefused()
    {
        QFETCH(bool, hostOnly);
        QFETCH(bool, board);
        QFETCH(QString, tip);
        // Set before the room is joined. In the other row it is false, so that the open board
        // alone is the reason for the refusal.
        CAppSettings::instance()->getRoomParams().only_host_desktop_share = hostOnly;
        // u-2, because joinedRoom() gives u-1 the flag that would let the host-only rule pass.
        RoomWindow* room = joinedRoom("u-2");
        if (board) {
            room->createWhiteBoard(true);
            QVERIFY(room->getWhiteBoard()->isBoardOpen());
        }
        room->getFrameToolbar()->shareButton()->click();
        QVERIFY(!room->isShareScreenMode());
        QVERIFY(!room->getSharePage()->isVisible());
        // The expected text is looked up under its key, so the test does not depend on the wording
        // or the language.
        QCOMPARE(roomtest::toast_text(room), get_string_var(tip));
    }

    void theSelectorOpensLeftOfTheShareButton()
    {
        // With the whiteboard allowed the share button opens this selector first; without it, as
        // in the picker test above, the same button goes straight into share mode.
        CAppSettings::instance()->getRoomParams().is_white_board = true;
        RoomWindow* room = joinedRoom("u-1");
        room->resize(1000, 600);
        CShareSelector* selector = room->getSharePage()->selector();
        room->getFrameToolbar()->shareButton()->click();
        // isVisibleTo() asks whether the selector would be seen if the room were, so the result
        // does not depend on the room window itself being on the screen.
        QVERIFY(selector->isVisibleTo(room));
        QVERIFY(!room->isShareScreenMode());
        QToolButton* share = room->getFrameToolbar()->shareButton();
        // QRect::bottomLeft() lies on the last row inside the rectangle, one pixel above the real
        // lower edge, hence the added 1. With a button 60 high at x 500 in the room of 600, the
        // selector ends at y 540 and begins at x 480.
        QCOMPARE(selector->geometry().bottomLeft() + QPoint(0, 1),
                 QPoint(share->mapTo(room, QPoint(0, 0)).x() - 20, room->height() - share->height()));
        // Its board choice opens a board.
        selector->shareBoardButton()->click();
        QVERIFY(!selector->isVisibleTo(room));
        QVERIFY(room->getWhiteBoard()->isBoardOpen());
    }

private:
    // Rita joins and shares her screen; true once this client has subscribed it.
    static bool remoteShares(CScreenPage* page)
    {
        auto& control = RoomControl::instance();
        if (control.addRemoteUser(kRoomStd, roomtest::remote_user("r-1", "Rita")) != kOk
            || control.shareScreen(kRoomStd, "r-1", true) != kOk)
            return false;
        // Waits with the event loop running, up to five seconds, since the page learns of the
        // share through notices. A refused step or a timeout gives false, which the callers check
        // with QVERIFY.
        return QTest::qWaitFor([page] { return page->isRemoteSharing(); }, 5000);
    }

    // The arguments must match exactly, in number and order. It is meant for calls made several
    // times with different arguments, where one argument list would not be enough.
    static bool hasCall(const std::string& roomId, const std::string& name, const std::vector<std::string>& args)
    {
        for (const orvsim::Call& c : RoomControl::instance().calls(roomId))
            if (c.name == name && c.args == args)
                return true;
        return false;
    }

    // The frame is handed to the fixture, and the room window returned belongs to it; callers must
    // not delete it. Null if the join failed. Only u-1 joins with the third argument true.
    RoomWindow* joinedRoom(const QString& userId)
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, userId, userId == "u-1", false));
        return frame ? frame->roomWindow() : nullptr;
    }

    // Returns the first source of that kind as the engine lists it, so kind 1 gives "screen-0"
    // with the sources of init(). If there is none the result is empty, with no id.
    static ScreenWindow firstSource(CScreenPage* page, int kind)
    {
        std::vector<ScreenWindow> sources;
        page->module()->getScreenWindows(sources);
        for (const ScreenWindow& s : sources)
            if (s.kind == kind)
                return s;
        return ScreenWindow();
    }

    // Declared before the fixture and therefore destroyed after it, so the data directory is still
    // there while the fixture is taken down.
    QTemporaryDir m_data;
    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestScreenPage)
#include "tst_screenpage.moc"
