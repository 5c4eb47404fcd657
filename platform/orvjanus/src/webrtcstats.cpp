#include "webrtcstats.h"

#include <QHash>
#include <QStringList>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace orvjanus {

namespace {

// Any number webrtcbin puts in a report (its counters come as uint, int, guint64,
// gint64 or double, depending on the field and the version).
bool read_number(const GstStructure* s, const char* field, double* out)
{
    const GValue* v = gst_structure_get_value(s, field);
    if (!v)
        return false;
    double d = 0;
    switch (G_VALUE_TYPE(v)) {
    case G_TYPE_INT: d = g_value_get_int(v); break;
    case G_TYPE_UINT: d = g_value_get_uint(v); break;
    case G_TYPE_LONG: d = double(g_value_get_long(v)); break;
    case G_TYPE_ULONG: d = double(g_value_get_ulong(v)); break;
    case G_TYPE_INT64: d = double(g_value_get_int64(v)); break;
    case G_TYPE_UINT64: d = double(g_value_get_uint64(v)); break;
    case G_TYPE_FLOAT: d = g_value_get_float(v); break;
    case G_TYPE_DOUBLE: d = g_value_get_double(v); break;
    default: return false;
    }
    if (!std::isfinite(d))
        return false;
    *out = d;
    return true;
}

// A counter: never negative, 0 when absent.
quint64 read_counter(const GstStructure* s, const char* field)
{
    double d = 0;
    if (!read_number(s, field, &d) || d <= 0)
        return 0;
    return d >= 1.8e19 ? quint64(1.8e19) : quint64(d);
}

const GstStructure* read_structure(const GstStructure* s, const char* field)
{
    const GValue* v = gst_structure_get_value(s, field);
    return v && G_VALUE_TYPE(v) == GST_TYPE_STRUCTURE ? gst_value_get_structure(v) : nullptr;
}

bool read_ssrc(const GstStructure* s, quint32* out)
{
    double d = 0;
    if (!read_number(s, "ssrc", &d) || d < 0 || d > 4294967295.0)
        return false;
    *out = quint32(d);
    return true;
}

// The RTP session's own figures of the stream. Its clock rate tells video (90 kHz)
// from sound better than "kind", which webrtcbin 1.22 gives as "audio" for every
// stream of a bundle; the kind counts only when the session does not know the rate.
// Its packets-lost is the loss of the stream: of a received one as counted here (the
// report's own field stays 0 in 1.22), of a sent one as the far end reported it (the
// remote-inbound entries cover only one stream of a bundle).
void read_source(const GstStructure* s, RtpStreamCounters* out)
{
    const GstStructure* source = read_structure(s, "gst-rtpsource-stats");
    double rate = 0;
    if (source && read_number(source, "clock-rate", &rate) && rate > 0) {
        out->video = rate == 90000;
    } else {
        const gchar* kind = gst_structure_get_string(s, "kind");
        out->video = kind && g_str_equal(kind, "video");
    }
    if (!source)
        return;
    out->bitrate = read_counter(source, "bitrate");
    out->lost = std::max(out->lost, read_counter(source, "packets-lost"));
}

long to_long(double v)
{
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return v >= 1e15 ? long(1e15) : long(std::llround(v));
}

const RtpStreamCounters* find_stream(const WebrtcStatsReport& report, const RtpStreamCounters& like)
{
    for (const RtpStreamCounters& s : report.streams)
        if (s.ssrc == like.ssrc && s.outbound == like.outbound)
            return &s;
    return nullptr;
}

}  // namespace

WebrtcStatsReport read_webrtc_stats(const GstStructure* report)
{
    WebrtcStatsReport out;
    if (!report)
        return out;
    QHash<quint32, double> reportedLoss;  // remote-inbound-rtp: what the far end lost of ours
    const int n = gst_structure_n_fields(report);
    for (int i = 0; i < n; ++i) {
        const GstStructure* s = read_structure(report, gst_structure_nth_field_name(report, i));
        if (!s)
            continue;
        double timestamp = 0;
        if (read_number(s, "timestamp", &timestamp))
            out.timestamp = std::max(out.timestamp, timestamp);
        const gchar* type = gst_structure_get_name(s);
        RtpStreamCounters stream;
        if (!read_ssrc(s, &stream.ssrc))
            continue;
        if (g_str_equal(type, "outbound-rtp")) {
            stream.outbound = true;
            stream.bytes = read_counter(s, "bytes-sent");
            stream.packets = read_counter(s, "packets-sent");
        } else if (g_str_equal(type, "inbound-rtp")) {
            stream.bytes = read_counter(s, "bytes-received");
            stream.packets = read_counter(s, "packets-received");
            stream.lost = read_counter(s, "packets-lost");
        } else if (g_str_equal(type, "remote-inbound-rtp")) {
            double fraction = 0;
            if (read_number(s, "fraction-lost", &fraction))
                reportedLoss[stream.ssrc] = std::min(1.0, std::max(0.0, fraction));
            continue;
        } else {
            continue;
        }
        read_source(s, &stream);
        if (find_stream(out, stream))
            continue;  // a stream is reported once; a second entry is not added to it
        out.streams.append(stream);
    }
    for (RtpStreamCounters& s : out.streams)
        if (s.outbound)
            s.fractionLost = reportedLoss.value(s.ssrc, 0.0);
    return out;
}

