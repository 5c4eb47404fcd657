// Transfer figures from webrtcbin's statistics: a "get-stats" report read into the
// counters of its RTP streams, and two reports of the same peer turned into the rates
// and losses the room and its tiles show. Plain functions; any report, however odd,
// gives figures (zeros for what it does not carry) and never fails.
#pragma once

#include <orv/orvtypes.h>

#include <QString>
#include <QVector>

#include <cstdint>

typedef struct _GstStructure GstStructure;

namespace orvjanus {

// The counters of one RTP stream, as webrtcbin reports them.
struct RtpStreamCounters {
    quint32 ssrc = 0;
    bool outbound = false;  // sent by this peer, otherwise received
    bool video = false;
    quint64 bytes = 0;       // sent or received payload bytes
    quint64 packets = 0;     // sent or received
    quint64 lost = 0;        // packets lost on the way (of a sent stream: as the far end reported)
    double fractionLost = 0; // sent streams: the share the far end last reported lost, 0..1
    quint64 bitrate = 0;     // the RTP session's own estimate, bit/s
};

// One report: when it was taken (milliseconds) and its RTP streams.
struct WebrtcStatsReport {
    double timestamp = 0;
    QVector<RtpStreamCounters> streams;
};

// Reads a report of webrtcbin's "get-stats" (the promise's reply). Null, foreign
// structures, fields of other types and negative counters are skipped or read as 0.
WebrtcStatsReport read_webrtc_stats(const GstStructure* report);

// The figures of the streams of `now` whose ssrc is in `ssrcs` (all when empty),
// from the counters gained since `before`, an earlier report of the same peer (or an
// empty one). Rates in bit/s, losses in percent. A stream that `before` lacks, or whose
// counters went back (the stream began anew), is taken at its session's estimate.
kovi::orv::NetworkStats stats_between(const WebrtcStatsReport& before, const WebrtcStatsReport& now,
                                      const QVector<quint32>& ssrcs = QVector<quint32>());

// Adds the rates of `more` to `sum` and keeps the larger of each loss figure.
void add_network_stats(kovi::orv::NetworkStats* sum, const kovi::orv::NetworkStats& more);

// Frames counted at a picture's sink: how many so far, when the last was counted
// (milliseconds on any steady clock) and its size.
struct FrameCount {
    qint64 frames = 0;
    qint64 atMs = 0;
    int width = 0;
    int height = 0;
};

// The figures of one stream: `network` with the size of the latest frame and the frame
// rate between the two counts (rounded; 0 when no time passed or the count went back).
kovi::orv::MediaStats media_stats(const kovi::orv::NetworkStats& network, const FrameCount& before,
                                  const FrameCount& now);

// The ssrcs a session description announces for the media section of `mid`
// (a=ssrc lines, the retransmission stream's too), in their order, each once.
QVector<quint32> ssrcs_of_mid(const QString& sdp, const QString& mid);

}  // namespace orvjanus
