// The local screen recording on a real X screen (a private Xvfb): the MP4 reads
// back with the screen's size, the frame rate's count of frames for its length,
// and the screen's picture.
#include "orv/iorvscreenrecorder.h"
#include "orvmedia/media.h"
#include "orvsim/roomcontrol.h"
#include "support/connectionguard.h"
#include "support/xvfb.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace kovi::orv;

namespace {

// A window that fills the screen with one colour, so the recording has a picture.
class ColourWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(200, 40, 40));
    }
};

}  // namespace

class TestScreenRecording : public QObject {
    Q_OBJECT

private slots:
    void recordsTheScreen_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("ms");
        QTest::newRow("15 fps, 2 s") << 15 << 2000;
        QTest::newRow("10 fps, 1.5 s") << 10 << 1500;
    }
    void recordsTheScreen()
    {
        QFETCH(int, fps);
        QFETCH(int, ms);
        ColourWindow window;
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTemporaryDir dir;
        const QString path = dir.filePath("09_05_30_all.mp4");
        IORVScreenRecorder* rec = IORVScreenRecorder::create();
        std::vector<ScreenWindow> screens;
        QCOMPARE(rec->getScreens(screens), Result(kOk));
        QVERIFY(!screens.empty());
        QCOMPARE(rec->setScreen(screens.front()), Result(kOk));
        rec->setFilePath(path.toStdString());
        rec->setBitrate(2457600);
        rec->setFrameRate(fps);
        rec->setAudioSource(2);
        // The recording runs at least from start's return to the call of stop, and at most from
        // the call of start to stop's return; on a busy machine the two can lie far apart.
        QElapsedTimer outer;
        outer.start();
        QCOMPARE(rec->start(), Result(kOk));
        QElapsedTimer inner;
        inner.start();
        QTest::qWait(ms);  // the length of the recording
        const double shortest = inner.elapsed() / 1000.0;
        QCOMPARE(rec->stop(), Result(kOk));
        const double longest = outer.elapsed() / 1000.0;
        IORVScreenRecorder::destroy(rec);

        orvmedia::MediaReader reader;
        QVERIFY2(reader.open(path.toStdString()), reader.error().c_str());
        const orvmedia::MediaInfo info = reader.info();
        QCOMPARE(info.width, 640);
        QCOMPARE(info.height, 480);
        QCOMPARE(info.fps, double(fps));
        QCOMPARE(info.videoCodec, std::string(orvmedia::hasH264Encoder() ? "h264" : "mpeg4"));
        QCOMPARE(info.audioCodec, std::string("aac"));
        QVERIFY2(info.duration >= shortest - 0.5 && info.duration <= longest + 0.5,
                 std::to_string(info.duration).c_str());
        int frames = 0;
        QImage last;
        for (orvmedia::MediaReader::Item item; (item = reader.next()) != orvmedia::MediaReader::End;) {
            QVERIFY(item != orvmedia::MediaReader::Failed);
            if (item == orvmedia::MediaReader::Video) {
                ++frames;
                const orvmedia::Picture& p = reader.picture();
                last = QImage(p.data[0], p.width, p.height, p.stride[0], QImage::Format_RGB32).copy();
            }
        }
        // One frame for every 1/fps of the recording, none left out.
        QVERIFY2(frames >= shortest * fps - 1.0 && frames <= longest * fps + 1.0, std::to_string(frames).c_str());
        const QColor centre = last.pixelColor(320, 240);
        QVERIFY2(std::abs(centre.red() - 200) < 12 && std::abs(centre.green() - 40) < 12
                     && std::abs(centre.blue() - 40) < 12,
                 qPrintable(centre.name()));
        const std::vector<orvsim::ScreenRecorderInfo> infos = orvsim::RoomControl::instance().screenRecorders();
        QCOMPARE(infos.back().frames, std::int64_t(frames));
        QCOMPARE(infos.back().droppedFrames, std::int64_t(0));
    }

    // A screen that this computer does not have is refused.
    void refusesAScreenOutOfRange()
    {
        orvsim::RoomControl::instance().setScreens({ScreenWindow{"screen-0", "Desktop", 0, 1},
                                                    ScreenWindow{"screen-1", "Second", 0, 1}});
        QTemporaryDir dir;
        IORVScreenRecorder* rec = IORVScreenRecorder::create();
        rec->setScreen(ScreenWindow{"screen-1", "Second", 0, 1});
        rec->setFilePath(dir.filePath("x.mp4").toStdString());
        QCOMPARE(rec->start(), Result(kErrNoDevice));
        QVERIFY(!QFile::exists(dir.filePath("x.mp4")));
        IORVScreenRecorder::destroy(rec);
        orvsim::RoomControl::instance().reset();
    }
};

int main(int argc, char** argv)
{
    orvtest::Xvfb x("640x480x24");
    if (!x.ok()) {
        qCritical("Xvfb did not start");
        return 1;
    }
    QGuiApplication app(argc, argv);
    TestScreenRecording test;
    return orvtest::exec_guarded(&test, argc, argv);
}

#include "tst_screenrecording.moc"
