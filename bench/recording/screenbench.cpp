// Benchmark helper for the recordings:
//   screenbench content             a full-screen window whose picture moves (DISPLAY)
//   screenbench record <file.mp4> <seconds>
//                                   the local screen recording of DISPLAY's screen
//   screenbench mix <file.qsf> <seconds> <tiles>
//                                   the server mix of that many cameras in a grid
// record and mix print the CPU used while recording (in cores), the frames written
// and how many of them repeat a picture that was not made in time.
#include "bench/benchutil.h"
#include "orv/imstreamexporter.h"
#include "orv/iorvscreenrecorder.h"
#include "orv/iroom.h"
#include "orvsim/roomcontrol.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kovi::orv;
using kovi::String;
using kovi::UserId;

namespace {

// One program with three modes, chosen in main by the first argument and the argument count. The
// content mode only animates a window, and since it runs as a process of its own, its painting
// stays out of the CPU figure of a recording made beside it. The record and mix modes share one
// pattern: read the CPU time and start the clock, begin recording, run the event loop, and let a
// single-shot timer stop the recording, print the figures and quit the loop. The mix mode first
// fills a simulated room with cameras and lays them out in a grid.
class Content : public QRasterWindow {
public:
    Content()
    {
        // The step advances with the timer, not with painting: when update() calls merge into one
        // paint, the picture skips ahead instead of slowing down.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        // About 30 steps a second, twice the 15 frames a second that the record mode asks for.
        m_timer.start(33);
    }

protected:
    // Draws everything from m_step and changes nothing, so a repaint within one step gives the
    // same picture.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QSize s = size();
        p.fillRect(QRect(QPoint(0, 0), s), QColor::fromHsv(m_step % 360, 90, 90));
        // The bar moves 12 pixels a step and wraps at the window's width: 1920 pixels take 160
        // steps.
        p.fillRect((m_step * 12) % s.width(), 0, s.width() / 10, s.height(), QColor(230, 230, 230));
        p.setPen(Qt::white);
        QFont f;
        f.setPixelSize(48);
        p.setFont(f);
        p.drawText(QRect(QPoint(0, 0), s), Qt::AlignCenter, QString("frame %1").arg(m_step));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// A joined room object for the mix; null when the join fails.
IRoom* joinedRoom(const std::string& roomId)
{
    // joined is -1 until the answer comes, then holds the result; it is atomic so that the
    // callback may come from another thread.
    struct Listener : IRoom::IListener {
        std::atomic<int> joined{-1};
        void onJoinResult(Result r) override { joined = r; }
        void onLeaveIndication(Result, const UserId&) override {}
        void onPublicData(const char*, uint32, const UserId&) override {}
        void onPrivateData(const char*, uint32, const UserId&) override {}
        void onAppDataNotify(const String&, const String&) override {}
        void onRoomStatusNotify(int) override {}
        void onConnectionStatus(ConnectionStatus) override {}
    };
    // Static because the room is still in use after this function returns. joined is not set back
    // to -1, so the function is meant to be called once per process.
    static Listener listener;
    IRoom* room = IRoom::obtain(roomId);
    room->setListener(&listener);
    User self;
    self.userId = "bench";
    self.userName = "bench";
    if (room->join(self, "", 0) != kOk)
        return nullptr;
    QElapsedTimer t;
    t.start();
    // processEvents returns as soon as nothing is pending, so this polls until there is an answer
    // or 5 s have passed.
    while (listener.joined < 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return listener.joined == kOk ? room : nullptr;
}

// Returns 1 if joining, creating the exporter or adding the users fails, otherwise 0 once the
// timer has ended the event loop.
int mix(QGuiApplication& app, const char* path, int seconds, int tiles)
{
    const std::string roomId = "9001";
    IRoom* room = joinedRoom(roomId);
    if (!room)
        return 1;
    auto& control = orvsim::RoomControl::instance();
    // The smallest square grid that holds the tiles, less any empty rows: 5 tiles give 3 columns
    // and 2 rows.
    const int cols = int(std::ceil(std::sqrt(double(tiles))));
    const int rows = (tiles + cols - 1) / cols;
    // Sizes are fractions of the picture, with a 0.005 gap around every tile: 2 columns give (1 -
    // 0.015) / 2 = 0.4925, so the second starts at 0.5025 and ends at 0.995.
    const float cw = (1 - (cols + 1) * 0.005f) / cols;
    const float ch = (1 - (rows + 1) * 0.005f) / rows;
    std::vector<MixRegion> layout;
    for (int i = 0; i < tiles; ++i) {
        orvsim::RemoteUser u;
        u.userId = "u" + std::to_string(i);
        u.name = "User " + std::to_string(i);
        u.cameraPublished = true;
        // Only the first two participants have an open microphone, however many tiles there are.
        u.microphoneOpen = i < 2;
        control.addRemoteUser(roomId, u);
        MixRegion r;
        r.deviceId = u.userId + "/camera";
        r.x = (i % cols) * (cw + 0.005f) + 0.005f;
        r.y = (i / cols) * (ch + 0.005f) + 0.005f;
        r.width = cw;
        r.height = ch;
        layout.push_back(r);
    }
    IMStreamExporter* exp = IMStreamExporter::getExporter(room);
    ExporterOptions options;
    options.width = 646;  // 640 x 480 capture, times 1.01
    options.height = 484;
    std::string id;
    if (exp->createFileExporter(id, path, &options) != kOk)
        return 1;
    exp->setLayout(id, layout);
    const double cpu0 = bench::cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    if (exp->addUser(id, kovi::ORV_userId_allUser) != kOk)
        return 1;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, [&] {
        const Result r = exp->stop(id);
        // Read after stop(), so the work of ending the recording is included.
        const double cpu = bench::cpu_seconds() - cpu0;
        const double elapsed = wall.elapsed() / 1000.0;
        const orvsim::ExporterInfo info = control.exporters(roomId).front();
        std::printf("mix=%dx%d tiles=%d seconds=%.2f cpu_seconds=%.2f cores=%.3f frames=%lld dropped=%lld result=%d\n",
                    options.width, options.height, tiles, elapsed, cpu, cpu / elapsed, (long long)info.frames,
                    (long long)info.droppedFrames, r);
        app.quit();
    });
    app.exec();
    room->release();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 5 && !std::strcmp(argv[1], "mix"))
        return mix(app, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 2 && !std::strcmp(argv[1], "content")) {
        Content c;
        c.setGeometry(QGuiApplication::primaryScreen()->geometry());
        c.show();
        return app.exec();
    }
    // Whatever is not a well-formed record command ends here with the usage text; the code below
    // is the record mode.
    if (argc != 4 || std::strcmp(argv[1], "record")) {
        std::fprintf(stderr, "usage: screenbench content | record <file.mp4> <seconds> | mix <file.qsf> <seconds> <tiles>\n");
        return 2;
    }
    IORVScreenRecorder* rec = IORVScreenRecorder::create();
    std::vector<ScreenWindow> screens;
    rec->getScreens(screens);
    rec->setScreen(screens.front());
    rec->setFilePath(argv[2]);
    rec->setBitrate(2457600);
    rec->setFrameRate(15);
    rec->setAudioSource(1);
    const double cpu0 = bench::cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    if (rec->start() != kOk)
        return 1;
    QTimer::singleShot(std::atoi(argv[3]) * 1000, Qt::PreciseTimer, &app, [&] {
        const Result r = rec->stop();
        const double cpu = bench::cpu_seconds() - cpu0;
        const double seconds = wall.elapsed() / 1000.0;
        const orvsim::ScreenRecorderInfo info = orvsim::RoomControl::instance().screenRecorders().back();
        // Qt's size for the primary screen in device-independent pixels, not a size reported by
        // the recorder.
        const QSize size = QGuiApplication::primaryScreen()->size();
        std::printf("screen=%dx%d seconds=%.2f cpu_seconds=%.2f cores=%.3f frames=%lld dropped=%lld result=%d\n",
                    size.width(), size.height(), seconds, cpu, cpu / seconds, (long long)info.frames,
                    (long long)info.droppedFrames, r);
        app.quit();
    });
    app.exec();
    // Destroyed only after the event loop has ended, because the timer's callback still uses the
    // recorder.
    IORVScreenRecorder::destroy(rec);
    return 0;
}
