// Making a webrtcbin the way every peer of the engine needs it: one bundle, UDP only,
// no router discovery, and on one machine only the address the tests' namespace gives.
#pragma once

#include <QByteArray>
#include <QString>

typedef struct _GstElement GstElement;
typedef struct _GstPromise GstPromise;
typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace orvjanus {

// A bin made from a gst-launch description, its unlinked pads made ghost pads;
// null (and a line in the log) when it cannot be made.
GstElement* parseBin(const QByteArray& description);

// A webrtcbin added to pipeline; null when GStreamer's WebRTC plug-ins are missing.
GstElement* addWebrtcBin(GstElement* pipeline);

// The SDP text of a description; a parsed description of sdp (null when it is not
// SDP). The caller frees the description.
QString sdpText(const GstWebRTCSessionDescription* description);
GstWebRTCSessionDescription* parseSdp(const QString& sdp, bool offer);

// The description a create-offer or create-answer promise replied (the caller frees
// it), null when it replied none. Unrefs promise.
GstWebRTCSessionDescription* takeDescription(GstPromise* promise, const char* field);

}  // namespace orvjanus
