// Gallery benchmark: one window with the gallery layout of 25 participants, each tile
// rendering its synthetic camera from the in-process engine, for a given time.
// Prints one JSON line: frames received and painted per second of every tile, the
// process's CPU time per second of wall time (cores) and its resident memory.
#include "orv/imvideo.h"
#include "orv/iroom.h"
#include "orvsim/roomcontrol.h"
#include "video/clayoutpage.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoview.h"
#include "video/cvideoview_qt.h"
#include "webclient/paramparser.h"

#include "bench/benchutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kovi::orv;

namespace {

// The viewer joins a simulated room, publishes its own camera and subscribes to those of the
// remote participants, and each camera gets one tile in the window. Frame counters, CPU time and
// wall time are read after a warm-up and again at the end, and the differences give the rates. The
// shown and tiles vectors run in parallel: the same index means the same camera when renders are
// attached and when the figures are printed. Everything runs in this process, so its CPU and
// memory figures include the simulated engine as well as the painting.
const char* const kRoom = "990001";

// Keeps the event loop turning for the whole time, since the tiles can only paint while this
// thread handles events; unlike bench::wait_until it has no early end.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int seconds = 20;
    int participants = 25;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--participants"))
            participants = args[i + 1].toInt();
    }
    // The grid holds 25 tiles, which fits the default count; it does not follow --participants.
    g_gallery_grid_cols = 5;
    g_gallery_grid_rows = 5;

    auto& control = orvsim::RoomControl::instance();
    IRoom* room = IRoom::obtain(kRoom);
    IMVideo* video = IMVideo::getVideo(room);
    User self;
    self.userId = "self";
    self.userName = "Self";
    room->join(self, "", 0);
    if (!bench::wait_until([&] { return !control.localUserIds(kRoom).empty(); }, 5000)) {
        std::fprintf(stderr, "the viewer did not join\n");
        return 1;
    }
    std::vector<std::string> devices;
    // Starts at 1 because the viewer is one of the participants: 25 of them means p1 to p24.
    for (int i = 1; i < participants; ++i) {
        orvsim::RemoteUser r;
        r.userId = "p" + std::to_string(i);
        r.name = "Participant " + std::to_string(i);
        r.cameraPublished = true;
        control.addRemoteUser(kRoom, r);
        devices.push_back(r.userId + "/camera");
    }
    video->publishLocalCamera();
    bench::wait_until([&] { return !control.publishedCameras(kRoom, "self").empty(); }, 5000);
    // If no camera is listed within 5 s this stays empty, and the run goes on with the remote
    // tiles alone.
    const std::vector<std::string> own = control.publishedCameras(kRoom, "self");
    for (const std::string& d : devices)
        video->subscribe(d, 2);
    control.settle(100);

    QWidget window;
    window.resize(1280, 720);
    auto* gallery = new CVideoOneByOneLayout(&window);
    gallery->initLayout();
    window.setLayout(gallery->layout());
    std::vector<std::unique_ptr<CVideoView>> tiles;
    // The viewer's own camera comes first, so its rates also lead the printed arrays.
    std::vector<std::string> shown = own;
    shown.insert(shown.end(), devices.begin(), devices.end());
    for (const std::string& d : shown) {
        auto* v = new CVideoView(nullptr, false);
        const std::string user = video->getOwnerId(d);
        v->setUserId(QString::fromStdString(user));
        v->setUserName(QString::fromStdString(user));
        v->setDeviceId(QString::fromStdString(d));
        v->setHasVideo(true);
        tiles.emplace_back(v);
        gallery->addVideo(v);
    }
    window.show();
    for (size_t i = 0; i < tiles.size(); ++i)
        video->attachRender(shown[i], tiles[i]->renderView());

    // Warm up, then measure.
    runFor(2000);
    // Baselines, so that frames from the warm-up do not count.
    std::vector<int> received0, painted0;
    for (auto& t : tiles) {
        received0.push_back(t->renderer()->receivedFrames());
        painted0.push_back(t->renderer()->paintedFrames());
    }
    const double cpu0 = bench::cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double elapsed = wall.elapsed() / 1000.0;
    // CPU time sums all threads, so the figure can pass 1: 30 CPU seconds in 20 s of wall time are
    // 1.5 cores.
    const double cores = (bench::cpu_seconds() - cpu0) / elapsed;

    std::string received = "[", painted = "[";
    for (size_t i = 0; i < tiles.size(); ++i) {
        const char* sep = i ? "," : "";
        // 300 more frames in 20 s print as 15 per second.
        received += sep + std::to_string((tiles[i]->renderer()->receivedFrames() - received0[i]) / elapsed);
        painted += sep + std::to_string((tiles[i]->renderer()->paintedFrames() - painted0[i]) / elapsed);
    }
    received += "]";
    painted += "]";
    std::printf("{\"tiles\": %zu, \"seconds\": %.2f, \"cores\": %.3f, \"rss_kib\": %ld, \"peak_rss_kib\": %ld, "
                "\"received_fps\": %s, \"painted_fps\": %s}\n",
                tiles.size(), elapsed, cores, bench::status_kib("VmRSS:"), bench::status_kib("VmHWM:"), received.c_str(),
                painted.c_str());
    std::fflush(stdout);
    // Renders are detached while their views still exist; the views are deleted by tiles.clear(),
    // after the layout has been emptied.
    for (auto& t : tiles)
        video->detachRender(t->renderView());
    gallery->clearVideos(true);
    tiles.clear();
    room->release();
    control.reset();
    return 0;
}