kovi::orv::NetworkStats stats_between(const WebrtcStatsReport& before, const WebrtcStatsReport& now,
                                      const QVector<quint32>& ssrcs)
{
    kovi::orv::NetworkStats out;
    const double ms = now.timestamp - before.timestamp;
    double up = 0, down = 0, received = 0, lost = 0, sent = 0, lostOfSent = 0, upLoss = 0;
    for (const RtpStreamCounters& s : now.streams) {
        if (!ssrcs.isEmpty() && !ssrcs.contains(s.ssrc))
            continue;
        const RtpStreamCounters* b = find_stream(before, s);
        const bool gained = b && ms > 0 && s.bytes >= b->bytes && s.packets >= b->packets;
        // The loss may go back a little when late packets arrive after all.
        const double newlyLost = gained ? (s.lost > b->lost ? double(s.lost - b->lost) : 0.0) : double(s.lost);
        const double rate = gained ? double(s.bytes - b->bytes) * 8000.0 / ms : double(s.bitrate);
        if (s.outbound) {
            up += rate;
            upLoss = std::max(upLoss, s.fractionLost * 100.0);
            sent += gained ? double(s.packets - b->packets) : double(s.packets);
            lostOfSent += newlyLost;
        } else {
            down += rate;
            received += gained ? double(s.packets - b->packets) : double(s.packets);
            lost += newlyLost;
        }
    }
    out.uploadRate = to_long(up);
    out.downloadRate = to_long(down);
    if (sent > 0)
        upLoss = std::max(upLoss, std::min(100.0, lostOfSent * 100.0 / sent));
    out.uploadLoss = to_long(upLoss);
    out.downloadLoss = received + lost > 0 ? to_long(lost * 100.0 / (received + lost)) : 0;
    return out;
}

void add_network_stats(kovi::orv::NetworkStats* sum, const kovi::orv::NetworkStats& more)
{
    sum->uploadRate += more.uploadRate;
    sum->downloadRate += more.downloadRate;
    sum->extraRate += more.extraRate;
    sum->uploadLoss = std::max(sum->uploadLoss, more.uploadLoss);
    sum->downloadLoss = std::max(sum->downloadLoss, more.downloadLoss);
}

kovi::orv::MediaStats media_stats(const kovi::orv::NetworkStats& network, const FrameCount& before,
                                  const FrameCount& now)
{
    kovi::orv::MediaStats out;
    static_cast<kovi::orv::NetworkStats&>(out) = network;
    out.width = std::max(0, now.width);
    out.height = std::max(0, now.height);
    // In doubles: counts from any clock, however far apart, do not overflow.
    const double ms = double(now.atMs) - double(before.atMs);
    if (ms > 0 && now.frames > before.frames)
        out.fps = to_long((double(now.frames) - double(before.frames)) * 1000.0 / ms);
    return out;
}

QVector<quint32> ssrcs_of_mid(const QString& sdp, const QString& mid)
{
    QVector<quint32> out;
    QVector<quint32> section;
    bool inSection = false;  // within an m= section whose a=mid matches
    const auto close = [&]() {
        if (inSection)
            for (quint32 s : section)
                if (!out.contains(s))
                    out.append(s);
        section.clear();
        inSection = false;
    };
    bool media = false;  // past the session's own lines
    const QStringList lines = sdp.split('\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            close();
            media = true;
        } else if (!media) {
            continue;
        } else if (line.startsWith(QLatin1String("a=mid:"))) {
            inSection = !mid.isEmpty() && line.mid(6).trimmed() == mid;
        } else if (line.startsWith(QLatin1String("a=ssrc:"))) {
            const QString number = line.mid(7).section(' ', 0, 0);
            bool ok = false;
            const qulonglong ssrc = number.toULongLong(&ok);
            if (ok && ssrc <= 0xffffffffULL && !section.contains(quint32(ssrc)))
                section.append(quint32(ssrc));
        }
    }
    close();
    return out;
}

}  // namespace orvjanus
