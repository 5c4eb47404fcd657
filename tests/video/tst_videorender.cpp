// A tile rendering a stream of the engine: the picture reaches the screen, the
// renderer keeps the engine's call contract and its teardown order, and frames that
// come after the teardown go nowhere.
#include "engineclient.h"
#include "orvsim/roomcontrol.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"

#include "support/testsupport.h"

#include "support/connectionguard.h"

#include <QtTest>

#include <memory>

using namespace kovi::orv;
using enginetest::Client;
using orvsim::RoomControl;

namespace {

const std::string kRoom = "801";

// A joined viewer "a" and a remote participant "r" whose camera it subscribed.
struct Viewer {
    Viewer()
    {
        orvsim::RemoteUser r;
        r.userId = "r";
        r.name = "Rita";
        r.cameraPublished = true;
        ok = client.joinNow("a", "Anna") && RoomControl::instance().addRemoteUser(kRoom, r) == kOk
             && client.waitFor("publish r/camera") && client.video->subscribe("r/camera", 2) == kOk
             && client.waitFor("subscribe 0 r/camera");
    }
    Client client{kRoom};
    bool ok = false;
};

std::unique_ptr<CVideoView> tile(const QString& user, const QString& device)
{
    std::unique_ptr<CVideoView> v(new CVideoView(nullptr, false));
    v->setUserId(user);
    v->setUserName(user);
    v->setDeviceId(device);
    v->resize(320, 180);
    return v;
}

std::vector<std::string> renderCallNames()
{
    std::vector<std::string> out;
    for (const orvsim::Call& c : RoomControl::instance().renderCalls())
        out.push_back(c.name + " " + (c.args.empty() ? std::string() : c.args[0]));
    return out;
}

// Saturated pixels in the middle of the image: the synthetic picture is coloured,
// the empty tile grey and black.
int colouredPixels(const QImage& img)
{
    int n = 0;
    for (int y = img.height() / 4; y < img.height() * 3 / 4; y += 4)
        for (int x = img.width() / 4; x < img.width() * 3 / 4; x += 4)
            n += QColor(img.pixel(x, y)).saturation() > 60;
    return n;
}

}  // namespace

class TestVideoRender : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    void init() { RoomControl::instance().reset(); }
    void cleanup() { RoomControl::instance().reset(); }

    void renderingTileShowsThePicture()
    {
        Viewer viewer;
        QVERIFY(viewer.ok);
        auto v = tile("r", "r/camera");
        QVERIFY(!v->ownerPage());  // its parent is no video page
        v->show();
        const QImage empty = v->grab().toImage();
        QCOMPARE(colouredPixels(empty), 0);

        v->setHasVideo(true);
        VideoRenderTarget* target = v->renderView();
        QVERIFY(target);
        QCOMPARE(v->renderView(), target);  // never made twice
        QCOMPARE(viewer.client.video->attachRender("r/camera", target), Result(kOk));
        QTRY_VERIFY_WITH_TIMEOUT(v->renderer()->paintedFrames() >= 3, 5000);
        const QImage first = v->grab().toImage();
        QVERIFY2(colouredPixels(first) > 50, "the tile shows no picture");
        // The frame fills the renderer inside the tile's 2-pixel frame.
        QCOMPARE(QColor(first.pixel(1, 90)), QColor(Qt::white));
        QVERIFY(QColor(first.pixel(4, 90)).saturation() > 30);
        // It moves.
        const int painted = v->renderer()->paintedFrames();
        QTRY_VERIFY_WITH_TIMEOUT(v->renderer()->paintedFrames() >= painted + 3, 5000);
        QVERIFY(v->grab().toImage() != first);
        QCOMPARE(v->renderer()->currentFrame().size(), QSize(320, 180));
    }

    void renderCallContractAndTeardownOrder()
    {
        Viewer viewer;
        QVERIFY(viewer.ok);
        RoomControl::instance().clearRenderCalls();
        {
            auto v = tile("r", "r/camera");
            v->setHasVideo(true);
            v->show();
            QTRY_VERIFY(!renderCallNames().empty());  // the first paint makes the render view
            QCOMPARE(viewer.client.video->attachRender("r/camera", v->renderView()), Result(kOk));
            QTRY_VERIFY_WITH_TIMEOUT(v->renderer()->receivedFrames() >= 2, 5000);
            const std::vector<orvsim::Call> calls = RoomControl::instance().renderCalls();
            QCOMPARE(calls.front().args, std::vector<std::string>({calls.front().args[0], "false", "false"}));
            QCOMPARE(calls.at(1).args.at(1), std::string("0"));  // render index 0
        }
        const std::vector<std::string> names = renderCallNames();
        QVERIFY(!names.empty());
        const std::string view = names.front().substr(names.front().find(' ') + 1);
        const std::vector<std::string> expected = {
            "IVideoRenderView::CreateVideoRenderView " + view, "IVideoRenderView::createRender " + view,
            "VideoRenderTarget::setEnabled " + view,          "IVideoRenderView::startRender " + view,
            "IVideoRenderView::stopRender " + view,           "IVideoRenderView::removeRender " + view,
            "IVideoRenderView::DestroyVideoRenderView " + view};
        QCOMPARE(names, expected);
        QCOMPARE(RoomControl::instance().startedRenders(), 0);
    }

    void screenViewPassesItsFlag()
    {
        RoomControl::instance().clearRenderCalls();
        std::unique_ptr<CVideoView> v(new CVideoView(nullptr, true));
        QVERIFY(v->renderView());
        const std::vector<orvsim::Call> calls = RoomControl::instance().renderCalls();
        QVERIFY(!calls.empty());
        QCOMPARE(calls.front().args.at(2), std::string("true"));
    }

    void unpaintedTileCallsNothing()
    {
        RoomControl::instance().clearRenderCalls();
        {
            auto v = tile("r", "r/camera");
            v->setHasVideo(true);
        }
        QVERIFY(renderCallNames().empty());
    }

    // Tiles torn down while their stream flows: every frame on its way is dropped
    // (the sanitizer build sees any paint into a deleted widget).
    void framesAfterTeardownGoNowhere()
    {
        Viewer viewer;
        QVERIFY(viewer.ok);
        for (int round = 0; round < 6; ++round) {
            auto v = tile("r", "r/camera");
            v->setHasVideo(true);
            v->show();
            QCOMPARE(viewer.client.video->attachRender("r/camera", v->renderView()), Result(kOk));
            QTRY_VERIFY_WITH_TIMEOUT(v->renderer()->receivedFrames() >= 1 + round % 3, 5000);
            QTest::qWait(round * 7);
            v.reset();
            QCoreApplication::processEvents();
        }
        RoomControl::instance().settle(100);
        QCoreApplication::processEvents();
        QCOMPARE(RoomControl::instance().startedRenders(), 0);
    }
};

ORV_TEST_MAIN(TestVideoRender)
#include "tst_videorender.moc"
