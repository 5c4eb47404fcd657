// A WebRTC peer that carries one data channel (webrtcbin): it answers the server's
// offer, trickles its candidates and opens the channel. Made and used on the engine
// thread; what webrtcbin reports on its own threads is brought back there.
#pragma once

#include "webrtcpeer.h"

#include <QString>

#include <functional>

#include <glib.h>

#include <glib-object.h>

typedef struct _GstElement GstElement;
typedef struct _GstPromise GstPromise;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace orvjanus {

class DataChannelPeer : public WebrtcPeer {
    Q_OBJECT
public:
    struct Calls {
        std::function<void(const QString& sdp)> answer;  // the local answer to send
        std::function<void(int line, const QString& candidate)> candidate;
        std::function<void()> candidatesDone;
        std::function<void()> opened;
        std::function<void(const QByteArray& text)> message;
        std::function<void()> failed;  // the channel closed or never came up
    };

    DataChannelPeer(QObject* parent, Calls calls);
    ~DataChannelPeer() override;

    // Takes the server's offer; the answer, candidates and the channel follow.
    bool acceptOffer(const QString& sdp);
    bool send(const QByteArray& text);
    bool isOpen() const { return m_open; }

private:
    static void onAnswerCreated(GstPromise* promise, gpointer self);
    static void onDataChannel(GstElement* webrtc, GstWebRTCDataChannel* channel, gpointer self);
    static void onChannelOpen(GstWebRTCDataChannel* channel, gpointer self);
    static void onChannelClose(GstWebRTCDataChannel* channel, gpointer self);
    static void onChannelMessage(GstWebRTCDataChannel* channel, char* text, gpointer self);
    void adopt(GstWebRTCDataChannel* channel);

    Calls m_calls;
    GstWebRTCDataChannel* m_channel = nullptr;
    bool m_open = false;
};

}  // namespace orvjanus
