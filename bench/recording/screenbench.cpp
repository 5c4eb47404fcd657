// Benchmark helper for the local screen recording on the X screen of DISPLAY:
//   screenbench content             a full-screen window whose picture moves
//   screenbench record <file.mp4> <seconds>
// record prints the CPU it used while recording (in cores), the frames written and
// how many of them repeat a picture that was not grabbed in time.
#include "orv/iorvscreenrecorder.h"
#include "orvsim/roomcontrol.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

using namespace kovi::orv;

namespace {

class Content : public QRasterWindow {
public:
    Content()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        m_timer.start(33);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QSize s = size();
        p.fillRect(QRect(QPoint(0, 0), s), QColor::fromHsv(m_step % 360, 90, 90));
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

double cpuSeconds()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 2 && !std::strcmp(argv[1], "content")) {
        Content c;
        c.setGeometry(QGuiApplication::primaryScreen()->geometry());
        c.show();
        return app.exec();
    }
    if (argc != 4 || std::strcmp(argv[1], "record")) {
        std::fprintf(stderr, "usage: screenbench content | record <file.mp4> <seconds>\n");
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
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (rec->start() != kOk)
        return 1;
    QTimer::singleShot(std::atoi(argv[3]) * 1000, &app, [&] {
        const Result r = rec->stop();
        const double cpu = cpuSeconds() - cpu0;
        const double seconds = wall.elapsed() / 1000.0;
        const orvsim::ScreenRecorderInfo info = orvsim::RoomControl::instance().screenRecorders().back();
        const QSize size = QGuiApplication::primaryScreen()->size();
        std::printf("screen=%dx%d seconds=%.2f cpu_seconds=%.2f cores=%.3f frames=%lld dropped=%lld result=%d\n",
                    size.width(), size.height(), seconds, cpu, cpu / seconds, (long long)info.frames,
                    (long long)info.droppedFrames, r);
        app.quit();
    });
    app.exec();
    IORVScreenRecorder::destroy(rec);
    return 0;
}
