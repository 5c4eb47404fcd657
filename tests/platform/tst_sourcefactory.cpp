// The media pieces of listed devices and the synthetic ones: what a pipeline pulls
// from them (format, size, the pixels and samples of the source behind them), the
// refusals for devices not listed or not described, and a device that cannot start.
#include "orvdevices/devicewatch.h"
#include "orvdevices/sourcefactory.h"
#include "support/connectionguard.h"
#include "support/handgivendevice.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QtTest>

#include <cstdlib>

using namespace orvdevices;

Q_DECLARE_METATYPE(orvdevices::VideoFormat)

namespace {

// A piece with an appsink behind it, playing.
class Pull {
public:
    explicit Pull(GstElement* piece)
    {
        pipeline = gst_pipeline_new(nullptr);
        sink = gst_element_factory_make("appsink", nullptr);
        g_object_set(sink, "sync", FALSE, "max-buffers", 2, "drop", TRUE, nullptr);
        gst_bin_add_many(GST_BIN(pipeline), piece, sink, nullptr);
        linked = gst_element_link(piece, sink);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
    }
    ~Pull()
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    // The next sample (the caller unrefs it), or null after seconds.
    GstSample* next(double seconds = 5)
    {
        return gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GstClockTime(seconds * GST_SECOND));
    }
    // The text of the first error the pipeline posted within the time, or empty.
    QString error(double seconds)
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* m = gst_bus_timed_pop_filtered(bus, GstClockTime(seconds * GST_SECOND), GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        if (!m)
            return QString();
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        const QString text = QString::fromUtf8(e ? e->message : "error");
        g_clear_error(&e);
        gst_message_unref(m);
        return text;
    }
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;
    bool linked = false;
};

struct Frame {
    QString format;
    int width = 0, height = 0, fps = 0;
    QByteArray bytes;
    int stride = 0;
    // The BGRA pixel at x, y as 0xAARRGGBB.
    quint32 pixel(int x, int y) const
    {
        const uchar* p = reinterpret_cast<const uchar*>(bytes.constData()) + y * stride + x * 4;
        return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
    }
};

