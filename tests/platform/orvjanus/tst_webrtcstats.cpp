// Transfer figures from webrtcbin's statistics. The reports in webrtcstats/ were taken
// from two webrtcbin peers sending 640x360 VP8 at 400 kbit/s and Opus to each other,
// one of them with a tenth of its video packets dropped before they went out, two
// seconds apart: the figures of the room and of a tile come from those reports as
// they are, and odd reports give zeros, never a failure.
#include "webrtcstats.h"

#include <QFile>
#include "support/connectionguard.h"

#include <QtTest>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <climits>
#include <memory>

using namespace orvjanus;
using kovi::orv::MediaStats;
using kovi::orv::NetworkStats;

// Follows the figures from GStreamer's statistics to what is shown. read_webrtc_stats turns a
// structure into counters for each stream, stats_between makes rates and losses of two such
// reports, add_network_stats joins the figures of several peers, and media_stats adds a tile's
// picture size and frame rate. ssrcs_of_mid finds in an SDP the streams by which a tile's share is
// picked out. The input is either a saved report, through saved(), or entries written out as text,
// through report(); both need GStreamer initialised first. The declaration here lets lists of
// ssrcs be columns of test data.
Q_DECLARE_METATYPE(QVector<quint32>)

namespace {

const quint32 kVideo = 391267689;  // the lossy pair's video stream
const quint32 kSound = 4186174278u;

// Lets a unique_ptr own a structure. It may free one that was nested into another, because
// gst_structure_set stores a copy.
struct StructureFree {
    void operator()(GstStructure* s) const { gst_structure_free(s); }
};
using Structure = std::unique_ptr<GstStructure, StructureFree>;

// Gives an empty pointer for text GStreamer cannot parse; the deleter is not called for it.
Structure parse(const QByteArray& text)
{
    return Structure(gst_structure_new_from_string(text.constData()));
}

WebrtcStatsReport saved(const QString& name)
{
    QFile file(QStringLiteral(ORV_SOURCE_DIR "/tests/platform/orvjanus/webrtcstats/") + name);
    // A file that cannot be opened reads as a report without streams.
    if (!file.open(QIODevice::ReadOnly))
        return WebrtcStatsReport();
    // The line end at the close of the file is cut off before parsing. The structure is freed on
    // return, so the report has to hold values of its own.
    Structure s = parse(file.readAll().trimmed());
    return read_webrtc_stats(s.get());
}

// A report made of entries written out, each with the RTP session's own figures.
Structure report(const QVector<QPair<QByteArray, QByteArray>>& entries)
{
    Structure out(gst_structure_new_empty("application/x-webrtc-stats"));
    int n = 0;
    for (const auto& e : entries) {
        Structure entry = parse(e.first);
        // An entry that does not parse is left out and takes no number.
        if (!entry)
            continue;
        if (!e.second.isEmpty()) {
            Structure source = parse(e.second);
            // The session's figures have to be in the entry before the entry goes into the report:
            // what is stored there is a copy, and later changes would not reach it.
            gst_structure_set(entry.get(), "gst-rtpsource-stats", GST_TYPE_STRUCTURE, source.get(), nullptr);
        }
        // Every entry needs a name of its own. Under one name the second would replace the first,
        // and a stream listed twice could not be tried.
        const QByteArray name = "entry" + QByteArray::number(n++);
        gst_structure_set(out.get(), name.constData(), GST_TYPE_STRUCTURE, entry.get(), nullptr);
    }
    return out;
}

}  // namespace

