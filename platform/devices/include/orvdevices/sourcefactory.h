// The media pieces a meeting engine captures from and plays to, made for a device of
// the listing: a camera as raw video of the size and rate asked for, a microphone as
// raw sound, a speaker as a sink that takes any raw sound; and the synthetic camera
// and microphone a computer without its own offers. Every piece is a GStreamer bin
// in state NULL with one pad ("src", or "sink" for a speaker), ready to be added to
// a pipeline and linked (to an encoder in front of webrtcbin, to an appsink, ...).
#pragma once

#include "orvdevices/devicewatch.h"

#include <cstdint>
#include <string>

namespace orvdevices {

// Raw video a camera piece gives: video/x-raw, the format a GStreamer format name
// ("I420" for encoders, "BGRA" for frames drawn by Qt as QImage::Format_ARGB32),
// the size with square pixels, the frame rate.
struct VideoFormat {
    int width = 640;
    int height = 360;
    int fps = 15;
    std::string format = "I420";
};

// Raw sound a microphone piece gives: audio/x-raw, interleaved S16LE.
struct AudioFormat {
    int rate = 48000;
    int channels = 1;
};

// What the synthetic camera shows: a plain background with a round mark moving over
// it (both ARGB). Away from the mark every pixel has the background colour.
struct SyntheticLook {
    std::uint32_t background = 0xff3b6ea5;
    std::uint32_t mark = 0xffffd200;
};

class SourceFactory {
public:
    // The pieces of listed devices come from the watch, which must outlive the factory.
    explicit SourceFactory(const DeviceWatch& watch);

    // A listed camera, normalised to the format (videoconvert, videoscale, videorate,
    // capsfilter). Null when the device is not listed or makes no element (*error
    // says why). A device that is listed but busy or gone still gives a piece: its
    // pipeline then posts an error when it starts.
    GstElement* camera(const std::string& deviceId, const VideoFormat& format, std::string* error = nullptr) const;
    // A listed microphone, normalised to the format (audioconvert, audioresample,
    // capsfilter). Null as for camera().
    GstElement* microphone(const std::string& deviceId, const AudioFormat& format,
                           std::string* error = nullptr) const;
    // A listed speaker behind audioconvert and audioresample. An empty id, or one of a
    // device not listed, gives a sink that plays nowhere, at the pace of the clock.
    GstElement* speaker(const std::string& deviceId) const;

    // The synthetic camera: a live test picture in the look, in the format.
    static GstElement* syntheticCamera(const VideoFormat& format, const SyntheticLook& look = SyntheticLook());
    // The synthetic microphone: a live quiet 440 Hz tone in the format.
    static GstElement* quietTone(const AudioFormat& format);
    // A sink that plays nowhere, at the pace of the clock.
    static GstElement* nullSpeaker();

private:
    const DeviceWatch& m_watch;
};

}  // namespace orvdevices
