// Benchmark helper for the converter library: writes a mix recording as the meeting
// engine does (FFV1 pictures and PCM sound in Matroska, tagged), and converts one
// with the converter library as the converter program does.
//   qsfbench make <file.qsf> <seconds> <width> <height>
//   qsfbench convert <file.qsf> <output without extension>
#include "mediaglue/iqsf2player.h"
#include "orvmedia/media.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int make(const char* path, int seconds, int width, int height)
{
    orvmedia::WriterSettings s = orvmedia::mixRecordingSettings(path, width, height, 15);
    s.tags.push_back({"ORV_START", "1614848707000"});
    orvmedia::MediaWriter w;
    if (!w.open(s)) {
        std::fprintf(stderr, "%s\n", w.error().c_str());
        return 1;
    }
    // A meeting's mix: two moving camera pictures on the background.
    QImage img(width, height, QImage::Format_RGB32);
    std::vector<std::int16_t> sound(3200);
    for (int i = 0; i < seconds * 15; ++i) {
        img.fill(QColor(24, 24, 24));
        QPainter p(&img);
        for (int k = 0; k < 2; ++k) {
            const QRect r(k * width / 2 + 4, 4, width / 2 - 8, height - 8);
            p.fillRect(r, QColor::fromHsv(60 + 140 * k, 140, 130));
            const int bar = r.width() / 8;
            p.fillRect(r.left() + (i * 9 + k * 100) % (r.width() - bar), r.top(), bar, r.height(),
                       QColor::fromHsv(60 + 140 * k, 140, 200));
            p.setBrush(QColor(255, 210, 0));
            p.drawEllipse(QPoint(r.right() - 40, r.top() + (i * 7) % r.height()), 30, 30);
        }
        p.end();
        w.writeVideo(orvmedia::Picture::bgra(img.constBits(), width, height, img.bytesPerLine()), i);
        std::fill(sound.begin(), sound.end(), 0);
        orvmedia::addTone(sound.data(), 3200, 1, 48000, 440, std::int64_t(i) * 3200);
        w.writeAudio(sound.data(), 3200);
    }
    return w.close() ? 0 : 1;
}

void ignore(void*, int) {}

int convert(const char* in, const char* out)
{
    IQsf2Player* p = IQsf2Player::create(in, false);
    if (!p) {
        std::fprintf(stderr, "not a recording: %s\n", in);
        return 1;
    }
    p->setOutputPath(out);
    p->setConvertOption1(0);
    p->setTimestampEnabled(0);
    p->setConvertOption3(1);
    p->setConvertOption4(1);
    if (!p->start(&ignore, 100))
        return 1;
    while (p->isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p->stop();
    const int result = p->result();
    IQsfTransfer::destroy(p);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && !std::strcmp(argv[1], "make")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (argc == 4 && !std::strcmp(argv[1], "convert"))
        return convert(argv[2], argv[3]);
    std::fprintf(stderr, "usage: qsfbench make <file.qsf> <seconds> <width> <height>\n"
                         "       qsfbench convert <file.qsf> <output without extension>\n");
    return 2;
}