class TestWebrtcStats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Has to come before any structure is parsed, since parsing needs GStreamer's types to be
        // registered.
        gst_init(nullptr, nullptr);
        g_type_ensure(GST_TYPE_WEBRTC_STATS_TYPE);  // the reports name their entries' kind by it
    }

    void savedReports()
    {
        const WebrtcStatsReport r = saved("lossy-receiver-2.txt");
        QCOMPARE(r.timestamp, 12264805.723999999);
        QCOMPARE(r.streams.size(), 3);
        // An ssrc that is not in the report gives fresh counters, not a failure, so the checks for
        // a set flag or a number also show that the stream was found.
        const auto stream = [&](quint32 ssrc) {
            for (const RtpStreamCounters& s : r.streams)
                if (s.ssrc == ssrc)
                    return s;
            return RtpStreamCounters();
        };
        // Every stream of the bundle says "audio"; the clock rate tells the picture.
        QVERIFY(stream(kVideo).video);
        QVERIFY(!stream(kVideo).outbound);
        QCOMPARE(stream(kVideo).bytes, quint64(278644));
        QCOMPARE(stream(kVideo).packets, quint64(239));
        QCOMPARE(stream(kVideo).lost, quint64(18));  // the report's own packets-lost says 0
        QCOMPARE(stream(kVideo).bitrate, quint64(446928));
        QVERIFY(!stream(kSound).video);
        // The counter is unsigned: taken as it is, -1 would become 18446744073709551615 packets
        // lost.
        QCOMPARE(stream(kSound).lost, quint64(0));  // -1: a duplicate, no loss
        QVERIFY(stream(2183274871u).outbound);      // the own stream that never sent
        QCOMPARE(stream(2183274871u).bytes, quint64(0));
    }

    // With an earlier report the rate is the bits gained over the time passed: 106649 x 8 bits in
    // 2.001531 s are 426270 a second. The loss is a share of the packets due, those received and
    // those lost: 11 / 185 is 5.9, rounded to 6. An empty list of ssrcs takes in the whole room.
    void figuresBetweenReports_data()
    {
        QTest::addColumn<QString>("before");  // empty: the first report of the peer
        QTest::addColumn<QString>("now");
        QTest::addColumn<QVector<quint32>>("ssrcs");
        QTest::addColumn<long>("up");
        QTest::addColumn<long>("down");
        QTest::addColumn<long>("upLoss");
        QTest::addColumn<long>("downLoss");

        // 106649 bytes in 2001.531 ms; 11 of 185 packets lost.
        QTest::newRow("receiver, room") << "lossy-receiver-1.txt" << "lossy-receiver-2.txt" << QVector<quint32>()
                                        << 0L << 426270L << 0L << 6L;
        // Picture and sound add up to the room: 361919 + 64351 = 426270. The losses do not add up:
        // all of them fall on the picture, whose 13 percent become 6 among the packets of both.
        QTest::newRow("receiver, the picture") << "lossy-receiver-1.txt" << "lossy-receiver-2.txt"
                                               << QVector<quint32>{kVideo} << 0L << 361919L << 0L << 13L;
        QTest::newRow("receiver, the sound") << "lossy-receiver-1.txt" << "lossy-receiver-2.txt"
                                             << QVector<quint32>{kSound} << 0L << 64351L << 0L << 0L;
        // The far end reported 11 of the 174 packets sent since lost.
        QTest::newRow("sender, room") << "lossy-sender-1.txt" << "lossy-sender-2.txt" << QVector<quint32>() << 426249L
                                      << 0L << 6L << 0L;
        // A list that matches nothing gives zeros. It must not be taken for the empty list, which
        // means the whole room.
        QTest::newRow("sender, a stream it does not have") << "lossy-sender-1.txt" << "lossy-sender-2.txt"
                                                          << QVector<quint32>{7} << 0L << 0L << 0L << 0L;
        // A first report: the session's estimates and the loss so far.
        QTest::newRow("first report of a sender") << "" << "clean-sender.txt" << QVector<quint32>()
                                                  << 509685L << 0L << 0L << 0L;
        // Nothing to subtract from, so the rate is the sum of the streams' estimates: 446928 for
        // the picture, as savedReports reads it, and the rest for the sound.
        QTest::newRow("first report of a receiver") << "" << "lossy-receiver-2.txt" << QVector<quint32>()
                                                    << 0L << 540381L << 0L << 3L;
        QTest::newRow("receiver before anything is estimated") << "" << "clean-receiver-start.txt"
                                                               << QVector<quint32>() << 0L << 0L << 0L << 0L;
        // Reports of two different peers: no stream in common, taken at its estimate.
        QTest::newRow("a report of another peer before")
            << "clean-sender.txt" << "lossy-sender-2.txt" << QVector<quint32>() << 475912L << 0L << 4L << 0L;
        // The same report twice: no time passed, the estimates stand.
        QTest::newRow("the same report") << "lossy-sender-2.txt" << "lossy-sender-2.txt" << QVector<quint32>()
                                         << 475912L << 0L << 4L << 0L;
        // Reports the wrong way round: counters went back, the estimates stand.
        QTest::newRow("reports in the wrong order") << "lossy-receiver-2.txt" << "lossy-receiver-1.txt"
                                                    << QVector<quint32>() << 0L << 561091L << 0L << 2L;
    }
    // One pair of reports for each row; the ssrcs narrow it to a tile, as a tile's figures are
    // made.
    void figuresBetweenReports()
    {
        QFETCH(QString, before);
        QFETCH(QString, now);
        QFETCH(QVector<quint32>, ssrcs);
        // An empty name becomes a report without streams, as at a peer's first reading, and is not
        // looked up as a file.
        const NetworkStats s =
            stats_between(before.isEmpty() ? WebrtcStatsReport() : saved(before), saved(now), ssrcs);
        QTEST(s.uploadRate, "up");
        QTEST(s.downloadRate, "down");
        QTEST(s.uploadLoss, "upLoss");
        QTEST(s.downloadLoss, "downLoss");
        QCOMPARE(s.extraRate, 0L);
    }

    // The share the far end reports lost in a remote-inbound entry counts too.
    void reportedFractionLost()
    {
        // The far end's entry is matched by ssrc to the stream that sends: the entry for 5 finds
        // it, the one for 6 finds none. Neither becomes a stream itself, so the count below stays
        // 1.
        Structure r = report({
            {"outbound-rtp, ssrc=(uint)5, bytes-sent=(guint64)1000, packets-sent=(guint64)10, timestamp=(double)1000",
             "application/x-rtp-source-stats, clock-rate=(int)90000, bitrate=(guint64)8000"},
            {"remote-inbound-rtp, ssrc=(uint)5, fraction-lost=(double)0.25", ""},
            {"remote-inbound-rtp, ssrc=(uint)6, fraction-lost=(double)0.75", ""},  // of no stream of ours
        });
        const WebrtcStatsReport w = read_webrtc_stats(r.get());
        QCOMPARE(w.streams.size(), 1);
        QCOMPARE(w.streams[0].fractionLost, 0.25);
        // The share is a fraction in the report and a percentage in the figures: 0.25 becomes 25.
        QCOMPARE(stats_between(WebrtcStatsReport(), w).uploadLoss, 25L);
        // With an empty report before it there is no difference to measure, so the session's
        // bitrate stands as it is.
        QCOMPARE(stats_between(WebrtcStatsReport(), w).uploadRate, 8000L);
    }

    // The column "streams" tells the two kinds of bad entry apart. Without a usable ssrc or kind
    // the entry is dropped, 0; with bad counters the stream remains, 1, and the bad values read as
    // 0.
    void oddReports_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("streams");
        QTest::addColumn<long>("down");
        QTest::addColumn<long>("downLoss");

        QTest::newRow("no ssrc") << QByteArray("inbound-rtp, bytes-received=(guint64)100") << QByteArray() << 0
                                 << 0L << 0L;
        QTest::newRow("ssrc as text") << QByteArray("inbound-rtp, ssrc=(string)five") << QByteArray() << 0 << 0L
                                      << 0L;
        // 4294967296 is 2^32, one more than an ssrc can be; cut to 32 bits it would pass as stream
        // 0.
        QTest::newRow("ssrc out of range") << QByteArray("inbound-rtp, ssrc=(gint64)4294967296") << QByteArray()
                                           << 0 << 0L << 0L;
        // Cut to 32 unsigned bits, -3 would pass as stream 4294967293.
        QTest::newRow("negative ssrc") << QByteArray("inbound-rtp, ssrc=(int)-3") << QByteArray() << 0 << 0L << 0L;
        QTest::newRow("foreign kind") << QByteArray("candidate-pair, ssrc=(uint)3") << QByteArray() << 0 << 0L << 0L;
        QTest::newRow("counters of other types")
            << QByteArray("inbound-rtp, ssrc=(uint)3, bytes-received=(string)many, packets-received=(boolean)true, "
                          "packets-lost=(double)-5")
            << QByteArray("application/x-rtp-source-stats, clock-rate=(string)fast, bitrate=(int)-9") << 1 << 0L
            << 0L;
        // A field of the right name and the wrong type is treated as if it were absent, not opened
        // as a structure.
        QTest::newRow("the session's figures not a structure")
            << QByteArray("inbound-rtp, ssrc=(uint)3, gst-rtpsource-stats=(string)x, packets-received=(uint)4")
            << QByteArray() << 1 << 0L << 0L;
        // The rate 1e300 fits no integer and is held at 10^15, the limit the frame rate meets in
        // the row "extremes" of tileFigures_data.
        QTest::newRow("huge counters")
            << QByteArray("inbound-rtp, ssrc=(uint)3, packets-received=(guint64)18446744073709551615, "
                          "packets-lost=(gint64)9223372036854775807")
            << QByteArray("application/x-rtp-source-stats, bitrate=(double)1e300") << 1 << 1000000000000000L
            << 34L;
        // Neither can be converted to an integer, for which the language defines no result, so
        // both have to be caught before that and read as 0.
        QTest::newRow("not a number") << QByteArray("inbound-rtp, ssrc=(uint)3, packets-received=(double)nan")
                                      << QByteArray("application/x-rtp-source-stats, bitrate=(double)inf") << 1
                                      << 0L << 0L;
        // The share is of received and lost together: 7 of 0 + 7 is 100. Dividing by the received
        // alone would divide by zero.
        QTest::newRow("only lost") << QByteArray("inbound-rtp, ssrc=(uint)3, packets-lost=(gint64)7") << QByteArray()
                                   << 1 << 0L << 100L;
    }
    void oddReports()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, source);
        Structure r = report({{entry, source}});
        QVERIFY(r);
        const WebrtcStatsReport w = read_webrtc_stats(r.get());
        QTEST(int(w.streams.size()), "streams");
        // The report is compared with itself: no time passes, so the estimate and the loss so far
        // are taken, and the values from the row come through directly.
        const NetworkStats s = stats_between(w, w);
        QTEST(s.downloadRate, "down");
        QTEST(s.downloadLoss, "downLoss");
        QVERIFY(s.downloadLoss >= 0 && s.downloadLoss <= 100);
        // The rows hold incoming streams or none, so nothing may show up as sent.
        QCOMPARE(s.uploadRate, 0L);
    }

    void reportsThatAreNone()
    {
        QCOMPARE(read_webrtc_stats(nullptr).streams.size(), 0);
        // Fields that are not structures are passed over, and without an entry there is no time
        // either, hence 0.
        Structure plain = parse("application/x-webrtc-stats, a=(int)1, b=(string)x");
        QCOMPARE(read_webrtc_stats(plain.get()).streams.size(), 0);
        QCOMPARE(read_webrtc_stats(plain.get()).timestamp, 0.0);
        // A stream listed twice (a second entry under another name) counts once.
        Structure twice = report({
            {"inbound-rtp, ssrc=(uint)3, bytes-received=(guint64)10", ""},
            {"inbound-rtp, ssrc=(uint)3, bytes-received=(guint64)99", ""},
        });
        const WebrtcStatsReport w = read_webrtc_stats(twice.get());
        QCOMPARE(w.streams.size(), 1);
        // The first entry stands: not 99, and not the 109 of both together.
        QCOMPARE(w.streams[0].bytes, quint64(10));
        // Two empty reports have neither time nor packets, so both divisions have to be avoided.
        const NetworkStats s = stats_between(WebrtcStatsReport(), WebrtcStatsReport());
        QCOMPARE(s.uploadRate + s.downloadRate + s.uploadLoss + s.downloadLoss, 0L);
    }

    // Rates are added, but of the losses the worst is kept: added up, they could pass 100 percent.
    // The larger upload loss comes second and the larger download loss first, so the order of
    // adding does not matter.
    void roomFiguresAddUp()
    {
        NetworkStats sum;
        NetworkStats a;
        a.uploadRate = 100;
        a.downloadRate = 5;
        a.uploadLoss = 3;
        a.downloadLoss = 40;
        NetworkStats b;
        b.uploadRate = 20;
        b.downloadRate = 7;
        b.uploadLoss = 9;
        b.downloadLoss = 1;
        add_network_stats(&sum, a);
        add_network_stats(&sum, b);
        QCOMPARE(sum.uploadRate, 120L);
        QCOMPARE(sum.downloadRate, 12L);
        QCOMPARE(sum.uploadLoss, 9L);
        QCOMPARE(sum.downloadLoss, 40L);
    }

    // The rate is frames gained x 1000 over the milliseconds passed: (130 - 100) x 1000 / 2000 =
    // 15. When time or count does not go forward the result is 0, never negative and never a
    // division by zero.
    void tileFigures_data()
    {
        QTest::addColumn<qint64>("frames0");
        QTest::addColumn<qint64>("at0");
        QTest::addColumn<qint64>("frames1");
        QTest::addColumn<qint64>("at1");
        QTest::addColumn<long>("fps");
        QTest::newRow("15 a second") << qint64(100) << qint64(5000) << qint64(130) << qint64(7000) << 15L;
        // 29 x 1000 / 2000 is 14.5, and a half goes up.
        QTest::newRow("rounded") << qint64(0) << qint64(0) << qint64(29) << qint64(2000) << 15L;
        QTest::newRow("no time passed") << qint64(0) << qint64(7) << qint64(9) << qint64(7) << 0L;
        QTest::newRow("clock went back") << qint64(0) << qint64(9) << qint64(9) << qint64(7) << 0L;
        QTest::newRow("count went back") << qint64(50) << qint64(0) << qint64(9) << qint64(1000) << 0L;
        // The difference of these counts does not fit a signed 64-bit number, so it cannot simply
        // be subtracted; the result is held at 10^15.
        QTest::newRow("extremes") << qint64(LLONG_MIN) << qint64(0) << qint64(LLONG_MAX) << qint64(1) << 1000000000000000L;
    }
    void tileFigures()
    {
        QFETCH(qint64, frames0);
        QFETCH(qint64, at0);
        QFETCH(qint64, frames1);
        QFETCH(qint64, at1);
        NetworkStats n;
        n.downloadRate = 361919;
        FrameCount before;
        before.frames = frames0;
        before.atMs = at0;
        FrameCount now;
        now.frames = frames1;
        now.atMs = at1;
        now.width = 640;
        now.height = 360;
        // The size comes from the later count, as a picture may change its size between the two;
        // the download rate is passed through as it is.
        const MediaStats m = media_stats(n, before, now);
        QTEST(m.fps, "fps");
        QCOMPARE(m.width, 640L);
        QCOMPARE(m.height, 360L);
        QCOMPARE(m.downloadRate, 361919L);
    }

    void ssrcsOfSections_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<QString>("mid");
        QTest::addColumn<QVector<quint32>>("ssrcs");
        // The second section names its mid after its ssrcs, so a reader has to gather the numbers
        // and decide at the end of the section whether they count.
        const QString offer = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=VideoRoom 1234\r\nt=0 0\r\n"
                              "a=group:BUNDLE 0 1\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=sendonly\r\n"
                              "a=ssrc:1111 cname:janus\r\na=ssrc:1111 msid:janus janusa0\r\n"
                              "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\na=ssrc-group:FID 2222 3333\r\n"
                              "a=ssrc:2222 cname:janus\r\na=ssrc:3333 cname:janus\r\na=mid:1\r\n";
        // 1111 stands on two lines and is listed once.
        QTest::newRow("sound") << offer << "0" << QVector<quint32>{1111};
        QTest::newRow("picture and its retransmission, mid after them") << offer << "1"
                                                                        << QVector<quint32>{2222, 3333};
        QTest::newRow("no such mid") << offer << "2" << QVector<quint32>();
        // An empty mid is no wildcard and finds nothing.
        QTest::newRow("empty mid") << offer << "" << QVector<quint32>();
        QTest::newRow("lines without carriage returns") << QString(offer).remove('\r') << "0"
                                                        << QVector<quint32>{1111};
        // Refused are -1, 2^32, the missing number and 12x, which merely begins with one; the good
        // line after them is still read.
        QTest::newRow("ssrcs not numbers or too large")
            << "m=video 9 x 96\na=mid:v\na=ssrc:-1 a\na=ssrc:4294967296 b\na=ssrc: c\na=ssrc:12x\na=ssrc:7 d\n"
            << "v" << QVector<quint32>{7};
        // Lines before the first m= line belong to the whole session, so the mid 0 there makes no
        // section and its ssrc 5 is not found.
        QTest::newRow("ssrc before any section") << "a=ssrc:5 x\na=mid:0\nm=audio 9 x 0\na=mid:1\n" << "0"
                                                 << QVector<quint32>();
        QTest::newRow("empty") << "" << "0" << QVector<quint32>();
    }
    void ssrcsOfSections()
    {
        QFETCH(QString, sdp);
        QFETCH(QString, mid);
        // The order is compared too: ssrcs come as they stand in the SDP.
        QTEST(ssrcs_of_mid(sdp, mid), "ssrcs");
    }
};

ORV_TEST_GUILESS_MAIN(TestWebrtcStats)
#include "tst_webrtcstats.moc"
