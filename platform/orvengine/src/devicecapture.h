// Capture from this computer's own cameras and microphones for the room objects of
// this process. An own camera's frames become its stream's picture, so render views
// and the recording mix of every participant show them; an open microphone's loudness
// becomes the own level. The pipelines are built, started and stopped on a capture
// thread of their own, never on the GUI thread and never with serverMutex() held.
#pragma once

#include "sim.h"

#include <condition_variable>
#include <functional>
#include <memory>

namespace orvsim {

class DeviceCapture {
public:
    static DeviceCapture& instance();

    // A camera or microphone of this computer's listing (not a synthetic one).
    static bool isMachineCamera(const std::string& baseId);
    static bool isMachineMicrophone(const DeviceId& id);

    // The room object's camera id starts from the camera base (serverMutex() held).
    // started(true) runs once its first picture is the stream's picture, started(false)
    // when the camera cannot start (busy, gone, or no picture within a few seconds);
    // either on the capture thread with serverMutex() held, and neither once the room
    // object is out of the meeting. The capture stops when the camera is no longer
    // published; when it fails while published, the camera stops as when unplugged.
    void startCamera(RoomImpl* room, const DeviceId& id, const std::string& base, std::function<void(bool)> started);

    // The room object's cameras still starting are not to be published after all
    // (serverMutex() held); their starters never run.
    void cancelCameras(RoomImpl* room);

    // Which microphones are to be captured may have changed: an own microphone opened
    // or closed, another one chosen (serverMutex() held, or not).
    void wake();

    // A camera capture's new frame (a thread of its pipeline).
    void picture(void* capture, const QImage& img);

private:
    struct Capture;
    DeviceCapture() = default;
    void loop();
    void pollBuses();
    // Under serverMutex(): follows the meeting; the captures to stop and to start.
    void follow(std::vector<std::shared_ptr<Capture>>& stop, std::vector<std::shared_ptr<Capture>>& start);
    void open(Capture& c);
    void close(Capture& c);

    std::mutex m_mutex;  // the flags; never held while serverMutex() is taken
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_running = false;  // the capture thread runs (from the first wake on, for good)
    // Under serverMutex().
    std::vector<std::shared_ptr<Capture>> m_captures;
    std::vector<std::pair<RoomImpl*, DeviceId>> m_failedMicrophones;
};

}  // namespace orvsim
