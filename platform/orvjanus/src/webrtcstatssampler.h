// Asks a webrtcbin for its statistics now and then and keeps the last two reports,
// and counts the pictures a peer hands on per stream, so that the room and its tiles
// can read current rates, losses, frame sizes and rates from any thread. Made, sampled
// and destroyed on the thread of its peer; reports that arrive after it is gone are
// dropped.
#pragma once

#include "webrtcstats.h"

#include <QVector>

#include <memory>
#include <string>

typedef struct _GstElement GstElement;
class QTimer;

namespace orvjanus {

class WebrtcStatsSampler {
public:
    // Samples webrtc every intervalMs (0: only when sampleNow is called).
    explicit WebrtcStatsSampler(GstElement* webrtc, int intervalMs = 1000);
    ~WebrtcStatsSampler();
    WebrtcStatsSampler(const WebrtcStatsSampler&) = delete;
    WebrtcStatsSampler& operator=(const WebrtcStatsSampler&) = delete;

    // Asks for a report; it arrives on one of webrtcbin's threads.
    void sampleNow();
    // One more picture of stream handed on. Any thread.
    void countFrame(const std::string& stream, int width, int height);

    // The figures between the last two reports of the streams with those ssrcs (all
    // when empty). Any thread.
    kovi::orv::NetworkStats network(const QVector<quint32>& ssrcs = QVector<quint32>()) const;
    // The same with the frame size and rate of stream's pictures over that time.
    kovi::orv::MediaStats media(const std::string& stream, const QVector<quint32>& ssrcs) const;
    // The ssrcs of the picture streams the last report has seen packets of, sent or
    // received. (A receiving peer's own RTP source, which only reports, is none.)
    QVector<quint32> videoSsrcs(bool outbound) const;
    // How many reports arrived.
    int reports() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    GstElement* m_webrtc = nullptr;
    std::unique_ptr<QTimer> m_timer;
};

}  // namespace orvjanus