Frame frameOf(GstSample* sample)
{
    Frame f;
    if (!sample)
        return f;
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    f.format = QString::fromUtf8(gst_structure_get_string(s, "format"));
    gst_structure_get_int(s, "width", &f.width);
    gst_structure_get_int(s, "height", &f.height);
    int d = 1;
    gst_structure_get_fraction(s, "framerate", &f.fps, &d);
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        f.bytes = QByteArray(reinterpret_cast<const char*>(map.data), int(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    f.stride = f.width * 4;
    gst_sample_unref(sample);
    return f;
}

bool near(quint32 a, quint32 b, int tolerance = 6)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

QString hex(quint32 v)
{
    return QString::number(v, 16);
}

// The loudest sample of a sound buffer (S16LE).
int peakOf(GstSample* sample)
{
    int peak = -1;
    if (!sample)
        return peak;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const qint16* s = reinterpret_cast<const qint16*>(map.data);
        for (gsize i = 0; i < map.size / 2; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        gst_buffer_unmap(buffer, &map);
    }
    return peak;
}

}  // namespace

class TestSourceFactory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(gst_init_check(nullptr, nullptr, nullptr));
        m_watch.added(orvtest::hand_given_device("Video/Source", "green", "videotestsrc is-live=true pattern=solid-color "
                                                         "foreground-color=0xff20c040"));
        m_watch.added(orvtest::hand_given_device("Audio/Source", "tone", "audiotestsrc is-live=true wave=sine volume=0.5"));
        m_watch.added(orvtest::hand_given_device("Audio/Sink", "out", "fakesink name=played sync=true"));
        m_watch.added(orvtest::hand_given_device("Video/Source", "gone", "v4l2src device=/dev/orv-no-such-camera"));
        m_watch.added(orvtest::hand_given_device("Video/Source", "broken", "nosuchelement-orv"));
        m_watch.added(orvtest::hand_given_device("Video/Source", "plain", ""));
    }

    // A listed camera gives its own pictures, in the format asked for whatever the
    // device gives (here 320x240 at 30 fps).
    void cameraGivesTheDevicePictures_data()
    {
        QTest::addColumn<VideoFormat>("format");
        QTest::newRow("frames for Qt") << VideoFormat{160, 90, 10, "BGRA"};
        QTest::newRow("for an encoder") << VideoFormat{640, 360, 15, "I420"};
    }
    void cameraGivesTheDevicePictures()
    {
        QFETCH(VideoFormat, format);
        GstElement* piece = SourceFactory(m_watch).camera("test:green", format);
        QVERIFY(piece);
        Pull pull(piece);
        QVERIFY(pull.linked);
        const Frame f = frameOf(pull.next());
        QCOMPARE(f.format, QString::fromStdString(format.format));
        QCOMPARE(f.width, format.width);
        QCOMPARE(f.height, format.height);
        QCOMPARE(f.fps, format.fps);
        if (format.format == "BGRA") {
            for (const QPoint& at : {QPoint(0, 0), QPoint(80, 45), QPoint(159, 89)})
                QVERIFY2(near(f.pixel(at.x(), at.y()), 0xff20c040), qPrintable(hex(f.pixel(at.x(), at.y()))));
        }
    }

    // The synthetic camera: the background colour away from the mark, and a mark that
    // moves, so that pictures taken apart in time differ.
    void syntheticCameraHasItsColourAndAMovingMark()
    {
        const SyntheticLook look{0xff3050a0, 0xffffd200};
        Pull pull(SourceFactory::syntheticCamera(VideoFormat{160, 90, 15, "BGRA"}, look));
        QVERIFY(pull.linked);
        const Frame first = frameOf(pull.next());
        QCOMPARE(first.width, 160);
        int background = 0, mark = 0;
        for (int y = 0; y < first.height; ++y)
            for (int x = 0; x < first.width; ++x) {
                background += near(first.pixel(x, y), look.background);
                mark += near(first.pixel(x, y), look.mark, 20);
            }
        QVERIFY2(background > 160 * 90 * 3 / 4, qPrintable(QString::number(background)));
        QVERIFY(mark > 20);
        QTest::qWait(400);
        Frame later;
        for (int i = 0; i < 3; ++i)
            later = frameOf(pull.next());  // past the frames kept in the sink
        QCOMPARE(later.bytes.size(), first.bytes.size());
        QVERIFY(later.bytes != first.bytes);
    }

    // A listed microphone gives its sound in the format asked for; the quiet tone is
    // quiet but not silent.
    void microphoneAndQuietTone()
    {
        GstElement* piece = SourceFactory(m_watch).microphone("test:tone", AudioFormat{16000, 1});
        QVERIFY(piece);
        Pull loud(piece);
        GstSample* s = loud.next();
        QVERIFY(s);
        const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(s), 0);
        QCOMPARE(QString(gst_structure_get_string(caps, "format")), QString("S16LE"));
        int rate = 0, channels = 0;
        gst_structure_get_int(caps, "rate", &rate);
        gst_structure_get_int(caps, "channels", &channels);
        QCOMPARE(rate, 16000);
        QCOMPARE(channels, 1);
        QVERIFY(peakOf(s) > 10000);
        gst_sample_unref(s);

        Pull quiet(SourceFactory::quietTone(AudioFormat{48000, 2}));
        const int peak = peakOf(quiet.next());
        QVERIFY2(peak > 0 && peak < 3000, qPrintable(QString::number(peak)));
    }

    // A listed speaker plays what reaches it; without a device the sound goes nowhere,
    // at the clock's pace.
    void speakers()
    {
        for (const std::string& id : {std::string("test:out"), std::string(), std::string("test:unlisted")}) {
            GstElement* pipeline = gst_pipeline_new(nullptr);
            GstElement* tone = SourceFactory::quietTone(AudioFormat{48000, 1});
            GstElement* out = SourceFactory(m_watch).speaker(id);
            QVERIFY(out);
            gst_bin_add_many(GST_BIN(pipeline), tone, out, nullptr);
            QVERIFY(gst_element_link(tone, out));
            GstElement* played = gst_bin_get_by_name(GST_BIN(out), "played");
            QCOMPARE(played != nullptr, id == "test:out");
            if (played)
                gst_object_unref(played);
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
            GstState state = GST_STATE_NULL;
            gst_element_get_state(pipeline, &state, nullptr, 5 * GST_SECOND);
            QCOMPARE(int(state), int(GST_STATE_PLAYING));
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    // No piece for a device not listed (or gone from the list), of another kind, or
    // with no usable element; the reason is told.
    void refusals_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not listed") << "test:never" << "no such device";
        QTest::newRow("a microphone") << "test:tone" << "no such device";
        QTest::newRow("no such element") << "test:broken" << "bad element description";
        QTest::newRow("nothing to make it") << "test:plain" << "no element is known";
    }
    void refusals()
    {
        QFETCH(QString, id);
        QFETCH(QString, reason);
        std::string error;
        GstElement* piece = SourceFactory(m_watch).camera(id.toStdString(), VideoFormat(), &error);
        QVERIFY(!piece);
        QVERIFY2(QString::fromStdString(error).startsWith(reason), error.c_str());
    }

    void removedDeviceGivesNoPiece()
    {
        DeviceWatch watch;
        const DeviceDescription d = orvtest::hand_given_device("Video/Source", "cam", "videotestsrc");
        watch.added(d);
        GstElement* piece = SourceFactory(watch).camera("test:cam", VideoFormat());
        QVERIFY(piece);
        gst_object_unref(gst_object_ref_sink(piece));
        watch.removed(d);
        QVERIFY(!SourceFactory(watch).camera("test:cam", VideoFormat()));
    }

    // A listed camera that is not there gives a piece whose pipeline reports an error
    // when it starts, instead of pictures or a wait without end.
    void cameraThatCannotStartReportsAnError()
    {
        GstElement* piece = SourceFactory(m_watch).camera("test:gone", VideoFormat{160, 90, 10, "BGRA"});
        QVERIFY(piece);
        Pull pull(piece);
        QVERIFY(!pull.error(5).isEmpty());
    }

private:
    DeviceWatch m_watch;
};

ORV_TEST_GUILESS_MAIN(TestSourceFactory)
#include "tst_sourcefactory.moc"
