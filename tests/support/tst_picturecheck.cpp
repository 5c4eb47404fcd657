// Finding the synthetic camera's picture, and a plain colour area, in a grab: drawn
// pictures in a window-like grab (placed, scaled, noisy, half covered, absent) and
// real pictures of the synthetic camera after a VP8 encoder and decoder at the rate a
// meeting sends, whose mark is found where it moved.
#include "picturecheck.h"
#include "support/connectionguard.h"

#include "orvdevices/sourcefactory.h"

#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

using namespace orvtest;

namespace {

const QRgb kBackground = orvdevices::SyntheticLook().background;
const QRgb kMark = orvdevices::SyntheticLook().mark;

// A grey window with a few controls of other colours, and the camera's picture (of
// the given size, its mark at markAt) in it at tile.
QImage window_with(const QRect& tile, const QPoint& markAt, int noise = 0)
{
    QImage grab(800, 500, QImage::Format_RGB32);
    grab.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&grab);
    p.fillRect(10, 10, 120, 24, QColor(0x2f, 0x6c, 0xa8));  // a button of almost the background's blue
    p.fillRect(700, 450, 40, 20, QColor(kMark));           // and one of the mark's yellow
    if (!tile.isEmpty()) {
        p.fillRect(tile, QColor(kBackground));
        const int r = std::max(2, tile.height() / 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kMark));
        p.drawEllipse(tile.topLeft() + markAt, r, r);
    }
    p.end();
    if (noise > 0) {
        QRandomGenerator random(7);
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x) {
                const QRgb c = grab.pixel(x, y);
                const auto jitter = [&](int v) { return qBound(0, v + int(random.bounded(2 * noise + 1)) - noise, 255); };
                grab.setPixel(x, y, qRgb(jitter(qRed(c)), jitter(qGreen(c)), jitter(qBlue(c))));
            }
    }
    return grab;
}

// Pictures of the synthetic camera after VP8 at 400 kbit/s, as BGRA.
class EncodedCamera {
public:
    EncodedCamera()
    {
        GstElement* camera = orvdevices::SourceFactory::syntheticCamera(orvdevices::VideoFormat{640, 360, 15, "I420"});
        GError* error = nullptr;
        m_pipeline = gst_parse_launch("vp8enc name=enc deadline=1 target-bitrate=400000 ! vp8dec ! videoconvert "
                                      "! video/x-raw,format=BGRA ! appsink name=sink max-buffers=2 drop=true",
                                      &error);
        if (!m_pipeline || !camera) {
            g_clear_error(&error);
            return;
        }
        gst_bin_add(GST_BIN(m_pipeline), camera);
        GstElement* enc = gst_bin_get_by_name(GST_BIN(m_pipeline), "enc");
        m_linked = gst_element_link(camera, enc);
        gst_object_unref(enc);
        m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~EncodedCamera()
    {
        if (m_sink)
            gst_object_unref(m_sink);
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
    }
    bool linked() const { return m_linked; }
    QImage next()
    {
        GstSample* sample = m_sink ? gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), 5 * GST_SECOND) : nullptr;
        if (!sample)
            return QImage();
        QImage out;
        GstMapInfo map;
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int w = 0, h = 0;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (w > 0 && h > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            out = QImage(map.data, w, h, w * 4, QImage::Format_ARGB32).copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return out;
    }

private:
    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
    bool m_linked = false;
};

}  // namespace

class TestPictureCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }

    void drawnPictures_data()
    {
        QTest::addColumn<QRect>("tile");
        QTest::addColumn<QPoint>("markAt");
        QTest::addColumn<int>("noise");
        QTest::addColumn<QRect>("found");
        QTest::newRow("a tile") << QRect(200, 100, 320, 180) << QPoint(60, 90) << 0 << QRect(200, 100, 320, 180);
        QTest::newRow("a small tile beside a button of its blue")
            << QRect(136, 10, 160, 90) << QPoint(120, 30) << 0 << QRect(136, 10, 160, 90);
        QTest::newRow("noise of a scaler and an encoder") << QRect(200, 100, 320, 180) << QPoint(250, 40) << 18
                                                          << QRect(200, 100, 320, 180);
        // Without a tile the button is what comes nearest, and it has no mark.
        QTest::newRow("no tile") << QRect() << QPoint() << 0 << QRect(10, 10, 120, 24);
    }
    void drawnPictures()
    {
        QFETCH(QRect, tile);
        QFETCH(QPoint, markAt);
        QFETCH(int, noise);
        QFETCH(QRect, found);
        const SyntheticPicture p = find_synthetic_picture(window_with(tile, markAt, noise), kBackground, kMark);
        // The controls of like colours outside the tile do not widen it.
        QCOMPARE(p.area, found);
        if (tile.isEmpty()) {
            QCOMPARE(p.markPixels, 0);
            return;
        }
        QVERIFY((p.mark - (tile.topLeft() + markAt)).manhattanLength() <= 3);
        QVERIFY(p.fill > 0.95);
    }

    void anotherPictureIsNotTheCamera()
    {
        QImage grab(400, 300, QImage::Format_RGB32);
        grab.fill(QColor(0x10, 0x80, 0x10));
        QCOMPARE(find_synthetic_picture(grab, kBackground, kMark).area, QRect());
        QCOMPARE(find_synthetic_picture(QImage(), kBackground, kMark).area, QRect());
        // The background without its mark is found, with no mark.
        grab.fill(QColor(kBackground));
        const SyntheticPicture p = find_synthetic_picture(grab, kBackground, kMark);
        QCOMPARE(p.area, grab.rect());
        QCOMPARE(p.mark, QPoint(-1, -1));
        QCOMPARE(p.markPixels, 0);
    }

    void aColourArea()
    {
        QImage grab = window_with(QRect(), QPoint());
        QPainter(&grab).fillRect(QRect(300, 200, 200, 100), QColor(0xc0, 0x20, 0xc0));
        QCOMPARE(find_colour_area(grab, qRgb(0xc0, 0x20, 0xc0)), QRect(300, 200, 200, 100));
        QCOMPARE(find_colour_area(grab, qRgb(0x20, 0xc0, 0x20)), QRect());
    }

    void pictureKeys()
    {
        QImage a(20, 20, QImage::Format_RGB32);
        a.fill(QColor(kBackground));
        const QString key = picture_key(a);
        QCOMPARE(key.size(), 16);
        QCOMPARE(picture_key(a.convertToFormat(QImage::Format_ARGB32)), key);
        QCOMPARE(picture_key(QPixmap::fromImage(a).toImage()), key);
        QImage b = a.copy();
        b.setPixel(19, 19, kMark);
        QVERIFY(picture_key(b) != key);
        QVERIFY(picture_key(a.copy(0, 0, 20, 10)) != picture_key(a.copy(0, 0, 10, 20)));
        QCOMPARE(picture_key(QImage()), QString());
    }

    void realPicturesAfterTheirCodec()
    {
        EncodedCamera camera;
        QVERIFY(camera.linked());
        QImage first;
        for (int i = 0; i < 10; ++i)  // past the first pictures an encoder starts with
            first = camera.next();
        QVERIFY(!first.isNull());
        const SyntheticPicture a = find_synthetic_picture(first, kBackground, kMark);
        QVERIFY2(a.area.width() >= 600 && a.area.height() >= 330,
                 qPrintable(QString("%1x%2").arg(a.area.width()).arg(a.area.height())));
        QVERIFY(a.markPixels > 50);
        QVERIFY(a.fill > 0.9);
        QImage later;
        for (int i = 0; i < 8; ++i)
            later = camera.next();
        const SyntheticPicture b = find_synthetic_picture(later, kBackground, kMark);
        QVERIFY(b.markPixels > 50);
        QVERIFY2((b.mark - a.mark).manhattanLength() >= 4, "the mark moves");
    }
};

ORV_TEST_MAIN(TestPictureCheck)
#include "tst_picturecheck.moc"
